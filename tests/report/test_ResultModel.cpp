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
  TResultModel Model{List, Images, CodePage()};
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
  Model.SyncRows();
  ASSERT_EQ(inserted.count(), 1);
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

TEST_F(ResultModelTest, RemoveRowTakesOutExactlyThatRow) {
  Add("a", 1);
  Add("b", 2);
  Add("c", 3);
  Model.SyncRows();
  Model.RemoveRow(1);
  ASSERT_EQ(Model.rowCount(), 2);
  EXPECT_EQ(Model.Row(1).Name, "c");
  Model.RemoveRow(5);
  EXPECT_EQ(Model.rowCount(), 2);
  List.Clear();
  Model.SyncRows();
  EXPECT_EQ(Model.rowCount(), 0);
}

}  // namespace
}  // namespace trawler
