#pragma once

// Small office documents made in the test: zip packages of XML members
// (written with libzip), a compound file's directory, and a zip whose one
// member inflates far beyond what it takes on disk.

#include <cstdint>
#include <string>
#include <vector>

namespace trawler::documents::test {

inline constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* kSheetNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* kPresentationNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr const char* kOfficeRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct TMember {
  std::string Name;
  std::string Data;
  bool Stored = false;  // kept uncompressed, so a test can find and change its bytes
  bool Encrypted = false;
};

void WriteZip(const std::string& path, const std::vector<TMember>& members);

// A package's relationships member: (id, type's last segment, target) triples.
struct TRel {
  std::string Id;
  std::string Type;
  std::string Target;
  bool External = false;
};
std::string Relationships(const std::vector<TRel>& rels);

// A compound file of 512-byte sectors whose directory holds these stream
// names (after the root entry), four entries to a directory sector, the
// directory's sectors chained through the allocation table.
std::string CompoundFile(const std::vector<std::string>& names);

// A zip with one member `name`: head, then `repeat` MiB of spaces, then
// tail, deflated as self-contained pieces so that the file stays small
// (about 1 KiB on disk per MiB inflated). Its declared sizes are true.
void WriteInflatingZip(const std::string& path, const std::string& name, const std::string& head, std::uint32_t repeat,
                       const std::string& tail);

}  // namespace trawler::documents::test
