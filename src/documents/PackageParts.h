#pragma once

#include "documents/DocumentText.h"
#include "documents/TextUnits.h"
#include "documents/XmlStream.h"
#include "documents/ZipArchive.h"

#include <string>
#include <string_view>
#include <vector>

namespace trawler::documents {

// One document being read: its archive, its limits and the text it gives.
struct TPackage {
  TZipArchive& Zip;
  const TExtractLimits& Limits;
  TTextUnits& Units;
};

// Parses the member of that name with the handler, streaming. A missing
// member is Ok unless `required` (Corrupt then).
TExtractStatus ParseMember(TPackage& package, std::string_view name, TXmlHandler& handler, bool required);

// Parses a whole file (a flat XML document) from the descriptor, streaming,
// its bytes counted as one member's.
TExtractStatus ParseFile(int fd, const TExtractLimits& limits, TXmlHandler& handler);

// A relationship of an office package part: its id, the last segment of its
// type ("officeDocument", "slide", "header"...) and its target as a member name.
struct TRelationship {
  std::string Id;
  std::string Type;
  std::string Target;
};

// The relationships of the part `partName` ("" for the package's own), from
// its .rels member; none when there is none. External targets are left out.
TExtractStatus ReadRelationships(TPackage& package, std::string_view partName,
                                 std::vector<TRelationship>& relationships);

// The first relationship of that type, or null.
const TRelationship* FindRelationship(const std::vector<TRelationship>& relationships, std::string_view type);
// The relationship of that id, or null.
const TRelationship* FindRelationshipById(const std::vector<TRelationship>& relationships, std::string_view id);

// A target named relative to `partName`'s folder (or from the package root
// when it starts with '/') as a member name; "" when it climbs above the root.
std::string ResolveTarget(std::string_view partName, std::string_view target);

}  // namespace trawler::documents
