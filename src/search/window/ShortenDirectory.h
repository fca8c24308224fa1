#pragma once

#include <string>

#include "platform/CodePage.h"

namespace trawler {

// The directory label's text for a walked directory (ending with "/"): up to
// 30 bytes it is the directory without its trailing "/"; longer, the first
// 30 - n bytes, "..." and the last "/name" (n bytes), so the label keeps
// the folder being walked and as much of its start as fits. The cut before
// "..." never splits a multi-byte character. Empty when no "/" stands before
// the last byte.
std::string ShortenDirectory(const std::string& Directory, const CodePage& codePage);

}  // namespace trawler
