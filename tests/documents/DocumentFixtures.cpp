/*
 * Builds document files byte by byte or through libzip, so that tests can have packages that are
 * valid, locked or extreme without storing samples. Ordinary packages go through WriteZip, with
 * Relationships supplying the XML that links their parts. CompoundFile returns its bytes for the
 * caller to write, whereas WriteInflatingZip writes its own zip records, because it repeats one
 * compressed piece many times instead of compressing the whole text. Failures in the two writers
 * are thrown as runtime_error, which ends the test.
 */
#include "documents/DocumentFixtures.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <zip.h>
#include <zlib.h>

namespace trawler::documents::test {

void WriteZip(const std::string& path, const std::vector<TMember>& members) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open failed");
  for (const TMember& m : members) {
    // The final 0 tells libzip not to free the buffer. It is not copied either, so the members
    // must stay alive and unchanged until zip_close, which reads them and writes the archive.
    zip_source_t* source = zip_source_buffer(zip, m.Data.data(), m.Data.size(), 0);
    const zip_int64_t index = zip_file_add(zip, m.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add failed");
    if (m.Stored) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    if (m.Encrypted && zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "password") != 0)
      throw std::runtime_error("zip_file_set_encryption failed");
  }
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close failed");
}

// Values go into the XML unescaped, so a caller must pass text without quotes, ampersands or angle
// brackets. Type is the last segment only: "header" becomes kOfficeRelNs + "/header".
std::string Relationships(const std::vector<TRel>& rels) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const TRel& r : rels) {
    xml += "<Relationship Id=\"" + r.Id + "\" Type=\"" + kOfficeRelNs + "/" + r.Type + "\" Target=\"" + r.Target +
           "\"" + (r.External ? " TargetMode=\"External\"" : "") + "/>";
  }
  return xml + "</Relationships>";
}

