#pragma once

#include <string>
#include <string_view>

#include "documents/DocumentText.h"
#include "documents/TextCache.h"

namespace trawler::documents {

// The office readers and the text cache live in a module of their own,
// trawler-documents.so, that the first search to meet a document loads:
// linked into the programs, their libraries (libzip with its crypto library,
// expat, SQLite, zstd) cost every start of trawler-find and trawler a few
// milliseconds, documents or not. PDF text needs none of them (its parser
// runs in the PDF helper), so ExtractPdfText stays in the programs.
struct TDocumentModule {
  TExtractStatus (*ExtractText)(int fd, TDocumentKind kind, const TExtractLimits& limits, std::string& text);
  // A cache opened in `dir` (a TTextCache of the module's), or null.
  void* (*OpenCache)(const std::string& dir);
  bool (*Lookup)(void* cache, const TTextKey& key, std::string& text);
  void (*Store)(void* cache, const TTextKey& key, std::string_view text);
  void (*CloseCache)(void* cache);
};

inline constexpr const char* kDocumentModuleName = "trawler-documents.so";
// The module's one exported function, returning its table.
inline constexpr const char* kDocumentModuleEntry = "trawler_document_module";

// Where the module is for a program in `programDir` (as FindProgramFile
// looks); empty when none is there.
std::string FindDocumentModule(const std::string& programDir);

// The module, loaded on the first call (from any thread); null when it
// cannot be found or loaded, and then every document reads as Failed.
const TDocumentModule* DocumentModule();

}  // namespace trawler::documents
