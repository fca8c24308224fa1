#include "platform/IniFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace trawler {

namespace {

constexpr size_t kMaxProfileValue = 2047;

struct TLine {
  std::string Text;
  std::string Eol;  // "\r\n", "\n", "\r" or empty for a last line without a break
};

bool ReadWholeFile(const std::string& path, std::string& bytes, int& error) {
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

std::vector<TLine> SplitLines(const std::string& bytes) {
  std::vector<TLine> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      size_t eolLength = (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      lines.push_back({bytes.substr(start, i - start), bytes.substr(i, eolLength)});
      i += eolLength;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < bytes.size()) lines.push_back({bytes.substr(start), std::string()});
  return lines;
}

std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The section name of a "[name]" line.
bool SectionOf(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// The key and raw value of a "key=value" line.
bool KeyOf(const std::string& line, std::string& key, std::string& value) {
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

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = DirectoryOf(dir);
  if (parent != dir && parent != "/" && parent != ".") MakeDirectories(parent);
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

std::string WithoutTrailingSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

bool ParseProfileInteger(const std::string& text, int& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= text.size()) return false;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // A hexadecimal text names the 32 bits themselves.
    uint32_t bits = static_cast<uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
  }
  if (negative) {
    if (magnitude > 0x80000000ull) return false;
    value = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  } else {
    if (magnitude > 0x7FFFFFFFull) return false;
    value = static_cast<int32_t>(magnitude);
  }
  return true;
}

TIniFile::TIniFile(std::string path) : FPath(std::move(path)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  std::string bytes;
  int error = 0;
  if (!ReadWholeFile(FPath, bytes, error)) return defaultValue;
  std::vector<TLine> lines = SplitLines(bytes);
  size_t first = 0;
  size_t last = 0;
  if (!FindSection(lines, section, first, last)) return defaultValue;
  std::string name;
  std::string value;
  for (size_t i = first; i < last; ++i) {
    if (KeyOf(lines[i].Text, name, value) && SameName(name, key)) {
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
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
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  const std::runtime_error failure(FPath + " に書き込めません");
  std::string bytes;
  int error = 0;
  // A file that is there but cannot be read must not be replaced by one
  // holding only this key.
  if (!ReadWholeFile(FPath, bytes, error) && error != ENOENT) throw failure;
  std::vector<TLine> lines = SplitLines(bytes);
  std::string eol = "\n";
  for (const TLine& line : lines) {
    if (!line.Eol.empty()) {
      eol = line.Eol;
      break;
    }
  }
  if (!lines.empty() && lines.back().Eol.empty()) lines.back().Eol = eol;

  size_t first = 0;
  size_t last = 0;
  if (!FindSection(lines, section, first, last)) {
    lines.push_back({"[" + section + "]", eol});
    lines.push_back({key + "=" + value, eol});
  } else {
    std::string name;
    std::string old;
    bool replaced = false;
    for (size_t i = first; i < last && !replaced; ++i) {
      if (KeyOf(lines[i].Text, name, old) && SameName(name, key)) {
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

std::vector<std::string> SplitStringList(const std::string& bytes) {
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
    bytes += "\r\n";
  }
  if (!WriteFileAtomically(path, bytes)) throw std::runtime_error("ファイル " + path + " を作成できません");
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  std::string temp = DirectoryOf(path) + "/." + FileNameOf(path) + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat old {};
  mode_t mode;
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = ::fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

std::string ExecutablePath() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

std::string ExecutableDirectory() { return DirectoryOf(ExecutablePath()); }

std::string StateDirectory() {
  if (const char* dir = std::getenv("TRAWLER_STATE_DIR"); dir && *dir) {
    std::string result = WithoutTrailingSlash(dir);
    MakeDirectories(result);
    return result;
  }
  std::string exe = ExecutablePath();
  if (!exe.empty()) {
    std::string dir = DirectoryOf(exe);
    if (::access(dir.c_str(), W_OK) == 0) return dir;
  }
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = WithoutTrailingSlash(xdg);
  } else {
    config = HomeDirectory() + "/.config";
  }
  std::string dir = config + "/trawler";
  MakeDirectories(dir);
  return dir;
}

std::string HistoryFilePath() {
  std::string dir = StateDirectory();
  return (dir == "/" ? std::string() : dir) + "/Trawler.rec";
}

std::string IniFilePath() {
  std::string name = FileNameOf(ExecutablePath());
  if (name.empty()) name = "trawler";
  std::string dir = StateDirectory();
  return (dir == "/" ? std::string() : dir) + "/" + name + ".ini";
}

}  // namespace trawler
