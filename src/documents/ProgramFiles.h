#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace trawler::documents {

// A file the programs bring with them (the PDF helper, the document module),
// for a program in `programDir`: beside it, in ../libexec/trawler/
// (installed), or where the build tree makes it (the programs are built in
// src/cli/ and src/main/, the tests in tests/ and the benchmarks in bench/,
// these files in src/documents/). Only a regular file counts, and an
// executable one when `executable`; "" when none is there.
inline std::string FindProgramFile(const std::string& programDir, const char* name, bool executable) {
  for (const char* relative : {"/", "/../libexec/trawler/", "/../documents/", "/../src/documents/"}) {
    std::string path = programDir + relative + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (!executable || ::access(path.c_str(), X_OK) == 0))
      return path;
  }
  return std::string();
}

}  // namespace trawler::documents
