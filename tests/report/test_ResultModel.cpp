/*
 * Checks how a TResultModel presents a TResultList that is filled behind its back. Rows go
 * directly into the list and become visible to views only with SyncRows(), while sorting and
 * removal run through the model, which reorders or shrinks the list itself. Signal spies count
 * what a view would be told, and persistent indices show whether a view's selection would follow
 * its rows.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "platform/gui/ImageList.h"
#include "report/ResultModel.h"

namespace trawler {
namespace {

// A list of files named after their sizes, all in one folder.
class ResultModelTest : public ::testing::Test {
 protected:
  // Changes only the list; the model reports no new row until SyncRows() is called. Folder and
  // type are stored as the numbers that AddFolder() and AddType() return, not as text.
  void Add(const std::string& name, int64_t size, bool directory = false) {
    TResultRow row;
    row.Name = name;
    row.Size = size;
    row.IsDirectory = directory;
    row.Folder = List.AddFolder("/data");
    row.Type = List.AddType(directory ? "ﾌｧｲﾙ ﾌｫﾙﾀﾞ" : "Text");
    row.ImageIndex = 0;
    List.Rows.push_back(row);
  }

  TResultList List;
  TImageList Images;
  // Declared after the list and images it is built on, and before the tester that watches it, as
  // members are constructed in this order and destroyed in reverse.
  TResultModel Model{List, Images, CodePage()};
  // Follows the model's signals through each test and, in Fatal mode, aborts the run at the first
  // breach of the item model rules.
  QAbstractItemModelTester Tester{&Model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ResultModelTest, ShowsTheRowTextsWithRightAlignedSizeAndAttributes) {
  Add("b.txt", 1234);
  Model.SyncRows();
  ASSERT_EQ(Model.rowCount(), 1);
  ASSERT_EQ(Model.columnCount(), 8);
  for (int column = 0; column < 8; ++column) {
    EXPECT_EQ(Model.data(Model.index(0, column)).toString().toStdString(), List.Text(List.Rows[0], column)) << column;
  }
  EXPECT_EQ(Model.data(Model.index(0, colSize)).toString(), QStringLiteral("        1,234"));
  for (int column : {colSize, colAttributes}) {
    EXPECT_TRUE(Model.data(Model.index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
  }
  EXPECT_TRUE(Model.data(Model.index(0, colName), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
  EXPECT_EQ(Model.headerData(colFolder, Qt::Horizontal).toString(), QStringLiteral("格納先"));
  EXPECT_FALSE(Model.flags(Model.index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(ResultModelTest, AppendedRowsArriveInOneInsertPerSync) {
  QSignalSpy inserted(&Model, &QAbstractItemModel::rowsInserted);
  for (int i = 0; i < 500; ++i) Add("f" + std::to_string(i), i);
  EXPECT_EQ(Model.rowCount(), 0);
  Model.SyncRows();
  // The second call finds nothing new and must stay silent, or the count below would be 2.
  Model.SyncRows();
  ASSERT_EQ(inserted.count(), 1);
  // Arguments 1 and 2 of rowsInserted are the first and last new row, both inclusive; argument 0
  // is the parent.
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 499);
  EXPECT_EQ(Model.rowCount(), 500);
}

TEST_F(ResultModelTest, SortMovesPersistentIndicesWithTheirRows) {
  Add("c", 10000);
  Add("a", 999);
  Add("b", 1000);
  Add("d", 0, true);
  Model.SyncRows();
  // Taken on "a" in a column other than the sorted one, to show that both row and column survive.
  // It goes from row 1 to 0 in ascending order and to 3 in descending order.
  const QPersistentModelIndex rowOfA(Model.index(1, colType));
  const std::vector<uint32_t> order = Model.SortRows(colSize, true);
  EXPECT_EQ(order.size(), 4u);
  std::vector<std::string> names;
  for (int row = 0; row < Model.rowCount(); ++row) names.push_back(Model.Row(row).Name);
  // "<DIR>" sorts after the space-padded digits, as its text does.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(rowOfA.row(), 0);
  EXPECT_EQ(rowOfA.column(), colType);

  Model.SortRows(colSize, false);
  EXPECT_EQ(Model.Row(0).Name, "d");
  EXPECT_EQ(rowOfA.row(), 3);
}

TEST_F(ResultModelTest, RemoveRowsTakesOutTheFlaggedRowsInOneLayoutChange) {
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) Add(name, 1);
  Model.SyncRows();
  const QPersistentModelIndex rowOfB(Model.index(1, colSize));
  const QPersistentModelIndex rowOfF(Model.index(5, colName));
  const QPersistentModelIndex rowOfG(Model.index(6, colFolder));
  QSignalSpy layouts(&Model, &QAbstractItemModel::layoutChanged);
  QSignalSpy removed(&Model, &QAbstractItemModel::rowsRemoved);
  // Runs at the start, in the middle and at the end; the flags may be short.
  EXPECT_EQ(Model.RemoveRows({true, false, true, true, false, true}), 4);
  std::vector<std::string> names;
  for (int row = 0; row < Model.rowCount(); ++row) names.push_back(Model.Row(row).Name);
  // The six flags take out a, c, d and f. Row g has no flag and counts as not flagged, so it
  // stays.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "e", "g"}));
  EXPECT_EQ(List.Rows.size(), 3u);
  // The flags form three separate runs, yet views get a single layout change and no rowsRemoved
  // for each run.
  EXPECT_EQ(layouts.count(), 1);
  EXPECT_EQ(removed.count(), 0);
  EXPECT_EQ(rowOfB.row(), 0);
  EXPECT_EQ(rowOfB.column(), colSize);
  // The index of a removed row turns invalid, while that of g moves from row 6 to 2.
  EXPECT_FALSE(rowOfF.isValid());
  EXPECT_EQ(rowOfG.row(), 2);

  // Nothing flagged: no signal at all.
  EXPECT_EQ(Model.RemoveRows({false, false, false}), 0);
  EXPECT_EQ(Model.RemoveRows({}), 0);
  EXPECT_EQ(layouts.count(), 1);
  EXPECT_EQ(Model.RemoveRows({true, true, true}), 3);
  EXPECT_EQ(Model.rowCount(), 0);
  // The model already shows no rows when the list is emptied directly, so this sync has nothing to
  // report.
  List.Clear();
  Model.SyncRows();
  EXPECT_EQ(Model.rowCount(), 0);
}

}  // namespace
}  // namespace trawler
