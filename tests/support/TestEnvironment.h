#pragma once

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace trawler::test {

// The state folder of this test program: a fresh temporary folder, made on
// first use and removed when the program ends, so that no test reads or
// writes a history or INI file beside the test programs.
inline const std::string& DefaultStateDirectory() {
  struct TFolder {
    std::string Path;
    TFolder() {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trawler-state-XXXXXX";
      if (::mkdtemp(pattern.data())) Path = pattern;
    }
    ~TFolder() {
      std::error_code ignored;
      if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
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
}

}  // namespace trawler::test
