#pragma once

#include <string>

#include "results/LineForms.h"
#include "results/ResultRow.h"
#include "search/SearchSettings.h"

namespace trawler {

// What the command line asks of one search.
struct TFindOptions {
  std::string Folder;               // ends with "/"
  TSearchSettings Settings;         // FileFilter holds the --mask text
  int SortColumn = colFolder;
  bool SortAscending = true;
  TLineForm Format = TLineForm::Details;
  bool Csv = false;                 // --format csv: a table instead of Format's lines
  bool Print0 = false;               // rows end with NUL instead of a line feed
  bool Progress = false;
  bool Help = false;
  bool Version = false;
};

// The pickers' time of day, added to each --between day as the settings
// panel does.
inline constexpr double kPickerTimeOfDay = 0.48152106481575174;

// Parses the GNU-style command line (argv[0] is the program name). False with
// a message in `error` for a bad option or value; Help or Version set means
// nothing else was checked.
bool ParseFindOptions(int argc, char** argv, TFindOptions& options, std::string& error);

// The --help text.
std::string FindUsage(const std::string& program);

}  // namespace trawler
