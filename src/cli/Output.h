#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/ExitStatus.h"
#include "platform/CodePage.h"

namespace trawler {

// Standard output through one large buffer: a few big writes instead of one
// per line, and every write checked. After the first failed write nothing
// more is written and Error() keeps its errno. When the output is a terminal,
// names are shown escaped (TerminalText.h); otherwise they go as their bytes.
class TOutput {
 public:
  TOutput(std::FILE* file, const CodePage& codePage);
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;

  // Text of the program's own, as it is.
  void Append(std::string_view text);
  // Text that holds names: escaped on a terminal.
  void AppendNames(std::string_view text);
  // For rows printed as they are found: writes what is buffered at the first
  // call, then every few milliseconds (or now when `now`), so a reader sees
  // them soon without a write per line.
  void FlushSoon(bool now = false);
  // Writes what is buffered and flushes the stream; false once any write
  // has failed.
  bool Finish();
  bool Failed() const { return FError != 0; }
  int Error() const { return FError; }
  bool IsTerminal() const { return FTerminal; }

 private:
  void Flush();
  void Write(std::string_view text);

  static constexpr size_t kFlushAt = 1 << 20;
  // Text at least this long is written without being buffered.
  static constexpr size_t kWriteThrough = 64 << 10;
  std::FILE* FFile;
  CodePage FCodePage;
  bool FTerminal;
  int FError = 0;
  std::string FBuffer;
  long long FLastFlushMs = -1;
};

// The exit status after the output: `status` when every write went through;
// on a failed one the message "trawler-find: write error: REASON" on `err`
// and an error, except for a closed pipe (the reader has all it wanted), which
// ends quietly with `status`.
TExitStatus FinishOutput(TOutput& output, std::FILE* err, TExitStatus status);

// True when the stream is a terminal.
bool IsTerminal(std::FILE* file);

}  // namespace trawler
