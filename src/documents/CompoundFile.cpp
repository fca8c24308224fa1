/*
 * Recognises a compound file by its signature and searches its directory for one entry name.
 * HoldsEncryptedPackage reads the header, collects the sector numbers of the allocation table,
 * then walks the directory's chain, looking up each next sector in that table. Table size and
 * chain lengths are limited by the number of sectors in the file, so a chain that loops ends with
 * false.
 */
#include "documents/CompoundFile.h"

#include "documents/FileRead.h"

#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace trawler::documents {

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Values above this are markers such as end of chain, not sector numbers, so the chain loops stop
// at them.
constexpr std::uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr std::size_t kHeaderFatEntries = 109;
constexpr std::size_t kDirectoryEntryBytes = 128;

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A directory entry's name: UTF-16LE, its length in bytes with the final NUL.
bool NameIs(const unsigned char* entry, const char* ascii) {
  const std::size_t length = std::strlen(ascii);
  const std::size_t nameBytes = std::size_t(entry[64]) | std::size_t(entry[65]) << 8;
  // The 16 letters of "EncryptedPackage" need (16 + 1) * 2 = 34 bytes. Entries of another length
  // are refused before their letters are compared.
  if (nameBytes != (length + 1) * 2) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (entry[2 * i] != static_cast<unsigned char>(ascii[i]) || entry[2 * i + 1] != 0) return false;
  }
  return true;
}

}  // namespace

bool IsCompoundFile(const unsigned char* head, std::size_t size) {
  return size >= sizeof kSignature && std::memcmp(head, kSignature, sizeof kSignature) == 0;
}

bool HoldsEncryptedPackage(int fd) {
  unsigned char header[512];
  struct stat st;
  if (fstat(fd, &st) != 0 || !ReadAllAt(fd, header, sizeof header, 0) || !IsCompoundFile(header, sizeof header))
    return false;
  // The sector size is stored as a power of two: 9 gives 512 bytes, 12 gives 4096.
  const unsigned shift = std::size_t(header[30]) | std::size_t(header[31]) << 8;
  if (shift != 9 && shift != 12) return false;
  const std::size_t sectorBytes = std::size_t(1) << shift;
  const std::uint64_t sectors = static_cast<std::uint64_t>(st.st_size) / sectorBytes;
  const std::size_t perSector = sectorBytes / 4;
  // The header takes the room of one sector, so with 512-byte sectors, sector 0 starts at 512 and
  // sector 2 at 1536. Widening to 64 bits first keeps large sector numbers from wrapping.
  auto sectorOffset = [&](std::uint32_t sector) { return (std::uint64_t(sector) + 1) * sectorBytes; };

  // Where the allocation table's sectors are: the first 109 in the header,
  // the rest in a chain of sectors of their own.
  const std::uint32_t fatSectors = Le32(header + 44);
  // Checked before the vector grows, so a false count cannot make it larger than the file allows.
  if (fatSectors > sectors) return false;
  std::vector<std::uint32_t> fat;
  for (std::size_t i = 0; i < kHeaderFatEntries && fat.size() < fatSectors; ++i)
    fat.push_back(Le32(header + 76 + 4 * i));
  std::vector<unsigned char> sector(sectorBytes);
  std::uint32_t more = Le32(header + 68);
  for (std::uint64_t steps = 0; fat.size() < fatSectors && more <= kLastRegularSector; ++steps) {
    if (steps > sectors || !ReadAllAt(fd, sector.data(), sectorBytes, sectorOffset(more))) return false;
    // The last four bytes of such a sector link to the next one, so 512 bytes hold 127 entries and
    // the link.
    for (std::size_t i = 0; i + 1 < perSector && fat.size() < fatSectors; ++i) fat.push_back(Le32(&sector[4 * i]));
    more = Le32(&sector[sectorBytes - 4]);
  }

  // Reads a single table entry from the file. With 128 entries per sector, s = 300 is entry 44 of
  // the sector named by fat[2], at byte 176.
  auto next = [&](std::uint32_t s, std::uint32_t& out) {
    const std::size_t fatIndex = s / perSector;
    unsigned char entry[4];
    if (fatIndex >= fat.size() || fat[fatIndex] > kLastRegularSector ||
        !ReadAllAt(fd, entry, 4, sectorOffset(fat[fatIndex]) + 4 * (s % perSector)))
      return false;
    out = Le32(entry);
    return true;
  };

  // The directory's chain of sectors, at most as long as the file has sectors.
  std::uint32_t s = Le32(header + 48);
  for (std::uint64_t steps = 0; s <= kLastRegularSector; ++steps) {
    if (steps > sectors || !ReadAllAt(fd, sector.data(), sectorBytes, sectorOffset(s))) return false;
    for (std::size_t at = 0; at + kDirectoryEntryBytes <= sectorBytes; at += kDirectoryEntryBytes) {
      if (NameIs(&sector[at], "EncryptedPackage")) return true;
    }
    // The first parameter is a copy, so s can be both input and result.
    if (!next(s, s)) return false;
  }
  return false;
}

}  // namespace trawler::documents
