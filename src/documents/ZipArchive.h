#pragma once

#include "documents/DocumentText.h"

#include <cstdint>
#include <functional>
#include <string_view>

struct zip;

namespace trawler::documents {

// A zip archive read from a descriptor the caller keeps open, by offset
// (pread), so the descriptor's own offset is never moved and never shared.
// Every byte inflated is counted against the limits as it comes, whatever
// sizes the archive declares: a member that inflates past its cap, or the
// archive's members together past theirs, stop at the cap; a member that
// gives far more than the library has read for it stops sooner.
class TZipArchive {
 public:
  explicit TZipArchive(const TExtractLimits& limits) : FLimits(limits) {}
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;
  ~TZipArchive();

  // Ok, or Corrupt (not a zip, or an unreadable central directory),
  // LimitReached (too many entries), ReadError or Failed.
  TExtractStatus Open(int fd);

  // The member's index, or -1 when there is none of that name (the exact
  // name first, then in either case, as package part names are compared).
  std::int64_t Locate(std::string_view name) const;

  // Inflates the member and hands it on in pieces of at most 64 KiB; a false
  // from `piece` stops the reading (the status is then Ok: the reader of the
  // pieces knows why it stopped). Encrypted for a member that needs a
  // password, Corrupt for a broken stream or a wrong checksum.
  using TPieceReader = std::function<bool(const char* data, std::size_t size, bool last)>;
  TExtractStatus ReadMember(std::int64_t index, const TPieceReader& piece);

 private:
  struct TSource {
    int Fd = -1;
    std::uint64_t Size = 0;
    std::uint64_t Offset = 0;
    int Error = 0;                // errno of the last failed read
    std::uint64_t BytesRead = 0;  // all the library has read
  };
  static std::int64_t SourceCallback(void* state, void* data, std::uint64_t length, int command);

  const TExtractLimits& FLimits;
  TSource FSource;
  ::zip* FArchive = nullptr;
  std::uint64_t FFileBytes = 0;
};

}  // namespace trawler::documents
