/*
 * Turns a document's descriptor into text by choosing a reader for its kind. PDF goes straight to
 * ExtractPdfText; the other kinds write through one TTextUnits bound to the caller's string.
 * Packaged kinds are tested for a compound file before being opened as a zip.
 */
#include "documents/DocumentText.h"

#include "documents/CompoundFile.h"
#include "documents/FileRead.h"
#include "documents/OfficeText.h"
#include "documents/PdfText.h"

namespace trawler::documents {

namespace {

// A zip package; or, for an office kind, a compound file: the form a
// password gives an office package.
TExtractStatus ExtractPackageText(int fd, TDocumentKind kind, const TExtractLimits& limits, TTextUnits& units) {
  unsigned char head[8];
  const ssize_t n = ReadSomeAt(fd, head, sizeof head, 0);
  if (n < 0) return TExtractStatus::ReadError;
  // Passes the count really read, since a file under 8 bytes leaves the tail of head unset.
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
    // None, Pdf and FlatOpenDocument are handled by ExtractDocumentText before it gets here.
    default:
      return TExtractStatus::Failed;
  }
}

}  // namespace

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
  // Readers can stop with Ok once the units are full, so the cut is reported here; an earlier
  // error keeps its own status.
  if (status == TExtractStatus::Ok && units.Full()) status = TExtractStatus::LimitReached;
  return status;
}

}  // namespace trawler::documents
