#pragma once

#include <string>
#include <vector>

namespace trawler {

// The string-list file: load splits at CR LF, CR or LF (a break at the very
// end adds no item) and stops at the first NUL; save writes each item and
// CR LF, atomically. Load throws when the file cannot be read; Save throws
// std::runtime_error("ファイル <path> を作成できません") when it cannot be written.
std::vector<std::string> LoadStringList(const std::string& path);
void SaveStringList(const std::string& path, const std::vector<std::string>& items);
// The splitting rule of LoadStringList on bytes already read.
std::vector<std::string> SplitStringList(const std::string& bytes);

}  // namespace trawler
