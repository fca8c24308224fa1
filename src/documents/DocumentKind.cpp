// What the programs know of documents without reading one: their kinds by
// name and the words for a reader's status (the readers themselves are in
// the document module).
#include "documents/DocumentText.h"
#include "platform/AsciiText.h"

namespace trawler::documents {

namespace {

struct TKindByExtension {
  std::string_view Extension;  // lower case, without the dot
  TDocumentKind Kind;
};

// DocumentKindOf takes the first match. No extension is listed twice, so the order of the rows
// does not matter.
constexpr TKindByExtension kKindsByExtension[] = {
    {"docx", TDocumentKind::Word},
    {"docm", TDocumentKind::Word},
    {"dotx", TDocumentKind::Word},
    {"xlsx", TDocumentKind::Excel},
    {"xlsm", TDocumentKind::Excel},
    {"pptx", TDocumentKind::PowerPoint},
    {"pptm", TDocumentKind::PowerPoint},
    {"odt", TDocumentKind::OpenDocument},
    {"ods", TDocumentKind::OpenDocument},
    {"odp", TDocumentKind::OpenDocument},
    {"fodt", TDocumentKind::FlatOpenDocument},
    {"fods", TDocumentKind::FlatOpenDocument},
    {"fodp", TDocumentKind::FlatOpenDocument},
    {"pdf", TDocumentKind::Pdf},
};

// Equal lengths are required first, which keeps the index valid for both texts. The casts keep
// bytes above 0x7F from turning negative where char is signed.
bool EqualsAsciiFolded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (Upper(static_cast<unsigned char>(text[i])) != Upper(static_cast<unsigned char>(lower[i]))) return false;
  }
  return true;
}

}  // namespace

TDocumentKind DocumentKindOf(std::string_view name) {
  // Only the part after the last dot counts: "report.pdf.docx" is Word, and ".pdf" alone is Pdf.
  // In a path such as "a.pdf/readme" that part is "pdf/readme", which matches no row.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return TDocumentKind::None;
  // A name that ends in a dot gives an empty extension, which is still a valid substr and yields
  // None.
  const std::string_view extension = name.substr(dot + 1);
  for (const TKindByExtension& entry : kKindsByExtension) {
    if (EqualsAsciiFolded(extension, entry.Extension)) return entry.Kind;
  }
  return TDocumentKind::None;
}

const char* ExtractStatusText(TExtractStatus status) {
  // Having no default lets a compiler warn when an enumerator is added without its text; a value
  // outside the enumerators falls through to the last return. The results are string literals, so
  // callers never free them.
  switch (status) {
    case TExtractStatus::Ok:
      return "ok";
    case TExtractStatus::Corrupt:
      return "corrupt document";
    case TExtractStatus::Encrypted:
      return "encrypted document";
    case TExtractStatus::LimitReached:
      return "document exceeds the extraction limits";
    case TExtractStatus::ReadError:
      return "read error";
    case TExtractStatus::Failed:
      return "document text could not be extracted";
  }
  return "document text could not be extracted";
}

}  // namespace trawler::documents
