// The text of a word-processing package: the body, then the headers,
// footers, footnotes, endnotes and comments it refers to.
#include "documents/OfficeText.h"

namespace trawler::documents {

namespace {

// Each paragraph (w:p) is a unit; a text box's paragraphs inside it are
// units of their own. Runs, spelling and revision marks, fields and
// hyperlinks are only wrappers: their w:t text joins the paragraph's line.
class TWordHandler : public TXmlHandler {
 public:
  explicit TWordHandler(TTextUnits& units) : FUnits(units) {}

  bool Start(TXmlName name, const TXmlAttributes& /*attributes*/) override {
    if (name.Ns == TXmlNs::MarkupCompatibility) return name.Local != "Fallback";  // a copy of the Choice
    if (name.Ns != TXmlNs::Word) return true;
    const std::string_view local = name.Local;
    if (local == "p") {
      FUnits.Open();
    } else if (local == "t") {
      ++FInText;
    } else if (local == "r") {
      ++FInRun;
    } else if (FInRun && (local == "tab" || local == "br" || local == "cr" || local == "ptab")) {
      FUnits.AppendSpaces(1);
    } else if (FInRun && local == "noBreakHyphen") {
      FUnits.Append("-");
    } else if (local == "rt" || local == "instrText" || local == "delText" || local == "delInstrText") {
      // The ruby's reading, a field's code and deleted text are not the paragraph's text.
      return false;
    }
    return true;
  }

  void End(TXmlName name) override {
    if (name.Ns != TXmlNs::Word) return;
    if (name.Local == "p") {
      FUnits.Close();
    } else if (name.Local == "t") {
      --FInText;
    } else if (name.Local == "r") {
      --FInRun;
    }
  }

  void Text(std::string_view text) override {
    if (FInText) FUnits.Append(text);
  }

  bool Done() const override { return FUnits.Full(); }

 private:
  TTextUnits& FUnits;
  int FInText = 0;
  int FInRun = 0;
};

}  // namespace

std::string MainPartName(TPackage& package, std::string_view fallback, TExtractStatus& status) {
  std::vector<TRelationship> relationships;
  status = ReadRelationships(package, "", relationships);
  const TRelationship* main = FindRelationship(relationships, "officeDocument");
  return main ? main->Target : std::string(fallback);
}

TExtractStatus ExtractWordText(TPackage& package) {
  TExtractStatus status;
  const std::string main = MainPartName(package, "word/document.xml", status);
  if (status != TExtractStatus::Ok) return status;
  std::vector<TRelationship> parts;
  status = ReadRelationships(package, main, parts);
  if (status != TExtractStatus::Ok) return status;

  TWordHandler handler(package.Units);
  status = ParseMember(package, main, handler, true);
  for (const TRelationship& part : parts) {
    if (status != TExtractStatus::Ok || package.Units.Full()) break;
    if (part.Type == "header" || part.Type == "footer" || part.Type == "footnotes" || part.Type == "endnotes" ||
        part.Type == "comments") {
      TWordHandler partHandler(package.Units);
      status = ParseMember(package, part.Target, partHandler, false);
    }
  }
  return status;
}

}  // namespace trawler::documents
