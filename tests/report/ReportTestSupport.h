#pragma once

// Shared by the result window's tests: rows from a real search of a
// temporary tree.

#include <string>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/ShellInfo.h"
#include "report/Report.h"
#include "search/BuildMaskList.h"
#include "search/SearchSession.h"
#include "search/SearchQuery.h"
#include "walker/Trawler.h"

namespace trawler::test {

// Runs a search session over root (ending with "/") and hands its results
// to the window as the Execute command does: totals, fitted columns, folder
// sort.
inline void FillFromSearch(TTWReport& report, const std::string& root, TSearchQuery settings = {}) {
  const CodePage codePage = CodePage::FromLocale();
  const TMaskListResult masks = BuildMaskList(settings.Masks, {}, codePage);
  settings.Masks = masks.Text;
  TSearchSession session(DefaultShellInfo(), "/", codePage);
  session.Start(settings, masks.MaskList, SystemClock());
  TTrawler walker;
  walker.SetRoot(root);
  walker.SetProcessMessages(false);
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
    session.FileFound(directory, rec, stop);
  };
  walker.Execute();
  report.TakeResults(session.TakeResults());
  report.ShowTotals();
  report.FitColumns({0, 2, 7});
  report.SortColumn = colFolder;
  report.SortAscending = true;
  report.ApplySort();
}

}  // namespace trawler::test
