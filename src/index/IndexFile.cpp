/*
 * Stores an index image in one binary file and gives it back as views into a read-only mapping of
 * that file. Writing fixes the section offsets, computes the checksum and puts the bytes into a
 * temporary file that is flushed and then renamed over the old index. Reading checks the header,
 * the checksum, the section bounds, the machine and the root in that order, and then the indexes
 * held in the folder and entry tables. A stamp file beside the index lets later reads of the
 * unchanged file skip the checksum pass. Writers must hold the lock, since they share one
 * temporary name; readers take none, because the rename swaps files whole.
 */
#include "index/IndexFile.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include "platform/TextFile.h"

namespace trawler {

// The tables are written from memory and read back by casting pointers into the mapping, with no
// byte swapping on either side.
static_assert(std::endian::native == std::endian::little, "the index file is written as the machine holds it");

namespace {

constexpr char kMagic[8] = {'T', 'R', 'W', 'L', 'I', 'N', 'D', 'X'};

// The file: this header, then the root, the devices, the folders, the
// entries and the names, each section starting on an 8-byte boundary. The
// checksum covers every byte after its own field.
struct TFileHeader {
  char Magic[8];
  uint32_t Version;
  // Must equal sizeof(TFileHeader) on reading, so a header of another size is refused even under
  // the same version number.
  uint32_t HeaderBytes;
  uint64_t Checksum;
  // Compared with the real file size before the file is mapped, which finds a cut-off file without
  // reading it through.
  uint64_t FileBytes;
  // At most 63 bytes of the id; the last byte stays zero as terminator.
  char MachineId[64];
  int64_t BuiltUnixNs;
  int64_t WrittenUnixNs;
  uint64_t Generation;
  // Offsets count from the start of the file. Root and names are measured in bytes, the three
  // tables in elements.
  uint64_t RootOffset, RootBytes;
  uint64_t DevicesOffset, DeviceCount;
  uint64_t FoldersOffset, FolderCount;
  uint64_t EntriesOffset, EntryCount;
  uint64_t NamesOffset, NamesBytes;
};
// 8 + 4 + 4 + 8 = 24: writer and reader both start summing at byte 24, so the magic, the version
// and the header size are left out and are compared directly instead.
constexpr size_t kChecksumEnd = offsetof(TFileHeader, Checksum) + sizeof(uint64_t);

// Rounds up to a multiple of 8 and leaves multiples alone: 213 becomes 216, 200 stays 200.
uint64_t Align8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

// These constants, and the rotations and order of steps below, are part of the file format: after
// a change to them, the checksums in existing index files no longer match and those files are
// refused as damaged.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

uint64_t Rotl(uint64_t x, int r) { return std::rotl(x, r); }
uint64_t Round(uint64_t acc, uint64_t input) { return Rotl(acc + input * kPrime2, 31) * kPrime1; }
uint64_t Merge(uint64_t acc, uint64_t lane) { return (acc ^ Round(0, lane)) * kPrime1 + kPrime4; }
// Copying through memcpy lets p have any alignment, which Add needs when a piece starts in the
// middle of a word.
uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Test faults, read from the environment at each write.
struct TFault {
  enum class TKind { None, Write, Fsync, Exit } Kind = TKind::None;
  // An errno for Write and Fsync, a step number for Exit.
  int Value = 0;
};

// Splits the setting at its first colon: "write:ENOSPC" gives Write with ENOSPC, "exit:3" gives
// Exit with 3. Without a colon, or with an unknown kind, Kind stays None and no fault is played.
TFault FaultFromEnvironment() {
  TFault fault;
  const char* text = std::getenv("TRAWLER_INDEX_FAULT");
  if (text == nullptr || *text == '\0') return fault;
  const std::string_view setting(text);
  const size_t colon = setting.find(':');
  if (colon == std::string_view::npos) return fault;
  const std::string_view kind = setting.substr(0, colon);
  const std::string value(setting.substr(colon + 1));
  int number = 0;
  if (value == "ENOSPC")
    number = ENOSPC;
  else if (value == "EDQUOT")
    number = EDQUOT;
  else if (value == "EIO")
    number = EIO;
  else
    number = std::atoi(value.c_str());
  if (kind == "write")
    fault.Kind = TFault::TKind::Write;
  else if (kind == "fsync")
    fault.Kind = TFault::TKind::Fsync;
  else if (kind == "exit")
    fault.Kind = TFault::TKind::Exit;
  fault.Value = number;
  return fault;
}

// _exit runs no destructors or exit handlers, so the temporary file is left as it stands, much as
// if the process had been killed at that step.
void ExitAtStep(const TFault& fault, int step) {
  if (fault.Kind == TFault::TKind::Exit && fault.Value == step) ::_exit(86);
}

int64_t NowUnixNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// write may take fewer bytes than asked, so the loop moves on by what was taken and tries again.
// On false, errno holds the reason. A size of zero succeeds without a call.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, and the caller reports errno, so one is supplied.
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The folder to open for flushing after the rename: "/a/b" gives "/a", "/b" gives "/" and a bare
// "b" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// A mapped file, unmapped when the last image using it goes.
struct TMapping {
  // Stays null until mmap has succeeded, so a failed mapping is not unmapped. A copy of this
  // struct would unmap the same range twice; share it by pointer.
  void* Address = nullptr;
  size_t Size = 0;
  ~TMapping() {
    if (Address != nullptr) ::munmap(Address, Size);
  }
};

// What identifies one version of a file's bytes: any write to it, a
// truncation or a replacement changes at least one of these.
struct TFileIdentity {
  // All the fields are 8 bytes wide, which leaves no padding: stamps holding this struct are
  // summed and compared as raw bytes.
  uint64_t Device = 0, Inode = 0, Size = 0;
  int64_t ChangeNs = 0, ModifyNs = 0;
};

// False when the file is shorter than a header or cannot be read. Once fstat has succeeded,
// fileBytes and identity are set even if the result is false; ReadIndexFile uses fileBytes to tell
// a truncated file from a foreign one.
bool ReadHeader(int fd, TFileHeader& header, uint64_t& fileBytes, TFileIdentity* identity = nullptr) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  fileBytes = static_cast<uint64_t>(st.st_size);
  if (identity) {
    identity->Device = st.st_dev;
    identity->Inode = st.st_ino;
    identity->Size = fileBytes;
    identity->ChangeNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    identity->ModifyNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  }
  if (fileBytes < sizeof header) return false;
  return ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
}

// The verified stamp beside an index file: that the file of this identity,
// with this checksum in its header, was read whole once and its checksum held,
// so the next reader of the same identity need not read it all again. A stamp
// that does not match in every field, or whose own check fails, is ignored.
constexpr char kStampMagic[8] = {'T', 'R', 'W', 'L', 'V', 'R', 'F', 'Y'};
struct TVerifiedStamp {
  char Magic[8];
  TFileIdentity Identity;
  // The checksum from the index file's header, which ties the stamp to that content as well as to
  // the file's identity.
  uint64_t Checksum;
  uint64_t Check;  // of the bytes before it
};

// A file changed within this long before it was checked may be changed again
// with the same times (file times advance by the kernel's clock tick): its
// check is not remembered.
constexpr int64_t kStampRacyNs = 100'000'000;

uint64_t StampCheck(const TVerifiedStamp& stamp) {
  TIndexChecksum sum;
  sum.Add(&stamp, offsetof(TVerifiedStamp, Check));
  return sum.Value();
}

TVerifiedStamp MakeStamp(const TFileIdentity& identity, uint64_t checksum) {
  TVerifiedStamp stamp{};
  std::memcpy(stamp.Magic, kStampMagic, sizeof kStampMagic);
  stamp.Identity = identity;
  stamp.Checksum = checksum;
  // Comes last, since it sums the fields set above.
  stamp.Check = StampCheck(stamp);
  return stamp;
}

// Builds the stamp that a check of this very file would have left and compares all its bytes, so
// magic, identity, checksum and the stamp's own check are tested at once. A missing, short or
// differing stamp gives false, and the caller then reads the whole index.
bool StampVouches(const std::string& path, const TFileIdentity& identity, uint64_t checksum) {
  const int fd = ::open(VerifiedStampPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  TVerifiedStamp stamp{};
  const bool read = ::pread(fd, &stamp, sizeof stamp, 0) == static_cast<ssize_t>(sizeof stamp);
  ::close(fd);
  const TVerifiedStamp expected = MakeStamp(identity, checksum);
  return read && std::memcmp(&stamp, &expected, sizeof stamp) == 0;
}

void RememberVerified(const std::string& path, const TFileIdentity& identity, uint64_t checksum) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t nowNs = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
  // A file changed at 5.00 s and checked at 5.06 s is only 60 ms old and gets no stamp. A file
  // time in the future gives a negative age and is turned away too.
  if (nowNs - identity.ChangeNs < kStampRacyNs || nowNs - identity.ModifyNs < kStampRacyNs) return;
  // Written in place: a reader that meets it half-written finds its check
  // wrong and reads the index whole, as without it. No flush: a stamp lost
  // costs one more whole read.
  const std::string stampPath = VerifiedStampPath(path);
  const int fd = ::open(stampPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const TVerifiedStamp stamp = MakeStamp(identity, checksum);
  const bool written = ::write(fd, &stamp, sizeof stamp) == static_cast<ssize_t>(sizeof stamp);
  ::close(fd);
  if (!written) ::unlink(stampPath.c_str());
}

// Whether a section [offset, offset + count * size) lies inside the file.
bool Inside(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileBytes) {
  if (offset > fileBytes || offset % 8 != 0) return false;
  // Dividing the room left avoids count * size, which could overflow. With offset 200 in a file of
  // 1000 bytes and elements of 8, count may be at most 100. The subtraction cannot wrap, as the
  // offset was checked first.
  if (size != 0 && count > (fileBytes - offset) / size) return false;
  return true;
}

}  // namespace

std::string VerifiedStampPath(const std::string& indexPath) { return indexPath + ".verified"; }

// The last lane wraps around on purpose; unsigned arithmetic defines the result.
TIndexChecksum::TIndexChecksum() : FLanes{kPrime1 + kPrime2, kPrime2, 0, uint64_t{0} - kPrime1}, FStash{} {}

void TIndexChecksum::Round(const unsigned char* block) {
  FLanes[0] = trawler::Round(FLanes[0], Load64(block));
  FLanes[1] = trawler::Round(FLanes[1], Load64(block + 8));
  FLanes[2] = trawler::Round(FLanes[2], Load64(block + 16));
  FLanes[3] = trawler::Round(FLanes[3], Load64(block + 24));
}

// The result depends on the bytes and not on how they are split between calls: whole 32-byte
// blocks go to the lanes and the rest waits in FStash. With 20 bytes stashed and 50 added, 12
// complete the stash, 32 form a second block and 6 are stashed.
void TIndexChecksum::Add(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  FTotal += size;
  if (FStashed > 0) {
    const size_t take = std::min(size, sizeof FStash - FStashed);
    std::memcpy(FStash + FStashed, p, take);
    FStashed += take;
    p += take;
    size -= take;
    // The new bytes did not fill the block. Going on would reach the copy at the end, which starts
    // again at the front of the stash and would lose what is there.
    if (FStashed < sizeof FStash) return;
    Round(FStash);
    FStashed = 0;
  }
  while (size >= 32) {
    Round(p);
    p += 32;
    size -= 32;
  }
  std::memcpy(FStash, p, size);
  FStashed = size;
}

// Works on a local value and changes no state, so it may be called between calls of Add and covers
// the bytes added so far.
uint64_t TIndexChecksum::Value() const {
  uint64_t h = Rotl(FLanes[0], 1) + Rotl(FLanes[1], 7) + Rotl(FLanes[2], 12) + Rotl(FLanes[3], 18);
  for (const uint64_t lane : FLanes) h = Merge(h, lane);
  // Mixing in the length makes the result depend on how many bytes came in, not just on their
  // values.
  h += FTotal;
  size_t i = 0;
  // The stashed tail, under 32 bytes, is taken by words and then by single bytes: 13 bytes make
  // one word and five bytes.
  for (; i + 8 <= FStashed; i += 8) h = Rotl(h ^ trawler::Round(0, Load64(FStash + i)), 27) * kPrime1 + kPrime4;
  for (; i < FStashed; ++i) h = Rotl(h ^ (FStash[i] * kPrime5), 11) * kPrime1;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

std::shared_ptr<const TIndexImage> ImageOfData(TIndexData&& data) {
  // The data is moved to its final place before the views are taken. Views taken earlier could
  // dangle, since a short string keeps its characters inside the object itself.
  auto owned = std::make_shared<TIndexData>(std::move(data));
  auto image = std::make_shared<TIndexImage>();
  image->Root = owned->Root;
  image->Entries = owned->Entries;
  image->Folders = owned->Folders;
  image->Names = owned->Names;
  image->Devices = owned->Devices;
  image->BuiltUnixNs = owned->BuiltUnixNs;
  image->WrittenUnixNs = owned->WrittenUnixNs;
  image->Generation = owned->Generation;
  // Storage keeps the tables alive as long as the image. It is set last because owned is empty
  // after the move.
  image->Storage = std::move(owned);
  return image;
}

// The variable wins whenever it is set, even to nothing. Otherwise the first file with text left
// after trimming is used; if there is none, the result is empty.
std::string IndexMachineId() {
  if (const char* id = std::getenv("TRAWLER_INDEX_MACHINE_ID")) return id;
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::string text;
    int error = 0;
    if (!ReadWholeFile(path, text, error)) continue;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // 63 bytes are what fits in the header's field beside its terminator. A longer id would never
    // equal the one read back.
    if (!text.empty()) return text.substr(0, 63);
  }
  return {};
}

// The header comes first in the file and holds the checksum, so the sections are gone through
// twice, once to sum and once to write. The image must not change in between, or readers will
// refuse the file.
bool WriteIndexFile(const std::string& path, const TIndexImage& image, std::string& error, int* errorNumber) {
  const TFault fault = FaultFromEnvironment();
  // Zeroed so that the unused end of MachineId has fixed bytes; they are summed and written too.
  TFileHeader header{};
  std::memcpy(header.Magic, kMagic, sizeof kMagic);
  header.Version = kIndexFormatVersion;
  header.HeaderBytes = sizeof header;
  const std::string machine = IndexMachineId();
  std::memcpy(header.MachineId, machine.data(), std::min(machine.size(), sizeof header.MachineId - 1));
  header.BuiltUnixNs = image.BuiltUnixNs;
  // Zero means the image has no write time of its own, and the present time is used.
  header.WrittenUnixNs = image.WrittenUnixNs != 0 ? image.WrittenUnixNs : NowUnixNs();
  header.Generation = image.Generation;

  struct TSection {
    const void* Data;
    uint64_t Bytes;
  };
  // The order here is the order in the file. The offsets indexed 0 to 4 below and the fault step
  // after section 2 depend on it.
  const TSection sections[] = {
      {image.Root.data(), image.Root.size()},
      {image.Devices.data(), image.Devices.size_bytes()},
      {image.Folders.data(), image.Folders.size_bytes()},
      {image.Entries.data(), image.Entries.size_bytes()},
      {image.Names.data(), image.Names.size()},
  };
  uint64_t offsets[5];
  uint64_t at = sizeof header;
  for (int i = 0; i < 5; ++i) {
    offsets[i] = at;
    // The header takes 200 bytes, so the root starts at 200; a root of 13 bytes ends at 213 and
    // the devices start at 216.
    at = Align8(at + sections[i].Bytes);
  }
  header.RootOffset = offsets[0];
  header.RootBytes = image.Root.size();
  header.DevicesOffset = offsets[1];
  header.DeviceCount = image.Devices.size();
  header.FoldersOffset = offsets[2];
  header.FolderCount = image.Folders.size();
  header.EntriesOffset = offsets[3];
  header.EntryCount = image.Entries.size();
  header.NamesOffset = offsets[4];
  header.NamesBytes = image.Names.size();
  header.FileBytes = at;

  static const char kZeros[8] = {};
  TIndexChecksum sum;
  // The header's other fields must be final by now, as the sum covers them from FileBytes on.
  sum.Add(reinterpret_cast<const char*>(&header) + kChecksumEnd, sizeof header - kChecksumEnd);
  for (int i = 0; i < 5; ++i) {
    sum.Add(sections[i].Data, sections[i].Bytes);
    // The up to 7 padding bytes are summed just as they are written below, because the reader sums
    // the file as one unbroken run.
    sum.Add(kZeros, Align8(sections[i].Bytes) - sections[i].Bytes);
  }
  header.Checksum = sum.Value();

  const std::string temp = path + ".tmp";
  // Takes the error number as an argument because the unlink calls made before it may change
  // errno.
  auto fail = [&](const std::string& what, int number) {
    if (errorNumber) *errorNumber = number;
    error = what + ": " + std::strerror(number);
    if (number == ENOSPC || number == EDQUOT) error += " (the disk is full: the previous index is kept)";
    return false;
  };
  // A temporary file left by a writer that died is simply written over: only
  // the holder of the lock writes here.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(temp, errno);
  ExitAtStep(fault, 1);
  bool ok = true;
  int number = 0;
  // After the first failure the later calls do nothing, so number keeps the error that came first.
  // A write fault strikes on the first call, the header.
  auto writePart = [&](const void* data, uint64_t bytes) {
    if (!ok) return;
    if (fault.Kind == TFault::TKind::Write) {
      ok = false;
      number = fault.Value;
      return;
    }
    if (!WriteAll(fd, static_cast<const char*>(data), bytes)) {
      ok = false;
      number = errno;
    }
  };
  writePart(&header, sizeof header);
  for (int i = 0; i < 5 && ok; ++i) {
    writePart(sections[i].Data, sections[i].Bytes);
    writePart(kZeros, Align8(sections[i].Bytes) - sections[i].Bytes);
    // Root, devices and folders are out at this point; entries and names are not.
    if (i == 2) ExitAtStep(fault, 2);
  }
  if (ok) ExitAtStep(fault, 3);
  if (ok) {
    // The data must be on the disk before the rename. Otherwise a power loss could leave the new
    // name on a file whose contents never arrived, with the old index gone.
    if (fault.Kind == TFault::TKind::Fsync) {
      ok = false;
      number = fault.Value;
    } else if (::fsync(fd) != 0) {
      ok = false;
      number = errno;
    }
  }
  // The descriptor is closed in any case, but an error from close counts only if nothing failed
  // before it.
  if (::close(fd) != 0 && ok) {
    ok = false;
    number = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    // A fault setting can carry the number 0; EIO stands in so that the message and errorNumber
    // still name an error.
    return fail(temp, number != 0 ? number : EIO);
  }
  ExitAtStep(fault, 4);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temp.c_str());
    return fail(path, renameError);
  }
  ExitAtStep(fault, 5);
  // The rename itself reaches the disk with the folder.
  const int dirFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

