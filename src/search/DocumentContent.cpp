#include "search/DocumentContent.h"

#include <cstring>

#include "documents/DocumentModule.h"
#include "documents/PdfText.h"
#include "documents/TextCache.h"
#include "platform/ContentFile.h"
#include "search/ContentMatch.h"

namespace trawler {

namespace {

documents::TExtractLimits MakeLimits() {
  documents::TExtractLimits limits;
  limits.MaxTextBytes = 16ull << 20;
  return limits;
}

// A document's failure as the cache keeps it: extracted text is empty or
// ends with '\n', so two bytes that start with NUL are never text.
std::string FailureEntry(documents::TExtractStatus status) { return {'\0', static_cast<char>(status)}; }
bool IsFailureEntry(const std::string& entry) { return entry.size() == 2 && entry[0] == '\0'; }

// Whether a failure is the file's own, and so the same while the file is:
// not a helper that could not start or died, a read error, or a PDF's time
// limit (which a loaded machine may hit and an idle one not).
bool Lasting(documents::TExtractStatus status, documents::TDocumentKind kind) {
  switch (status) {
    case documents::TExtractStatus::Corrupt:
    case documents::TExtractStatus::Encrypted:
      return true;
    case documents::TExtractStatus::LimitReached:
      return kind != documents::TDocumentKind::Pdf;
    default:
      return false;
  }
}

// Holds one of the reader slots for its lifetime.
class TReaderSlot {
 public:
  explicit TReaderSlot(std::counting_semaphore<TDocumentContent::kReadersAtOnce>& slots) : FSlots(slots) {
    FSlots.acquire();
  }
  ~TReaderSlot() { FSlots.release(); }
  TReaderSlot(const TReaderSlot&) = delete;
  TReaderSlot& operator=(const TReaderSlot&) = delete;

 private:
  std::counting_semaphore<TDocumentContent::kReadersAtOnce>& FSlots;
};

}  // namespace

const documents::TExtractLimits TDocumentContent::kLimits = MakeLimits();

TTextCacheOnDemand::TTextCacheOnDemand(std::string directory) : FDirectory(std::move(directory)) {}

TTextCacheOnDemand::~TTextCacheOnDemand() {
  if (FCache != nullptr) FModule->CloseCache(FCache);
}

bool TTextCacheOnDemand::Available() {
  std::call_once(FOpened, [this] {
    if (FDirectory.empty()) return;
    FModule = documents::DocumentModule();
    if (FModule != nullptr) FCache = FModule->OpenCache(FDirectory);
  });
  return FCache != nullptr;
}

bool TTextCacheOnDemand::Lookup(const documents::TTextKey& key, std::string& text) {
  return Available() && FModule->Lookup(FCache, key, text);
}

void TTextCacheOnDemand::Store(const documents::TTextKey& key, std::string_view text) {
  if (Available()) FModule->Store(FCache, key, text);
}

std::string UnreadableReason(int error) {
  if (error >= kDocumentErrorBase) {
    return documents::ExtractStatusText(static_cast<documents::TExtractStatus>(error - kDocumentErrorBase));
  }
  char buffer[256];
  // The GNU strerror_r returns the text, which may not be in the buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

TContentResult TDocumentContent::Check(int dirFd, const std::string& name, bool knownRegular,
                                       documents::TDocumentKind kind, const TContentMatcher& matcher,
                                       const std::atomic<bool>* cancel, int& error) const {
  error = 0;
  TContentFile file;
  if (!file.OpenAt(dirFd, name.c_str(), knownRegular)) {
    error = file.Error();
    return TContentResult::Unreadable;
  }
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return TContentResult::Cancelled;
  TTextCacheOnDemand* const cache = FCache != nullptr && FCache->Available() ? FCache : nullptr;
  documents::TTextKey key;
  const bool keyed = cache != nullptr && documents::TextKeyOf(file.Fd(), key);
  std::string text;
  if (keyed && cache->Lookup(key, text)) {
    if (IsFailureEntry(text)) {
      error = DocumentError(static_cast<documents::TExtractStatus>(text[1]));
      return TContentResult::Unreadable;
    }
  } else {
    documents::TExtractStatus status;
    {
      const TReaderSlot slot(FReaders);
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return TContentResult::Cancelled;
      if (kind == documents::TDocumentKind::Pdf) {
        status = documents::ExtractPdfText(file.Fd(), kLimits, text);
      } else if (const documents::TDocumentModule* module = documents::DocumentModule()) {
        status = module->ExtractText(file.Fd(), kind, kLimits, text);
      } else {
        status = documents::TExtractStatus::Failed;
      }
    }
    if (status != documents::TExtractStatus::Ok) {
      // A broken file or a zip bomb is not taken apart again at every search.
      if (keyed && Lasting(status, kind)) cache->Store(key, FailureEntry(status));
      error = DocumentError(status);
      return TContentResult::Unreadable;
    }
    if (keyed) cache->Store(key, text);
  }
  return matcher.MatchUtf8Text(text) ? TContentResult::Match : TContentResult::NoMatch;
}

}  // namespace trawler
