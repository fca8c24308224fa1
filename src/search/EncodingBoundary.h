#pragma once

#include <cstddef>
#include <cstdint>

namespace trawler {

// The checks that a match found in a file's bytes lies on character
// boundaries of its encoding, and that the bytes around it read as that
// encoding. b is the buffer searched; s and e bound the context around the
// match at pos, and fileStart says that s is the start of the file.

inline constexpr uint8_t kEsc = 0x1B;

// The ISO-2022-JP set in use at a point of a file.
enum class TJisMode : uint8_t { Ascii, Kanji, Other };
struct TJisState {
  TJisMode Mode = TJisMode::Ascii;
  uint64_t Start = 0;  // file offset where the run in this set began (after its escape)
};

// The set chosen by the last escape that starts before b[pos], or `before`
// (the state at b[0]) when there is none. base is b's offset in the file.
// Its run may begin after pos (pos inside the escape): the state to carry
// over a seam at pos.
TJisState JisStateFromEscapes(const uint8_t* b, size_t len, size_t pos, const TJisState& before, uint64_t base);
// The state at b[pos] itself: inside an escape, or past one cut off by len,
// the set is Other.
TJisState JisStateAt(const uint8_t* b, size_t len, size_t pos, const TJisState& before, uint64_t base);

// Well-formed UTF-8 in [s, e), where s may fall inside a character (unless it
// is the start of the file) and e may cut the last one.
bool ValidUtf8(const uint8_t* b, size_t s, size_t e, bool fileStart);

// [s, e) reads as EUC-JP in step with the characters at pos.
bool ValidEuc(const uint8_t* b, size_t s, size_t pos, size_t e);

// Whether [s, e) reads as EUC-JP text as a whole, from its first character
// boundary on (after its first ASCII byte, or s itself at the start of the
// file), with a character of the rows of punctuation and kana (leads A1-A5)
// among its two-byte ones, as Japanese text nearly always has. Half-width
// katakana in CP932 are single bytes A1-DF, and an even run of them also reads
// as EUC-JP two-byte characters: that alone does not make the bytes EUC-JP.
bool EucText(const uint8_t* b, size_t s, size_t e, bool fileStart);

// [s, e) reads as CP932 in step with the characters at pos.
bool ValidCp932(const uint8_t* b, size_t s, size_t pos, size_t e);

// Whether b[pos] starts a character, counting the lead-range bytes right
// before it back to a byte that ends a character or to `known`, a position
// already known to start one. Moves `known` up to pos or past it.
bool Cp932Boundary(const uint8_t* b, size_t pos, size_t& known);
bool EucBoundary(const uint8_t* b, size_t pos, size_t& known);

}  // namespace trawler
