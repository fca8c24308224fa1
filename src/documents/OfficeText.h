#pragma once

#include "documents/PackageParts.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace trawler::documents {

// The text of each kind of office package, into package.Units.
TExtractStatus ExtractWordText(TPackage& package);
TExtractStatus ExtractSheetText(TPackage& package);
TExtractStatus ExtractSlideText(TPackage& package);
TExtractStatus ExtractOpenDocumentText(TPackage& package);
// A flat OpenDocument file: one XML document, read from the descriptor.
TExtractStatus ExtractFlatOpenDocumentText(int fd, const TExtractLimits& limits, TTextUnits& units);

// The package's main part (its officeDocument relationship, or `fallback`
// when it has none) and the main part's own relationships.
TExtractStatus ReadMainPart(TPackage& package, std::string_view fallback, std::string& main,
                            std::vector<TRelationship>& parts);

// The main part, then each part it refers to by a relationship of one of
// `types`, in the order of its relationships, each with a handler of its own.
template <class THandler>
TExtractStatus ParseMainAndParts(TPackage& package, std::string_view fallback,
                                 std::initializer_list<std::string_view> types) {
  std::string main;
  std::vector<TRelationship> parts;
  TExtractStatus status = ReadMainPart(package, fallback, main, parts);
  if (status != TExtractStatus::Ok) return status;
  {
    THandler handler(package.Units);
    status = ParseMember(package, main, handler, true);
  }
  for (const TRelationship& part : parts) {
    if (status != TExtractStatus::Ok || package.Units.Full()) break;
    for (std::string_view type : types) {
      if (part.Type != type) continue;
      THandler handler(package.Units);
      status = ParseMember(package, part.Target, handler, false);
      break;
    }
  }
  return status;
}

// Paragraphs (p) as units and t elements as their text, in one namespace;
// a markup-compatibility Fallback, a copy of its Choice, is skipped. Each
// kind adds its own elements of the namespace through StartOther and EndOther.
class TRunTextHandler : public TXmlHandler {
 public:
  bool Start(TXmlName name, const TXmlAttributes& attributes) final;
  void End(TXmlName name) final;
  void Text(std::string_view text) final {
    if (FInText) FUnits.Append(text);
  }
  bool Done() const final { return FUnits.Full(); }

 protected:
  TRunTextHandler(TTextUnits& units, TXmlNs ns) : FUnits(units), FNs(ns) {}
  // Another element of the namespace; false skips it with its content.
  virtual bool StartOther(std::string_view local) = 0;
  virtual void EndOther(std::string_view /*local*/) {}

  TTextUnits& FUnits;

 private:
  TXmlNs FNs;
  int FInText = 0;
};

}  // namespace trawler::documents
