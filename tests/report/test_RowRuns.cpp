/*
 * Checks that TRowRuns folds Qt selections and per-row flags into sorted, disjoint runs with
 * inclusive bounds, and turns runs back into both. The tests render runs with Text, so one string
 * compares bounds, order and merging together. The models only supply valid indexes, and their
 * cells stay empty.
 */
#include <QStandardItemModel>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "report/RowRuns.h"

namespace trawler {
namespace {

// "first-last first-last ..." of the runs.
std::string Text(const TRowRuns& runs) {
  std::string text;
  for (const auto& [first, last] : runs) {
    if (!text.empty()) text += ' ';
    text += std::to_string(first) + '-' + std::to_string(last);
  }
  return text;
}

TEST(RowRunsTest, FoldsAnItemSelectionIntoSortedDisjointRuns) {
  QStandardItemModel model(12, 3);
  auto range = [&](int top, int bottom, int column) {
    return QItemSelectionRange(model.index(top, column), model.index(bottom, column));
  };
  struct TCase {
    std::vector<QItemSelectionRange> ranges;
    const char* runs;
    // Rows covered, not runs: "0-1 5-6 8-9" is three runs but 2 + 2 + 2 = 6 rows.
    int count;
  };
  const TCase cases[] = {
      {{}, "", 0},
      {{range(3, 3, 0)}, "3-3", 1},
      // Out of order, one per column, overlapping, adjacent, contained.
      {{range(8, 9, 0), range(0, 1, 0), range(5, 6, 2), range(5, 6, 1)}, "0-1 5-6 8-9", 6},
      {{range(2, 5, 0), range(4, 7, 1)}, "2-7", 6},
      {{range(2, 3, 0), range(4, 4, 0)}, "2-4", 3},
      {{range(1, 9, 0), range(3, 4, 2)}, "1-9", 9},
      {{range(0, 0, 0), range(2, 2, 0)}, "0-0 2-2", 2},
  };
  for (const TCase& c : cases) {
    QItemSelection selection;
    // append keeps overlapping and adjacent ranges as separate entries, so the folding is left to
    // FromSelection.
    for (const QItemSelectionRange& r : c.ranges) selection.append(r);
    const TRowRuns runs = TRowRuns::FromSelection(selection);
    EXPECT_EQ(Text(runs), c.runs);
    EXPECT_EQ(runs.Count(), c.count) << c.runs;
    EXPECT_EQ(runs.Empty(), c.count == 0) << c.runs;
  }
}

TEST(RowRunsTest, FlagsAndRunsConvertBothWays) {
  const struct {
    const char* flags;
    const char* runs;
  } cases[] = {
      {"", ""}, {"0", ""}, {"1", "0-0"}, {"1111", "0-3"}, {"0110011", "1-2 5-6"}, {"1010", "0-0 2-2"}, {"0001", "3-3"},
  };
  for (const auto& c : cases) {
    const std::string flags = c.flags;
    const TRowRuns runs = TRowRuns::FromFlags(flags.size(), [&](size_t i) { return flags[i] == '1'; });
    EXPECT_EQ(Text(runs), c.runs) << flags;
    std::string back;
    // Flags needs the length because runs do not record trailing unset rows: "1010" ends with run
    // 2-2, and only the size 4 brings back the last 0.
    for (bool flag : runs.Flags(flags.size())) back += flag ? '1' : '0';
    EXPECT_EQ(back, flags);
  }
}

TEST(RowRunsTest, SelectionSpansEveryColumnOfEachRun) {
  QStandardItemModel model(10, 4);
  const std::string flags = "0111000110";
  const TRowRuns runs = TRowRuns::FromFlags(flags.size(), [&](size_t i) { return flags[i] == '1'; });
  const QItemSelection selection = runs.Selection(model, 4);
  // ASSERT, since the lines below index both ranges.
  ASSERT_EQ(selection.size(), 2);
  EXPECT_EQ(selection[0].top(), 1);
  EXPECT_EQ(selection[0].bottom(), 3);
  EXPECT_EQ(selection[1].top(), 7);
  EXPECT_EQ(selection[1].bottom(), 8);
  for (const QItemSelectionRange& range : selection) {
    EXPECT_EQ(range.left(), 0);
    EXPECT_EQ(range.right(), 3);
  }
  // Each range is four columns wide here, yet its rows must fold into one run, not four.
  EXPECT_EQ(Text(TRowRuns::FromSelection(selection)), "1-3 7-8");
}

}  // namespace
}  // namespace trawler
