/*
 * Drives the report window's open, delete, copy and drag commands on real files in temporary
 * trees, and checks what reaches the opener, the dialogs, the clipboard and the drag hook. A test
 * fills the window from a tree, picks rows by name, then fires the command through a menu action,
 * a key, the mouse or a direct call. Effects are read back from the list model, the panels, the
 * disk and the recorded message boxes. Order matters in the delete tests: the list is filled first
 * and the disk changed afterwards, so that the rows describe files that have since been locked,
 * moved or removed.
 */
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QMimeData>
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <gtest/gtest.h>

#include "ReportTestSupport.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/DragSource.h"
#include "report/ResultModel.h"
#include "support/ScriptedDialogs.h"
#include "support/FakeOpener.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

// Shared base for the open, delete, copy and drag tests. The delete and drag fixtures extend it
// and call its SetUp first.
class ReportFileActionsTest : public test::TReportWindowTest {
 protected:
  // The display name set here is the caption that the open failure test expects on its message
  // box.
  void SetUp() override { QGuiApplication::setApplicationDisplayName(QStringLiteral("Trawler")); }

  // Walks the rows from top to bottom, so the names come back in list order, whatever order they
  // were selected in. Tests that do not fix the sort order must sort the result before comparing.
  std::vector<std::string> SelectedNames() {
    std::vector<std::string> names;
    for (int row = 0; row < Report.Model()->rowCount(); ++row) {
      if (Report.ListView1()->selectionModel()->isRowSelected(row)) names.push_back(Report.Model()->Row(row).Name);
    }
    return names;
  }
  std::string Clipboard() { return ClipboardText().toStdString(); }
};

// --- Open ------------------------------------------------------------------------

TEST_F(ReportFileActionsTest, OpenTakesTheSelectedRowNearestTheTop) {
  // Five files, so that the topmost selected row (b.txt) is neither the first row of the list nor
  // the one with the focus.
  TempTree tree{{"a.txt"}, {"b.txt"}, {"c.txt"}, {"d.txt"}, {"e.txt"}};
  Open(tree);
  Report.mnuSortNameClick();
  test::TRecordingOpener opener;
  Report.Opener = opener.Opener();
  Select({"e.txt", "b.txt", "d.txt"});
  // NoUpdate moves the current row to e.txt and leaves the three selected rows alone. Current row
  // and topmost selected row now differ, so opening e.txt by mistake would show.
  Report.ListView1()->selectionModel()->setCurrentIndex(Report.Model()->index(RowOf("e.txt"), 0),
                                                        QItemSelectionModel::NoUpdate);
  QTest::keyClick(Report.ListView1(), Qt::Key_Return);
  EXPECT_EQ(opener.WaitFor(1), std::vector<std::string>{tree.Path("b.txt")});
  // Gives a late error box time to arrive; without the wait the check below could pass too early.
  QTest::qWait(20);
  EXPECT_TRUE(Boxes.Calls.empty());

  // A double click opens the row clicked, the first click having selected it alone.
  opener.Clear();
  const QRect rect = Report.ListView1()->visualRect(Report.Model()->index(RowOf("d.txt"), 0));
  QTest::mouseClick(Report.ListView1()->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(Report.ListView1()->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(opener.WaitFor(1), std::vector<std::string>{tree.Path("d.txt")});

  // clearSelection leaves the current row in place, so this also shows that the command does not
  // fall back on the current row when nothing is selected.
  opener.Clear();
  Report.ListView1()->selectionModel()->clearSelection();
  Report.mnuOpenClick();
  QTest::qWait(20);
  EXPECT_TRUE(opener.Paths().empty());
}

TEST_F(ReportFileActionsTest, OpenFailureIsReportedWithTheApplicationTitle) {
  TempTree tree{{"no-program.zzz"}};
  Open(tree);
  // Constructed with false, the opener reports failure, which is what brings up the box awaited
  // below.
  test::TRecordingOpener opener(false);
  Report.Opener = opener.Opener();
  Select({"no-program.zzz"});
  Report.mnuOpen->trigger();
  // The box comes up some time after the command, so the event loop has to run until it does. An
  // ASSERT is needed because the lines below index Calls[0].
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes.Calls.empty(); }, 5000));
  ASSERT_EQ(Boxes.Calls.size(), 1u);
  EXPECT_EQ(Boxes.Calls[0].Text, QStringLiteral("ファイルをオープンできませんでした。"));
  EXPECT_EQ(Boxes.Calls[0].Caption, QStringLiteral("Trawler"));
  EXPECT_EQ(Boxes.Calls[0].Style, TDialogStyle{});
}

