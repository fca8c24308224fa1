/*
 * Checks sorting in the report window: that the commands pick the right column and direction, that
 * the rows end up in that order, and that menu, tool bar and header show the same state. The
 * fixture fills a shown window from a small tree, which opens sorted by folder ascending; several
 * tests start from that state. Most steps run a command and then compare the marks with the
 * expected state and neighbouring rows with a separate comparison. Signal counts tell a real sort
 * from a command that should do nothing.
 */
#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <optional>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include "ReportTestSupport.h"
#include "report/ResultModel.h"
#include "results/Sort.h"
#include "support/SortOracle.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

using test::LocalTime;
using test::TempTree;

// Holds the window, its files and a model tester for the sort tests, with the checks they share.
class ReportSortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FillFromSearch(Report, Tree.Root());
    Report.show();
    Report.activateWindow();
    // Shortcuts go to the active window and the focused widget, so the key clicks in the tests
    // depend on this wait and on the focus set next.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Report));
    Report.ListView1()->setFocus();
  }

  // Exactly the items and buttons of the state carry the mark, and the
  // header shows it.
  void ExpectMarks(int column, bool ascending) {
    EXPECT_EQ(Report.SortColumn, column);
    EXPECT_EQ(Report.SortAscending, ascending);
    for (int c = 0; c < kColumnCount; ++c) {
      EXPECT_EQ(Report.ColumnMenuItem(c)->isChecked(), c == column) << "menu item of column " << c;
      // The button's own checked state is read as well, because a click could toggle the widget
      // out of step with the sort column.
      auto* button = qobject_cast<QToolButton*>(Report.ToolBar1->widgetForAction(Report.ColumnButton(c)));
      EXPECT_EQ(button->isChecked(), c == column) << "button of column " << c;
    }
    EXPECT_EQ(Report.mnuSortAcsending->isChecked(), ascending);
    EXPECT_EQ(Report.mnuSortDecsending->isChecked(), !ascending);
    EXPECT_EQ(Report.btnSortAcsending->isChecked(), ascending);
    EXPECT_EQ(Report.btnSortDecsending->isChecked(), !ascending);
    const QHeaderView* header = Report.ListView1()->header();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), column);
    EXPECT_EQ(header->sortIndicatorOrder(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  }

  void ExpectSorted(int column, bool ascending) {
    const QCollator collator = RowCollator();
    const TResultList& list = Report.Results();
    // Comparing neighbours is enough for the whole order. Equal rows pass in both directions, and
    // a list of fewer than two rows passes without any comparison.
    for (int row = 0; row + 1 < Report.Model()->rowCount(); ++row) {
      const int order =
          test::CompareByTexts(list, Report.Model()->Row(row), Report.Model()->Row(row + 1), column, collator);
      EXPECT_TRUE(ascending ? order <= 0 : order >= 0)
          << "rows " << row << " and " << row + 1 << " on column " << column;
    }
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int row = 0; row < Report.Model()->rowCount(); ++row) names.push_back(Report.Model()->Row(row).Name);
    return names;
  }

  void ClickButton(QAction* button) { QTest::mouseClick(Report.ToolBar1->widgetForAction(button), Qt::LeftButton); }
  void ClickHeader(int column) {
    QHeaderView* header = Report.ListView1()->header();
    // Aims at the middle of the section, away from its edges, where a press would resize a column
    // instead of sorting.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }

  // The sizes sort differently as numbers and as text: 999 comes before 1000 by value but after it
  // by characters. The first time given for a file is the one the write time sort goes by.
  TempTree Tree{
      {"a.dat", 999, LocalTime(2020, 12, 31, 23, 59), LocalTime(2023, 5, 1)},
      {"B.doc", 10000, LocalTime(2022, 1, 15, 8, 0), LocalTime(2021, 5, 1)},
      {"b.txt", 1000, LocalTime(2021, 3, 1, 12, 0), LocalTime(2022, 5, 1)},
      {"sub/c.txt", 5, LocalTime(2019, 6, 1, 0, 0), LocalTime(2020, 5, 1)},
      {"sub/zz", 123456, LocalTime(2021, 2, 28, 0, 0), LocalTime(2019, 5, 1)},
  };
  // Declared after Tree and before Tester: the tester needs the window's model when it is built,
  // and members are destroyed in reverse, so it goes before the window.
  TTWReport Report{nullptr};
  // Checks the model's signals and indexes during every sort and aborts the run on the first
  // inconsistency.
  QAbstractItemModelTester Tester{Report.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ReportSortTest, OpensSortedByFolderAscending) {
  ExpectMarks(colFolder, true);
  ExpectSorted(colFolder, true);
}

// The header's arrow points as the tool bar's direction pictures do: up for
// ascending, down for descending. Read from the drawn header: the arrow's
// first row of dark pixels is its narrow tip when it points up.
TEST_F(ReportSortTest, TheHeadersArrowPointsUpForAscending) {
  QHeaderView* header = Report.ListView1()->header();
  // Measures the dark pixels row by row and compares the first row of the arrow with the last. The
  // result is empty when no arrow shape can be made out, which matches neither expected value.
  auto arrowPointsUp = [&]() -> std::optional<bool> {
    const QImage picture = header->grab().toImage();
    const int left = header->sectionViewportPosition(colName);
    const int width = header->sectionSize(colName);
    // Sampled two pixels in from the section's top right corner, where neither caption nor arrow
    // is expected; pixels more than 60 lightness steps darker count as dark.
    const QColor background = picture.pixelColor(left + width - 2, 2);
    std::vector<int> rowWidths;
    for (int y = 0; y < picture.height(); ++y) {
      int dark = 0;
      // The right half of the section: the caption stands at the left.
      for (int x = left + width / 2; x < left + width - 1; ++x) {
        if (picture.pixelColor(x, y).lightness() + 60 < background.lightness()) ++dark;
      }
      // A row dark all along is the header's edge.
      if (dark > 0 && dark < width / 4) rowWidths.push_back(dark);
    }

    // A single row, or equal widths at top and bottom, gives no direction.
    if (rowWidths.size() < 2 || rowWidths.front() == rowWidths.back()) return std::nullopt;
    return rowWidths.front() < rowWidths.back();
  };
  Report.mnuSortNameClick();
  // At 200 pixels the scan covers the right 99 or so, clear of the short caption, and rows with 1
  // to 49 dark pixels count as part of the arrow.
  header->resizeSection(colName, 200);
  EXPECT_EQ(arrowPointsUp(), std::optional<bool>(true));
  Report.mnuSortDecsending->trigger();
  EXPECT_EQ(arrowPointsUp(), std::optional<bool>(false));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder) << "the header's state keeps its meaning";
}

