// The text of an OpenDocument file (text, spreadsheet or presentation),
// packaged (content.xml in a zip) or flat (one XML file).
#include "documents/OfficeText.h"

#include <cstdlib>

namespace trawler::documents {

namespace {

// Each paragraph and heading (text:p, text:h) is a unit, and so is each
// sheet's name in a spreadsheet; a note's or a frame's paragraphs inside a
// paragraph are units of their own. Spans, links and fields are wrappers. White space in the text collapses to one
// space; text:s stands for its count of spaces, text:tab and text:line-break for one.
class TOpenDocumentHandler : public TXmlHandler {
 public:
  explicit TOpenDocumentHandler(TTextUnits& units) : FUnits(units) {}

  bool Start(TXmlName name, const TXmlAttributes& attributes) override {
    if (name.Is(TXmlNs::OdfOffice, "binary-data")) return false;  // an embedded picture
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
      return false;
    }
    return true;
  }

  void End(TXmlName name) override {
    if (name.Ns == TXmlNs::OdfText && (name.Local == "p" || name.Local == "h")) FUnits.Close();
    if (name.Is(TXmlNs::OdfOffice, "spreadsheet")) FInSpreadsheet = false;
  }

  void Text(std::string_view text) override { FUnits.AppendCollapsed(text); }

  bool Done() const override { return FUnits.Full(); }

 private:
  TTextUnits& FUnits;
  bool FInSpreadsheet = false;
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

}  // namespace

TExtractStatus ExtractOpenDocumentText(TPackage& package) {
  TManifestHandler manifest;
  TExtractStatus status = ParseMember(package, "META-INF/manifest.xml", manifest, false);
  if (manifest.Encrypted()) return TExtractStatus::Encrypted;
  if (status != TExtractStatus::Ok) return status;
  TOpenDocumentHandler handler(package.Units);
  return ParseMember(package, "content.xml", handler, true);
}

TExtractStatus ExtractFlatOpenDocumentText(int fd, const TExtractLimits& limits, TTextUnits& units) {
  TOpenDocumentHandler handler(units);
  return ParseFile(fd, limits, handler);
}

}  // namespace trawler::documents
