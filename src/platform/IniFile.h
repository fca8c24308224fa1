#pragma once

#include <string>
#include <vector>

namespace trawler {

// A profile INI file with private-profile rules: section and key names
// compare case-insensitively; every other section, key, comment and line is
// kept as it was; integers read as decimal or hexadecimal after "$", "0x" or
// "0X"; a missing or bad value gives the caller's default. Every operation
// reads or rewrites the file itself, so nothing is cached between calls.
// Writes go to a temporary file in the same folder renamed over the old one.
class TIniFile {
 public:
  explicit TIniFile(std::string path);
  // A 32-bit whole number; a hexadecimal text may use all 32 bits
  // ("$FFFFFFFF" is -1).
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  // An integer read with the default 1 or 0; anything other than 0 is true.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  // The value with blanks around it removed, at most 2047 bytes.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  // Throw std::runtime_error("<path> に書き込めません") when the file cannot be written.
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  const std::string& FileName() const { return FPath; }

 private:
  std::string FPath;
};

// Whole-number text as the profile reads it: optional sign, then decimal
// digits or hexadecimal ones after "$", "0x" or "0X". False for anything
// else, including a decimal value outside 32 bits.
bool ParseProfileInteger(const std::string& text, int& value);

// The string-list file: load splits at CR LF, CR or LF (a break at the very
// end adds no item) and stops at the first NUL; save writes each item and
// CR LF, atomically. Load throws when the file cannot be read; Save throws
// std::runtime_error("ファイル <path> を作成できません") when it cannot be written.
std::vector<std::string> LoadStringList(const std::string& path);
void SaveStringList(const std::string& path, const std::vector<std::string>& items);
// The splitting rule of LoadStringList on bytes already read.
std::vector<std::string> SplitStringList(const std::string& bytes);

// Writes bytes to a temporary file beside path and renames it over path, so
// a crash or a full disk never leaves a half-written file. An existing file's
// permission bits are kept. False when any step fails (path is then unchanged).
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

// Where the two state files live: the folder named by the environment
// variable TRAWLER_STATE_DIR when it is set (tests, portable copies); else
// beside the executable; else, when that folder is not writable,
// $XDG_CONFIG_HOME/trawler or ~/.config/trawler, created when needed.
std::string ExecutablePath();
// The executable's folder without its trailing "/" ("/" itself for the root).
std::string ExecutableDirectory();
std::string StateDirectory();
std::string HistoryFilePath();  // <state dir>/Trawler.rec
std::string IniFilePath();      // <state dir>/<executable name>.ini

}  // namespace trawler