TEST_F(ReportFileActionsTest, OpenLeavesTheWindowLiveWhileTheOpenerRunsAndStillReportsItsFailure) {
  // The desktop's opener stand-in waits until it is released, then fails.
  TempTree tree{{"wait.zzz"}};
  // Report.Opener is not replaced in this test, so the command takes the window's own route to the
  // desktop opener.
  test::TFakeOpener fake;
  Open(tree);
  Select({"wait.zzz"});
  // This call has to return while the opener is still waiting. If it blocked until the opener
  // ended, Release below would not be reached.
  Report.mnuOpenClick();
  // The opener has started and waits; the window meanwhile takes its events.
  EXPECT_TRUE(QTest::qWaitFor([&] { return fake.Started(); }, 5000));
  // No failure may be shown before the outcome is known; the opener is still held at this point.
  EXPECT_TRUE(Boxes.Calls.empty());
  fake.Release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Boxes.Calls.empty(); }, 5000));
  ASSERT_EQ(Boxes.Calls.size(), 1u);
  EXPECT_EQ(Boxes.Calls[0].Text, QStringLiteral("ファイルをオープンできませんでした。"));
}

// --- Delete ----------------------------------------------------------------------

class ReportDeleteTest : public ReportFileActionsTest {
 protected:
  // The order is fixed: the search must run while vanish.txt still exists, or it would have no
  // row. Setting the immutable flag needs the privilege to run chattr and a file system that
  // supports it; otherwise the ASSERT stops the test before its body.
  void SetUp() override {
    ReportFileActionsTest::SetUp();
    TSearchQuery settings;
    // Makes folders rows of their own: six files plus dir and locked give the eight rows the tests
    // count on.
    settings.Directories = true;
    Open(Tree, settings);
    // Files in an immutable folder cannot be unlinked, not even by root.
    ASSERT_EQ(std::system(("chattr +i '" + Tree.Path("locked") + "'").c_str()), 0);
    fs::remove(Tree.Path("vanish.txt"));
  }
  // Runs after a failed assertion too, and before the Tree member is destroyed. While the flag is
  // set, nothing in the locked folder can be removed.
  void TearDown() override { std::system(("chattr -i '" + Tree.Path("locked") + "'").c_str()); }

  // The sizes add up to 300 + 50 + 60 + 7 + 20 + 1000 = 1437 bytes, the total checked before the
  // deletion.
  TempTree Tree{{"gone.txt", 300},    {"locked/stuck.txt", 50}, {"locked/stuck2.txt", 60},
                {"dir/inner.txt", 7}, {"vanish.txt", 20},       {"other.txt", 1000}};
};

TEST_F(ReportDeleteTest, AsksFirstAndCancelChangesNothing) {
  Select({"gone.txt", "dir"});
  // The selection holds a file and a folder, so a Cancel that was ignored would show both on the
  // disk and in the row count.
  Boxes.Answers = {TDialogAnswer::Cancel};
  QTest::mouseClick(Report.ToolBar1->widgetForAction(Report.btnDelete), Qt::LeftButton);
  ASSERT_EQ(Boxes.Calls.size(), 1u);
  EXPECT_EQ(Boxes.Calls[0].Text, QStringLiteral("選択されたファイルを削除します。ディレクトリは削除されません。\n"
                                                "また、削除したファイルの復元はできません。\n"
                                                "実行してもよろしいですか？"));
  EXPECT_EQ(Boxes.Calls[0].Caption, QStringLiteral("削除"));
  // What the question is about is told to assistive technology alone
  // (test_ReportAccessibility); the box looks as it always did.
  EXPECT_EQ(Boxes.Calls[0].Style, (TDialogStyle{TDialogButtons::OkCancel, TDialogIcon::Information,
                                                TDialogDefault::Second, Boxes.Calls[0].Style.Description}));
  EXPECT_TRUE(fs::exists(Tree.Path("gone.txt")));
  // Even the row of vanish.txt is still there: cancelling does not tidy up rows whose files are
  // already gone.
  EXPECT_EQ(Report.Model()->rowCount(), 8);

  // With nothing selected the command ends before the question, so the count of boxes stays at
  // one.
  Report.ListView1()->selectionModel()->clearSelection();
  Report.mnuDeleteClick();
  EXPECT_EQ(Boxes.Calls.size(), 1u);
}