// Looks at the header and the root only, with no checksum. Use summary only when the result is
// true: its fields may already be filled in when reading the root fails.
bool ReadIndexFileSummary(const std::string& path, TIndexFileSummary& summary) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  TFileHeader header{};
  uint64_t fileBytes = 0;
  // The limit on RootBytes keeps a damaged header from causing a huge allocation in the resize
  // below.
  bool ok = ReadHeader(fd, header, fileBytes) && std::memcmp(header.Magic, kMagic, sizeof kMagic) == 0 &&
            header.Version == kIndexFormatVersion && Inside(header.RootOffset, header.RootBytes, 1, fileBytes) &&
            header.RootBytes < 65536;
  if (ok) {
    summary.Root.resize(header.RootBytes);
    ok = ::pread(fd, summary.Root.data(), header.RootBytes, static_cast<off_t>(header.RootOffset)) ==
         static_cast<ssize_t>(header.RootBytes);
    summary.Entries = header.EntryCount;
    summary.WrittenUnixNs = header.WrittenUnixNs;
    summary.Generation = header.Generation;
  }
  ::close(fd);
  return ok;
}

std::shared_ptr<const TIndexImage> ReadIndexFile(const std::string& path, const std::string& root, std::string& problem,
                                                 TIndexProblem* kind) {
  problem.clear();
  // Each problem below is told with its kind.
  TIndexProblem unused = TIndexProblem::None;
  TIndexProblem& why = kind ? *kind : unused;
  why = TIndexProblem::None;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A file that does not exist is no problem: the result is null with problem empty and the kind
    // None.
    if (errno != ENOENT) {
      why = TIndexProblem::Unreadable;
      problem = std::string("the index file cannot be read: ") + std::strerror(errno);
    }
    return nullptr;
  }
  TFileHeader header{};
  uint64_t fileBytes = 0;
  TFileIdentity identity;
  const bool headerRead = ReadHeader(fd, header, fileBytes, &identity);
  if (!headerRead || std::memcmp(header.Magic, kMagic, sizeof kMagic) != 0) {
    ::close(fd);
    why = TIndexProblem::Corrupt;
    // A file of 120 bytes is shorter than the 200-byte header and counts as truncated; an empty
    // one, or a longer one with the wrong magic, is not an index file.
    problem = fileBytes < sizeof header && fileBytes > 0 ? "the index file is truncated" : "not an index file";
    return nullptr;
  }
  // Checked before the remaining header fields are used, since another format may give those bytes
  // another meaning.
  if (header.Version != kIndexFormatVersion || header.HeaderBytes != sizeof header) {
    ::close(fd);
    why = TIndexProblem::ForeignVersion;
    problem = "the index file was made by another version (format " + std::to_string(header.Version) + ")";
    return nullptr;
  }
  if (header.FileBytes != fileBytes) {
    ::close(fd);
    why = TIndexProblem::Corrupt;
    problem = fileBytes < header.FileBytes ? "the index file is truncated" : "the index file is damaged";
    return nullptr;
  }
  auto mapping = std::make_shared<TMapping>();
  // The mapping outlives the descriptor closed next. It also stays on the file opened here when a
  // writer renames a new index over the path. MAP_POPULATE reads the pages in ahead of use.
  void* address = ::mmap(nullptr, fileBytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (address == MAP_FAILED) {
    why = TIndexProblem::Unreadable;
    problem = std::string("the index file cannot be mapped: ") + std::strerror(errno);
    return nullptr;
  }
  mapping->Address = address;
  // From here on each early return unmaps the file, as mapping is then its only owner.
  mapping->Size = fileBytes;
  const auto* base = static_cast<const char*>(address);
  if (!StampVouches(path, identity, header.Checksum)) {
    TIndexChecksum sum;
    // The same range the writer summed: the rest of the header, the sections and their padding.
    // The length cannot wrap, because ReadHeader has made sure of at least a full header.
    sum.Add(base + kChecksumEnd, fileBytes - kChecksumEnd);
    if (sum.Value() != header.Checksum) {
      why = TIndexProblem::Corrupt;
      problem = "the index file is damaged (its checksum does not match)";
      return nullptr;
    }
    // The identity was taken before the bytes were read, so a file changed since then no longer
    // matches this stamp.
    RememberVerified(path, identity, header.Checksum);
  }
  // Past the checksum the file is as its writer made it; the bounds are
  // checked all the same, so a reader never looks outside the mapping.
  if (!Inside(header.RootOffset, header.RootBytes, 1, fileBytes) ||
      !Inside(header.DevicesOffset, header.DeviceCount, sizeof(uint64_t), fileBytes) ||
      !Inside(header.FoldersOffset, header.FolderCount, sizeof(TIndexFolder), fileBytes) ||
      !Inside(header.EntriesOffset, header.EntryCount, sizeof(TIndexEntry), fileBytes) ||
      !Inside(header.NamesOffset, header.NamesBytes, 1, fileBytes) || header.FolderCount == 0 ||
      header.EntryCount >= kNoEntry || header.FolderCount >= kNoFolder) {
    why = TIndexProblem::Corrupt;
    problem = "the index file is damaged";
    return nullptr;
  }
  // Guarantees an end to the string, so the comparison below stays inside the field whatever the
  // file holds.
  header.MachineId[sizeof header.MachineId - 1] = '\0';
  if (IndexMachineId() != header.MachineId) {
    why = TIndexProblem::OtherMachine;
    problem = "the index file was made on another machine";
    return nullptr;
  }
  auto image = std::make_shared<TIndexImage>();
  image->Root.assign(base + header.RootOffset, header.RootBytes);
  // An exact comparison, so the caller's root must be spelled as it was stored, final slash
  // included.
  if (!root.empty() && image->Root != root) {
    why = TIndexProblem::Corrupt;
    problem = "the index file belongs to another folder (" + image->Root + ")";
    return nullptr;
  }
  // The tables are not copied: these views point into the mapping and are valid only while it
  // exists.
  image->Devices = {reinterpret_cast<const uint64_t*>(base + header.DevicesOffset), header.DeviceCount};
  image->Folders = {reinterpret_cast<const TIndexFolder*>(base + header.FoldersOffset), header.FolderCount};
  image->Entries = {reinterpret_cast<const TIndexEntry*>(base + header.EntriesOffset), header.EntryCount};
  image->Names = {base + header.NamesOffset, header.NamesBytes};
  image->BuiltUnixNs = header.BuiltUnixNs;
  image->WrittenUnixNs = header.WrittenUnixNs;
  image->Generation = header.Generation;
  // Runs even when a stamp has vouched for the file, so code that follows these indexes stays
  // within the tables. SubtreeEnd may equal the folder count, being an end and not an index.
  for (const TIndexFolder& folder : image->Folders) {
    // Widened before adding, because a 32-bit sum could wrap: 4294967290 + 10 would come out as 4
    // and pass.
    if (uint64_t{folder.FirstEntry} + folder.EntryCount > header.EntryCount || folder.SubtreeEnd > header.FolderCount ||
        (folder.Entry != kNoEntry && folder.Entry >= header.EntryCount)) {
      why = TIndexProblem::Corrupt;
      problem = "the index file is damaged";
      return nullptr;
    }
  }
  // An entry needs a valid device index, so a file with entries but no devices is refused here.
  for (const TIndexEntry& entry : image->Entries) {
    if (uint64_t{entry.NameOffset} + entry.NameLength > header.NamesBytes || entry.Folder >= header.FolderCount ||
        entry.DeviceIndex >= header.DeviceCount) {
      why = TIndexProblem::Corrupt;
      problem = "the index file is damaged";
      return nullptr;
    }
  }
  // Hands the mapping to the image; it is unmapped when the last holder of Storage lets go.
  image->Storage = std::move(mapping);
  return image;
}

// Blocks until the lock is free. error is written only on failure, so callers should ask Held().
TIndexLock::TIndexLock(const std::string& lockPath, std::string& error) {
  FFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FFd < 0) {
    error = lockPath + ": " + std::strerror(errno);
    return;
  }
  while (::flock(FFd, LOCK_EX) != 0) {
    // A signal can interrupt the wait; that is no failure, and the wait begins again.
    if (errno == EINTR) continue;
    error = lockPath + ": " + std::strerror(errno);
    ::close(FFd);
    // Makes Held() false and keeps the destructor from closing the descriptor a second time.
    FFd = -1;
    return;
  }
}

TIndexLock::~TIndexLock() {
  // Closing releases the lock, unless a forked child still has a copy of the descriptor. The lock
  // file stays: if it were removed, a waiter on the old file and a newcomer making a new one could
  // both hold a lock.
  if (FFd >= 0) ::close(FFd);
}

}  // namespace trawler
