#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"

namespace trawler {

// The encodings a text file may be written in; the content test finds the
// user's text in any of them.
enum class TTextEncoding : uint8_t { Utf8, Cp932, EucJp, Iso2022Jp, Utf16Le, Utf16Be };

const char* EncodingName(TTextEncoding encoding);

// The user's text as one encoding writes it, with the bytes that match an
// ASCII letter of either case.
struct TEncodedText {
  TTextEncoding Encoding;
  std::string Bytes;
  std::vector<bool> Fold;
  // ISO-2022-JP: the text starts in a two-byte set, not in ASCII (the escapes
  // into that set before the text and back after it are not part of Bytes:
  // the file may be in that set already, or stay in it).
  bool StartsInKanji = false;
};

// text (in codePage) in every encoding that can hold all of it: UTF-8, EUC-JP,
// CP932, ISO-2022-JP, UTF-16LE, UTF-16BE; none for an empty text.
std::vector<TEncodedText> EncodeText(std::string_view text, const CodePage& codePage);

}  // namespace trawler
