#pragma once

// Shared by the result window's tests: rows from a real search of a
// temporary tree.

#include <QAbstractItemModelTester>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/ShellInfo.h"
#include "report/Report.h"
#include "report/ResultModel.h"
#include "search/BuildMaskList.h"
#include "search/SearchSession.h"
#include "search/SearchQuery.h"
#include "search/SearchWalk.h"
#include "support/ScriptedDialogs.h"
#include "support/TempTree.h"
#include "walker/Trawler.h"

namespace trawler::test {

// Runs a search over root (ending with "/") as the program walks one, and
// hands its results to the window as the Execute command does: totals,
// fitted columns, folder sort.
inline void FillFromSearch(TTWReport& report, const std::string& root, TSearchQuery settings = {}) {
  const CodePage codePage = CodePage::FromLocale();
  const TMaskListResult masks = BuildMaskList(settings.Masks, {}, codePage);
  settings.Masks = masks.Text;
  TSearchSession session(DefaultShellInfo(), "/", codePage);
  TTrawler walker;
  walker.SetRoot(root);
  walker.SetProcessMessages(false);
  TSearchWalk walk(walker, session);
  walk.Start(settings, masks.MaskList, SystemClock());
  walker.Execute();
  report.TakeResults(session.TakeResults());
  report.ShowTotals();
  report.FitColumns({0, 2, 7});
  report.SortColumn = colFolder;
  report.SortAscending = true;
  report.ApplySort();
}

// The window over the rows of a real search, shown and active, with its model
// under the model tester and every message box answered by a script.
class TReportWindowTest : public ::testing::Test {
 protected:
  void Open(const TempTree& tree, TSearchQuery settings = {}) {
    FillFromSearch(Report, tree.Root(), settings);
    Show();
  }
  void Show() {
    Report.show();
    Report.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Report));
    Report.ListView1()->setFocus();
  }
  int RowOf(const std::string& name) {
    for (int row = 0; row < Report.Model()->rowCount(); ++row) {
      if (Report.Model()->Row(row).Name == name) return row;
    }
    return -1;
  }
  void Select(std::initializer_list<const char*> names) {
    QItemSelectionModel* selection = Report.ListView1()->selectionModel();
    selection->clearSelection();
    for (const char* name : names) {
      const int row = RowOf(name);
      ASSERT_GE(row, 0) << name;
      selection->select(Report.Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  TTWReport Report{nullptr};
  QAbstractItemModelTester Tester{Report.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
  TScriptedDialogs Boxes;
};

// A stand-in for the window's opener, which runs on a thread of its own:
// records the paths it is handed and answers `succeeds`.
class TRecordingOpener {
 public:
  explicit TRecordingOpener(bool succeeds = true) : FState(std::make_shared<TState>()) { FState->Succeeds = succeeds; }
  std::function<bool(const std::string&)> Opener() const {
    return [state = FState](const std::string& path) {
      std::lock_guard<std::mutex> lock(state->Mutex);
      state->Paths.push_back(path);
      return state->Succeeds;
    };
  }
  // Lets events run until `count` paths have come (or a few seconds pass).
  std::vector<std::string> WaitFor(size_t count) const {
    (void)QTest::qWaitFor([&] { return Paths().size() >= count; }, 5000);
    return Paths();
  }
  std::vector<std::string> Paths() const {
    std::lock_guard<std::mutex> lock(FState->Mutex);
    return FState->Paths;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(FState->Mutex);
    FState->Paths.clear();
  }

 private:
  struct TState {
    std::mutex Mutex;
    std::vector<std::string> Paths;
    bool Succeeds = true;
  };
  std::shared_ptr<TState> FState;
};

}  // namespace trawler::test
