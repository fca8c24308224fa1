// The text of a spreadsheet package: its sheet names, its shared strings,
// and the cells that hold their text themselves (inline strings and
// formulas whose result is text). Numbers are left out: what a cell shows
// of a number depends on its format.
#include "documents/OfficeText.h"

namespace trawler::documents {

namespace {

// A shared string (si) or a text cell (c) is a unit; its text is its t
// elements, directly or in rich runs (r/t). Phonetic runs (rPh) hold the
// reading of the text beside them and are never joined to it.
class TSheetHandler : public TXmlHandler {
 public:
  explicit TSheetHandler(TTextUnits& units) : FUnits(units) {}

  bool Start(TXmlName name, const TXmlAttributes& attributes) override {
    if (name.Ns == TXmlNs::MarkupCompatibility) return name.Local != "Fallback";
    if (name.Ns != TXmlNs::Sheet) return true;
    const std::string_view local = name.Local;
    if (local == "si") {
      FUnits.Open();
      FInUnit = true;
    } else if (local == "c") {
      const char* type = attributes.Find(TXmlNs::None, "t");
      FCellHoldsText = type && std::string_view(type) == "str";
      if (type && (FCellHoldsText || std::string_view(type) == "inlineStr")) {
        FUnits.Open();
        FInUnit = true;
      }
    } else if (local == "t") {
      FInText = FInUnit;
    } else if (local == "v") {
      FInText = FInUnit && FCellHoldsText;
    } else if (local == "rPh" || local == "f") {
      return false;
    } else if (local == "sheet") {
      if (const char* sheetName = attributes.Find(TXmlNs::None, "name")) {
        FUnits.Open();
        FUnits.Append(sheetName);
        FUnits.Close();
      }
    }
    return true;
  }

  void End(TXmlName name) override {
    if (name.Ns != TXmlNs::Sheet) return;
    if (name.Local == "si" || (name.Local == "c" && FInUnit)) {
      FUnits.Close();
      FInUnit = false;
      FCellHoldsText = false;
    } else if (name.Local == "t" || name.Local == "v") {
      FInText = false;
    }
  }

  void Text(std::string_view text) override {
    if (FInText) FUnits.Append(text);
  }

  bool Done() const override { return FUnits.Full(); }

 private:
  TTextUnits& FUnits;
  bool FInUnit = false;
  bool FInText = false;
  bool FCellHoldsText = false;
};

}  // namespace

// The workbook gives the sheet names; the sheets come in the order of its relationships.
TExtractStatus ExtractSheetText(TPackage& package) {
  return ParseMainAndParts<TSheetHandler>(package, "xl/workbook.xml", {"sharedStrings", "worksheet"});
}

}  // namespace trawler::documents