namespace {

// The Put functions overwrite bytes that must already exist; the Append ones below grow the
// string. Both write the low byte first, whatever the machine's own order.
void PutLe16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void PutLe32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void AppendLe16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void AppendLe32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string CompoundFile(const std::vector<std::string>& names) {
  constexpr std::size_t kSector = 512;
  std::vector<std::string> entries{"Root Entry"};
  entries.insert(entries.end(), names.begin(), names.end());
  // Rounds up to whole sectors of four 128-byte entries: five names and the root make 6 entries,
  // (6 + 3) / 4 = 2 sectors.
  const std::uint32_t dirSectors = static_cast<std::uint32_t>((entries.size() + 3) / 4);

  // Header, allocation table and directory, 512 bytes each sector; two directory sectors give 2048
  // bytes. Fields not set below stay zero.
  std::string file(kSector * (2 + dirSectors), '\0');
  static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(file.data(), signature, 8);
  PutLe16(file, 24, 0x3E);
  PutLe16(file, 26, 3);
  PutLe16(file, 28, 0xFFFE);
  // The sector size as a power of two, 2^9 = 512, so it has to agree with kSector.
  PutLe16(file, 30, 9);
  PutLe16(file, 32, 6);
  PutLe32(file, 44, 1);  // one allocation-table sector: sector 0
  PutLe32(file, 48, 1);  // the directory starts at sector 1
  PutLe32(file, 56, 4096);
  PutLe32(file, 60, 0xFFFFFFFE);
  PutLe32(file, 68, 0xFFFFFFFE);
  // 109 slots from offset 76 end exactly at 512, the end of the header. The first names sector 0
  // as the allocation table, the others are unused.
  for (std::size_t i = 0; i < 109; ++i) PutLe32(file, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);

  // Sector n starts at (n + 1) * 512, since the header comes before sector 0.
  const std::size_t fat = kSector;  // sector 0
  // The table's one sector has 128 slots. Slot 0 is the table itself, which leaves room for 127
  // directory sectors, or 507 names beside the root.
  for (std::size_t i = 0; i < kSector / 4; ++i) PutLe32(file, fat + 4 * i, 0xFFFFFFFF);
  PutLe32(file, fat, 0xFFFFFFFD);
  // Slot 1 + d holds the number of the next directory sector. With two sectors, slot 1 holds 2 and
  // slot 2 the end mark.
  for (std::uint32_t d = 0; d < dirSectors; ++d)
    PutLe32(file, fat + 4 * (1 + d), d + 1 < dirSectors ? d + 2 : 0xFFFFFFFE);

  for (std::size_t e = 0; e < entries.size(); ++e) {
    const std::size_t at = kSector * 2 + 128 * e;
    const std::string& name = entries[e];
    // ASCII becomes UTF-16 by writing every second byte over zeros. The field has 64 bytes, so a
    // name may have at most 31 characters.
    for (std::size_t i = 0; i < name.size(); ++i) file[at + 2 * i] = name[i];
    // Counted in bytes with the terminator: "Root Entry" gives (10 + 1) * 2 = 22.
    PutLe16(file, at + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
    file[at + 66] = e == 0 ? 5 : 2;  // root storage, stream
  }
  return file;
}

void WriteInflatingZip(const std::string& path, const std::string& name, const std::string& head, std::uint32_t repeat,
                       const std::string& tail) {
  z_stream z{};
  // Negative window bits give raw deflate without the zlib header and trailer, as a zip member
  // needs.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // Compresses the next part of one continuing stream, so the calls must come in file order. A
  // single deflate call has to take the whole input, hence the 1024 spare bytes.
  auto piece = [&z](const std::string& in, int flush) {
    std::string out(in.size() + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  // A full flush before and after the spaces: their compressed piece refers
  // to nothing outside itself, so it can be repeated as it stands.
  const std::string spaces(1 << 20, ' ');
  const std::string first = piece(head, Z_FULL_FLUSH);
  const std::string middle = piece(spaces, Z_FULL_FLUSH);
  const std::string last = piece(tail, Z_FINISH);
  deflateEnd(&z);

  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
  const uLong spacesCrc = crc32(0, reinterpret_cast<const Bytef*>(spaces.data()), static_cast<uInt>(spaces.size()));
  // Extends the checksum by another MiB of spaces from its checksum and length alone, without
  // going over the bytes again.
  for (std::uint32_t i = 0; i < repeat; ++i) crc = crc32_combine(crc, spacesCrc, static_cast<z_off_t>(spaces.size()));
  crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(tail.data()), static_cast<uInt>(tail.size())),
                      static_cast<z_off_t>(tail.size()));
  // Computed in 64 bits, or 4096 repeats would wrap to a small number. The check below accepts
  // 4095 repeats with a short head and tail, and refuses 4096.
  const std::uint64_t size = head.size() + std::uint64_t(repeat) * spaces.size() + tail.size();
  const std::uint64_t packed = first.size() + std::uint64_t(repeat) * middle.size() + last.size();
  if (size > 0xFFFFFFFEu) throw std::runtime_error("too large for a plain zip");

  // The sizes and checksum stand in front of the data, so they had to be known before anything is
  // written.
  std::string local;
  AppendLe32(local, 0x04034b50);
  AppendLe16(local, 20);
  AppendLe16(local, 0);
  AppendLe16(local, 8);  // deflated
  AppendLe16(local, 0);
  AppendLe16(local, 0);
  AppendLe32(local, static_cast<std::uint32_t>(crc));
  AppendLe32(local, static_cast<std::uint32_t>(packed));
  AppendLe32(local, static_cast<std::uint32_t>(size));
  AppendLe16(local, static_cast<std::uint16_t>(name.size()));
  AppendLe16(local, 0);
  local += name;

  std::string central;
  AppendLe32(central, 0x02014b50);
  AppendLe16(central, 20);
  central += local.substr(4, 26);  // version needed .. extra length, as in the local header
  AppendLe16(central, 0);          // comment
  AppendLe16(central, 0);          // disk
  AppendLe16(central, 0);          // internal attributes
  AppendLe32(central, 0);          // external attributes
  AppendLe32(central, 0);          // the local header's offset
  central += name;

  std::string end;
  AppendLe32(end, 0x06054b50);
  AppendLe16(end, 0);
  AppendLe16(end, 0);
  AppendLe16(end, 1);
  AppendLe16(end, 1);
  AppendLe32(end, static_cast<std::uint32_t>(central.size()));
  // The central directory's offset: it follows the local header and the packed data.
  AppendLe32(end, static_cast<std::uint32_t>(local.size() + packed));
  AppendLe16(end, 0);

  std::ofstream out(path, std::ios::binary);
  out << local << first;
  for (std::uint32_t i = 0; i < repeat; ++i) out << middle;
  out << last << central << end;
  // A failed stream stays failed, so this one check covers the writes above too.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace trawler::documents::test