TEST_F(ReportDeleteTest, DeletesFilesDropsDirectoryAndVanishedRowsAndReportsEachFailure) {
  ASSERT_EQ(Report.FileCount(), 8);
  ASSERT_EQ(Report.TotalBytes(), 1437);
  // Covers the outcomes side by side: gone.txt can be deleted, dir is a folder, vanish.txt no
  // longer exists, and the two stuck files sit in the immutable folder.
  Select({"stuck.txt", "gone.txt", "dir", "vanish.txt", "stuck2.txt"});
  Boxes.Answers = {TDialogAnswer::Ok};
  QTest::keyClick(Report.ListView1(), Qt::Key_Delete);

  // One question and two failures. The folder and the vanished file cause no box of their own.
  ASSERT_EQ(Boxes.Calls.size(), 3u);
  std::vector<QString> failed;
  // Starts at 1 because Calls[0] is the question.
  for (size_t i = 1; i < Boxes.Calls.size(); ++i) {
    EXPECT_EQ(Boxes.Calls[i].Caption, QStringLiteral("削除失敗"));
    EXPECT_EQ(Boxes.Calls[i].Style, (TDialogStyle{TDialogButtons::Ok, TDialogIcon::Error}));
    failed.push_back(Boxes.Calls[i].Text);
  }
  // This test sets no sort order for the list, so the messages are sorted before they are
  // compared.
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(failed,
            (std::vector<QString>{
                QString::fromStdString(Tree.Path("locked/stuck.txt")) + QStringLiteral(" を削除できませんでした。"),
                QString::fromStdString(Tree.Path("locked/stuck2.txt")) + QStringLiteral(" を削除できませんでした。")}));

  EXPECT_FALSE(fs::exists(Tree.Path("gone.txt")));
  EXPECT_TRUE(fs::is_directory(Tree.Path("dir")));
  EXPECT_TRUE(fs::exists(Tree.Path("dir/inner.txt")));
  EXPECT_TRUE(fs::exists(Tree.Path("locked/stuck.txt")));
  EXPECT_EQ(RowOf("gone.txt"), -1);
  // The folder leaves the list although it stays on disk with its contents, as checked above.
  EXPECT_EQ(RowOf("dir"), -1);
  EXPECT_EQ(RowOf("vanish.txt"), -1);
  // Rows that could not be deleted keep their selection, so the command can be tried again on just
  // those.
  std::vector<std::string> stillSelected = SelectedNames();
  std::sort(stillSelected.begin(), stillSelected.end());
  EXPECT_EQ(stillSelected, (std::vector<std::string>{"stuck.txt", "stuck2.txt"}));
  // Three rows out: 300 + 0 + 20 bytes.
  EXPECT_EQ(Report.FileCount(), 5);
  // 1437 - 320 = 1117; the folder's row counts as 0 bytes.
  EXPECT_EQ(Report.TotalBytes(), 1117);
  EXPECT_EQ(Report.Model()->rowCount(), 5);
  EXPECT_EQ(Report.PanelText(1), QStringLiteral("全ファイル 5個( 1,117 byte)"));
  EXPECT_EQ(Report.cursor().shape(), Qt::ArrowCursor);
}

