// The text of an OpenDocument file (text, spreadsheet or presentation),
// packaged (content.xml in a zip) or flat (one XML file).
#include "documents/OfficeText.h"

#include <cstdlib>
#include <vector>

namespace trawler::documents {

namespace {

// A text document or its template (not a spreadsheet, a presentation or a drawing).
bool IsTextDocument(std::string_view mimeType) {
  constexpr std::string_view kText = "application/vnd.oasis.opendocument.text";
  return mimeType == kText || mimeType == "application/vnd.oasis.opendocument.text-template";
}

// Each paragraph and heading (text:p, text:h) is a unit, and so is each
// sheet's name in a spreadsheet; a note's or a frame's paragraphs inside a
// paragraph are units of their own. Spans, links and fields are wrappers.
// Only character data whose element is of the text namespace is text: not a
// comment's author and date (dc:creator, dc:date), nor a frame's title.
// White space in the text collapses to one space; text:s stands for its
// count of spaces, text:tab and text:line-break for one. Style definitions
// are passed over, and so are the master pages except a text document's
// (its headers and footers: a spreadsheet's and a presentation's hold
// placeholders such as "???" and "<number>").
class TOpenDocumentHandler : public TXmlHandler {
 public:
  // With kByMimeType, a flat file's root says whether it is a text document.
  enum TMasterPages { kSkip, kRead, kByMimeType };
  TOpenDocumentHandler(TTextUnits& units, TMasterPages masterPages) : FUnits(units), FMasterPages(masterPages) {}

  bool Start(TXmlName name, const TXmlAttributes& attributes) override {
    if (name.Ns == TXmlNs::OdfOffice && (name.Local == "binary-data" || name.Local == "styles" ||
                                         name.Local == "automatic-styles" || name.Local == "font-face-decls"))
      return false;  // an embedded picture, or definitions
    if (FMasterPages == kByMimeType && name.Is(TXmlNs::OdfOffice, "document")) {
      const char* type = attributes.Find(TXmlNs::OdfOffice, "mimetype");
      FMasterPages = type && IsTextDocument(type) ? kRead : kSkip;
    }
    if (FMasterPages != kRead && name.Is(TXmlNs::OdfOffice, "master-styles")) return false;
    FTextElements.push_back(name.Ns == TXmlNs::OdfText);
    if (name.Is(TXmlNs::OdfOffice, "spreadsheet")) FInSpreadsheet = true;
    if (FInSpreadsheet && name.Is(TXmlNs::OdfTable, "table")) {
      // A sheet's name, as in a spreadsheet package.
      if (const char* sheetName = attributes.Find(TXmlNs::OdfTable, "name")) {
        FUnits.Open();
        FUnits.Append(sheetName);
        FUnits.Close();
      }
    }
    if (name.Ns != TXmlNs::OdfText) return true;
    const std::string_view local = name.Local;
    if (local == "p" || local == "h") {
      FUnits.Open();
    } else if (local == "s") {
      const char* count = attributes.Find(TXmlNs::OdfText, "c");
      const long n = count ? std::strtol(count, nullptr, 10) : 1;
      FUnits.AppendSpaces(n > 0 ? static_cast<std::size_t>(n) : 1);
    } else if (local == "tab" || local == "line-break") {
      FUnits.AppendSpaces(1);
    } else if (local == "ruby-text" || local == "note-citation" || local == "tracked-changes") {
      // A ruby's reading, a note's number and the text of recorded deletions
      // are not the paragraph's text.
      FTextElements.pop_back();
      return false;
    }
    return true;
  }

  void End(TXmlName name) override {
    FTextElements.pop_back();
    if (name.Ns == TXmlNs::OdfText && (name.Local == "p" || name.Local == "h")) FUnits.Close();
    if (name.Is(TXmlNs::OdfOffice, "spreadsheet")) FInSpreadsheet = false;
  }

  void Text(std::string_view text) override {
    if (!FTextElements.empty() && FTextElements.back()) FUnits.AppendCollapsed(text);
  }

  bool Done() const override { return FUnits.Full(); }

 private:
  TTextUnits& FUnits;
  TMasterPages FMasterPages;
  bool FInSpreadsheet = false;
  std::vector<bool> FTextElements;  // of the open elements, innermost last: whether of the text namespace
};

// Whether the manifest says any member is encrypted.
class TManifestHandler : public TXmlHandler {
 public:
  bool Start(TXmlName name, const TXmlAttributes&) override {
    if (name.Is(TXmlNs::OdfManifest, "encryption-data")) FEncrypted = true;
    return !FEncrypted;
  }
  void End(TXmlName) override {}
  void Text(std::string_view) override {}
  bool Done() const override { return FEncrypted; }

  bool Encrypted() const { return FEncrypted; }

 private:
  bool FEncrypted = false;
};

// The media type of a packaged document, from its mimetype member ("" when it has none).
std::string MimeType(TPackage& package) {
  std::string type;
  const std::int64_t index = package.Zip.Locate("mimetype");
  if (index < 0) return type;
  const TExtractStatus status = package.Zip.ReadMember(index, [&type](const char* data, std::size_t size, bool) {
    type.append(data, size);
    return type.size() < 128;  // any longer is not a media type
  });
  if (status != TExtractStatus::Ok) type.clear();
  return type;
}

}  // namespace

TExtractStatus ExtractOpenDocumentText(TPackage& package) {
  TManifestHandler manifest;
  TExtractStatus status = ParseMember(package, "META-INF/manifest.xml", manifest, false);
  if (manifest.Encrypted()) return TExtractStatus::Encrypted;
  if (status != TExtractStatus::Ok) return status;
  // A text document's headers and footers first, as a flat file holds them.
  if (IsTextDocument(MimeType(package))) {
    TOpenDocumentHandler styles(package.Units, TOpenDocumentHandler::kRead);
    status = ParseMember(package, "styles.xml", styles, false);
    if (status != TExtractStatus::Ok) return status;
  }
  TOpenDocumentHandler content(package.Units, TOpenDocumentHandler::kSkip);
  return ParseMember(package, "content.xml", content, true);
}

TExtractStatus ExtractFlatOpenDocumentText(int fd, const TExtractLimits& limits, TTextUnits& units) {
  TOpenDocumentHandler handler(units, TOpenDocumentHandler::kByMimeType);
  return ParseFile(fd, limits, handler);
}

}  // namespace trawler::documents
