/*
 * Finds a package's main part through its relationships, and turns XML events into text units: a p
 * element brackets a unit, and a t element raises the counter that lets Text append.
 */
#include "documents/OfficeText.h"

namespace trawler::documents {

TExtractStatus ReadMainPart(TPackage& package, std::string_view fallback, std::string& main,
                            std::vector<TRelationship>& parts) {
  TExtractStatus status = ReadRelationships(package, "", parts);
  if (status != TExtractStatus::Ok) return status;
  const TRelationship* officeDocument = FindRelationship(parts, "officeDocument");
  main = officeDocument ? officeDocument->Target : std::string(fallback);
  // This call clears parts, which officeDocument points into; main holds a copy of the target, so
  // it stays valid.
  return ReadRelationships(package, main, parts);
}

bool TRunTextHandler::Start(TXmlName name, const TXmlAttributes&) {
  if (name.Ns == TXmlNs::MarkupCompatibility) return name.Local != "Fallback";
  if (name.Ns != FNs) return true;
  if (name.Local == "p") {
    FUnits.Open();
  } else if (name.Local == "t") {
    ++FInText;
  } else {
    return StartOther(name.Local);
  }
  return true;
}

void TRunTextHandler::End(TXmlName name) {
  if (name.Ns != FNs) return;
  if (name.Local == "p") {
    FUnits.Close();
  } else if (name.Local == "t") {
    --FInText;
  } else {
    EndOther(name.Local);
  }
}

}  // namespace trawler::documents
