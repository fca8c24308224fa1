/*
 * Redraws one status line in place: \r returns to the first column and ESC [K erases the rest, so
 * a short folder name leaves nothing of a longer one behind.
 */
#include "cli/ProgressLine.h"

#include "cli/Output.h"
#include "cli/TerminalText.h"

namespace trawler {

TProgressLine::TProgressLine(std::FILE* err, const CodePage& codePage)
    : FErr(err), FCodePage(codePage), FTerminal(IsTerminal(err)) {}

void TProgressLine::Show(const std::string& directory, int64_t count) {
  const auto now = std::chrono::steady_clock::now();
  // With FShown false, at the start or after Finish, the line is drawn without waiting.
  if (FShown && now - FLast < std::chrono::milliseconds(250)) return;
  FLast = now;
  FShown = true;
  std::fprintf(FErr, "\r\033[K%lld  %s", static_cast<long long>(count),
               FTerminal ? EscapeForTerminal(directory, FCodePage).c_str() : directory.c_str());
  std::fflush(FErr);
}

void TProgressLine::Finish() {
  if (FShown) std::fputs("\r\033[K", FErr);
  FShown = false;
}

}  // namespace trawler
