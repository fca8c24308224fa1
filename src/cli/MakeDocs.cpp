// Writes trawler-find's and trawler's manual pages and trawler-find's shell
// completions, all made from the option table, into a folder (at build time).
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/Completions.h"
#include "cli/ManualPages.h"

// Returns 2 for a wrong number of arguments and 1 at the first file that cannot be written; files
// written before that one stay.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using trawler::TManualLanguage;
  const std::string folder = std::string(argv[1]) + "/";
  const std::pair<const char*, std::string> files[] = {
      {"trawler-find.1", trawler::FindManualPage(TManualLanguage::English)},
      {"trawler-find.ja.1", trawler::FindManualPage(TManualLanguage::Japanese)},
      {"trawler.1", trawler::ProgramManualPage(TManualLanguage::English)},
      {"trawler.ja.1", trawler::ProgramManualPage(TManualLanguage::Japanese)},
      {"trawler-find.bash", trawler::BashCompletion()},
      {"_trawler-find", trawler::ZshCompletion()},
      {"trawler-find.fish", trawler::FishCompletion()},
  };
  for (const auto& [name, text] : files) {
    // Binary mode keeps line feeds as they are, and trunc replaces the content of an older file.
    std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test flushes the buffer, so an error that shows only at the last write is
    // caught too, as is a failed open.
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s%s\n", argv[0], folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
