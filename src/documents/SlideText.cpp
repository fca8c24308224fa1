// The text of a presentation package: each slide's shapes and tables, then
// its notes, slide after slide in the presentation's order.
#include "documents/OfficeText.h"

namespace trawler::documents {

namespace {

// Each paragraph of a shape or a table cell (a:p) is a unit; a:t is its
// text, a:br a space.
class TSlideHandler : public TRunTextHandler {
 public:
  explicit TSlideHandler(TTextUnits& units) : TRunTextHandler(units, TXmlNs::Drawing) {}

 private:
  bool StartOther(std::string_view local) override {
    if (local == "br") FUnits.AppendSpaces(1);
    return true;
  }
};

// The slides' relationship ids in the presentation's order (p:sldIdLst).
class TSlideListHandler : public TXmlHandler {
 public:
  explicit TSlideListHandler(std::vector<std::string>& ids) : FIds(ids) {}

  bool Start(TXmlName name, const TXmlAttributes& attributes) override {
    if (name.Is(TXmlNs::Presentation, "sldId")) {
      if (const char* id = attributes.Find(TXmlNs::OfficeRelationships, "id")) FIds.emplace_back(id);
      return false;
    }
    // Only the slide list matters here; masters, sizes and text styles do not.
    return name.Ns != TXmlNs::Presentation || name.Local == "presentation" || name.Local == "sldIdLst";
  }
  void End(TXmlName) override {}
  void Text(std::string_view) override {}

 private:
  std::vector<std::string>& FIds;
};

}  // namespace

TExtractStatus ExtractSlideText(TPackage& package) {
  std::string presentation;
  std::vector<TRelationship> parts;
  TExtractStatus status = ReadMainPart(package, "ppt/presentation.xml", presentation, parts);
  if (status != TExtractStatus::Ok) return status;
  std::vector<std::string> slideIds;
  TSlideListHandler listHandler(slideIds);
  status = ParseMember(package, presentation, listHandler, true);

  std::vector<TRelationship> slideParts;
  for (const std::string& id : slideIds) {
    if (status != TExtractStatus::Ok || package.Units.Full()) break;
    const TRelationship* slide = FindRelationshipById(parts, id);
    if (!slide) continue;
    TSlideHandler handler(package.Units);
    status = ParseMember(package, slide->Target, handler, false);
    if (status != TExtractStatus::Ok) break;
    status = ReadRelationships(package, slide->Target, slideParts);
    if (status != TExtractStatus::Ok) break;
    if (const TRelationship* notes = FindRelationship(slideParts, "notesSlide")) {
      TSlideHandler notesHandler(package.Units);
      status = ParseMember(package, notes->Target, notesHandler, false);
    }
  }
  return status;
}

}  // namespace trawler::documents
