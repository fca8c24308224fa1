// trawler-find: the search of the main window, without windows.
#include <clocale>
#include <cstdio>
#include <string>

#include "cli/FindCommand.h"
#include "cli/FindOptions.h"
#include "Version.h"
#include "platform/ShellInfo.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const trawler::CodePage codePage = trawler::CodePage::FromLocale();

  trawler::TFindOptions options;
  std::string error;
  if (!trawler::ParseFindOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "trawler-find: %s\nTry 'trawler-find --help' for more information.\n", error.c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(trawler::FindUsage("trawler-find").c_str(), stdout);
    return 0;
  }
  if (options.Version) {
    std::printf("trawler-find (%s) %s\n", trawler::kProductName, trawler::kVersionText);
    return 0;
  }
  return trawler::RunFind(options, codePage, trawler::SystemClock(), trawler::DefaultShellInfo(), stdout, stderr);
}
