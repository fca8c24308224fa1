#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trawler::documents {

// By the name's extension, ASCII letters in either case:
// .docx .docm .dotx -> Word; .xlsx .xlsm -> Excel; .pptx .pptm -> PowerPoint;
// .odt .ods .odp -> OpenDocument; .fodt .fods .fodp -> FlatOpenDocument; .pdf -> Pdf.
enum class TDocumentKind { None, Word, Excel, PowerPoint, OpenDocument, FlatOpenDocument, Pdf };
TDocumentKind DocumentKindOf(std::string_view name);

enum class TExtractStatus { Ok, Corrupt, Encrypted, LimitReached, ReadError, Failed };
// A short English text for trawler-find's line on stderr.
const char* ExtractStatusText(TExtractStatus status);

// Counted while the document is read, never taken from the sizes it declares.
struct TExtractLimits {
  std::uint64_t MaxMemberBytes = 256ull << 20;  // decompressed bytes of one zip member
  std::uint64_t MaxFileBytes = 512ull << 20;    // decompressed bytes of all members of one file
  std::uint64_t MaxTextBytes = 32ull << 20;     // extracted UTF-8 text of one file
  std::uint32_t MaxEntries = 100000;            // zip entries
  std::uint32_t MaxDepth = 256;                 // XML element depth
  // Decompressed bytes of one zip member per byte read for it, once it has
  // given 16 MiB: office XML deflates some 5 to 50 times, a member made to
  // exhaust the caps some 1000 times, so such a member stops at 16 MiB
  // rather than after inflating all of MaxMemberBytes. 0: no such check.
  std::uint32_t MaxMemberRatio = 100;
};

// The text of one document as UTF-8: each unit (a paragraph, a cell, a shape's
// paragraph, a sheet name, a PDF page's line) ends with '\n' and never holds a
// '\n' itself, so a match of a text without '\n' never spans two units. `fd` is
// an open, readable descriptor of the file (the caller opened it, and keeps and
// closes it; it is dup'ed where a library takes ownership). Reads from the
// descriptor's start whatever its offset. Never writes anything beside the
// document. On any status but Ok, `text` holds what was read before the stop.
TExtractStatus ExtractDocumentText(int fd, TDocumentKind kind, const TExtractLimits& limits, std::string& text);

}  // namespace trawler::documents
