#pragma once

#include <string>
#include <vector>

namespace trawler {

// The bytes of a small file, read whole. False with errno's value in error
// when the file cannot be opened or read, or is not a regular file (EINVAL,
// EISDIR for a folder); opening never blocks, so a FIFO is refused at once.
bool ReadWholeFile(const std::string& path, std::string& bytes, int& error);

// One line of a text file and the break that ended it.
struct TLine {
  std::string Text;
  std::string Eol;  // "\r\n", "\n", "\r" or empty for a last line without a break
};

// Splits at CR LF, CR or LF; a break at the very end adds no line.
std::vector<TLine> SplitLines(const std::string& bytes);

}  // namespace trawler
