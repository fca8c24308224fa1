// The exported side of trawler-documents.so: the table of what the module
// offers the programs.
#include "documents/DocumentModule.h"

namespace trawler::documents {
namespace {

void* OpenCache(const std::string& dir) { return TTextCache::Open(dir).release(); }

bool Lookup(void* cache, const TTextKey& key, std::string& text) {
  return static_cast<TTextCache*>(cache)->Lookup(key, text);
}

void Store(void* cache, const TTextKey& key, std::string_view text) {
  static_cast<TTextCache*>(cache)->Store(key, text);
}

void CloseCache(void* cache) { delete static_cast<TTextCache*>(cache); }

const TDocumentModule kModule = {ExtractDocumentText, OpenCache, Lookup, Store, CloseCache};

}  // namespace
}  // namespace trawler::documents

extern "C" __attribute__((visibility("default"))) const trawler::documents::TDocumentModule* trawler_document_module() {
  return &trawler::documents::kModule;
}
