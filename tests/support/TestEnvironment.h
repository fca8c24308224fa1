#pragma once

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace trawler::test {

// The state folder of this test program: a fresh temporary path, made by the
// program's state-file code when a test first needs it and removed when the
// program ends, so that no test reads or writes a history or INI file
// beside the test programs, and a program that never touches its state
// leaves no folder behind.
inline const std::string& DefaultStateDirectory() {
  struct TFolder {
    std::string Path;
    TFolder() {
      const char* tmp = std::getenv("TMPDIR");
      std::random_device random;
      Path = std::string(tmp && *tmp ? tmp : "/tmp") + "/trawler-state-" + std::to_string(::getpid()) + "-" +
             std::to_string(random());
    }
    ~TFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(Path, ignored);
    }
  };
  static const TFolder folder;
  return folder.Path;
}

// Points TRAWLER_STATE_DIR back at the program's own temporary state folder;
// a test that sets a folder of its own calls this when it is done.
inline void UseDefaultStateDirectory() { setenv("TRAWLER_STATE_DIR", DefaultStateDirectory().c_str(), 1); }

// Every test runs under the same time zone and locale, whatever the machine
// or the test runner sets, and widget tests never need a display.
inline void SetTestEnvironment() {
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  // Screenshot runs may ask for the user's own locale (LANG=ja_JP.UTF-8, say).
  if (!std::getenv("TRAWLER_KEEP_LOCALE")) {
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  UseDefaultStateDirectory();
  // The cache of documents' text too.
  setenv("XDG_CACHE_HOME", (DefaultStateDirectory() + "/cache").c_str(), 1);
}

}  // namespace trawler::test
