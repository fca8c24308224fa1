/*
 * Drives the result window through its menus, tool bar, list and status panels, and compares what
 * the user would see with known file trees or hand-built rows. The usual path runs from a TempTree
 * through a search into Report, whose model, selection and panels are then read back; a few tests
 * hand a TSearchResults to TakeResults() instead. Dialog answers and the file opener are scripted,
 * and have to be set before the command that needs them. Rows must be in place before a modal run,
 * since a window without rows closes itself. Later checks in a test often build on the selection
 * left by earlier ones.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <QMenu>
#include <QSignalSpy>
#include <QContextMenuEvent>
#include <algorithm>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <fstream>
#include <map>
#include <gtest/gtest.h>

#include "ReportTestSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/TempTree.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/ImageList.h"
#include "report/ResultModel.h"

namespace trawler {
namespace {

using test::TempTree;

// The window over the rows of a real search of `tree`, shown and active.
class ReportWindowTest : public test::TReportWindowTest {
 protected:
  // Goes straight to the selection model, so no click or key release takes place and the status
  // panel keeps its old count. The old selection is cleared first, because the Select flag only
  // adds to what is there; Rows widens the column 0 index to the full row.
  void SelectRows(std::initializer_list<int> rows) {
    QItemSelectionModel* selection = Report.ListView1()->selectionModel();
    selection->clearSelection();
    for (int row : rows) {
      selection->select(Report.Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  // Gives the tool button that stands for the action, so that a test can click it as a user would.
  // An action that is not on the tool bar yields null.
  QWidget* Button(QAction* action) { return Report.ToolBar1->widgetForAction(action); }
};

TEST_F(ReportWindowTest, TakenResultsReplaceTheRowsAndIconsHeldBefore) {
  SetupIconTheme();
  TempTree first({{"a.txt", 1}, {"b.txt", 2}, {"c.txt", 3}});
  test::FillFromSearch(Report, first.Root());
  // Three rows first, so that the count of 2 further down can only come from replacement;
  // appending would give 5.
  ASSERT_EQ(Report.Model()->rowCount(), 3);

  TSearchResults results;
  TResultList& list = results.List;
  for (const char* name : {"x.h", "y.zz"}) {
    TResultRow row;
    row.Name = name;
    row.Folder = list.AddFolder("/data");
    row.Type = list.AddType("");
    list.Rows.push_back(row);
  }
  list.Rows[0].ImageIndex = 2;
  list.Rows[1].ImageIndex = 3;
  list.FileCount = 2;
  SHFILEINFO folder, unknown, header, missing;
  folder.IconName = "folder";
  unknown.IconName = "application-octet-stream";
  header.IconName = "text-x-chdr";
  missing.IconName = "no-such-icon-anywhere";
  // A row's ImageIndex is a position in this list: x.h with 2 gets the header icon, and y.zz with
  // 3 gets the name that no theme provides.
  results.Icons = {folder, unknown, header, missing};
  Report.TakeResults(std::move(results));

  ASSERT_EQ(Report.Model()->rowCount(), 2);
  EXPECT_EQ(Report.Model()->index(1, colName).data().toString(), QStringLiteral("y.zz"));
  EXPECT_EQ(Report.FileCount(), 2);
  // An icon that cannot be loaded shows the unknown-type picture.
  auto picture = [&](int row) {
    return Report.Model()->index(row, colName).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
  };
  const QImage unknownPicture = QIcon::fromTheme(QStringLiteral("application-octet-stream")).pixmap(16, 16).toImage();
  // Two null images compare equal, so without this check the comparison below could pass with no
  // picture at all.
  ASSERT_FALSE(unknownPicture.isNull());
  EXPECT_EQ(picture(1), unknownPicture);
  EXPECT_FALSE(picture(0).isNull());
}

TEST_F(ReportWindowTest, ASearchAndItsIconsLeaveEveryAccessTimeAsItWas) {
  // The five kinds of file whose type and icon are read from the file
  // itself, two of each, beside an ordinary one.
  SetupIconTheme();
  TempTree tree;
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  QByteArray ico;
  QBuffer buffer(&ico);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(red.save(&buffer, "ICO"));
  // QByteArray copies on write, so the change to cur leaves the bytes of ico as they are.
  QByteArray cur = ico;
  cur[2] = 2;  // the same pictures as a cursor file
  // Contents with embedded zero bytes are given with their length, since a plain C string would
  // end at the first zero.
  const std::pair<std::string, QByteArray> files[] = {
      {"a.exe", QByteArray("MZ\x90\0", 4)},
      {"b.EXE", QByteArray("MZ\x90\0", 4)},
      {"c.lnk", QByteArray("L\0\0\0", 4)},
      {"sub/d.lnk", QByteArray("L\0\0\0", 4)},
      {"e.ico", ico},
      {"sub/f.ico", ico},
      {"g.cur", cur},
      {"h.cur", cur},
      {"i.ani", QByteArray("RIFF\0\0\0\0ACON", 12)},
      {"j.ani", QByteArray("RIFF\0\0\0\0ACON", 12)},
      {"k.txt", QByteArray("text")},
      {"control.txt", QByteArray("text")},
  };
  // lstat() reads only the metadata, so measuring does not move the time being measured.
  // Nanoseconds are kept too, or a change within the same second would go unseen.
  auto accessTime = [&](const std::string& name) {
    struct stat st {};
    lstat(tree.Path(name).c_str(), &st);
    return std::pair<time_t, long>(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  };
  // Times in 2001: any read on a relatime mount (strictatime alike) sets the
  // access time again.
  const timespec old[2] = {{978307200, 0}, {978307200, 0}};
  for (const auto& [name, bytes] : files) {
    tree.Add({name});
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before utimensat() sets the old times. A stream still open could flush later and change the
    // modification time again.
    std::ofstream(tree.Path(name), std::ios::binary).write(bytes.constData(), bytes.size());
    ASSERT_EQ(utimensat(AT_FDCWD, tree.Path(name).c_str(), old, 0), 0);
  }
  // The folders the walk lists, too.
  for (const char* folder : {"sub", ""}) ASSERT_EQ(utimensat(AT_FDCWD, tree.Path(folder).c_str(), old, 0), 0);
  std::map<std::string, std::pair<time_t, long>> before;
  for (const auto& [name, bytes] : files) before[name] = accessTime(name);
  before["sub"] = accessTime("sub");
  before[""] = accessTime("");

  TSearchQuery query;
  query.Directories = true;
  test::FillFromSearch(Report, tree.Root(), query);
  // Twelve files plus the folder "sub", which is a row of its own because the query asks for
  // directories.
  ASSERT_EQ(Report.Model()->rowCount(), 13);
  // Asking for a pixmap makes each icon really be produced, so that a load put off until drawing
  // also falls between the two time measurements.
  for (int row = 0; row < Report.Model()->rowCount(); ++row) {
    Report.Model()->index(row, colName).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16);
  }
  for (const auto& [name, time] : before) {
    // control.txt is kept for the last check, where its access time is expected to change.
    if (name != "control.txt") {
      EXPECT_EQ(accessTime(name), time) << name;
    }
  }
  // An icon file still shows its own picture.
  int icoRow = 0;
  while (Report.Model()->Row(icoRow).Name != "e.ico") ++icoRow;
  const QImage picture =
      Report.Model()->index(icoRow, colName).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
  // The icon was filled with red throughout, so a red pixel in the middle shows that the picture
  // came from the file and not from the theme.
  EXPECT_EQ(picture.pixelColor(8, 8), QColor(Qt::red));
  // The file system does set access times: an ordinary read moves it.
  std::ifstream(tree.Path("control.txt")).get();
  // On a mount that never records access times the comparisons above would hold whatever the
  // search did. This check fails there, so the test cannot pass without proving anything.
  EXPECT_NE(accessTime("control.txt"), before["control.txt"]);
}

TEST_F(ReportWindowTest, MenusCarryTheirCaptionsShortcutsAndRadioGroups) {
  EXPECT_EQ(Report.windowTitle(), QStringLiteral("検索結果"));
  struct TItem {
    QAction* Action;
    const char* Caption;
    QKeySequence Shortcut;
  };
  const TItem items[] = {
      {Report.mnuOpen, "オープン(&O)", QKeySequence(Qt::Key_Enter)},
      {Report.mnuSelectAll, "全選択・解除(&A)", QKeySequence(Qt::CTRL | Qt::Key_A)},
      {Report.mnuDelete, "ファイル削除(&D)", QKeySequence(Qt::Key_Delete)},
      {Report.mnuClose, "終了(&X)", QKeySequence(Qt::ALT | Qt::Key_F4)},
      {Report.mnuCopyFileName, "ファイル名をコピー(&N)", QKeySequence(Qt::CTRL | Qt::Key_N)},
      {Report.mnuCopyFullPath, "ファイル名をフルパスでコピー(&P)", QKeySequence(Qt::CTRL | Qt::Key_P)},
      {Report.mnuCopyFullInfo, "詳細をコピー(&F)", QKeySequence(Qt::CTRL | Qt::Key_C)},
      {Report.mnuSortName, "ファイル名でソート(&N)", QKeySequence(Qt::CTRL | Qt::Key_1)},
      {Report.mnuSortType, "種類でソート(&E)", QKeySequence(Qt::CTRL | Qt::Key_2)},
      {Report.mnuSortSize, "サイズでソート(&S)", QKeySequence(Qt::CTRL | Qt::Key_3)},
      {Report.mnuSortWrite, "更新日時でソート(&W)", QKeySequence(Qt::CTRL | Qt::Key_4)},
      {Report.mnuSortCreate, "作成日時でソート(&C)", QKeySequence(Qt::CTRL | Qt::Key_5)},
      {Report.mnuSortAccess, "アクセス日でソート(&L)", QKeySequence(Qt::CTRL | Qt::Key_6)},
      {Report.mnuSortAttr, "属性でソート(&A)", QKeySequence(Qt::CTRL | Qt::Key_7)},
      {Report.mnuSortDir, "格納先でソート(&F)", QKeySequence(Qt::CTRL | Qt::Key_8)},
      {Report.mnuSortAcsending, "昇順でソート(&U)", QKeySequence(Qt::CTRL | Qt::Key_U)},
      {Report.mnuSortDecsending, "降順でソート(&D)", QKeySequence(Qt::CTRL | Qt::Key_D)},
  };
  for (const TItem& item : items) {
    EXPECT_EQ(item.Action->text(), QString::fromUtf8(item.Caption));
    EXPECT_EQ(item.Action->shortcut(), item.Shortcut) << item.Caption;
    // A window shortcut works while any widget of the active window has the focus, the list
    // included.
    EXPECT_EQ(item.Action->shortcutContext(), Qt::WindowShortcut) << item.Caption;
  }
  // Both Enter keys open, and the menu names the key "Enter".
  EXPECT_TRUE(Report.mnuOpen->shortcuts().contains(QKeySequence(Qt::Key_Return)));
  // shortcut() returns the first of an action's shortcuts, which is also the one a menu displays.
  // Enter therefore has to come before Return in the list of mnuOpen.
  EXPECT_EQ(Report.mnuOpen->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Enter"));
  const QList<QAction*> menus = Report.MainMenu1->actions();
  ASSERT_EQ(menus.size(), 3);
  EXPECT_EQ(menus[0]->text(), QStringLiteral("ファイル(&F)"));
  EXPECT_EQ(menus[1]->text(), QStringLiteral("編集(&E)"));
  EXPECT_EQ(menus[2]->text(), QStringLiteral("ソート(&S)"));
  // The specified items come first; the desktop commands follow them.
  const QList<QAction*> file = Report.mnuFile->actions();
  // Has to stop the test on failure, as the entries up to index 5 are read next. The upper end
  // stays open for the desktop commands.
  ASSERT_GE(file.size(), 6);
  EXPECT_EQ(file[0], Report.mnuOpen);
  EXPECT_TRUE(file[1]->isSeparator());
  EXPECT_EQ(file[5], Report.mnuClose);

  // Two exclusive groups, each with one item checked at start.
  QActionGroup* columns = Report.mnuSortName->actionGroup();
  QActionGroup* directions = Report.mnuSortAcsending->actionGroup();
  ASSERT_TRUE(columns && directions);
  // A column and a direction must be checked at the same time. In a single exclusive group,
  // choosing a direction would uncheck the column.
  EXPECT_NE(columns, directions);
  EXPECT_TRUE(columns->isExclusive() && directions->isExclusive());
  EXPECT_EQ(columns->actions().size(), 8);
  EXPECT_EQ(columns->checkedAction(), Report.mnuSortDir);
  EXPECT_EQ(directions->checkedAction(), Report.mnuSortAcsending);
}

TEST_F(ReportWindowTest, ToolBarHoldsSixteenItemsInOrderWithHintsAndGroups) {
  const QList<QAction*> actions = Report.ToolBar1->actions();
  // Object name and caption of each item in tool bar order; a null caption marks a separator.
  const char* const expected[][2] = {
      {"btnClose", "閉じる"},
      {"ToolButton7", nullptr},
      {"btnSelectAll", "全選択・解除"},
      {"btnDelete", "削除"},
      {"ToolButton15", nullptr},
      {"btnSortAcsending", "昇順でソート"},
      {"btnSortDecsending", "降順でソート"},
      {"ToolButton16", nullptr},
      {"btnSortName", "ファイル名でソート"},
      {"btnSortType", "種類でソート"},
      {"btnSortSize", "サイズでソート"},
      {"btnSortWrite", "最終更新日時でソート"},
      {"btnSortCreate", "作成日時でソート"},
      {"btnSortAccess", "最終アクセス日でソート"},
      {"btnSortAttr", "属性でソート"},
      {"btnSortDir", "格納先でソート"},
  };
  // The desktop commands' buttons follow these.
  ASSERT_GE(actions.size(), 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(actions[i]->objectName(), QLatin1String(expected[i][0]));
    if (!expected[i][1]) {
      EXPECT_TRUE(actions[i]->isSeparator()) << i;
      continue;
    }
    EXPECT_EQ(actions[i]->toolTip(), QString::fromUtf8(expected[i][1]));
    EXPECT_EQ(actions[i]->text(), QString::fromUtf8(expected[i][1]));
    EXPECT_FALSE(actions[i]->icon().pixmap(16, 16).isNull()) << expected[i][0];
    // The entries before index 5 are plain commands and separators, and the sort buttons start at
    // 5. The separator at index 7 never gets here, because the loop has already moved on.
    EXPECT_EQ(actions[i]->isCheckable(), i >= 5) << expected[i][0];
  }
  EXPECT_EQ(Report.btnSortName->actionGroup(), Report.btnSortDir->actionGroup());
  EXPECT_EQ(Report.btnSortAcsending->actionGroup(), Report.btnSortDecsending->actionGroup());
  EXPECT_NE(Report.btnSortName->actionGroup(), Report.btnSortAcsending->actionGroup());
  EXPECT_TRUE(Report.btnSortDir->isChecked());
  EXPECT_TRUE(Report.btnSortAcsending->isChecked());
}

TEST_F(ReportWindowTest, ListIsAReadOnlyMultiSelectTableWithTheEightColumns) {
  QTreeView* list = Report.ListView1();
  EXPECT_FALSE(list->rootIsDecorated());
  EXPECT_TRUE(list->uniformRowHeights());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  // With the view's own sorting off, a click on a header section does not make the view sort the
  // model. The sections stay clickable, so the header still reports the click.
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_TRUE(list->header()->sectionsClickable());
  // Equal colours keep selected rows looking the same when another window becomes active.
  EXPECT_EQ(list->palette().color(QPalette::Inactive, QPalette::Highlight),
            list->palette().color(QPalette::Active, QPalette::Highlight));
  // The designed widths are for a font with 6-pixel digits and grow with the
  // digits of the font in use; the time columns may be wider still, to fit
  // their fixed-width texts.
  const int digit = std::max(6, QFontMetrics(Report.font()).horizontalAdvance(QLatin1Char('0')));
  int widths[] = {110, 110, 60, 110, 110, 70, 45, 200};
  // Adding 3 before dividing by 6 rounds to the nearest pixel. With 7-pixel digits, 110 becomes
  // 773 / 6 = 128 and 45 becomes 318 / 6 = 53; with 6-pixel digits every width stays as designed.
  for (int& width : widths) width = (width * digit + 3) / 6;
  const bool atLeast[] = {false, false, false, true, true, true, false, false};
  const char* const captions[] = {"ファイル名", "種類",       "サイズ", "更新日時",
                                  "作成日時",   "アクセス日", "属性",   "格納先"};
  for (int column = 0; column < 8; ++column) {
    if (atLeast[column]) {
      EXPECT_GE(list->header()->sectionSize(column), widths[column]) << column;
    } else {
      EXPECT_EQ(list->header()->sectionSize(column), widths[column]) << column;
    }
    EXPECT_EQ(Report.Model()->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(captions[column]));
  }
  EXPECT_EQ(Report.font().pixelSize(), 12);
  EXPECT_EQ(Report.font().family(), QStringLiteral("IPAPGothic"));
}

// Over 100,000 rows each fitted column takes its widest drawn entry, where
// that entry lies far past the first rows and is not the longest in
// characters: 300 longer entries of narrow letters stand before it, and
// every size text is padded to the same length.
TEST_F(ReportWindowTest, FittedColumnsTakeTheWidestEntryOver100000Rows) {
  TSearchResults results;
  TResultList& list = results.List;
  const uint32_t shortFolder = list.AddFolder("/d");
  const uint32_t type = list.AddType("t");
  std::vector<uint32_t> narrowFolders;
  // These paths have at least 82 characters against 51 for the wide one, so a fit that goes by
  // text length would choose one of them and come out too narrow.
  for (int i = 0; i < 300; ++i) narrowFolders.push_back(list.AddFolder("/" + std::string(80, 'i') + std::to_string(i)));
  const uint32_t wideFolder = list.AddFolder("/" + std::string(50, 'W'));
  constexpr int kRows = 100000, kWide = 77777;
  list.Rows.resize(kRows);
  for (int i = 0; i < kRows; ++i) {
    TResultRow& row = list.Rows[static_cast<size_t>(i)];
    row.Name = "f" + std::to_string(i % 1000) + ".txt";
    row.Size = i % 1000;
    row.Folder = shortFolder;
    row.Type = type;
    // results.Icons stays empty in this test, so the rows carry -1, which is no position in it.
    row.ImageIndex = -1;
  }
  // The two runs lie apart: rows 2000 to 2299 get 60 narrow letters as their name, rows 3000 to
  // 3299 the narrow folders. The wide name has only 40 characters, so it too loses when judged by
  // length.
  for (int i = 0; i < 300; ++i) {
    list.Rows[static_cast<size_t>(2000 + i)].Name = std::string(60, 'i');
    list.Rows[static_cast<size_t>(3000 + i)].Folder = narrowFolders[static_cast<size_t>(i)];
  }
  TResultRow& wide = list.Rows[kWide];
  wide.Name = std::string(40, 'W');
  // Other rows have sizes from 0 to 999. This one fills with digits the places where theirs hold
  // padding spaces, so its text is wider when drawn though no longer in characters.
  wide.Size = 706945123;
  wide.Folder = wideFolder;
  list.FileCount = kRows;
  Report.TakeResults(std::move(results));
  Report.FitColumns({colName, colSize, colFolder});

  QTreeView* view = Report.ListView1();
  for (int column : {colName, colSize, colFolder}) {
    // The view's own size hint for the cell is the measure, so the expected width follows the font
    // and margins in use and not a fixed number.
    const int needed = view->sizeHintForIndex(Report.Model()->index(kWide, column)).width();
    EXPECT_GE(view->header()->sectionSize(column), needed) << column;
    // Row 3000 holds a narrow folder and row 2000 a narrow name. For the size column row 2000 also
    // serves, as its size is 2000 % 1000 = 0.
    const int narrow = view->sizeHintForIndex(Report.Model()->index(column == colFolder ? 3000 : 2000, column)).width();
    // Checks the fixture itself: if the narrow entry were as wide as the wide one, a fit to the
    // wrong row would go unnoticed.
    EXPECT_GT(needed, narrow) << "the fixture's widest entry is " << column;
  }
}

TEST_F(ReportWindowTest, StatusPanelsShowSelectionAndTotals) {
  EXPECT_EQ(Report.PanelText(0), QStringLiteral("選択 0個"));
  EXPECT_EQ(Report.PanelText(1), QString());

  // Twelve files of 34,567 bytes in all.
  TempTree tree;
  // Eleven files of 3,000 bytes make 33,000, and the last one brings the total to 34,567.
  for (int i = 0; i < 11; ++i) tree.Add({"f" + std::to_string(i) + ".txt", 3000});
  tree.Add({"last.txt", 1567});
  Open(tree);
  EXPECT_EQ(Report.PanelText(1), QStringLiteral("全ファイル 12個( 34,567 byte)"));
  EXPECT_EQ(Report.PanelText(0), QStringLiteral("選択 0個"));

  // A click on a row refreshes the selection count; a selection made
  // otherwise shows only at the next click or key release.
  QTreeView* list = Report.ListView1();
  // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the list
  // widget around it.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(Report.Model()->index(2, 0)).center());
  EXPECT_EQ(Report.PanelText(0), QStringLiteral("選択 1個"));
  // Shift+Down extends the selection from row 2 to row 3. keyClick() sends the release as well,
  // and it is the release that refreshes the panel.
  QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Report.PanelText(0), QStringLiteral("選択 2個"));
}

// With nothing selected the current row shows a focus frame only, never the
// fill of a selected row.
TEST_F(ReportWindowTest, TheCurrentRowOfAnEmptySelectionIsNotFilled) {
  TempTree tree({{"a.txt"}, {"b.txt"}, {"c.txt"}});
  Open(tree);
  QTreeView* list = Report.ListView1();
  list->setCurrentIndex(Report.Model()->index(1, 0));
  // Keys move the focus frame, as the arrow keys with Ctrl do.
  QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
  QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
  // clearSelection() drops the selection but keeps the current index. clear() would drop both and
  // leave no focus row to look at.
  list->selectionModel()->clearSelection();
  ASSERT_EQ(list->currentIndex().row(), 1);
  ASSERT_EQ(Report.SelectedCount(), 0);
  // The empty left part of the size cell, inside the row's edges.
  auto filled = [&](int row) {
    const QImage picture = list->viewport()->grab().toImage();
    // Sizes are right-aligned, so the left third of this cell holds no text. The margin of 3
    // pixels keeps the focus frame out of the count.
    const QRect rect = list->visualRect(Report.Model()->index(row, colSize));
    const QColor base = list->palette().color(QPalette::Active, QPalette::Base);
    int other = 0, all = 0;
    for (int y = rect.top() + 3; y < rect.bottom() - 2; ++y) {
      for (int x = rect.left() + 3; x < rect.left() + rect.width() / 3; ++x) {
        ++all;
        if (picture.pixelColor(x, y) != base) ++other;
      }
    }
    // A majority decides: with 45 of 60 pixels unlike the base colour, 90 > 60 means filled. A few
    // stray pixels do not make a row count as filled.
    return other * 2 > all;
  };
  EXPECT_FALSE(filled(1)) << "the current row of an empty selection";
  list->selectionModel()->select(Report.Model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Shows that the probe does recognise a fill, so the negative result above is not due to
  // sampling the wrong place.
  EXPECT_TRUE(filled(1)) << "a selected row";
}

// A right click on a row selects it and opens the menu of the File and Edit
// menus' row commands, the very actions of the menu bar, a command added to
// those menus later included; a right click on a selected row keeps the
// selection.
TEST_F(ReportWindowTest, ARightClickOnARowOpensItsCommands) {
  TempTree tree({{"a.txt"}, {"b.txt"}, {"c.txt"}});
  Open(tree);
  auto* later = new QAction(QStringLiteral("後から加えた項目"), &Report);
  // Added once the window is already open, so a menu put together beforehand from a fixed list
  // would lack it.
  Report.Edit1->addAction(later);
  QTreeView* list = Report.ListView1();
  // The mouse events go directly to the viewport, so the context menu event is sent separately
  // after them. The menu has to open without blocking: the active popup is read as soon as
  // sendEvent() returns, and a menu run by exec() would hold the test there. The result is null if
  // no menu opened.
  auto rightClick = [&](int row) -> QMenu* {
    const QPoint at = list->visualRect(Report.Model()->index(row, colName)).center();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  };

  QMenu* menu = rightClick(1);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Report.SelectedCount(), 1);
  EXPECT_TRUE(list->selectionModel()->isRowSelected(1, {}));
  std::vector<QAction*> expected;
  for (QMenu* source : {Report.mnuFile, Report.Edit1}) {
    for (QAction* action : source->actions()) {
      // Closing the window and saving the list do not act on the clicked row, so these two are
      // left out along with the separators.
      if (!action->isSeparator() && action != Report.mnuClose && action != Report.mnuSaveAs) {
        expected.push_back(action);
      }
    }
  }
  std::vector<QAction*> shown;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) shown.push_back(action);
  }
  // Compares pointers in order: File commands come first, then Edit commands, and copies with the
  // same captions would fail.
  EXPECT_EQ(shown, expected);
  // Names three commands outright, as the comparison above would also hold if both lists lacked
  // them.
  EXPECT_NE(std::find(shown.begin(), shown.end(), Report.mnuOpen), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), Report.mnuCopyFullInfo), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), later), shown.end());
  EXPECT_FALSE(menu->actions().front()->isSeparator());

  // Its items are the menu bar's commands themselves.
  Report.Opener = [](const std::string&) { return true; };
  QSignalSpy opened(Report.mnuOpen, &QAction::triggered);
  menu->setActiveAction(Report.mnuOpen);
  QTest::keyClick(menu, Qt::Key_Return);
  EXPECT_EQ(opened.count(), 1);
  // Lets pending events run, so that the first menu is done with before the next right click looks
  // for the active popup.
  QTest::qWait(10);

  // On a row of a larger selection, the selection stays.
  SelectRows({0, 2});
  menu = rightClick(2);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Report.SelectedCount(), 2);
  menu->close();
}

TEST_F(ReportWindowTest, SelectionCountUsesDigitGroups) {
  TempTree tree;
  for (int i = 0; i < 1234; ++i) tree.Add({"f" + std::to_string(i)});
  Open(tree);
  // Nothing is selected yet, so one click on the button selects all 1,234 rows; four digits are
  // the least that need a group separator.
  QTest::mouseClick(Button(Report.btnSelectAll), Qt::LeftButton);
  EXPECT_EQ(Report.PanelText(0), QStringLiteral("選択 1,234個"));
}

TEST_F(ReportWindowTest, SelectAllSelectsWhenFewerThanHalfAreSelected) {
  struct TCase {
    int Rows;
    std::initializer_list<int> Selected;
    int SelectedAfter;
  };
  // Everything is selected when the selected count is below rows div 2; otherwise the selection is
  // cleared. With 4 rows, 1 < 2 selects all but 2 < 2 clears; with 3 rows the limit is 1, so one
  // selected row is enough to clear. For a single row the limit is 0, so the command never selects
  // it.
  const TCase cases[] = {
      {4, {1}, 4}, {4, {}, 4}, {4, {0, 3}, 0}, {3, {1}, 0}, {3, {}, 3}, {1, {}, 0}, {1, {0}, 0},
  };
  for (const TCase& c : cases) {
    // Each case gets a window of its own, so neither rows nor selection carry over from the case
    // before.
    TTWReport report(nullptr);
    TempTree tree;
    for (int i = 0; i < c.Rows; ++i) tree.Add({"f" + std::to_string(i)});
    test::FillFromSearch(report, tree.Root());
    report.show();
    QItemSelectionModel* selection = report.ListView1()->selectionModel();
    for (int row : c.Selected) {
      selection->select(report.Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    report.mnuSelectAllClick();
    EXPECT_EQ(report.SelectedCount(), c.SelectedAfter) << c.Rows << " rows, " << c.Selected.size() << " selected";
    EXPECT_EQ(report.PanelText(0), QStringLiteral("選択 %1個").arg(c.SelectedAfter));
    // The command disables the window while it works, and has to enable it again whether it
    // selected or cleared.
    EXPECT_TRUE(report.isEnabled());
  }
}

TEST_F(ReportWindowTest, SelectAllOnAnEmptyListOnlyRefreshesTheStatus) {
  Report.mnuSelectAllClick();
  EXPECT_EQ(Report.SelectedCount(), 0);
  EXPECT_EQ(Report.PanelText(0), QStringLiteral("選択 0個"));
}

TEST_F(ReportWindowTest, ShortcutsActAsCommandsWhileTheListHasTheFocus) {
  TempTree tree{{"a.txt", 10}, {"b.txt", 20}, {"c.txt", 30}, {"d.txt", 40}};
  Open(tree);
  test::TRecordingOpener opener;
  Report.Opener = opener.Opener();
  QTreeView* list = Report.ListView1();
  ASSERT_TRUE(list->hasFocus());
  SelectRows({1});

  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(opener.WaitFor(1), std::vector<std::string>{tree.Path(Report.Model()->Row(1).Name)});

  // Emptied first, so that the line breaks counted below can only come from this Ctrl+C.
  SetClipboardText(QString());
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(ClipboardText().count(QStringLiteral("\r\n")), 4);

  // The answer has to be waiting before the key is pressed, as the question is asked while the key
  // is handled. Cancel keeps the file, and the checks below still need all four rows.
  Boxes.Answers = {TDialogAnswer::Cancel};
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_EQ(Boxes.Calls.size(), 1u);
  EXPECT_EQ(Boxes.Calls[0].Caption, QStringLiteral("削除"));

  // Ctrl+A runs the command's N div 2 rule, not the view's own select-all,
  // and the list keeps the focus through the disabled spell.
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  // One row is selected by now and 1 < 4 div 2, so all four get selected. The second press finds 4
  // selected and clears them, where the view's own select-all would leave 4.
  EXPECT_EQ(Report.SelectedCount(), 4);
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(Report.PanelText(0), QStringLiteral("選択 4個"));
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Report.SelectedCount(), 0);
}

TEST_F(ReportWindowTest, EmptyWindowClosesAsSoonAsItIsShown) {
  Report.show();
  EXPECT_TRUE(Report.isVisible());
  // show() returns with the window still visible, so the close happens only once the event loop
  // runs. These two calls give it that chance.
  QTest::qWait(0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Report.isVisible());
}

TEST_F(ReportWindowTest, CloseCommandEndsTheModalDisplay) {
  TempTree tree{{"a.txt", 1}};
  // At least one row is needed: an empty window closes by itself, and the test would then pass
  // without the close command.
  test::FillFromSearch(Report, tree.Root());
  // The queued call waits until exec() runs its event loop. A direct click would come before the
  // modal display has begun, and exec() would then have nothing to end it.
  QMetaObject::invokeMethod(
      &Report, [this] { QTest::mouseClick(Button(Report.btnClose), Qt::LeftButton); }, Qt::QueuedConnection);
  Report.exec();
  EXPECT_FALSE(Report.isVisible());
}

// Escape closes the window as 閉じる does, also while the list has the focus.
TEST_F(ReportWindowTest, EscapeEndsTheModalDisplay) {
  TempTree tree{{"a.txt", 1}};
  test::FillFromSearch(Report, tree.Root());
  // The key goes to the list and not to the window, so it has to get past the list's own key
  // handling to close the window.
  QMetaObject::invokeMethod(
      &Report, [this] { QTest::keyClick(Report.ListView1(), Qt::Key_Escape); }, Qt::QueuedConnection);
  Report.exec();
  EXPECT_FALSE(Report.isVisible());
}

TEST(SizeTextToInt, ReadsGroupedDigitsAndRejectsAnythingElse) {
  // Leading spaces, a sign and group commas are accepted, while a trailing or inner space or a
  // point rejects the whole text. Rejected text gives 0, and so does a value above INT32_MAX,
  // which is not wrapped or clamped. A result of 0 therefore does not tell a real zero from
  // unreadable text.
  const std::pair<const char*, int32_t> cases[] = {
      {"    1,234,567", 1234567},
      {"        1,000", 1000},
      {"0", 0},
      {"<DIR>", 0},
      {"", 0},
      {"12 ", 0},
      {"-5", -5},
      {"+7", 7},
      {"2,147,483,647", INT32_MAX},
      {"2,147,483,648", 0},
      {"1.000", 0},
      {"   ", 0},
      {"-", 0},
      {"1 2", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(TTWReport::SizeTextToInt(text), value) << '"' << text << '"';
}

}  // namespace
}  // namespace trawler
