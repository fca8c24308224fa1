#include "documents/ZipArchive.h"

#include "documents/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace trawler::documents {

namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;
// What a member may inflate to before its ratio to its compressed size counts.
constexpr std::uint64_t kRatioFreeBytes = 16ull << 20;

TExtractStatus StatusOfZipError(int zipError) {
  switch (zipError) {
    case ZIP_ER_READ:
      return TExtractStatus::ReadError;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
      return TExtractStatus::Encrypted;
    case ZIP_ER_MEMORY:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_OPNOTSUPP:
      return TExtractStatus::Failed;
    default:
      return TExtractStatus::Corrupt;
  }
}

std::uint64_t Le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The number of entries the archive's end record declares, or -1 when there
// is no end record to be found (the library then tells what is wrong).
// Read before the library reads the central directory, which it holds in
// memory whole, entry by entry: an archive that declares millions of
// entries is refused before anything is allocated for them.
std::int64_t DeclaredEntries(int fd, std::uint64_t fileSize) {
  constexpr std::size_t kEndBytes = 22;
  constexpr std::size_t kMaxComment = 0xFFFF;
  constexpr std::size_t kLocatorBytes = 20;
  constexpr std::size_t kEnd64Bytes = 56;
  if (fileSize < kEndBytes) return -1;
  // Without an archive comment the record is the last 22 bytes; otherwise it
  // is found searching back through the comment's greatest length.
  std::vector<unsigned char> tail(kEndBytes);
  std::uint64_t tailStart = fileSize - kEndBytes;
  if (!ReadAllAt(fd, tail.data(), tail.size(), tailStart)) return -1;
  std::size_t at = 0;
  if (Le(tail.data(), 4) != 0x06054b50) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndBytes + kMaxComment));
    tail.resize(size);
    tailStart = fileSize - size;
    if (!ReadAllAt(fd, tail.data(), size, tailStart)) return -1;
    at = size - kEndBytes + 1;
    do {
      if (at-- == 0) return -1;
    } while (Le(&tail[at], 4) != 0x06054b50);
  }
  const std::uint64_t entries = Le(&tail[at + 10], 2);
  if (entries != 0xFFFF) return static_cast<std::int64_t>(entries);
  // A zip64 archive: the locator just before the end record gives where its own end record is.
  unsigned char locator[kLocatorBytes];
  unsigned char end64[kEnd64Bytes];
  const std::uint64_t endOffset = tailStart + at;
  if (endOffset < kLocatorBytes || !ReadAllAt(fd, locator, kLocatorBytes, endOffset - kLocatorBytes) ||
      Le(locator, 4) != 0x07064b50)
    return static_cast<std::int64_t>(entries);
  const std::uint64_t end64Offset = Le(locator + 8, 8);
  if (end64Offset > fileSize - kEnd64Bytes || !ReadAllAt(fd, end64, kEnd64Bytes, end64Offset) ||
      Le(end64, 4) != 0x06064b50)
    return -1;
  const std::uint64_t entries64 = Le(end64 + 32, 8);
  return entries64 > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(entries64);
}

}  // namespace

TZipArchive::~TZipArchive() {
  if (FArchive) zip_discard(FArchive);
}

std::int64_t TZipArchive::SourceCallback(void* state, void* data, std::uint64_t length, int command) {
  TSource& source = *static_cast<TSource*>(state);
  switch (static_cast<zip_source_cmd_t>(command)) {
    case ZIP_SOURCE_OPEN:
      source.Offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      if (source.Offset >= source.Size) return 0;
      if (length > source.Size - source.Offset) length = source.Size - source.Offset;
      const ssize_t n = ReadSomeAt(source.Fd, data, length, source.Offset);
      if (n < 0) {
        source.Error = errno;
        return -1;
      }
      source.Offset += static_cast<std::uint64_t>(n);
      source.BytesRead += static_cast<std::uint64_t>(n);
      return n;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) return -1;
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = source.Size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: {
      if (length < 2 * sizeof(int)) return -1;
      int* codes = static_cast<int*>(data);
      // A read the kernel failed, or a seek outside the file: an offset in
      // the archive that points past its end, which is the archive's fault.
      codes[0] = source.Error ? ZIP_ER_READ : ZIP_ER_INVAL;
      codes[1] = source.Error;
      return 2 * sizeof(int);
    }
    case ZIP_SOURCE_SEEK: {
      zip_error_t error;
      zip_error_init(&error);
      const zip_int64_t offset = zip_source_seek_compute_offset(source.Offset, source.Size, data, length, &error);
      zip_error_fini(&error);
      if (offset < 0) {
        source.Error = 0;
        return -1;
      }
      source.Offset = static_cast<std::uint64_t>(offset);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<std::int64_t>(source.Offset);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default:
      return -1;
  }
}

