/*
 * Reads and changes the keys of an INI file, working on its lines rather than on a parsed model,
 * so that a write can leave the other lines in place. Nothing is cached: each read loads the file
 * again, and each write loads it, edits the lines in memory and replaces the file once. Integers
 * and booleans go through the string methods. Reads and writes find sections and keys with the
 * same helpers, so both settle on the first match when a name occurs twice.
 */
#include "platform/IniFile.h"

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "platform/AsciiText.h"
#include "platform/AtomicWrite.h"
#include "platform/ProfileInteger.h"
#include "platform/TextFile.h"

namespace trawler {

namespace {

constexpr size_t kMaxProfileValue = 2047;

std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Section and key names are compared through Upper, byte by byte; the cast keeps bytes above 127
// from being negative.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(static_cast<unsigned char>(a[i])) != Upper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The section name of a "[name]" line.
bool SectionOf(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return false;
  // Without a closing bracket the rest of the line is the name. Text after the bracket is ignored,
  // so "[ab] x" gives ab.
  size_t close = t.find(']');
  name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// The key and raw value of a "key=value" line.
bool KeyOf(const std::string& line, std::string& key, std::string& value) {
  // The first "=" splits the line, so "a=b=c" is key a with value b=c.
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return !key.empty();
}

// Index range [first, last) of the body of the first section named `section`;
// false when there is none.
bool FindSection(const std::vector<TLine>& lines, const std::string& section, size_t& first, size_t& last) {
  std::string name;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (SectionOf(lines[i].Text, name) && SameName(name, section)) {
      // The body may be empty, with first equal to last, and runs up to the next section line,
      // whatever its name.
      first = i + 1;
      last = first;
      while (last < lines.size() && !SectionOf(lines[last].Text, name)) ++last;
      return true;
    }
  }
  return false;
}

std::string Join(const std::vector<TLine>& lines) {
  std::string bytes;
  for (const TLine& line : lines) {
    bytes += line.Text;
    bytes += line.Eol;
  }
  return bytes;
}

}  // namespace

TIniFile::TIniFile(std::string path) : FPath(std::move(path)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  std::string bytes;
  int error = 0;
  // A file that cannot be read gives the default, just as a missing section or key does.
  if (!ReadWholeFile(FPath, bytes, error)) return defaultValue;
  std::vector<TLine> lines = SplitLines(bytes);
  size_t first = 0;
  size_t last = 0;
  if (!FindSection(lines, section, first, last)) return defaultValue;
  std::string name;
  std::string value;
  for (size_t i = first; i < last; ++i) {
    if (KeyOf(lines[i].Text, name, value) && SameName(name, key)) {
      // One matching pair of quotes is removed, so 'x' gives x. The size check keeps a lone quote
      // from counting as both ends.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      // The limit is in bytes and applies after the quotes are gone.
      if (value.size() > kMaxProfileValue) value.resize(kMaxProfileValue);
      return value;
    }
  }
  return defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
  int value = 0;
  return ParseProfileInteger(ReadString(section, key, std::string()), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  // Any number other than 0 is true; text that does not parse leaves the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  WriteStrings(section, {{key, value}});
}

void TIniFile::WriteStrings(const std::string& section,
                            const std::vector<std::pair<std::string, std::string>>& values) {
  const std::runtime_error failure(FPath + " に書き込めません");
  std::string bytes;
  int error = 0;
  // A file that is there but cannot be read must not be replaced by one
  // holding only these keys.
  if (!ReadWholeFile(FPath, bytes, error) && error != ENOENT) throw failure;
  std::vector<TLine> lines = SplitLines(bytes);
  // Added lines take the first line ending found in the file, and "\n" when it has none.
  std::string eol = "\n";
  for (const TLine& line : lines) {
    if (!line.Eol.empty()) {
      eol = line.Eol;
      break;
    }
  }
  // A last line without an ending would otherwise run together with whatever is added after it.
  if (!lines.empty() && lines.back().Eol.empty()) lines.back().Eol = eol;

  for (const auto& [key, value] : values) {
    size_t first = 0;
    size_t last = 0;
    // Searched anew for every pair, because an insertion shifts the indexes and a section added
    // for one pair must be found by the next.
    if (!FindSection(lines, section, first, last)) {
      lines.push_back({"[" + section + "]", eol});
      lines.push_back({key + "=" + value, eol});
      continue;
    }
    std::string name;
    std::string old;
    bool replaced = false;
    for (size_t i = first; i < last && !replaced; ++i) {
      if (KeyOf(lines[i].Text, name, old) && SameName(name, key)) {
        // Keeps the key as the file spells it, not as the caller does; blanks around it and after
        // the "=" are dropped.
        lines[i].Text = name + "=" + value;
        replaced = true;
      }
    }
    if (!replaced) {
      // After the section's last non-blank line, so the blank line that
      // separates it from the next section stays where it was.
      size_t at = last;
      while (at > first && Trim(lines[at - 1].Text).empty()) --at;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), TLine{key + "=" + value, eol});
    }
  }
  if (!WriteFileAtomically(FPath, Join(lines))) throw failure;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace trawler
