#pragma once

#include <string>

#include "index/IndexAnswer.h"
#include "results/LineForms.h"
#include "results/ResultRow.h"
#include "search/SearchQuery.h"

namespace trawler {

// What the command line asks of one search.
struct TFindOptions {
  std::string Folder;  // ends with "/"
  TSearchQuery Query;
  int SortColumn = colFolder;
  bool SortAscending = true;
  // --sort none: rows in walk order, each printed as it is found.
  bool Unsorted = false;
  // --threads: workers listing ahead of the walk; 0 follows the cores.
  unsigned Threads = 0;
  // --no-messages: walk errors are not printed (they still set the status).
  bool NoMessages = false;
  // --index, --no-index: whether the search answers from an index.
  TIndexUse IndexUse = TIndexUse::Auto;
  // --update-index FOLDER: builds or refreshes that folder's index instead of searching.
  std::string UpdateIndex;
  // --index-status: lists the indexed folders instead of searching.
  bool IndexStatus = false;
  // --no-cache: documents are read afresh and their text is not kept.
  bool NoCache = false;
  TLineForm Format = TLineForm::Details;
  bool Csv = false;     // --format csv: a table instead of Format's lines
  bool Json = false;    // --format json: JSON Lines instead of Format's lines
  bool Print0 = false;  // rows end with NUL instead of a line feed
  bool Progress = false;
  // --keep-index: no search; the indexes are kept current until a stop signal.
  bool KeepIndex = false;
  bool Help = false;
  bool Version = false;
};

// Parses the GNU-style command line (argv[0] is the program name), the one
// reading of the command line into a query. False with
// a message in `error` for a bad option or value; Help or Version set means
// nothing else was checked.
bool ParseFindOptions(int argc, char** argv, TFindOptions& options, std::string& error);

// The --help text.
std::string FindUsage(const std::string& program);

}  // namespace trawler
