/*
 * Reads the XML parts of a package and follows the relationships between them. ReadRelationships
 * derives the name of a part's .rels member, and ParseMember streams that member into a handler
 * that collects the entries. Each target passes through ResolveTarget, so callers can hand it back
 * to ParseMember as a member name. ParseFile does the same streaming for a bare XML file, doing
 * its own byte counting.
 */
#include "documents/PackageParts.h"

#include "documents/FileRead.h"

namespace trawler::documents {

namespace {

// Keeps a view of the part name and a reference to the output list, so both must outlive the
// parse.
class TRelationshipsHandler : public TXmlHandler {
 public:
  TRelationshipsHandler(std::string_view partName, std::vector<TRelationship>& out) : FPartName(partName), FOut(out) {}

  bool Start(TXmlName name, const TXmlAttributes& attributes) override {
    if (!name.Is(TXmlNs::PackageRelationships, "Relationship")) return true;
    const char* id = attributes.Find(TXmlNs::None, "Id");
    const char* type = attributes.Find(TXmlNs::None, "Type");
    const char* target = attributes.Find(TXmlNs::None, "Target");
    const char* mode = attributes.Find(TXmlNs::None, "TargetMode");
    if (!id || !type || !target || (mode && std::string_view(mode) == "External")) return false;
    std::string_view typeName(type);
    typeName.remove_prefix(typeName.rfind('/') + 1);  // npos + 1 == 0
    std::string resolved = ResolveTarget(FPartName, target);
    // An empty result means the target climbed above the root or named nothing; such an entry is
    // dropped without failing the parse.
    if (!resolved.empty()) FOut.push_back({id, std::string(typeName), std::move(resolved)});
    return false;
  }
  void End(TXmlName) override {}
  void Text(std::string_view) override {}

 private:
  std::string_view FPartName;
  std::vector<TRelationship>& FOut;
};

}  // namespace

TExtractStatus ParseMember(TPackage& package, std::string_view name, TXmlHandler& handler, bool required) {
  const std::int64_t index = package.Zip.Locate(name);
  if (index < 0) return required ? TExtractStatus::Corrupt : TExtractStatus::Ok;
  TXmlStream xml(handler, package.Limits.MaxDepth);
  const TExtractStatus read = package.Zip.ReadMember(
      index, [&xml](const char* data, std::size_t size, bool last) { return xml.Feed(data, size, last); });
  // A failed read takes precedence over whatever the parser made of the bytes it got.
  if (read != TExtractStatus::Ok) return read;
  return xml.Status();
}

TExtractStatus ParseFile(int fd, const TExtractLimits& limits, TXmlHandler& handler) {
  TXmlStream xml(handler, limits.MaxDepth);
  // The lower cap wins: with the defaults, 256 MiB rather than 512 MiB.
  const std::uint64_t cap = limits.MaxMemberBytes < limits.MaxFileBytes ? limits.MaxMemberBytes : limits.MaxFileBytes;
  char buffer[64 * 1024];
  std::uint64_t offset = 0;
  for (;;) {
    const ssize_t n = ReadSomeAt(fd, buffer, sizeof buffer, offset);
    if (n < 0) return TExtractStatus::ReadError;
    offset += static_cast<std::uint64_t>(n);
    // Tested before the block is parsed, so a file of exactly cap bytes passes and the block that
    // crosses it is never fed.
    if (offset > cap) return TExtractStatus::LimitReached;
    // The empty read at the end is fed too, with the last flag set, to tell the parser that the
    // input is complete.
    if (!xml.Feed(buffer, static_cast<std::size_t>(n), n == 0) || n == 0) break;
  }
  return xml.Status();
}

TExtractStatus ReadRelationships(TPackage& package, std::string_view partName,
                                 std::vector<TRelationship>& relationships) {
  relationships.clear();
  // "word/document.xml" -> "word/_rels/document.xml.rels"; "" -> "_rels/.rels".
  const std::size_t slash = partName.rfind('/');
  const std::size_t folderLength = slash == std::string_view::npos ? 0 : slash + 1;
  std::string relsName(partName.substr(0, folderLength));
  relsName += "_rels/";
  relsName += partName.substr(folderLength);
  relsName += ".rels";
  TRelationshipsHandler handler(partName, relationships);
  return ParseMember(package, relsName, handler, false);
}

// The result points into the vector, so it is lost when the vector is cleared or grows.
const TRelationship* FindRelationship(const std::vector<TRelationship>& relationships, std::string_view type) {
  for (const TRelationship& r : relationships) {
    if (r.Type == type) return &r;
  }
  return nullptr;
}

const TRelationship* FindRelationshipById(const std::vector<TRelationship>& relationships, std::string_view id) {
  for (const TRelationship& r : relationships) {
    if (r.Id == id) return &r;
  }
  return nullptr;
}

std::string ResolveTarget(std::string_view partName, std::string_view target) {
  std::string path;
  if (!target.empty() && target.front() == '/') {
    target.remove_prefix(1);
  } else {
    const std::size_t slash = partName.rfind('/');
    if (slash != std::string_view::npos) path.assign(partName.substr(0, slash + 1));
  }
  // At the top of each pass path is empty or ends with '/'. For part "ppt/slides/slide1.xml" and
  // target "../media/a.xml", path starts as "ppt/slides/", ".." cuts it to "ppt/", and the other
  // segments make "ppt/media/a.xml".
  while (!target.empty()) {
    const std::size_t slash = target.find('/');
    const std::string_view segment = target.substr(0, slash);
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (path.empty()) return {};
      path.pop_back();  // the folder's '/'
      const std::size_t up = path.rfind('/');
      path.resize(up == std::string::npos ? 0 : up + 1);
      continue;
    }
    path.append(segment);
    if (slash != std::string_view::npos) path.push_back('/');
  }
  return path;
}

}  // namespace trawler::documents