TEST_F(ReportSortTest, EveryColumnCommandSortsByItsColumnFromMenuButtonAndShortcut) {
  // Indexed by column number, as is the digits array below, so the order must follow the column
  // constants.
  QAction* const menu[] = {Report.mnuSortName,   Report.mnuSortType,   Report.mnuSortSize, Report.mnuSortWrite,
                           Report.mnuSortCreate, Report.mnuSortAccess, Report.mnuSortAttr, Report.mnuSortDir};
  const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8};
  // Pass 0 uses the menu, pass 1 the tool bar buttons, pass 2 Ctrl with a digit.
  for (int way = 0; way < 3; ++way) {
    // Descending on the second pass: a column command keeps the direction.
    const bool ascending = way != 1;
    Report.SortAscending = ascending;
    Report.ApplySort();
    for (int step = 0; step < kColumnCount; ++step) {
      // Runs through 1, 2 and so on to the last column, then 0. The next pass therefore starts
      // from column 0 and chooses column 1, so every command is a real change.
      const int column = (step + 1) % kColumnCount;  // never the current one first
      if (way == 0) menu[column]->trigger();
      if (way == 1) ClickButton(Report.ColumnButton(column));
      if (way == 2) QTest::keyClick(Report.ListView1(), digits[column], Qt::ControlModifier);
      SCOPED_TRACE(testing::Message() << "way " << way << ", column " << column);
      ExpectMarks(column, ascending);
      ExpectSorted(column, ascending);
    }
  }
}

