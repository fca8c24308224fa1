/*
 * Writes a shell script into a temporary tree and puts its folder first on PATH, so that a lookup
 * of xdg-open finds it. The script and the object communicate through files in the tree's root:
 * log, started, finished and release. The destructor resets PATH from the text saved at
 * construction.
 */
#include "support/FakeOpener.h"

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace trawler::test {

TFakeOpener::TFakeOpener() {
  FTree.Add({"bin/"});
  const std::string script = FTree.Path("bin/xdg-open");
  {
    // The inner block closes the stream, so the whole script is written out before it is made
    // executable and run.
    std::ofstream out(script);
    out << "#!/bin/sh\n"
           "state='"
        << FTree.Root()
        << "'\n"
           "pwd > \"$state/log\"\n"
           "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$state/log\"; done\n"
           "case \"${1##*/}\" in\n"
           "  *fail*) exit 4;;\n"
           // Output closed first, so nothing that reads it (ctest's pipe)
           // waits for the sleep.
           "  *slow*) exec >/dev/null 2>&1 </dev/null; sleep 1; touch \"$state/finished\";;\n"
           "  *wait*) touch \"$state/started\"\n"
           "    while [ ! -e \"$state/release\" ] && [ -d \"$state\" ]; do sleep 0.01; done; exit 4;;\n"
           "esac\n"
           "exit 0\n";
  }
  chmod(script.c_str(), 0755);
  const char* path = std::getenv("PATH");
  FOldPath = path ? path : "";
  setenv("PATH", (Folder() + ":" + FOldPath).c_str(), 1);
}

TFakeOpener::~TFakeOpener() { setenv("PATH", FOldPath.c_str(), 1); }

// The script truncates the log at each start, so this holds the latest run alone.
std::string TFakeOpener::Log() const {
  std::ifstream in(FTree.Path("log"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TFakeOpener::Started() const { return std::filesystem::exists(FTree.Path("started")); }
bool TFakeOpener::Finished() const { return std::filesystem::exists(FTree.Path("finished")); }
void TFakeOpener::Release() { std::ofstream(FTree.Path("release")).close(); }

}  // namespace trawler::test
