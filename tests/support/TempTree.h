#pragma once

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>

namespace trawler::test {

// A real directory tree in a fresh temporary folder, removed again when the
// object goes away. Paths are relative to the tree's root; a path ending in
// "/" is a folder, anything else a file (its folders are made as needed).
class TempTree {
 public:
  struct Entry {
    std::string Path;
    int64_t Size = 0;         // bytes written to a file (sparse beyond 1 MiB)
    time_t ModifiedTime = 0;  // 0: leave as created
    time_t AccessedTime = 0;  // 0: leave as created
  };

  TempTree();
  explicit TempTree(std::initializer_list<Entry> entries);
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  void Add(const Entry& entry);
  // Root of the tree, ending with "/".
  const std::string& Root() const { return FRoot; }
  std::string Path(const std::string& relative) const { return FRoot + relative; }

 private:
  std::string FRoot;
};

// A whole file's bytes ("" when it cannot be read), and a file made to hold
// exactly these bytes.
std::string Slurp(const std::string& path);
void Put(const std::string& path, const std::string& bytes);

// Local wall-clock time as time_t (through mktime, so the process's TZ applies).
time_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace trawler::test
