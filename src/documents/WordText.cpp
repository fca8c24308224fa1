// The text of a word-processing package: the body, then the headers,
// footers, footnotes, endnotes and comments it refers to.
#include "documents/OfficeText.h"

namespace trawler::documents {

namespace {

// Each paragraph (w:p) is a unit; a text box's paragraphs inside it are
// units of their own. Runs, spelling and revision marks, fields and
// hyperlinks are only wrappers: their w:t text joins the paragraph's line.
class TWordHandler : public TRunTextHandler {
 public:
  explicit TWordHandler(TTextUnits& units) : TRunTextHandler(units, TXmlNs::Word) {}

 private:
  bool StartOther(std::string_view local) override {
    if (local == "r") {
      ++FInRun;
    } else if (FInRun && (local == "tab" || local == "br" || local == "cr" || local == "ptab")) {
      // Outside a run, w:tab is a paragraph's tab stop.
      FUnits.AppendSpaces(1);
    } else if (FInRun && local == "noBreakHyphen") {
      FUnits.Append("-");
    } else if (local == "rt" || local == "instrText" || local == "delText" || local == "delInstrText") {
      // The ruby's reading, a field's code and deleted text are not the paragraph's text.
      return false;
    }
    return true;
  }

  void EndOther(std::string_view local) override {
    if (local == "r") --FInRun;
  }

  int FInRun = 0;
};

}  // namespace

TExtractStatus ExtractWordText(TPackage& package) {
  return ParseMainAndParts<TWordHandler>(package, "word/document.xml",
                                         {"header", "footer", "footnotes", "endnotes", "comments"});
}

}  // namespace trawler::documents