TExtractStatus TZipArchive::Open(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return TExtractStatus::ReadError;
  FSource.Fd = fd;
  FSource.Size = static_cast<std::uint64_t>(st.st_size);
  if (DeclaredEntries(fd, FSource.Size) > static_cast<std::int64_t>(FLimits.MaxEntries))
    return TExtractStatus::LimitReached;

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(
      [](void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) -> zip_int64_t {
        return SourceCallback(state, data, length, command);
      },
      &FSource, &error);
  if (!source) {
    zip_error_fini(&error);
    return TExtractStatus::Failed;
  }
  FArchive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!FArchive) {
    const TExtractStatus status = StatusOfZipError(zip_error_code_zip(&error));
    zip_source_free(source);
    zip_error_fini(&error);
    return status == TExtractStatus::Encrypted ? TExtractStatus::Corrupt : status;
  }
  zip_error_fini(&error);
  if (static_cast<std::uint64_t>(zip_get_num_entries(FArchive, 0)) > FLimits.MaxEntries)
    return TExtractStatus::LimitReached;
  return TExtractStatus::Ok;
}

std::int64_t TZipArchive::Locate(std::string_view name) const {
  const std::string key(name);
  std::int64_t index = zip_name_locate(FArchive, key.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) index = zip_name_locate(FArchive, key.c_str(), ZIP_FL_ENC_RAW | ZIP_FL_NOCASE);
  return index;
}

TExtractStatus TZipArchive::ReadMember(std::int64_t index, const TPieceReader& piece) {
  zip_file_t* file = zip_fopen_index(FArchive, static_cast<zip_uint64_t>(index), 0);
  if (!file) return StatusOfZipError(zip_error_code_zip(zip_get_error(FArchive)));

  // What the library has read of the archive so far for this member: the
  // compressed bytes it inflated, and some it has yet to.
  const std::uint64_t readBefore = FSource.BytesRead;

  char buffer[kPieceBytes];
  std::uint64_t memberBytes = 0;
  TExtractStatus status = TExtractStatus::Ok;
  for (;;) {
    // Never more than the caps allow, plus one byte to tell "at the cap" from "past it".
    std::uint64_t want = kPieceBytes;
    const std::uint64_t memberRoom = FLimits.MaxMemberBytes - memberBytes + 1;
    const std::uint64_t fileRoom = FLimits.MaxFileBytes - FFileBytes + 1;
    if (want > memberRoom) want = memberRoom;
    if (want > fileRoom) want = fileRoom;
    const zip_int64_t n = zip_fread(file, buffer, want);
    if (n < 0) {
      status = StatusOfZipError(zip_error_code_zip(zip_file_get_error(file)));
      break;
    }
    memberBytes += static_cast<std::uint64_t>(n);
    FFileBytes += static_cast<std::uint64_t>(n);
    const bool inflatesTooFar = FLimits.MaxMemberRatio && memberBytes > kRatioFreeBytes &&
                                memberBytes / FLimits.MaxMemberRatio > FSource.BytesRead - readBefore;
    if (memberBytes > FLimits.MaxMemberBytes || FFileBytes > FLimits.MaxFileBytes || inflatesTooFar) {
      status = TExtractStatus::LimitReached;
      break;
    }
    if (!piece(buffer, static_cast<std::size_t>(n), n == 0) || n == 0) break;
  }
  zip_fclose(file);
  return status;
}

}  // namespace trawler::documents
