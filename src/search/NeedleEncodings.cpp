/*
 * Turns a search text into the byte strings it would have in several encodings, for looking it up
 * in raw bytes. The text goes from its code page to Unicode, and the UTF-8 taken from that feeds
 * the Japanese conversions, while UTF-16 is built unit by unit. Each form carries a fold flag per
 * byte, true where letter case may be ignored, so bytes and flags must stay equal in length.
 */
#include "search/NeedleEncodings.h"

#include <QByteArray>
#include <QString>

namespace trawler {

namespace {

// UTF-8 and EUC-JP: every byte below 0x80 is an ASCII character.
std::vector<bool> AsciiFold(const std::string& bytes) {
  std::vector<bool> fold(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) fold[i] = static_cast<uint8_t>(bytes[i]) < 0x80;
  return fold;
}

}  // namespace

const char* EncodingName(TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::Utf8:
      return "UTF-8";
    case TTextEncoding::Cp932:
      return "CP932";
    case TTextEncoding::EucJp:
      return "EUC-JP";
    case TTextEncoding::Iso2022Jp:
      return "ISO-2022-JP";
    case TTextEncoding::Utf16Le:
      return "UTF-16LE";
    case TTextEncoding::Utf16Be:
      return "UTF-16BE";
  }
  return "";
}

// Empty text gives no forms. A conversion that fails drops only its own form, and equal forms are
// not merged: "abc" has the same bytes in UTF-8 and CP932.
std::vector<TEncodedText> EncodeText(std::string_view text, const CodePage& codePage) {
  std::vector<TEncodedText> forms;
  if (text.empty()) return forms;
  const QString unicode = codePage.ToQString(text);
  const QByteArray utf8Array = unicode.toUtf8();
  const std::string utf8(utf8Array.constData(), static_cast<size_t>(utf8Array.size()));

  forms.push_back({TTextEncoding::Utf8, utf8, AsciiFold(utf8)});
  std::string bytes;
  if (ConvertUtf8Exactly("EUC-JP-MS", utf8, bytes) || ConvertUtf8Exactly("EUC-JP", utf8, bytes)) {
    forms.push_back({TTextEncoding::EucJp, bytes, AsciiFold(bytes)});
  }
  // CP932: a trail byte may be a letter's code and must match exactly.
  if (ConvertUtf8Exactly("CP932", utf8, bytes)) {
    std::vector<bool> fold(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Lead and trail both keep false: in 0x83 0x41 the second byte is not the letter "A".
      if (IsCp932Lead(static_cast<uint8_t>(bytes[i]))) {
        ++i;
        continue;
      }
      fold[i] = static_cast<uint8_t>(bytes[i]) < 0x80;
    }
    forms.push_back({TTextEncoding::Cp932, bytes, std::move(fold)});
  }
  // ISO-2022-JP: letters fold only in the ASCII set.
  if (ConvertUtf8Exactly("ISO-2022-JP", utf8, bytes)) {
    bool startsInKanji = false;
    // Without its opening escape the text can also match in the middle of a kanji run;
    // startsInKanji keeps the lost state.
    if (bytes.size() >= 3 && bytes[0] == '\x1b' && bytes[1] == '$' && (bytes[2] == 'B' || bytes[2] == '@')) {
      bytes.erase(0, 3);
      startsInKanji = true;
    }
    if (bytes.size() >= 3 && bytes.compare(bytes.size() - 3, 3, "\x1b(B") == 0) bytes.erase(bytes.size() - 3);
    std::vector<bool> fold(bytes.size());
    bool ascii = !startsInKanji;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1b' && i + 2 < bytes.size()) {
        ascii = bytes[i + 1] == '(';
        i += 2;
        continue;
      }
      // Kanji bytes here are below 0x80 too, so only the last escape tells them from letters.
      fold[i] = ascii;
    }
    if (!bytes.empty()) forms.push_back({TTextEncoding::Iso2022Jp, bytes, std::move(fold), startsInKanji});
  }
  // UTF-16: the low half of an ASCII unit folds; its NUL half must be there.
  TEncodedText le{TTextEncoding::Utf16Le, {}, {}}, be{TTextEncoding::Utf16Be, {}, {}};
  for (QChar c : unicode) {
    const char16_t u = c.unicode();
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    le.Bytes += lo, le.Bytes += hi;
    be.Bytes += hi, be.Bytes += lo;
    // U+0041 gives 41 00 with flags true, false; U+3042 gives 42 30, neither folding.
    le.Fold.push_back(u < 0x80), le.Fold.push_back(false);
    be.Fold.push_back(false), be.Fold.push_back(u < 0x80);
  }
  forms.push_back(std::move(le));
  forms.push_back(std::move(be));
  return forms;
}

}  // namespace trawler
