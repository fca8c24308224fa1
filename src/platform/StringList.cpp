/*
 * Converts between a list of strings and a file with one item per line. Loading reads the whole
 * file and splits it in memory; saving builds all the bytes before the file is written.
 */
#include "platform/StringList.h"

#include <stdexcept>
#include <utility>

#include "platform/AtomicWrite.h"
#include "platform/TextFile.h"

namespace trawler {

std::vector<std::string> SplitStringList(const std::string& bytes) {
  // Without a NUL, find gives npos and substr keeps everything.
  std::string text = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string> items;
  for (TLine& line : SplitLines(text)) items.push_back(std::move(line.Text));
  return items;
}

std::vector<std::string> LoadStringList(const std::string& path) {
  std::string bytes;
  int error = 0;
  if (!ReadWholeFile(path, bytes, error)) throw std::runtime_error("ファイル " + path + " を開けません");
  return SplitStringList(bytes);
}

void SaveStringList(const std::string& path, const std::vector<std::string>& items) {
  std::string bytes;
  for (const std::string& item : items) {
    bytes += item;
    // An item that itself contains a break loads again as several items.
    bytes += "\r\n";
  }
  if (!WriteFileAtomically(path, bytes)) throw std::runtime_error("ファイル " + path + " を作成できません");
}

}  // namespace trawler
