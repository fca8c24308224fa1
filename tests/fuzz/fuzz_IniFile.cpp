// The INI reader and writer on any file: reading never fails, and writing
// the five placement keys of one section gives them back on the next read
// while the keys of another section read as before.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/IniFile.h"
#include "platform/ProfileInteger.h"

namespace {

// A file in a folder of its own, on tmpfs when there is one: every write
// syncs, and a disk would make each run slow. Both go when the run ends.
std::string gDir;

void RemoveDir() {
  std::remove((gDir + "/fuzz.ini").c_str());
  rmdir(gDir.c_str());
}

const std::string& IniPath() {
  static const std::string path = [] {
    gDir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/trawler-fuzz-XXXXXX" : "/tmp/trawler-fuzz-XXXXXX";
    if (!mkdtemp(gDir.data())) __builtin_trap();
    std::atexit(RemoveDir);
    return gDir + "/fuzz.ini";
  }();
  return path;
}

const char* const kKeys[] = {"Left", "Top", "Width", "Height", "Maximized"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = IniPath();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    __builtin_trap();
  }
  trawler::TIniFile ini(path);
  std::vector<std::string> other;
  for (const char* key : kKeys) {
    other.push_back(ini.ReadString("FileListWindow", key, "<none>"));
    int value = 0;
    (void)trawler::ParseProfileInteger(ini.ReadString("MainWindow", key, ""), value);
    (void)ini.ReadBool("MainWindow", key, true);
  }

  std::vector<std::pair<std::string, std::string>> values;
  int n = static_cast<int>(size);
  for (const char* key : kKeys) values.emplace_back(key, std::to_string(n++ - 1000));
  ini.WriteStrings("MainWindow", values);
  n = static_cast<int>(size);
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    if (ini.ReadInteger("mainwindow", kKeys[i], -1) != n++ - 1000) __builtin_trap();
    if (ini.ReadString("FileListWindow", kKeys[i], "<none>") != other[i]) __builtin_trap();
  }
  return 0;
}