// The selection count after a removal counts what is still selected, with
// no click or key in the list after the command.
TEST_F(ReportDeleteTest, TheSelectionCountFollowsTheRemoval) {
  // Two of the three can be deleted. stuck.txt fails and stays selected, which gives the count of
  // 1 in the panel.
  Select({"gone.txt", "other.txt", "stuck.txt"});
  Boxes.Answers = {TDialogAnswer::Ok};
  Report.mnuDeleteClick();
  EXPECT_EQ(Report.PanelText(0), QStringLiteral("選択 1個"));
}

TEST_F(ReportFileActionsTest, DeleteNeverFollowsAFolderSwappedForALinkAfterTheSearch) {
  // The two files named victim.txt differ in place: the search covers tree/, so the one under
  // outside/ is not listed.
  TempTree tree{{"tree/sub/victim.txt", 5}, {"tree/keep.txt", 1}, {"outside/victim.txt", 9}};
  TSearchQuery settings;
  settings.Masks = "victim.txt";
  test::FillFromSearch(Report, tree.Path("tree/"), settings);
  ASSERT_EQ(Report.Model()->rowCount(), 1);
  // The listed path tree/sub/victim.txt now leads through the link to outside/victim.txt. Deleting
  // by path alone would remove a file the search did not find.
  fs::rename(tree.Path("tree/sub"), tree.Path("tree/sub.old"));
  fs::create_directory_symlink(tree.Path("outside"), tree.Path("tree/sub"));
  Select({"victim.txt"});
  Report.mnuDeleteClick();
  EXPECT_TRUE(fs::exists(tree.Path("outside/victim.txt")));
  EXPECT_TRUE(fs::exists(tree.Path("tree/sub.old/victim.txt")));
  // The question and one failure. The row is kept because something still exists at its path,
  // unlike a vanished file, whose row is dropped.
  ASSERT_EQ(Boxes.Calls.size(), 2u);
  EXPECT_EQ(Boxes.Calls[1].Text,
            QString::fromStdString(tree.Path("tree/sub/victim.txt")) + QStringLiteral(" を削除できませんでした。"));
  EXPECT_EQ(Report.Model()->rowCount(), 1);
  EXPECT_EQ(SelectedNames(), std::vector<std::string>{"victim.txt"});
  EXPECT_EQ(Report.FileCount(), 1);
}

TEST_F(ReportFileActionsTest, DeleteKeepsAFileThatIsNoLongerTheOneFound) {
  // The folder is replaced by another real folder holding a file of the same
  // name, and a listed file by another file: neither was listed.
  TempTree tree{{"tree/sub/victim.txt", 5}, {"tree/other/victim.txt", 9}, {"tree/same.txt", 3}, {"tree/gone.txt", 1}};
  TSearchQuery settings;
  settings.Masks = "victim.txt|same.txt|gone.txt";
  test::FillFromSearch(Report, tree.Path("tree/"), settings);
  ASSERT_EQ(Report.Model()->rowCount(), 4);
  fs::rename(tree.Path("tree/sub"), tree.Path("tree/sub.old"));
  // tree/sub is a real folder again, with the 9-byte victim.txt that was listed under tree/other.
  // A check for links would not notice this swap; the file itself has to be compared with the one
  // found.
  fs::rename(tree.Path("tree/other"), tree.Path("tree/sub"));
  // (Kept under another name: a freed inode number may come back at once.)
  fs::rename(tree.Path("tree/same.txt"), tree.Path("tree/same.old"));
  std::ofstream(tree.Path("tree/same.txt")) << "new";
  fs::remove(tree.Path("tree/gone.txt"));
  Report.mnuSelectAllClick();
  ASSERT_EQ(Report.SelectedCount(), 4);
  // Of the four rows, two fail with a message and stay, and two are dropped without one.
  Report.mnuDeleteClick();
  EXPECT_TRUE(fs::exists(tree.Path("tree/sub/victim.txt")));
  EXPECT_TRUE(fs::exists(tree.Path("tree/sub.old/victim.txt")));
  EXPECT_TRUE(fs::exists(tree.Path("tree/same.txt")));
  std::vector<QString> failed;
  for (size_t i = 1; i < Boxes.Calls.size(); ++i) failed.push_back(Boxes.Calls[i].Text);
  std::sort(failed.begin(), failed.end());
  const QString suffix = QStringLiteral(" を削除できませんでした。");
  EXPECT_EQ(failed, (std::vector<QString>{QString::fromStdString(tree.Path("tree/same.txt")) + suffix,
                                          QString::fromStdString(tree.Path("tree/sub/victim.txt")) + suffix}));
  // The rows of the vanished file and of the folder moved away went silently.
  EXPECT_EQ(Report.Model()->rowCount(), 2);
  EXPECT_EQ(RowOf("gone.txt"), -1);
  EXPECT_EQ(SelectedNames().size(), 2u);
}

