// The result window as assistive technology hears it: the selection as it
// changes, what the delete question is about, and what is left after a
// deletion.
#include <QAccessible>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "ReportTestSupport.h"
#include "report/Report.h"
#include "support/AccessibleEvents.h"

namespace trawler {
namespace {

namespace fs = std::filesystem;

// Opens the window over five files of 10 to 50 bytes before each test. The tests drive the list by
// keys or commands inside Heard and compare the texts it returns.
class ReportAccessibilityTest : public test::TReportWindowTest {
 protected:
  void SetUp() override { Open(Tree); }
  // The announcements made while `act` runs and the events it queued.
  std::vector<QString> Heard(const std::function<void()>& act) {
    // A listener for this one action, so that each call returns a list of its own.
    test::TAccessibleEvents events;
    act();
    // An announcement may be queued rather than made inside the action, so the event loop has to
    // run before the list is read.
    QTest::qWait(1);
    QCoreApplication::processEvents();
    return events.Announcements();
  }
  test::TempTree Tree{{"a.txt", 10}, {"b.txt", 20}, {"c.txt", 30}, {"d.txt", 40}, {"e.txt", 50}};
};

TEST_F(ReportAccessibilityTest, EverySelectionChangeTellsTheCountOnce) {
  QTreeView* list = Report.ListView1();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), QStringLiteral("検索結果"));
  using V = std::vector<QString>;
  // Puts the current row at 2 with nothing selected, so that Home is a real move to row 0. Running
  // the events here keeps the announcements of this preparation out of the first Heard.
  list->setCurrentIndex(Report.Model()->index(2, 0));
  list->selectionModel()->clearSelection();
  QCoreApplication::processEvents();
  EXPECT_EQ(Heard([&] { QTest::keyClick(list, Qt::Key_Home); }), V{QStringLiteral("選択 1個")});
  // Shift+Down extends the selection to rows 0 and 1. Ctrl+Space then toggles the current row, 1,
  // off again, which leaves one.
  EXPECT_EQ(Heard([&] { QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier); }), V{QStringLiteral("選択 2個")});
  EXPECT_EQ(Heard([&] { QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier); }), V{QStringLiteral("選択 1個")});
  // Select-all changes every row and is told once.
  EXPECT_EQ(Heard([&] { QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier); }), V{QStringLiteral("選択 5個")});
  // With every row selected already, the same key clears the selection.
  EXPECT_EQ(Heard([&] { QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier); }), V{QStringLiteral("選択 0個")});
  // Nothing that leaves the selection as it was is told.
  EXPECT_EQ(Heard([&] { Report.ShowTotals(); }), V{});
}

TEST_F(ReportAccessibilityTest, TheQuestionsNameHowManyFilesAndTheFirstFew) {
  // Names are looked up by row, so the expected texts hold whatever order the list has put the
  // files in.
  auto name = [&](int row) { return Report.Model()->Row(row).Name; };
  struct Case {
    std::vector<int> Rows;  // selected, in any order
    std::string Description;
  } cases[] = {
      {{1}, "1個: " + name(1)},
      // In list order, whatever the order of selecting.
      {{4, 0, 2}, "3個: " + name(0) + "、" + name(2) + "、" + name(4)},
      {{0, 1, 2, 3, 4}, "5個: " + name(0) + "、" + name(1) + "、" + name(2) + " ほか2個"},
  };
  // Both questions are answered with Cancel, so the five rows are still there for the next case.
  Boxes.WhenDry = TDialogAnswer::Cancel;
  for (const Case& c : cases) {
    QItemSelectionModel* selection = Report.ListView1()->selectionModel();
    selection->clearSelection();
    for (int row : c.Rows)
      selection->select(Report.Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Starting from no calls, the two counted below are one question from deleting and one from
    // the trash, and both must carry the same description. Up to three names are given; with five
    // selected the rest become "ほか2個".
    Boxes.Calls.clear();
    Report.mnuDeleteClick();
    Report.mnuTrashClick();
    ASSERT_EQ(Boxes.Calls.size(), 2u);
    for (const auto& call : Boxes.Calls) EXPECT_EQ(call.Style.Description.toStdString(), c.Description);
  }
  EXPECT_EQ(Report.Model()->rowCount(), 5) << "Cancel changes nothing";
}

TEST_F(ReportAccessibilityTest, ADeletionTellsWhatIsLeftNotEachRow) {
  Select({"a.txt", "b.txt", "d.txt"});
  Boxes.Answers = {TDialogAnswer::Ok};
  // The deleted files hold 10, 20 and 40 bytes, so c.txt and e.txt remain with 30 + 50 = 80. The
  // removal of three selected rows must not add announcements of its own.
  const std::vector<QString> heard = Heard([&] { Report.mnuDeleteClick(); });
  EXPECT_FALSE(fs::exists(Tree.Path("a.txt")));
  EXPECT_EQ(heard, std::vector<QString>{QStringLiteral("全ファイル 2個( 80 byte)")});
}

// Cells whose shown text is ambiguous read with their column's meaning; the
// shown text stays as it is.
class ReportCellTextTest : public test::TReportWindowTest {};

TEST_F(ReportCellTextTest, CellsReadWithTheirColumnsMeaning) {
  const time_t modified = test::LocalTime(2021, 5, 6, 16, 8);
  // The byte E9 followed by "n" is not valid UTF-8, so this name cannot be shown as it is.
  test::TempTree tree{{"bad\xE9name.txt", 1234, modified, modified}, {"ro.txt", 5}, {"sub/x.dat", 1}};
  ::chmod(tree.Path("ro.txt").c_str(), 0444);
  TSearchQuery settings;
  // Gives the folder "sub" a row of its own, needed for the size cell of a folder.
  settings.Directories = true;
  Open(tree, settings);
  auto cell = [&](const std::string& name, int column) {
    return Report.Model()->index(RowOf(name), column).data(Qt::AccessibleTextRole).toString().toStdString();
  };
  // The display text of the same cell, to compare with what is read aloud.
  auto shown = [&](const std::string& name, int column) {
    return Report.Model()->index(RowOf(name), column).data().toString().toStdString();
  };
  const std::string bad = "bad\xE9name.txt";
  EXPECT_EQ(cell(bad, colName), "bad<E9>name.txt");
  EXPECT_EQ(shown(bad, colName), "bad\uFFFDname.txt") << "the list shows what it always showed";
  EXPECT_EQ(cell(bad, colSize), "サイズ 1,234 byte");
  // The shown size is padded on the left to line up in its column; the read text drops the padding
  // and adds the label and unit.
  EXPECT_EQ(shown(bad, colSize), "        1,234");
  EXPECT_EQ(cell(bad, colModified), "更新日時 2021/05/06 16:08");
  EXPECT_EQ(cell(bad, colAccessed),
            "アクセス日 " + QString::fromStdString(shown(bad, colAccessed)).trimmed().toStdString());
  // The test does not set the creation time, so only the label at the start is compared.
  EXPECT_EQ(cell(bad, colCreated).rfind("作成日時 ", 0), 0u) << cell(bad, colCreated);
  EXPECT_EQ(cell(bad, colAttributes), "属性なし");
  EXPECT_EQ(cell("ro.txt", colAttributes), "属性 書込禁止");
  EXPECT_EQ(cell("sub", colSize), "サイズ ディレクトリ");
  EXPECT_EQ(cell("sub", colFolder), shown("sub", colFolder)) << "a text that speaks for itself is read as shown";
}

}  // namespace
}  // namespace trawler
