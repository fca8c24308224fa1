#include "documents/TextCache.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <mutex>

#include "platform/StatePaths.h"

namespace trawler::documents {

namespace {

constexpr const char* kDatabaseName = "/document-text.sqlite";
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;
constexpr int kCompressionLevel = 3;
// Text larger than this once decompressed is not believed: extraction caps a
// file's text far below it.
constexpr unsigned long long kMaxTextBytes = 1ull << 30;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS document_text("
    " device INTEGER NOT NULL, inode INTEGER NOT NULL,"
    " size INTEGER NOT NULL, change_sec INTEGER NOT NULL, change_nsec INTEGER NOT NULL,"
    " stored_bytes INTEGER NOT NULL, text BLOB NOT NULL,"
    " UNIQUE(device, inode))";

bool Damaged(int rc) {
  rc &= 0xff;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// Device and inode numbers are unsigned 64-bit; SQLite keeps their bits.
sqlite3_int64 Bits(std::uint64_t value) { return static_cast<sqlite3_int64>(value); }

std::string Compress(std::string_view text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  if (!cctx) return std::string();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kCompressionLevel);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  const std::size_t n = ZSTD_compress2(cctx, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(cctx);
  if (ZSTD_isError(n)) return std::string();
  out.resize(n);
  return out;
}

bool Decompress(const std::string& blob, std::string& text) {
  const unsigned long long size = ZSTD_getFrameContentSize(blob.data(), blob.size());
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > kMaxTextBytes) return false;
  text.resize(size);
  const std::size_t n = ZSTD_decompress(text.data(), text.size(), blob.data(), blob.size());
  if (ZSTD_isError(n) || n != size) {
    text.clear();
    return false;
  }
  return true;
}

}  // namespace

// Everything below is guarded by Mutex. Db is null once the database could be
// neither opened nor made afresh; every call is then a miss or a no-op.
struct TTextCache::TState {
  std::mutex Mutex;
  std::string Path;
  std::uint64_t MaxBytes = 0;
  sqlite3* Db = nullptr;
  sqlite3_stmt* Select = nullptr;
  sqlite3_stmt* Insert = nullptr;
  sqlite3_stmt* Forget = nullptr;
  // Compressed bytes stored since the last trim; the bound is checked again
  // once they reach an eighth of it.
  std::uint64_t SinceTrim = 0;

  ~TState() { Close(); }