TEST_F(ReportFileActionsTest, DeleteTakesRowsOutInListOrderAndShowsTheListAsItStandsAtEachFailure) {
  // Rows 0..11 by name; every third one cannot be deleted.
  TempTree tree;
  // Two-digit numbers make the order by name equal the numeric order. A remainder of 2 puts f02,
  // f05, f08 and f11 into the locked folder and the other eight into the free one.
  for (int i = 0; i < 12; ++i) {
    const std::string name = "f" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    tree.Add({(i % 3 == 2 ? "locked/" : "free/") + name, 10});
  }
  Open(tree);
  Report.mnuSortNameClick();
  // Locked after the search and the sort; the flag must be cleared again before the tree goes
  // away.
  ASSERT_EQ(std::system(("chattr +i '" + tree.Path("locked") + "'").c_str()), 0);
  Report.mnuSelectAllClick();
  ASSERT_EQ(Report.SelectedCount(), 12);
  // Watches for rows reported as removed one at a time or in blocks; the check near the end
  // expects no such signal.
  QSignalSpy removals(Report.Model(), &QAbstractItemModel::rowsRemoved);
  std::vector<std::pair<int, QString>> seen;  // rows shown and the totals panel at each failure
  // Looks at the window at the moment a failure is shown. OnError runs before the base class
  // handles the box, so it sees the list as the user would with the box open. It must be set
  // before the command runs, since calling an empty std::function throws.
  struct TLookingDialogs : test::TScriptedDialogs {
    std::function<void()> OnError;
    TDialogAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption,
                             TDialogStyle style) override {
      if (style.Icon == TDialogIcon::Error) OnError();
      return TScriptedDialogs::MessageBox(parent, text, caption, style);
    }
  } boxes;
  boxes.OnError = [&] { seen.emplace_back(Report.Model()->rowCount(), Report.PanelText(1)); };
  Report.mnuDeleteClick();
  // The flag is cleared right after the command, before any check that might end the test.
  std::system(("chattr -i '" + tree.Path("locked") + "'").c_str());

  std::vector<QString> failed;
  for (size_t i = 1; i < boxes.Calls.size(); ++i) failed.push_back(boxes.Calls[i].Text);
  auto message = [&](const char* name) {
    return QString::fromStdString(tree.Path(std::string("locked/") + name)) +
           QStringLiteral(" を削除できませんでした。");
  };
  EXPECT_EQ(failed, (std::vector<QString>{message("f02"), message("f05"), message("f08"), message("f11")}));
  // At each failure the rows before it that went are gone from the list and
  // from the totals.
  EXPECT_EQ(seen, (std::vector<std::pair<int, QString>>{{10, QStringLiteral("全ファイル 10個( 100 byte)")},
                                                        {8, QStringLiteral("全ファイル 8個( 80 byte)")},
                                                        {6, QStringLiteral("全ファイル 6個( 60 byte)")},
                                                        {4, QStringLiteral("全ファイル 4個( 40 byte)")}}));
  // The four failed rows are still selected, and at 10 bytes each they make up the 40 bytes of the
  // last total.
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"f02", "f05", "f08", "f11"}));
  EXPECT_EQ(Report.PanelText(1), QStringLiteral("全ファイル 4個( 40 byte)"));
  // Eight rows have left the model by now, yet it sent no rowsRemoved signal for them.
  EXPECT_EQ(removals.count(), 0);
  EXPECT_EQ(Report.cursor().shape(), Qt::ArrowCursor);
}

