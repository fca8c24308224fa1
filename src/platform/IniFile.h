#pragma once

#include <string>
#include <utility>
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
  // Several keys of one section, in this order, by one replace of the file:
  // a crash or a failure leaves all of them or none.
  void WriteStrings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);
  const std::string& FileName() const { return FPath; }

 private:
  std::string FPath;
};

}  // namespace trawler
