#pragma once

#include <cstddef>
#include <cstdint>

#include "search/NeedleEncodings.h"

namespace trawler {

// What a file's first block says about all of it.
enum class TFileKind : uint8_t { Text, Utf8Bom, Utf16Le, Utf16Be, Binary };
inline constexpr size_t kFileKinds = 5;

// The kind of a file from its first n bytes (at most its first block): a
// byte-order mark decides; else a block without NUL bytes is text, and one
// whose NUL bytes are the high halves of ASCII characters, nearly all on one
// side of each pair with no NUL character, is UTF-16 without a mark; any
// other NUL byte makes the file binary.
TFileKind ClassifyFirstBlock(const uint8_t* b, size_t n);

// Whether a file of this kind may hold text in that encoding.
bool EncodingApplies(TTextEncoding encoding, TFileKind kind);

}  // namespace trawler
