#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace trawler::documents {

// What makes extracted text still true of a file: the same file (device and
// inode), unchanged since (size and change time to the nanosecond; any
// write, truncation or rename of the file moves its change time).
struct TTextKey {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::uint64_t Size = 0;
  std::int64_t ChangeSec = 0;
  std::int64_t ChangeNsec = 0;
};

// The key of an open file; false when it cannot be had.
bool TextKeyOf(int fd, TTextKey& key);

// The default bound of the cache: compressed text, oldest dropped first.
constexpr std::uint64_t kDefaultTextCacheBytes = 256ull << 20;
// $XDG_CACHE_HOME/trawler (or ~/.cache/trawler), made 0700 when needed.
std::string DefaultTextCacheDirectory();

// Extracted document text kept between searches, so that a second search of
// the same documents does not parse them again. One SQLite database in WAL
// mode, the text compressed with zstd (with a checksum, so a damaged entry is
// a miss and never wrong text).
//
// Callers look a file up only after they opened it themselves, so the cache
// never hands out text of a file its reader cannot read, and they store only
// text that was read in full, or a mark of a failure that is the file's own
// (the search's reader keeps a broken file's status, so that it is not taken
// apart again at every search).
//
// Safe to use from many threads (one connection behind a mutex; the text is
// compressed and decompressed outside it) and from several programs at once
// (a busy timeout; a write that still cannot get in is dropped). A database
// that turns out to be damaged is removed and made afresh, silently. Nothing
// here throws or reports: the cache is an optimisation, and a cache that does
// not work is one that always misses.
class TTextCache {
 public:
  // Opens (or makes) the cache in `dir`, which is made 0700 when missing;
  // null when it cannot be used. `maxBytes` bounds the compressed text kept.
  static std::unique_ptr<TTextCache> Open(const std::string& dir, std::uint64_t maxBytes = kDefaultTextCacheBytes);
  ~TTextCache();
  TTextCache(const TTextCache&) = delete;
  TTextCache& operator=(const TTextCache&) = delete;

  // The text stored for exactly this key.
  bool Lookup(const TTextKey& key, std::string& text);
  // Keeps `text` for the key, in place of whatever the file had before.
  void Store(const TTextKey& key, std::string_view text);
  // Compressed bytes held now.
  std::uint64_t StoredBytes();

 private:
  struct TState;
  explicit TTextCache(std::unique_ptr<TState> state);
  std::unique_ptr<TState> FState;
};

}  // namespace trawler::documents