// --- Copy ------------------------------------------------------------------------

TEST_F(ReportFileActionsTest, CopiesEveryRowInListOrderWhateverIsSelected) {
  // Only b.txt gets selected, so a copy limited to the selection would yield one line instead of
  // three.
  TempTree tree{{"b.txt", 2}, {"a.txt", 1}, {"sub/c.txt", 3}};
  Open(tree);
  Report.mnuSortNameClick();
  Select({"b.txt"});
  QTest::keyClick(Report.ListView1(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), "a.txt\r\nb.txt\r\nc.txt\r\n");
  // Paths follow the list's order as well. Each line ends in CR LF, the last one included.
  QTest::keyClick(Report.ListView1(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), tree.Path("a.txt") + "\r\n" + tree.Path("b.txt") + "\r\n" + tree.Path("sub/c.txt") + "\r\n");
  // Reversing the sort must reverse the copied text, which shows that the rows are read at the
  // time of the copy.
  Report.mnuSortDecsendingClick();
  Report.mnuCopyFileName->trigger();
  EXPECT_EQ(Clipboard(), "c.txt\r\nb.txt\r\na.txt\r\n");
  EXPECT_TRUE(Report.isEnabled());
}

TEST_F(ReportFileActionsTest, CopiesKeepNameBytesTheLocaleCannotDecode) {
  // テスト.txt in Shift-JIS, from an old archive, on a UTF-8 system.
  const std::string sjis = "\x83\x65\x83\x58\x83\x67.txt";
  TempTree tree{{"old/" + sjis, 4}, {"plain.txt", 2}};
  Open(tree);  // sorted by folder: plain.txt first
  // Reads the raw bytes of one clipboard format, because decoding them to a QString could lose the
  // very bytes under test. The marker "(none)" tells a missing format from one that is present but
  // empty.
  auto bytes = [](const char* format) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QByteArray value = data->hasFormat(QLatin1String(format)) ? data->data(QLatin1String(format)) : "(none)";
    return std::string(value.constData(), static_cast<size_t>(value.size()));
  };
  const std::string path = tree.Path("old/" + sjis);
  Report.mnuCopyFileNameClick();
  EXPECT_EQ(bytes("text/plain"), "plain.txt\r\n" + sjis + "\r\n");
  // The Shift-JIS name is not valid UTF-8, so the UTF-8 format is left out rather than filled with
  // an altered name.
  EXPECT_EQ(bytes("text/plain;charset=utf-8"), "(none)");
  EXPECT_EQ(bytes("text/uri-list"), "(none)");
  Report.mnuCopyFullPathClick();
  EXPECT_EQ(bytes("text/plain"), tree.Path("plain.txt") + "\r\n" + path + "\r\n");
  // Copying full paths also offers the files as URLs, which the copy of names above did not.
  const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
  ASSERT_EQ(urls.size(), 2);
  EXPECT_EQ(FileUrlPath(urls[0]), tree.Path("plain.txt"));
  EXPECT_EQ(FileUrlPath(urls[1]), path);
  // The second bytes 0x65, 0x58 and 0x67 are the ASCII letters e, X and g, so just the 0x83 bytes
  // are percent-encoded.
  EXPECT_NE(bytes("text/uri-list").find("/%83e%83X%83g.txt\r\n"), std::string::npos);
  Report.mnuCopyFullInfoClick();
  const std::string details = bytes("text/plain");
  // Skips the first line (plain.txt) and compares the start of the second: the name's bytes
  // unchanged, then a space.
  EXPECT_EQ(details.substr(details.find("\r\n") + 2, sjis.size() + 1), sjis + " ");
  EXPECT_NE(details.find("  " + tree.Path("old") + "\r\n"), std::string::npos);

  // Names that decode are offered as UTF-8 text as well.
  Report.ListView1()->selectionModel()->select(Report.Model()->index(RowOf(sjis), 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  Boxes.Answers = {TDialogAnswer::Ok};
  // Removes the one name that does not decode; with plain.txt alone in the list the UTF-8 format
  // must come back.
  Report.mnuDeleteClick();
  Report.mnuCopyFileNameClick();
  EXPECT_EQ(bytes("text/plain;charset=utf-8"), "plain.txt\r\n");
}

TEST_F(ReportFileActionsTest, EmptyListCopiesAnEmptyText) {
  // Puts text on the clipboard first, so that a copy that did nothing would be told apart from one
  // that stores an empty text.
  SetClipboardText(QStringLiteral("before"));
  Report.mnuCopyFullInfoClick();
  EXPECT_EQ(Clipboard(), "");
}

TEST_F(ReportFileActionsTest, DetailLinesKeepTheirColumns) {
  // 25 characters fill the name column exactly; the next name is 5 longer and must push its line
  // to the right instead of being cut.
  const std::string name25 = "abcdefghijklmnopqrstu.txt";
  const std::string name30 = "abcdefghijklmnopqrstuvwxyz.txt";
  const std::string wide = "日本語名.txt";  // 12 display columns, 16 bytes
  TempTree tree{{name25, 1234}, {name30, 5}, {wide, 99}, {"folder/"}};
  TSearchQuery settings;
  settings.Directories = true;
  Open(tree, settings);
  Report.mnuSortNameClick();
  Report.mnuCopyFullInfoClick();
  const std::string text = Clipboard();
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");

  // Splits the text at CR LF and keys each line by what stands before its first space. This works
  // because none of the four names contains a space.
  std::map<std::string, std::string> lineOf;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    lineOf[line.substr(0, line.find(' '))] = line;
    start = end + 2;
  }
  ASSERT_EQ(lineOf.size(), 4u);
  const TResultList& list = Report.Results();
  auto row = [&](const std::string& name) -> const TResultRow& { return Report.Model()->Row(RowOf(name)); };
  // After the type's fill: the size widened to 13, then each text after two spaces.
  auto tail = [&](const TResultRow& r) {
    // Pads on the left: "1,234" has 5 characters and gets 8 spaces. The min keeps the unsigned
    // subtraction from wrapping if a size were longer than 13.
    std::string size = list.Text(r, colSize);
    size.insert(0, 13 - std::min<size_t>(13, size.size()), ' ');
    std::string s = "  " + size;
    for (int column : {colModified, colCreated, colAccessed, colAttributes, colFolder})
      s += "  " + list.Text(r, column);
    return s;
  };
  // Builds the expected line from the list's own texts, so this checks the layout and not the
  // wording. typeAt is the byte offset of the type, two spaces after the name column.
  auto expect = [&](const std::string& name, size_t typeAt) {
    const TResultRow& r = row(name);
    const std::string type = list.Text(r, colType);
    std::string line = name;
    line.resize(typeAt - 2, ' ');
    line += "  " + type;
    // Filled to display column 60; multi-byte characters take more bytes than columns.
    const size_t extra = line.size() - CodePage().DisplayWidth(line);
    // string::resize counts bytes, so the target grows by the surplus. The wide name takes 16
    // bytes for 12 columns and so adds 4. A line already past column 60 is left as it is.
    if (line.size() < 60 + extra) line.resize(60 + extra, ' ');
    EXPECT_EQ(lineOf[name], line + tail(r)) << name;
  };
  expect(name25, 27);
  expect(name30, 32);
  // 16 bytes of name, 13 spaces to bring 12 display columns up to 25, and 2 separating spaces: the
  // type starts at byte 31.
  expect(wide, 16 + 13 + 2);
  expect("folder", 27);
  const std::string& folderLine = lineOf["folder"];
  // The size starts at column 62, after the 60 columns of name and type and two spaces. Bytes
  // beyond the display width are added to turn the column into a byte offset.
  EXPECT_EQ(folderLine.substr(folderLine.size() - CodePage().DisplayWidth(folderLine) + 62, 13), "        <DIR>");
  EXPECT_EQ(lineOf[name25].substr(62, 13), "        1,234");
}

