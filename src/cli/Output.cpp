/*
 * Collects output text in one string and passes it to a stdio stream in large pieces. Append and
 * AppendNames fill the buffer, Flush empties it through Write, and the first failure is kept in
 * FError, which turns later appends and writes into no-ops. Finish has to be called last, because
 * destroying the object does not write what is still buffered.
 */
#include "cli/Output.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "cli/TerminalText.h"

namespace trawler {

bool IsTerminal(std::FILE* file) {
  const int fd = fileno(file);
  return fd >= 0 && isatty(fd) == 1;
}

TOutput::TOutput(std::FILE* file, const CodePage& codePage)
    : FFile(file), FCodePage(codePage), FTerminal(trawler::IsTerminal(file)) {
  // The extra 4096 bytes let a short piece cross the threshold without making the string
  // reallocate before Flush runs.
  FBuffer.reserve(kFlushAt + 4096);
}

void TOutput::Append(std::string_view text) {
  if (FError != 0) return;
  if (text.size() >= kWriteThrough) {
    // A piece of many lines goes out as it is, after what is buffered,
    // rather than through one more copy.
    Flush();
    Write(text);
    return;
  }
  FBuffer.append(text);
  if (FBuffer.size() >= kFlushAt) Flush();
}

void TOutput::AppendNames(std::string_view text) {
  if (FError != 0) return;
  if (FTerminal)
    AppendEscapedForTerminal(FBuffer, text, FCodePage);
  else
    FBuffer.append(text);
  if (FBuffer.size() >= kFlushAt) Flush();
}

void TOutput::Write(std::string_view text) {
  if (FError == 0 && !text.empty()) {
    // Cleared so that an old errno is not taken for the reason; a short write that sets none is
    // recorded as EIO, so FError is never 0 after a failure.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), FFile) != text.size()) FError = errno ? errno : EIO;
  }
}

void TOutput::Flush() {
  Write(FBuffer);
  FBuffer.clear();
}

void TOutput::FlushSoon(bool now) {
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  // FLastFlushMs is -1 until the first flush, which therefore goes out at once. After a flush at
  // 1000 ms, a call at 1006 returns and one at 1010 writes.
  if (!now && FLastFlushMs >= 0 && ms - FLastFlushMs < 10 && FBuffer.size() < kFlushAt) return;
  FLastFlushMs = ms;
  Flush();
  if (FError == 0 && std::fflush(FFile) != 0) FError = errno ? errno : EIO;
}

bool TOutput::Finish() {
  Flush();
  if (FError == 0) {
    errno = 0;
    if (std::fflush(FFile) != 0 || std::ferror(FFile)) FError = errno ? errno : EIO;
  }
  return FError == 0;
}

TExitStatus FinishOutput(TOutput& output, std::FILE* err, TExitStatus status) {
  if (output.Finish()) return status;
  if (output.Error() == EPIPE) return status;
  std::fprintf(err, "trawler-find: write error: %s\n", std::strerror(output.Error()));
  return TExitStatus::Error;
}

}  // namespace trawler
