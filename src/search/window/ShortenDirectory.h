#pragma once

#include <string>

#include "platform/CodePage.h"

namespace trawler {

// The directory label's text for a walked directory (ending with "/"): up to
// 30 display columns (a wide character counting two) it is the directory
// without its trailing "/"; wider, the first 30 - n columns, "..." and the
// last "/name" (n columns), so the label keeps the folder being walked and
// as much of its start as fits. The cut before "..." never splits a
// character. Empty when no "/" stands before the last byte.
std::string ShortenDirectory(const std::string& Directory, const CodePage& codePage);

}  // namespace trawler