  void Close() {
    for (sqlite3_stmt** s : {&Select, &Insert, &Forget}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    sqlite3_close_v2(Db);
    Db = nullptr;
  }

  int Exec(const char* sql) { return sqlite3_exec(Db, sql, nullptr, nullptr, nullptr); }

  // Opens the database and makes its table; an SQLite result code.
  int Setup() {
    int rc =
        sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_extended_result_codes(Db, 1);
    sqlite3_busy_timeout(Db, kBusyTimeoutMs);
    if ((rc = Exec("PRAGMA journal_mode=WAL")) != SQLITE_OK) return rc;
    if ((rc = Exec("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return rc;
    if ((rc = Exec("PRAGMA mmap_size=268435456")) != SQLITE_OK) return rc;
    int version = -1;
    sqlite3_stmt* stmt = nullptr;
    if ((rc = sqlite3_prepare_v2(Db, "PRAGMA user_version", -1, &stmt, nullptr)) != SQLITE_OK) return rc;
    if ((rc = sqlite3_step(stmt)) == SQLITE_ROW) version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) return rc;
    if (version != kSchemaVersion) {
      // A database of another layout (or a fresh one): start it over.
      if ((rc = Exec("DROP TABLE IF EXISTS document_text")) != SQLITE_OK) return rc;
      if ((rc = Exec(kSchema)) != SQLITE_OK) return rc;
      const std::string set = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
      if ((rc = Exec(set.c_str())) != SQLITE_OK) return rc;
    }
    if ((rc = sqlite3_prepare_v3(Db,
                                 "SELECT size, change_sec, change_nsec, text FROM document_text"
                                 " WHERE device = ?1 AND inode = ?2",
                                 -1, SQLITE_PREPARE_PERSISTENT, &Select, nullptr)) != SQLITE_OK)
      return rc;
    if ((rc = sqlite3_prepare_v3(Db,
                                 "INSERT OR REPLACE INTO document_text"
                                 " (device, inode, size, change_sec, change_nsec, stored_bytes, text)"
                                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                 -1, SQLITE_PREPARE_PERSISTENT, &Insert, nullptr)) != SQLITE_OK)
      return rc;
    return sqlite3_prepare_v3(Db, "DELETE FROM document_text WHERE device = ?1 AND inode = ?2", -1,
                              SQLITE_PREPARE_PERSISTENT, &Forget, nullptr);
  }

  void RemoveFiles() {
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((Path + suffix).c_str());
  }

  // Opens the database, making it afresh when it is damaged.
  bool Reopen(bool startOver) {
    Close();
    if (startOver) RemoveFiles();
    int rc = Setup();
    if (Damaged(rc) && !startOver) {
      Close();
      RemoveFiles();
      rc = Setup();
    }
    if (rc != SQLITE_OK) Close();
    return Db != nullptr;
  }

  // After a failed step: a damaged database is made afresh.
  void Failed(int rc) {
    if (Damaged(rc)) Reopen(true);
  }

  // The compressed bytes held; `rc` is SQLITE_ROW when they could be counted.
  std::uint64_t Total(int& rc) {
    sqlite3_stmt* stmt = nullptr;
    std::uint64_t total = 0;
    rc = sqlite3_prepare_v2(Db, "SELECT coalesce(sum(stored_bytes), 0) FROM document_text", -1, &stmt, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
      total = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    return total;
  }

  // Drops the oldest entries until the compressed text fits the bound.
  void Trim() {
    SinceTrim = 0;
    if (!Db || Exec("BEGIN IMMEDIATE") != SQLITE_OK) return;
    int rc = SQLITE_OK;
    const std::uint64_t total = Total(rc);
    sqlite3_stmt* stmt = nullptr;
    if (rc == SQLITE_ROW && total > MaxBytes) {
      // Rows are numbered in the order they were stored (a replaced entry
      // gets a new number), so the oldest come first.
      std::uint64_t excess = total - MaxBytes;
      sqlite3_int64 last = -1;
      rc = sqlite3_prepare_v2(Db, "SELECT rowid, stored_bytes FROM document_text ORDER BY rowid", -1, &stmt, nullptr);
      if (rc == SQLITE_OK) rc = SQLITE_ROW;
      while (rc == SQLITE_ROW && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        last = sqlite3_column_int64(stmt, 0);
        const auto bytes = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 1));
        if (bytes >= excess) {
          rc = SQLITE_DONE;
          break;
        }
        excess -= bytes;
      }
      sqlite3_finalize(stmt);
      if (rc == SQLITE_DONE && last >= 0) {
        const std::string sql = "DELETE FROM document_text WHERE rowid <= " + std::to_string(last);
        rc = Exec(sql.c_str());
        if (rc == SQLITE_OK) rc = SQLITE_DONE;
      }
    }
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
      if (Exec("COMMIT") == SQLITE_OK) return;
    }
    Exec("ROLLBACK");
    Failed(rc);
  }

  void BindKey(sqlite3_stmt* stmt, const TTextKey& key) {
    sqlite3_bind_int64(stmt, 1, Bits(key.Device));
    sqlite3_bind_int64(stmt, 2, Bits(key.Inode));
  }
};

TTextCache::TTextCache(std::unique_ptr<TState> state) : FState(std::move(state)) {}

TTextCache::~TTextCache() = default;

std::unique_ptr<TTextCache> TTextCache::Open(const std::string& dir, std::uint64_t maxBytes) {
  if (dir.empty() || (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)) return nullptr;
  auto state = std::make_unique<TState>();
  state->Path = dir + kDatabaseName;
  state->MaxBytes = maxBytes;
  if (!state->Reopen(false)) return nullptr;
  state->Trim();
  if (!state->Db) return nullptr;
  return std::unique_ptr<TTextCache>(new TTextCache(std::move(state)));
}

bool TTextCache::Lookup(const TTextKey& key, std::string& text) {
  text.clear();
  std::string blob;
  {
    std::lock_guard lock(FState->Mutex);
    sqlite3_stmt* stmt = FState->Select;
    if (!stmt) return false;
    FState->BindKey(stmt, key);
    const int rc = sqlite3_step(stmt);
    const bool same = rc == SQLITE_ROW && static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 0)) == key.Size &&
                      sqlite3_column_int64(stmt, 1) == key.ChangeSec && sqlite3_column_int64(stmt, 2) == key.ChangeNsec;
    if (same) {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, 3));
      blob.assign(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 3)));
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) FState->Failed(rc);
    if (!same) return false;
  }
  if (Decompress(blob, text)) return true;
  // A damaged entry: forget it, so that the file is read and stored again.
  std::lock_guard lock(FState->Mutex);
  if (sqlite3_stmt* stmt = FState->Forget) {
    FState->BindKey(stmt, key);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) FState->Failed(rc);
  }
  return false;
}

void TTextCache::Store(const TTextKey& key, std::string_view text) {
  const std::string blob = Compress(text);
  // An entry that would crowd out most of the cache is not worth keeping.
  if (blob.empty() || blob.size() > FState->MaxBytes / 4) return;
  std::lock_guard lock(FState->Mutex);
  sqlite3_stmt* stmt = FState->Insert;
  if (!stmt) return;
  FState->BindKey(stmt, key);
  sqlite3_bind_int64(stmt, 3, Bits(key.Size));
  sqlite3_bind_int64(stmt, 4, key.ChangeSec);
  sqlite3_bind_int64(stmt, 5, key.ChangeNsec);
  sqlite3_bind_int64(stmt, 6, static_cast<sqlite3_int64>(blob.size()));
  sqlite3_bind_blob(stmt, 7, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc != SQLITE_DONE) {
    FState->Failed(rc);
    return;
  }
  FState->SinceTrim += blob.size();
  if (FState->SinceTrim >= FState->MaxBytes / 8) FState->Trim();
}

std::uint64_t TTextCache::StoredBytes() {
  std::lock_guard lock(FState->Mutex);
  if (!FState->Db) return 0;
  int rc = SQLITE_OK;
  const std::uint64_t total = FState->Total(rc);
  return total;
}

}  // namespace trawler::documents
