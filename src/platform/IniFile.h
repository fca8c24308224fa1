#pragma once

#include <string>
#include <vector>

namespace trawler {

// A profile INI file with private-profile rules: section and key names
// compare case-insensitively; every other section, key, comment and line is
// kept as it was; integers read as decimal or hexadecimal after "$", "0x" or
// "0X"; a missing or bad value gives the caller's default. Writes go to a
// temporary file renamed over the old one.
class TIniFile {
 public:
  explicit TIniFile(std::string path);
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  // Throw std::runtime_error("<path> に書き込めません") when the file cannot be written.
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  const std::string& FileName() const { return FPath; }

 private:
  std::string FPath;
};

// The string-list file: load splits at CR LF, CR or LF (a break at the very
// end adds no item) and stops at the first NUL; save writes each item and
// CR LF, atomically. Load throws when the file cannot be read; Save throws
// std::runtime_error("ファイル <path> を作成できません") when it cannot be written.
std::vector<std::string> LoadStringList(const std::string& path);
void SaveStringList(const std::string& path, const std::vector<std::string>& items);

// Where the two state files live: beside the executable, or in
// ~/.config/trawler/ when that folder is not writable.
std::string ExecutablePath();
std::string StateDirectory();
std::string HistoryFilePath();  // <state dir>/Trawler.rec
std::string IniFilePath();      // <state dir>/<executable name>.ini

}  // namespace trawler
