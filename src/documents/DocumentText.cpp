#include "documents/DocumentText.h"

#include "documents/CompoundFile.h"
#include "documents/FileRead.h"
#include "documents/OfficeText.h"
#include "documents/PdfText.h"
#include "platform/AsciiText.h"

namespace trawler::documents {

namespace {

struct TKindByExtension {
  std::string_view Extension;  // lower case, without the dot
  TDocumentKind Kind;
};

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

bool EqualsAsciiFolded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (Upper(static_cast<unsigned char>(text[i])) != Upper(static_cast<unsigned char>(lower[i]))) return false;
  }
  return true;
}

// A zip package; or, for an office kind, a compound file: the form a
// password gives an office package.
TExtractStatus ExtractPackageText(int fd, TDocumentKind kind, const TExtractLimits& limits, TTextUnits& units) {
  unsigned char head[8];
  const ssize_t n = ReadSomeAt(fd, head, sizeof head, 0);
  if (n < 0) return TExtractStatus::ReadError;
  if (IsCompoundFile(head, static_cast<std::size_t>(n)))
    return HoldsEncryptedPackage(fd) ? TExtractStatus::Encrypted : TExtractStatus::Corrupt;

  TZipArchive zip(limits);
  const TExtractStatus opened = zip.Open(fd);
  if (opened != TExtractStatus::Ok) return opened;
  TPackage package{zip, limits, units};
  switch (kind) {
    case TDocumentKind::Word:
      return ExtractWordText(package);
    case TDocumentKind::Excel:
      return ExtractSheetText(package);
    case TDocumentKind::PowerPoint:
      return ExtractSlideText(package);
    case TDocumentKind::OpenDocument:
      return ExtractOpenDocumentText(package);
    default:
      return TExtractStatus::Failed;
  }
}

}  // namespace

TDocumentKind DocumentKindOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return TDocumentKind::None;
  const std::string_view extension = name.substr(dot + 1);
  for (const TKindByExtension& entry : kKindsByExtension) {
    if (EqualsAsciiFolded(extension, entry.Extension)) return entry.Kind;
  }
  return TDocumentKind::None;
}

const char* ExtractStatusText(TExtractStatus status) {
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

TExtractStatus ExtractDocumentText(int fd, TDocumentKind kind, const TExtractLimits& limits, std::string& text) {
  text.clear();
  if (kind == TDocumentKind::None) return TExtractStatus::Failed;
  if (kind == TDocumentKind::Pdf) return ExtractPdfText(fd, limits, text);

  TTextUnits units(text, limits.MaxTextBytes);
  TExtractStatus status;
  if (kind == TDocumentKind::FlatOpenDocument) {
    status = ExtractFlatOpenDocumentText(fd, limits, units);
  } else {
    status = ExtractPackageText(fd, kind, limits, units);
  }
  units.CloseAll();
  if (status == TExtractStatus::Ok && units.Full()) status = TExtractStatus::LimitReached;
  return status;
}

}  // namespace trawler::documents
