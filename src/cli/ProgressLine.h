#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/CodePage.h"

namespace trawler {

// A count and the folder being worked on, on one line of stderr rewritten at
// most four times a second. A folder name is escaped when stderr is a
// terminal, as the rows are on stdout.
class TProgressLine {
 public:
  TProgressLine(std::FILE* err, const CodePage& codePage);
  // For a call per entry: looks at the clock only every 64th call.
  void Update(const std::string& directory, int64_t count) {
    if ((++FCalls & 63) == 0) Show(directory, count);
  }
  // For a call now and then: shown unless the last was too recent.
  void Show(const std::string& directory, int64_t count);
  // Clears the line, if one was shown.
  void Finish();

 private:
  std::FILE* FErr;
  CodePage FCodePage;
  bool FTerminal;
  uint32_t FCalls = 0;
  bool FShown = false;
  std::chrono::steady_clock::time_point FLast;
};

}  // namespace trawler
