// The document text of any bytes: as a whole file of each kind, and as the
// XML member that carries each kind's text inside an otherwise sound
// package. Every status is one of the named ones, the text stays within its
// cap, and it is made of whole lines none of which is empty.
#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "documents/DocumentText.h"

namespace {

using trawler::documents::ExtractDocumentText;
using trawler::documents::TDocumentKind;
using trawler::documents::TExtractLimits;
using trawler::documents::TExtractStatus;

// Stops in the middle of the Type attribute, so that Rel can append the last path segment and
// close the element.
const char* const kRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Rel("slide", "slides/slide1.xml") gives a Type ending in "/slide". The Id stays rId1, the one
// the slide list in Package refers to, so a part can have just one relationship.
std::string Rel(const std::string& type, const std::string& target) {
  return std::string(kRels) + type + "\" Target=\"" + target + "\"/></Relationships>";
}

using TMembers = std::vector<std::pair<std::string, std::string>>;

// Each kind's package with `xml` where its text lives.
TMembers Package(TDocumentKind kind, const std::string& xml) {
  switch (kind) {
    // The same bytes serve as body and footnotes, so one input reaches both places and its text
    // may count twice towards the cap.
    case TDocumentKind::Word:
      return {{"_rels/.rels", Rel("officeDocument", "word/document.xml")},
              {"word/document.xml", xml},
              {"word/_rels/document.xml.rels", Rel("footnotes", "footnotes.xml")},
              {"word/footnotes.xml", xml}};
    case TDocumentKind::Excel:
      return {{"xl/workbook.xml", xml},
              {"xl/_rels/workbook.xml.rels", Rel("sharedStrings", "sharedStrings.xml")},
              {"xl/sharedStrings.xml", xml}};
    // The presentation part is fixed and well formed, because the slide is found through its r:id;
    // the input goes into the slide and its notes.
    case TDocumentKind::PowerPoint:
      return {{"ppt/presentation.xml",
               "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
               "<p:sldIdLst><p:sldId r:id=\"rId1\"/></p:sldIdLst></p:presentation>"},
              {"ppt/_rels/presentation.xml.rels", Rel("slide", "slides/slide1.xml")},
              {"ppt/slides/slide1.xml", xml},
              {"ppt/slides/_rels/slide1.xml.rels", Rel("notesSlide", "../notesSlides/n1.xml")},
              {"ppt/notesSlides/n1.xml", xml}};
    // OpenDocument alone gets here: the flat kind is one XML file and is never zipped.
    default:
      return {{"META-INF/manifest.xml", "<manifest/>"}, {"content.xml", xml}};
  }
}

// Builds the archive in memory and returns its bytes; a libzip failure while adding or closing
// traps, as it would be the harness's fault and not the input's.
std::string Zip(const TMembers& members) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_close drops the archive's reference to the buffer; this extra one keeps it alive to be
  // read back below.
  zip_source_keep(buffer);
  zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!zip) __builtin_trap();
  for (const auto& [name, data] : members) {
    // The final 0 leaves the data with the caller: libzip reads it only in zip_close, so members
    // must live until then.
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    if (zip_file_add(zip, name.c_str(), source, 0) < 0) __builtin_trap();
  }
  if (zip_close(zip) != 0) __builtin_trap();
  std::string bytes;
  zip_stat_t st;
  if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(st.size);
    if (zip_source_read(buffer, bytes.data(), st.size) != static_cast<zip_int64_t>(st.size)) __builtin_trap();
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

void Check(int fd, const std::string& bytes, TDocumentKind kind) {
  // The descriptor is shared by all runs, so the tail of a longer earlier input has to be cut off
  // first.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    __builtin_trap();
  TExtractLimits limits;
  // Small limits (1 MiB a member, 2 MiB a file, 64 KiB of text) let short inputs reach them and
  // keep runs quick.
  limits.MaxMemberBytes = 1 << 20;
  limits.MaxFileBytes = 2 << 20;
  limits.MaxTextBytes = 1 << 16;
  limits.MaxEntries = 64;
  limits.MaxDepth = 64;
  std::string text;
  const TExtractStatus status = ExtractDocumentText(fd, kind, limits, text);
  // Relies on Ok being the first and Failed the last enumerator.
  if (status < TExtractStatus::Ok || status > TExtractStatus::Failed) __builtin_trap();
  if (text.size() > limits.MaxTextBytes) __builtin_trap();
  // Holds whatever the status: "a\nb\n" passes, "a\n\nb\n" and an unended "a" trap.
  if (!text.empty() && (text.front() == '\n' || text.back() != '\n' || text.find("\n\n") != std::string::npos))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fuzz-document", MFD_CLOEXEC);
  if (fd < 0) __builtin_trap();
  if (size == 0) return 0;
  // The first byte picks the kind and whether the rest is the file or its text's member.
  static constexpr TDocumentKind kKinds[] = {TDocumentKind::Word, TDocumentKind::Excel, TDocumentKind::PowerPoint,
                                             TDocumentKind::OpenDocument, TDocumentKind::FlatOpenDocument};
  const TDocumentKind kind = kKinds[data[0] % 5];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // 0x00 zips the rest as Word's XML; 0x82 is 130, and 130 % 5 = 0, so it hands the rest over as a
  // raw Word file.
  if (data[0] & 0x80 || kind == TDocumentKind::FlatOpenDocument) {
    Check(fd, rest, kind);
  } else {
    Check(fd, Zip(Package(kind, rest)), kind);
  }
  return 0;
}
