#pragma once

#include "documents/PackageParts.h"

namespace trawler::documents {

// The text of each kind of office package, into package.Units.
TExtractStatus ExtractWordText(TPackage& package);
TExtractStatus ExtractSheetText(TPackage& package);
TExtractStatus ExtractSlideText(TPackage& package);
TExtractStatus ExtractOpenDocumentText(TPackage& package);
// A flat OpenDocument file: one XML document, read from the descriptor.
TExtractStatus ExtractFlatOpenDocumentText(int fd, const TExtractLimits& limits, TTextUnits& units);

// The package's main part (its officeDocument relationship), or `fallback`.
std::string MainPartName(TPackage& package, std::string_view fallback, TExtractStatus& status);

}  // namespace trawler::documents
