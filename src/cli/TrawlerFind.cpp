// trawler-find: the search of the main window, without windows.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>

#include "cli/FindCommand.h"
#include "cli/FindOptions.h"
#include "cli/IndexCommand.h"
#include "cli/Output.h"
#include "Version.h"
#include "index/Keeper.h"
#include "platform/ShellInfo.h"

namespace {

// A standard descriptor that was closed (`>&-`) gets /dev/null opened for
// reading in its place: no folder or file the search opens can take its
// number, and every write to it still fails, so a closed standard output is
// reported as a write error.
void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", O_RDONLY);
    if (held != fd && held >= 0) close(held);  // a lower one was open after all
  }
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  std::setlocale(LC_ALL, "");
  const trawler::CodePage codePage = trawler::CodePage::FromLocale();

  trawler::TFindOptions options;
  std::string error;
  if (!trawler::ParseFindOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "trawler-find: %s\nTry 'trawler-find --help' for more information.\n", error.c_str());
    return trawler::ExitCode(trawler::TExitStatus::Error);
  }
  if (options.Help || options.Version) {
    trawler::TOutput output(stdout, codePage);
    output.Append(options.Help
                      ? trawler::FindUsage("trawler-find")
                      : std::string("trawler-find (") + trawler::kProductName + ") " + trawler::kVersionText + "\n");
    return trawler::ExitCode(trawler::FinishOutput(output, stderr, trawler::TExitStatus::Found));
  }
  if (options.KeepIndex)
    return trawler::ExitCode(trawler::RunKeeper(stderr) ? trawler::TExitStatus::Found : trawler::TExitStatus::Error);
  if (!options.UpdateIndex.empty()) {
    return trawler::ExitCode(trawler::RunUpdateIndex(options, codePage, stdout, stderr));
  }
  if (options.IndexStatus) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return trawler::ExitCode(
        trawler::RunIndexStatus(options, codePage, int64_t{now.tv_sec} * 1000000000 + now.tv_nsec, stdout, stderr));
  }
  return trawler::ExitCode(
      trawler::RunFind(options, codePage, trawler::SystemClock(), trawler::DefaultShellInfo(), stdout, stderr));
}