// --- Drag ------------------------------------------------------------------------

class ReportDragTest : public ReportFileActionsTest {
 protected:
  void SetUp() override {
    ReportFileActionsTest::SetUp();
    Open(Tree);
    Report.mnuSortNameClick();
    // Set after the list is filled and sorted by name; rows 0 to 3 are a.txt to d.txt.
    Report.FileDragger = [this](QWidget*, const std::vector<std::string>& paths) { Drags.push_back(paths); };
  }
  QPoint At(int row) { return Report.ListView1()->visualRect(Report.Model()->index(row, 1)).center(); }
  // sendEvent delivers the event before it returns, so the effect can be checked at once. `button`
  // is the one that changed, `held` the ones down afterwards: a move passes NoButton for the
  // first, a release NoButton for the second.
  void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
    QWidget* viewport = Report.ListView1()->viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
  // Press at one row, move by `distance` pixels down-right, release.
  void PressMoveRelease(Qt::MouseButton button, QPoint at, int distance) {
    Send(QEvent::MouseButtonPress, button, button, at);
    // The distance is applied on both axes, so a value above startDragDistance exceeds the
    // threshold along either axis alone.
    const QPoint to = at + QPoint(distance, distance);
    Send(QEvent::MouseMove, Qt::NoButton, button, to);
    Send(QEvent::MouseButtonRelease, button, Qt::NoButton, to);
  }