TEST_F(ReportSortTest, ChoosingTheCurrentColumnOrDirectionDoesNothing) {
  // layoutChanged is taken as the sign of a sort. The six commands that follow repeat the opening
  // state through menu, button and shortcut, and must not cause one.
  QSignalSpy sorts(Report.Model(), &QAbstractItemModel::layoutChanged);
  Report.mnuSortDir->trigger();
  ClickButton(Report.btnSortDir);
  QTest::keyClick(Report.ListView1(), Qt::Key_8, Qt::ControlModifier);
  Report.mnuSortAcsending->trigger();
  ClickButton(Report.btnSortAcsending);
  QTest::keyClick(Report.ListView1(), Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(sorts.count(), 0);
  // The pressed-again buttons stay down.
  ExpectMarks(colFolder, true);

  // The other direction re-sorts the same column, once per command.
  ClickButton(Report.btnSortDecsending);
  EXPECT_EQ(sorts.count(), 1);
  ExpectMarks(colFolder, false);
  ExpectSorted(colFolder, false);
  // The direction is descending already, so the count stays at 1 until Ctrl+U turns it back.
  QTest::keyClick(Report.ListView1(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(sorts.count(), 1);
  QTest::keyClick(Report.ListView1(), Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(sorts.count(), 2);
  ExpectMarks(colFolder, true);
}

TEST_F(ReportSortTest, HeaderClicksFlipTheSortColumnAndStartOthersAscending) {
  ClickHeader(colFolder);
  ExpectMarks(colFolder, false);
  ExpectSorted(colFolder, false);
  ClickHeader(colFolder);
  ExpectMarks(colFolder, true);
  // Leaves the folder column descending on purpose. The click on size must then start ascending,
  // unlike the column commands, which keep the current direction.
  ClickHeader(colFolder);
  ClickHeader(colSize);
  ExpectMarks(colSize, true);
  ExpectSorted(colSize, true);
  ClickHeader(colSize);
  ExpectMarks(colSize, false);
  ClickHeader(colName);
  ExpectMarks(colName, true);
  ExpectSorted(colName, true);
}

TEST_F(ReportSortTest, SizesAndTimesSortByValue) {
  // By value: 5, 999, 1000, 10000, 123456.
  Report.mnuSortSizeClick();
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.txt", "a.dat", "b.txt", "B.doc", "zz"}));
  // Oldest first: June 2019, December 2020, 28 February 2021, 1 March 2021, January 2022.
  Report.mnuSortWriteClick();
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.txt", "a.dat", "zz", "b.txt", "B.doc"}));
  Report.mnuSortDecsendingClick();
  EXPECT_EQ(Names(), (std::vector<std::string>{"B.doc", "b.txt", "zz", "a.dat", "c.txt"}));
}

TEST_F(ReportSortTest, SelectionAndFocusStayWithTheirRows) {
  QItemSelectionModel* selection = Report.ListView1()->selectionModel();
  Report.mnuSortNameClick();
  // Row 0 becomes current without being selected, so focus and selection are followed separately
  // through the sort.
  selection->setCurrentIndex(Report.Model()->index(0, 0), QItemSelectionModel::NoUpdate);
  for (int row : {1, 3}) {
    selection->select(Report.Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Names are noted before the sort because a row number stands for a different file afterwards.
  const std::string current = Report.Model()->Row(0).Name;
  std::vector<std::string> chosen = {Report.Model()->Row(1).Name, Report.Model()->Row(3).Name};
  Report.mnuSortSizeClick();
  std::vector<std::string> after;
  for (int row = 0; row < Report.Model()->rowCount(); ++row) {
    if (selection->isRowSelected(row)) after.push_back(Report.Model()->Row(row).Name);
  }
  // The new list order may swap the two names, so both sides are sorted and compared as sets.
  std::sort(chosen.begin(), chosen.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, chosen);
  EXPECT_EQ(Report.Model()->Row(selection->currentIndex().row()).Name, current);

  // All rows selected stay one range, whatever the order.
  selection->clearSelection();
  Report.mnuSelectAllClick();
  Report.mnuSortTypeClick();
  EXPECT_EQ(Report.SelectedCount(), 5);
  // A selection rebuilt row by row could end up as five ranges; one range is expected after the
  // sort as before it.
  EXPECT_EQ(selection->selection().size(), 1);
}

}  // namespace
}  // namespace trawler
