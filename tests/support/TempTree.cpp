/*
 * Builds real files and folders under a unique temporary root and deletes them with the object.
 * Both constructors make the root first; Add then creates an entry with its parent folders, size
 * and times. The free functions read and write whole files and turn local time into time_t.
 */
#include "TempTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace trawler::test {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "trawler-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  FRoot = std::string(buffer.data()) + "/";
}

// The root constructor has finished before the entries are added, so if Add throws, the destructor
// still runs and removes the tree.
TempTree::TempTree(std::initializer_list<Entry> entries) : TempTree() {
  for (const Entry& entry : entries) Add(entry);
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Undo anything a test may have locked up before removing the tree.
  std::system(("chattr -R -i '" + FRoot + "' 2>/dev/null").c_str());
  fs::remove_all(FRoot, ignored);
}

void TempTree::Add(const Entry& entry) {
  const std::string full = FRoot + entry.Path;
  if (!entry.Path.empty() && entry.Path.back() == '/') {
    fs::create_directories(full);
  } else {
    fs::create_directories(fs::path(full).parent_path());
    int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + full);
    if (entry.Size > 0) {
      // A size of 1048575 is written out as 'x' bytes; from 1048576 on, dense is 0 and ftruncate
      // sets the length without writing data.
      const int64_t dense = entry.Size < (1 << 20) ? entry.Size : 0;
      std::string data(static_cast<size_t>(dense), 'x');
      if (dense > 0 && ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
        ::close(fd);
        throw std::runtime_error("cannot write " + full);
      }
      if (dense == 0 && ::ftruncate(fd, entry.Size) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot size " + full);
      }
    }
    ::close(fd);
  }
  if (entry.ModifiedTime != 0 || entry.AccessedTime != 0) {
    struct stat st {};
    ::stat(full.c_str(), &st);
    // utimensat takes both times at once, so one given as 0 is filled with the file's current
    // value.
    struct timespec times[2];
    times[0] = entry.AccessedTime ? timespec{entry.AccessedTime, 0} : st.st_atim;
    times[1] = entry.ModifiedTime ? timespec{entry.ModifiedTime, 0} : st.st_mtim;
    ::utimensat(AT_FDCWD, full.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime work out whether daylight saving applies.
  t.tm_isdst = -1;
  return mktime(&t);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

}  // namespace trawler::test