  TempTree Tree{{"a.txt"}, {"b.txt"}, {"c.txt"}, {"sub/d.txt"}};
  // One entry for every start of a drag, holding the paths offered.
  std::vector<std::vector<std::string>> Drags;
};

TEST_F(ReportDragTest, LeftDragOffersTheSelectedPathsInListOrder) {
  // The drag starts on d.txt, but the paths must come in list order with a.txt first.
  Select({"d.txt", "a.txt"});
  PressMoveRelease(Qt::LeftButton, At(RowOf("d.txt")), QApplication::startDragDistance() + 2);
  ASSERT_EQ(Drags.size(), 1u);
  EXPECT_EQ(Drags[0], (std::vector<std::string>{Tree.Path("a.txt"), Tree.Path("sub/d.txt")}));
  // Pressing on a row that is already selected must not reduce the selection to it, or the drag
  // would carry one file; the release after the drag leaves it alone too.
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"a.txt", "d.txt"}));
}

TEST_F(ReportDragTest, PressOnAnUnselectedRowDragsThatRow) {
  Select({"a.txt"});
  // The press selects c.txt in place of a.txt before the move, so the drag carries the newly
  // selected row alone.
  PressMoveRelease(Qt::LeftButton, At(RowOf("c.txt")), QApplication::startDragDistance() + 2);
  ASSERT_EQ(Drags.size(), 1u);
  EXPECT_EQ(Drags[0], std::vector<std::string>{Tree.Path("c.txt")});
}

TEST_F(ReportDragTest, ClickWithoutMovingRightPressAndEmptySelectionStartNoDrag) {
  Select({"a.txt", "c.txt"});
  PressMoveRelease(Qt::LeftButton, At(RowOf("c.txt")), 0);
  EXPECT_TRUE(Drags.empty());
  // The click selects just the clicked row, as it would without a drag.
  EXPECT_EQ(SelectedNames(), std::vector<std::string>{"c.txt"});

  PressMoveRelease(Qt::RightButton, At(RowOf("c.txt")), QApplication::startDragDistance() + 2);
  EXPECT_TRUE(Drags.empty());

  Report.ListView1()->selectionModel()->clearSelection();
  // A point near the bottom edge of the list, below its four rows, so that the press hits no row
  // and selects nothing.
  const QPoint below(At(0).x(), Report.ListView1()->viewport()->height() - 2);
  PressMoveRelease(Qt::LeftButton, below, QApplication::startDragDistance() + 2);
  EXPECT_TRUE(Drags.empty());
}

}  // namespace
}  // namespace trawler
