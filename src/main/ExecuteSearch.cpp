#include "main/ExecuteSearch.h"

#include <memory>
#include <utility>

#include "report/Report.h"
#include "results/ResultRow.h"
#include "search/window/Search.h"

namespace trawler {

void ExecuteSearch(ISearchHost& host) {
  QWidget* owner = host.HostWindow();
  if (!TWSearch) TWSearch = new TTWSearch(owner, host);
  // The result window is made for the results, while the search window
  // still shows that the list is being made.
  TWSearch->OnResults = [owner](TSearchResults&& results, bool finished) {
    if (!TWReport) TWReport = new TTWReport(owner);
    TTWReport& report = *TWReport;
    report.TakeResults(std::move(results));
    report.ShowTotals();
    // After a failure the columns stay as designed, but the rows are sorted
    // as after any run: the window shows the marks of the folder column,
    // ascending, and the sort state must be what the marks say, or the next
    // sort command would turn the wrong way.
    if (finished) report.FitColumns({colName, colSize, colFolder});
    report.SortColumn = colFolder;
    report.SortAscending = true;
    report.ApplySort();
  };
  TWSearch->exec();
  delete TWSearch;
  TWSearch = nullptr;
  if (TWReport) {
    TWReport->LoadPlacement();
    TWReport->exec();
    // The window goes whether or not its placement can be saved.
    std::unique_ptr<TTWReport> report(TWReport);
    TWReport = nullptr;
    report->SavePlacement();
  }
}

}  // namespace trawler
