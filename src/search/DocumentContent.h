#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>

#include "documents/DocumentText.h"
#include "search/ContentScan.h"

namespace trawler {

namespace documents {
struct TDocumentModule;
struct TTextKey;
}  // namespace documents

class TContentMatcher;

// A search's cache of documents' text, opened when the first document needs
// it: a search that meets no document never opens the database. Safe on
// several threads at once.
class TTextCacheOnDemand {
 public:
  // directory: where the cache lives (documents::DefaultTextCacheDirectory()
  // for the user's).
  explicit TTextCacheOnDemand(std::string directory);
  ~TTextCacheOnDemand();
  TTextCacheOnDemand(const TTextCacheOnDemand&) = delete;
  TTextCacheOnDemand& operator=(const TTextCacheOnDemand&) = delete;

  // Whether the cache can be used, opening it on the first call.
  bool Available();
  // The text kept for exactly this key (false when none, or no cache).
  bool Lookup(const documents::TTextKey& key, std::string& text);
  void Store(const documents::TTextKey& key, std::string_view text);

 private:
  std::string FDirectory;
  std::once_flag FOpened;
  const documents::TDocumentModule* FModule = nullptr;
  void* FCache = nullptr;  // the module's cache
};

// A document that could not be read for its text is an unreadable file like
// one the system could not read; its error number is the extractor's status
// above the range of the system's (errno) numbers.
constexpr int kDocumentErrorBase = 0x10000;
inline int DocumentError(documents::TExtractStatus status) { return kDocumentErrorBase + static_cast<int>(status); }
// The words for an unreadable file's error: the system's for an errno, the
// extractor's for a document.
std::string UnreadableReason(int error);

// The content test of documents (office files and PDF, by their names): the
// text the extractor reads from the file, or the text cache's copy of it
// when the file is unchanged since, searched for the text's UTF-8 form.
// The cache is asked only once the file is open, so it never hands out text
// of a file the reader may not read; it keeps text read in full, and the
// failures that are the file's own (broken, encrypted, over a limit), never
// one of the moment (a PDF helper that died, a read error).
// Safe on several threads at once; a few documents are read at a time, so
// that the text of each (up to kLimits.MaxTextBytes) stays within a
// search's memory however many threads read.
class TDocumentContent {
 public:
  static constexpr int kReadersAtOnce = 4;
  static const documents::TExtractLimits kLimits;

  // cache: may be null (no cache); must outlive this object.
  explicit TDocumentContent(TTextCacheOnDemand* cache) : FCache(cache) {}

  // Reads name in the directory open as dirFd (see TContentFile::OpenAt) as
  // a document of this kind. Unreadable leaves the errno, or DocumentError
  // of the extractor's status, in error.
  TContentResult Check(int dirFd, const std::string& name, bool knownRegular, documents::TDocumentKind kind,
                       const TContentMatcher& matcher, const std::atomic<bool>* cancel, int& error) const;

 private:
  TTextCacheOnDemand* FCache;
  mutable std::counting_semaphore<kReadersAtOnce> FReaders{kReadersAtOnce};
};

}  // namespace trawler
