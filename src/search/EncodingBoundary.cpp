#include "search/EncodingBoundary.h"

#include <cstring>

#include "platform/CodePage.h"
#include "platform/Utf8.h"

namespace trawler {

namespace {

bool IsCp932Trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool IsEucByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// Where forward reading of [s, pos) can start in step with the characters:
// just after the last byte below `sync` (a byte that is never the second half
// of a character), else s.
size_t SyncPoint(const uint8_t* b, size_t s, size_t pos, uint8_t sync) {
  for (size_t i = pos; i > s; --i) {
    if (b[i - 1] < sync) return i;
  }
  return s;
}

// Whether [i, e) reads as EUC-JP from i, a character boundary (a character cut
// by e is taken as whole); kanaRows, when given, tells whether a two-byte
// character of the rows of punctuation and kana (leads A1-A5) is among them.
bool ReadsAsEuc(const uint8_t* b, size_t i, size_t e, bool* kanaRows) {
  while (i < e) {
    const uint8_t c = b[i];
    if (c < 0x80) {
      ++i;
    } else if (IsEucByte(c)) {
      if (i + 1 < e && !IsEucByte(b[i + 1])) return false;
      if (kanaRows != nullptr && c <= 0xA5) *kanaRows = true;
      i += 2;
    } else if (c == 0x8E) {
      if (i + 1 < e && (b[i + 1] < 0xA1 || b[i + 1] > 0xDF)) return false;
      i += 2;
    } else if (c == 0x8F) {
      if ((i + 1 < e && !IsEucByte(b[i + 1])) || (i + 2 < e && !IsEucByte(b[i + 2]))) return false;
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

TJisState JisStateFromEscapes(const uint8_t* b, size_t len, size_t pos, const TJisState& before, uint64_t base) {
  const void* found = pos == 0 ? nullptr : memrchr(b, kEsc, pos);
  if (found == nullptr) return before;
  const size_t e = static_cast<const uint8_t*>(found) - b;
  TJisState state{TJisMode::Other, base + e + 3};
  if (e + 3 > len) return state;  // an escape cut off
  const uint8_t b1 = b[e + 1], b2 = b[e + 2];
  if (b1 == '$' && (b2 == '@' || b2 == 'B')) {
    state.Mode = TJisMode::Kanji;
  } else if (b1 == '(' && (b2 == 'B' || b2 == 'J')) {
    state.Mode = TJisMode::Ascii;
  }
  return state;
}

TJisState JisStateAt(const uint8_t* b, size_t len, size_t pos, const TJisState& before, uint64_t base) {
  TJisState state = JisStateFromEscapes(b, len, pos, before, base);
  if (base + pos < state.Start) state.Mode = TJisMode::Other;
  return state;
}

bool ValidUtf8(const uint8_t* b, size_t s, size_t e, bool fileStart) {
  for (int k = 0; k < 3 && !fileStart && s < e && IsUtf8Continuation(b[s]); ++k) ++s;
  size_t i = s;
  while (i < e) {
    const uint8_t c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    const TUtf8Lead& lead = kUtf8Leads[c];
    if (lead.Length == 0) return false;
    if (i + 1 < e && (b[i + 1] < lead.Min1 || b[i + 1] > lead.Max1)) return false;
    for (size_t k = 2; k < lead.Length && i + k < e; ++k) {
      if (!IsUtf8Continuation(b[i + k])) return false;
    }
    i += lead.Length;
  }
  return true;
}

bool ValidEuc(const uint8_t* b, size_t s, size_t pos, size_t e) {
  return ReadsAsEuc(b, SyncPoint(b, s, pos, 0x80), e, nullptr);
}

bool EucText(const uint8_t* b, size_t s, size_t e, bool fileStart) {
  size_t i = s;
  if (!fileStart) {
    while (i < e && b[i] >= 0x80) ++i;
  }
  bool kanaRows = false;
  return ReadsAsEuc(b, i, e, &kanaRows) && kanaRows;
}

bool ValidCp932(const uint8_t* b, size_t s, size_t pos, size_t e) {
  size_t i = SyncPoint(b, s, pos, 0x40);
  while (i < e) {
    const uint8_t c = b[i];
    if (IsCp932Lead(c)) {
      if (i + 1 < e && !IsCp932Trail(b[i + 1])) return false;
      i += 2;
    } else if (c == 0x80 || c == 0xA0 || c >= 0xFD) {
      return false;
    } else {
      ++i;
    }
  }
  return true;
}

bool Cp932Boundary(const uint8_t* b, size_t pos, size_t& known) {
  size_t q = pos, run = 0;
  while (q > known && IsCp932Lead(b[q - 1])) --q, ++run;
  const bool boundary = run % 2 == 0;
  known = boundary ? pos : pos + 1;
  return boundary;
}

bool EucBoundary(const uint8_t* b, size_t pos, size_t& known) {
  size_t q = pos, run = 0;
  while (q > known && IsEucByte(b[q - 1])) --q, ++run;
  // A single-shift byte before the run takes one (0x8E) or two (0x8F) of it.
  size_t taken = 0;
  if (q > known && b[q - 1] == 0x8E) taken = 1;
  if (q > known && b[q - 1] == 0x8F) taken = 2;
  if (run < taken) return false;
  const bool boundary = (run - taken) % 2 == 0;
  if (boundary)
    known = pos;
  else if (taken == 0)
    known = pos + 1;
  return boundary;
}

}  // namespace trawler
