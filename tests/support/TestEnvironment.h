#pragma once

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace trawler::test {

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
}

}  // namespace trawler::test
