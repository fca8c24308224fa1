// The result window's desktop commands: open the folder, move to the trash,
// rename in place, save as a table, and the walk-error panel.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <set>
#include <sstream>
#include <gtest/gtest.h>

#include "ReportTestSupport.h"
#include "support/ScriptedDialogs.h"
#include "platform/gui/FileManager.h"
#include "platform/gui/ImageList.h"
#include "report/ResultModel.h"
#include "results/TableExport.h"
#include "results/TableReader.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

// Each test opens its own tree, because SetUp prepares only the application. The window's outside
// effects (showing a folder, opening, trashing, renaming, asking for a path) are function members
// of Report that a test can replace.
class ReportDesktopTest : public test::TReportWindowTest {
 protected:
  void SetUp() override {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Trawler"));
    // Real pictures, so that a renamed file's new picture can be told.
    SetupIconTheme();
  }

  // Makes the row both current and the only one selected. The name must be in the list: RowOf
  // gives -1 otherwise, and nothing here checks for it.
  void Focus(const char* name) {
    Report.ListView1()->selectionModel()->setCurrentIndex(
        Report.Model()->index(RowOf(name), 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // F2, the new text typed over the selected stem, Enter; then the queued rename.
  void RenameByKeys(const char* name, const QString& text) {
    Focus(name);
    QTest::keyClick(Report.ListView1(), Qt::Key_F2);
    // The editor is taken from the keyboard focus, so the keys below go where a user's would. A
    // failed ASSERT leaves only this helper, and the calling test runs on.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "F2 opens an editor";
    // F2 selects the stem alone; selecting everything makes the text replace the extension too.
    editor->selectAll();
    // Typed text beyond ASCII arrives as input, not as key codes.
    editor->insert(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The rename is queued, not done inside the key press. The second pass takes up what the first
    // may have left queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
};

// --- The items -------------------------------------------------------------------

// The access letter of a caption ("名前(&N)" -> 'N').
QChar AccessLetter(const QString& text) {
  // Without an ampersand, or with one at the very end, the result is the null QChar. Two such
  // items in one menu therefore count as a clash in the tests below. Upper case makes "&a" and
  // "&A" the same letter, as they are on the keyboard.
  const qsizetype amp = text.indexOf(QLatin1Char('&'));
  return amp >= 0 && amp + 1 < text.size() ? text[amp + 1].toUpper() : QChar();
}

TEST_F(ReportDesktopTest, NewItemsFollowTheSpecifiedOnesWithoutClashes) {
  // Separators become "-", so the comparison also fixes where the groups begin and end.
  const auto texts = [](QMenu* menu) {
    QStringList list;
    for (QAction* a : menu->actions()) list << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
  };
  EXPECT_EQ(texts(Report.mnuFile),
            (QStringList{"オープン(&O)", "-", "全選択・解除(&A)", "ファイル削除(&D)", "-", "終了(&X)", "-",
                         "フォルダを開く(&L)", "ごみ箱へ移動(&T)", "名前の変更(&M)"}));
  EXPECT_EQ(texts(Report.Edit1), (QStringList{"ファイル名をコピー(&N)", "ファイル名をフルパスでコピー(&P)",
                                              "詳細をコピー(&F)", "-", "名前を付けて保存(&A)..."}));
  EXPECT_EQ(Report.mnuOpenFolder->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  EXPECT_EQ(Report.mnuTrash->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  EXPECT_EQ(Report.mnuRename->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(Report.mnuSaveAs->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(Report.mnuDelete->shortcut(), QKeySequence(Qt::Key_Delete)) << "Del stays the permanent delete";

  for (QMenu* menu : {Report.mnuFile, Report.Edit1, Report.mnuSort}) {
    // A new set for each menu, as an access letter has to be unique only within the menu that is
    // open. The insertion reports false for a letter already present.
    std::set<QChar> letters;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      EXPECT_TRUE(letters.insert(AccessLetter(a->text())).second) << a->text().toStdString();
    }
  }
  // Shortcuts share one set for the whole window: when two of its actions have the same key, Qt
  // treats the key as ambiguous and triggers neither.
  std::set<QString> keys;
  for (QAction* a : Report.actions()) {
    for (const QKeySequence& key : a->shortcuts()) {
      EXPECT_TRUE(keys.insert(key.toString()).second) << key.toString().toStdString();
    }
  }

  // The tool bar: the 13 pictures, then a separator and the three new ones.
  const QList<QAction*> buttons = Report.ToolBar1->actions();
  // Guards the index size - 4 below. Positions are counted from the end, where the new buttons
  // stand.
  ASSERT_GE(buttons.size(), 4);
  EXPECT_EQ(buttons[buttons.size() - 4]->isSeparator(), true);
  EXPECT_EQ(buttons[buttons.size() - 3], Report.btnOpenFolder);
  EXPECT_EQ(buttons[buttons.size() - 2], Report.btnTrash);
  EXPECT_EQ(buttons[buttons.size() - 1], Report.btnSaveAs);
  for (QAction* b : {Report.btnOpenFolder, Report.btnTrash, Report.btnSaveAs}) {
    EXPECT_FALSE(b->icon().pixmap(16, 16).isNull()) << b->objectName().toStdString();
  }
}

QChar AccessLetter(const QString& text);

TEST_F(ReportDesktopTest, TheRowMenuOffersTheNewCommands) {
  TempTree tree{{"a.txt"}, {"b.txt"}};
  Open(tree);
  Focus("a.txt");
  const QRect rect = Report.ListView1()->visualRect(Report.Model()->index(RowOf("a.txt"), 0));
  // Calls the popup handler directly with the middle of the row, as a right click there would.
  Report.ListView1ContextPopup(rect.center());
  auto* menu = Report.findChild<QMenu*>(QStringLiteral("RowMenu"));
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> items = menu->actions();
  for (QAction* command : {Report.mnuOpenFolder, Report.mnuTrash, Report.mnuRename}) {
    EXPECT_TRUE(items.contains(command)) << command->text().toStdString();
  }
  // Saving the whole list is no row's command.
  EXPECT_FALSE(items.contains(Report.mnuSaveAs));
  // The row menu gathers commands from more than one place, so letters that are unique in their
  // own menus could still meet here.
  std::set<QChar> letters;
  for (QAction* a : items) {
    if (a->isSeparator()) continue;
    EXPECT_TRUE(letters.insert(AccessLetter(a->text())).second) << a->text().toStdString();
  }
  // An open popup would keep taking the input after this test.
  menu->close();
}

TEST_F(ReportDesktopTest, WalkErrorPanelShowsACountOrNothing) {
  EXPECT_EQ(Report.PanelText(2), QString());
  // The panel is set without any search; four digits show that the count is grouped by thousands.
  Report.ShowUnreadableFolders(1234);
  EXPECT_EQ(Report.PanelText(2), QStringLiteral("読めないフォルダ 1,234個"));
  Report.ShowUnreadableFolders(0);
  EXPECT_EQ(Report.PanelText(2), QString());
  // The count comes with the results of a search.
  TSearchResults results;
  // Here the count travels inside the results, so TakeResults has to pass it on to the panel by
  // itself.
  results.WalkErrors = 3;
  Report.TakeResults(std::move(results));
  EXPECT_EQ(Report.PanelText(2), QStringLiteral("読めないフォルダ 3個"));
}

// --- Open the folder -------------------------------------------------------------

TEST_F(ReportDesktopTest, OpenFolderShowsTheSelectedRowsOfEachFolderTogether) {
  TempTree tree{{"a.txt"}, {"sub/b.txt"}, {"c.txt"}, {"sub/d e%.txt"}, {"other.txt"}};
  Open(tree);
  std::vector<std::vector<std::string>> calls;
  // Records one entry per call, so the number of calls is the number of folders. Answering
  // done(true) says the folder was shown and no other way is needed.
  Report.FolderShower = [&](const std::vector<std::string>& uris, std::function<void(bool)> done) {
    calls.push_back(uris);
    done(true);
  };
  // The opener runs on a thread of its own.
  std::mutex lock;
  std::vector<std::string> opened;
  // Returns a copy made under the lock, so the test can look at it while the opener's thread goes
  // on.
  auto openedSoFar = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return opened;
  };
  Report.Opener = [&](const std::string& path) {
    std::lock_guard<std::mutex> hold(lock);
    opened.push_back(path);
    return true;
  };
  // Sorting by name fixes the expected order: a.txt, b.txt, c.txt, "d e%.txt". The root comes
  // first because a.txt leads the list, then sub, although b.txt is selected first below.
  Report.mnuSortNameClick();
  Select({"b.txt" /* of sub/ */, "a.txt", "d e%.txt", "c.txt"});
  QTest::keyClick(Report.ListView1(), Qt::Key_L, Qt::ControlModifier);
  std::string root = tree.Root();
  // Root ends with "/", while the paths below add their own and the opener gets a folder without
  // one.
  root.pop_back();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{FileUri(root + "/a.txt"), FileUri(root + "/c.txt")}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{FileUri(root + "/sub/b.txt"), FileUri(root + "/sub/d e%.txt")}));
  EXPECT_NE(calls[1][1].find("d%20e%25.txt"), std::string::npos);
  // An opener started by mistake would report from its own thread a little later; without this
  // wait the check could pass too early.
  QTest::qWait(20);
  EXPECT_TRUE(openedSoFar().empty());

  // Without a file manager each folder goes to the opener instead.
  calls.clear();
  Report.FolderShower = [&](const std::vector<std::string>& uris, std::function<void(bool)> done) {
    // The same four rows are still selected, so the file manager is again asked once for each
    // folder before done(false) sends that folder to the opener.
    calls.push_back(uris);
    done(false);
  };
  Report.mnuOpenFolderClick();
  EXPECT_EQ(calls.size(), 2u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return openedSoFar().size() == 2; }));
  std::vector<std::string> folders = openedSoFar();
  // The two openings may finish in either order, so they are sorted before the comparison.
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{root, root + "/sub"}));
  EXPECT_TRUE(Boxes.Calls.empty());

  // The file manager still answers false, so now both ways fail and the user has to be told.
  Report.Opener = [](const std::string&) { return false; };
  Select({"a.txt"});
  Report.mnuOpenFolderClick();
  // The failure comes back from another thread, so the message appears only after events have run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes.Calls.empty(); }));
  ASSERT_EQ(Boxes.Calls.size(), 1u);
  EXPECT_EQ(Boxes.Calls[0].Text, QString::fromStdString(root) + QStringLiteral(" を開けませんでした。"));

  // Nothing selected: nothing asked.
  calls.clear();
  Report.ListView1()->selectionModel()->clearSelection();
  Report.mnuOpenFolderClick();
  EXPECT_TRUE(calls.empty());
}

TEST(FileUri, EveryByteOutsideTheUnreservedSetIsEncoded) {
  // Slashes stay as separators; the space, "#", "%" and "?" become 20, 23, 25 and 3F.
  EXPECT_EQ(FileUri("/a b/c#%?.txt"), "file:///a%20b/c%23%25%3F.txt");
  // Encoding works on bytes, not characters: one character of three bytes gives three escapes, and
  // FF, which is not valid UTF-8, is carried just the same.
  EXPECT_EQ(FileUri("/\xE6\x97\xA5/\xFF"), "file:///%E6%97%A5/%FF");
  EXPECT_EQ(FileUri("/x-y_z.~"), "file:///x-y_z.~");
}

// --- Move to the trash -----------------------------------------------------------

class ScopedEnv {
 public:
  // Sets a variable of the environment for the life of the object. Only the pointer to the name is
  // kept, so the name must outlive the object, as a literal does.
  ScopedEnv(const char* name, const std::string& value) : FName(name) {
    // The old value is copied before setenv, which may make the pointer from getenv invalid.
    if (const char* old = std::getenv(name)) FOld = old, FHad = true;
    setenv(name, value.c_str(), 1);
  }
  // Being a destructor, this also restores the variable when an ASSERT ends the test early.
  ~ScopedEnv() {
    if (FHad)
      setenv(FName, FOld.c_str(), 1);
    else
      unsetenv(FName);
  }

 private:
  const char* FName;
  std::string FOld;
  // Tells a variable that was set to an empty text from one that was not set, which must be
  // removed again.
  bool FHad = false;
};

TEST_F(ReportDesktopTest, TrashMovesFilesIntoTheHomeTrashAndKeepsFolders) {
  TempTree tree{{"a.txt", 10}, {"b.txt", 20}, {"keep.txt", 40}, {"sub/"}, {"sub/c.txt", 30}};
  TempTree home;
  const ScopedEnv homeEnv("HOME", home.Root());
  // Both variables point into a temporary tree, which keeps the test away from the user's real
  // trash. The test makes only the folder "data"; the Trash folder below it is left to the move.
  const ScopedEnv dataEnv("XDG_DATA_HOME", home.Path("data"));
  fs::create_directory(home.Path("data"));
  TSearchQuery settings;
  settings.Directories = true;
  Open(tree, settings);
  // Totals before the move, so that the expected figures below are differences and need no count
  // of the tree's own entries.
  const int64_t bytes = Report.TotalBytes();
  const int64_t count = Report.FileCount();
  Select({"a.txt", "sub", "c.txt"});
  // Only the first question has a scripted answer. The later one gets the script's default, which
  // lets the move go ahead.
  Boxes.Answers = {TDialogAnswer::Cancel};
  QTest::keyClick(Report.ListView1(), Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(Boxes.Calls.size(), 1u);
  EXPECT_EQ(Boxes.Calls[0].Caption, QStringLiteral("ごみ箱へ移動"));
  // What the question is about is told to assistive technology alone
  // (test_ReportAccessibility); the box looks as it always did.
  EXPECT_EQ(Boxes.Calls[0].Style, (TDialogStyle{TDialogButtons::OkCancel, TDialogIcon::Information,
                                                TDialogDefault::Second, Boxes.Calls[0].Style.Description}));
  EXPECT_TRUE(fs::exists(tree.Path("a.txt"))) << "Cancel changes nothing";

  // The three rows are still selected after Cancel, so the command acts on the same ones.
  Report.mnuTrashClick();
  EXPECT_EQ(Boxes.Calls.size(), 2u) << "no failure messages";
  EXPECT_FALSE(fs::exists(tree.Path("a.txt")));
  EXPECT_FALSE(fs::exists(tree.Path("sub/c.txt")));
  EXPECT_TRUE(fs::is_directory(tree.Path("sub"))) << "folders are never moved";
  const fs::path trash = home.Path("data/Trash");
  EXPECT_TRUE(fs::is_regular_file(trash / "files/a.txt"));
  EXPECT_TRUE(fs::is_regular_file(trash / "files/c.txt"));
  // The info file records where the file came from, which restoring it depends on.
  std::ifstream info(trash / "info/a.txt.trashinfo");
  std::stringstream infoText;
  infoText << info.rdbuf();
  EXPECT_NE(infoText.str().find("Path=" + tree.Path("a.txt")), std::string::npos) << infoText.str();
  EXPECT_EQ(RowOf("a.txt"), -1);
  EXPECT_EQ(RowOf("c.txt"), -1);
  EXPECT_EQ(RowOf("sub"), -1) << "a folder row leaves the list, as with deleting";
  // Three rows leave the count, the folder's among them, but only the 10 and 30 bytes of the two
  // files leave the total.
  EXPECT_EQ(Report.FileCount(), count - 3);
  EXPECT_EQ(Report.TotalBytes(), bytes - 40);
  EXPECT_EQ(Report.PanelText(1).toStdString(),
            "全ファイル " + std::to_string(count - 3) + "個( " + std::to_string(bytes - 40) + " byte)");
}

TEST_F(ReportDesktopTest, TrashFailuresAreReportedPerRowAndNothingIsDeleted) {
  TempTree tree{{"a.txt", 10}, {"b.txt", 20}, {"c.txt", 30}};
  Open(tree);
  // One outcome for each file: a.txt finds no trash, b.txt fails with a reason, and c.txt is
  // really moved. The function runs only at the click, when the environment set below is in place.
  Report.Trasher = [](const std::string& path, std::string& error) {
    if (path.find("a.txt") != std::string::npos) return TTrashResult::NoTrash;
    if (path.find("b.txt") != std::string::npos) {
      error = "Permission denied";
      return TTrashResult::Failed;
    }
    return MoveToTrash(path, error);
  };
  TempTree home;
  const ScopedEnv homeEnv("HOME", home.Root());
  const ScopedEnv dataEnv("XDG_DATA_HOME", home.Path("data"));
  fs::create_directory(home.Path("data"));
  // Sorted by name, the failures come in the order a.txt, b.txt, which the indexes 1 and 2 rely
  // on.
  Report.mnuSortNameClick();
  Select({"a.txt", "b.txt", "c.txt"});
  Report.mnuTrashClick();
  // One question and two failures; the file that was moved adds no message.
  ASSERT_EQ(Boxes.Calls.size(), 3u);
  EXPECT_EQ(Boxes.Calls[1].Text,
            QString::fromStdString(tree.Path("a.txt")) +
                QStringLiteral(" をごみ箱へ移動できませんでした。\nこのボリュームには使えるごみ箱がありません。"));
  EXPECT_EQ(Boxes.Calls[1].Caption, QStringLiteral("移動失敗"));
  EXPECT_EQ(Boxes.Calls[1].Style, (TDialogStyle{TDialogButtons::Ok, TDialogIcon::Error}));
  EXPECT_EQ(Boxes.Calls[2].Text, QString::fromStdString(tree.Path("b.txt")) +
                                     QStringLiteral(" をごみ箱へ移動できませんでした。\nPermission denied"));
  EXPECT_TRUE(fs::exists(tree.Path("a.txt")));
  EXPECT_TRUE(fs::exists(tree.Path("b.txt")));
  EXPECT_FALSE(fs::exists(tree.Path("c.txt")));
  // Rows that failed stay in the list and stay selected.
  EXPECT_TRUE(Report.ListView1()->selectionModel()->isRowSelected(RowOf("a.txt")));
  EXPECT_TRUE(Report.ListView1()->selectionModel()->isRowSelected(RowOf("b.txt")));
  EXPECT_EQ(Report.FileCount(), 2);
  // Of 60 bytes only the 30 of c.txt are gone, and 10 + 20 remain.
  EXPECT_EQ(Report.TotalBytes(), 30);
}

TEST(MoveToTrash, RefusesFoldersAndNamesTheToolkitCannotCarry) {
  TempTree tree{{"sub/"}, {"bad\xFF.txt", 1}};
  std::string error;
  // These calls go straight to the function, without a window. Each refusal has a result of its
  // own, so a caller can tell a folder, a vanished file and an unusable name apart.
  EXPECT_EQ(MoveToTrash(tree.Path("sub"), error), TTrashResult::IsFolder);
  EXPECT_EQ(MoveToTrash(tree.Path("gone.txt"), error), TTrashResult::NotThere);
  EXPECT_EQ(MoveToTrash(tree.Path("bad\xFF.txt"), error), TTrashResult::NameNotUsable);
  EXPECT_TRUE(fs::exists(tree.Path("bad\xFF.txt")));
}

// --- Rename ----------------------------------------------------------------------

TEST_F(ReportDesktopTest, F2RenamesTheFocusedFileInPlace) {
  // The folder's name starts with bytes that are not valid UTF-8. A rename that took the whole
  // path through a QString would lose them and miss the file.
  TempTree tree{{"\xFF\xFE-folder/notes", 5}, {"\xFF\xFE-folder/other.txt", 1}};
  Open(tree);
  // The row number is used again after the rename, so this also shows that the row stays where it
  // was.
  const int row = RowOf("notes");
  ASSERT_GE(row, 0);
  const std::string folder = Report.Results().FolderText(Report.Model()->Row(row));
  RenameByKeys("notes", QStringLiteral("メモ.txt"));
  EXPECT_TRUE(Boxes.Calls.empty()) << (Boxes.Calls.empty() ? "" : Boxes.Calls[0].Text.toStdString());
  EXPECT_TRUE(fs::is_regular_file(tree.Path("\xFF\xFE-folder/メモ.txt"))) << "the folder keeps its bytes";
  EXPECT_FALSE(fs::exists(tree.Path("\xFF\xFE-folder/notes")));
  const TResultRow& renamed = Report.Model()->Row(row);
  EXPECT_EQ(renamed.Name, "メモ.txt");
  EXPECT_EQ(Report.Results().FolderText(renamed), folder);
  // "notes" has no extension, so this type can only come from looking it up again under the new
  // name.
  EXPECT_EQ(Report.Results().TypeText(renamed), "plain text document");
  EXPECT_EQ(Report.Model()->index(row, colName).data().toString(), QStringLiteral("メモ.txt"));
  // The new type's picture: that of the other text file.
  const auto picture = [&](int r) {
    return Report.Model()->index(r, colName).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
  };
  EXPECT_EQ(picture(row), picture(RowOf("other.txt")));
  // Two null images are equal as well, so the comparison above proves something only if a picture
  // exists.
  EXPECT_FALSE(picture(row).isNull());
  EXPECT_EQ(Report.FileCount(), 2);
}

TEST_F(ReportDesktopTest, RenameRefusesBadNamesAndNeverOverwrites) {
  TempTree tree{{"a.txt", 5}, {"b.txt", 7}, {"sub/"}};
  TSearchQuery settings;
  settings.Directories = true;
  Open(tree, settings);
  struct Case {
    QString Text;
    QString Message;
  } cases[] = {
      {QString(), QStringLiteral("名前を入力してください。")},
      {QStringLiteral("x/y.txt"), QStringLiteral("名前に「/」は使えません。")},
      {QStringLiteral(".."), QStringLiteral("「..」という名前は使えません。")},
      {QStringLiteral("b.txt"), QStringLiteral("「b.txt」という名前のファイルが既にあります。")},
      {QStringLiteral("sub"), QStringLiteral("「sub」という名前のフォルダが既にあります。")},
  };
  for (const Case& c : cases) {
    Boxes.Calls.clear();
    // Goes past the editor and straight to the check of the name. The last two cases differ only
    // in what already holds the name, a file or a folder, and the message says which.
    Report.RenameRow(RowOf("a.txt"), c.Text);
    ASSERT_EQ(Boxes.Calls.size(), 1u) << c.Text.toStdString();
    EXPECT_EQ(Boxes.Calls[0].Text, c.Message);
    EXPECT_EQ(Boxes.Calls[0].Caption, QStringLiteral("名前の変更"));
    EXPECT_EQ(RowOf("a.txt") >= 0, true);
  }
  // Opened at its end, so the position is the file's size. It would be 5 rather than 7 if a.txt
  // had replaced it.
  std::ifstream kept(tree.Path("b.txt"), std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<int>(kept.tellg()), 7) << "b.txt is untouched";
  EXPECT_TRUE(fs::is_regular_file(tree.Path("a.txt")));

  // A file that went away since the search.
  Boxes.Calls.clear();
  // Removed without the window's knowledge, so the list still has the row. The new name is free,
  // which leaves the missing source as the one reason to refuse.
  fs::remove(tree.Path("a.txt"));
  Report.RenameRow(RowOf("a.txt"), QStringLiteral("c.txt"));
  ASSERT_EQ(Boxes.Calls.size(), 1u);
  EXPECT_EQ(Boxes.Calls[0].Text, QString::fromStdString(tree.Path("a.txt")) + QStringLiteral(" が見つかりません。"));

  // Folder rows open no editor; the same name changes nothing.
  Focus("sub");
  Report.mnuRenameClick();
  EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
  Boxes.Calls.clear();
  // The name exists already, but as the row's own, so it must not be reported as taken.
  Report.RenameRow(RowOf("b.txt"), QStringLiteral("b.txt"));
  EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(ReportDesktopTest, RenameSaysWhyTheSystemRefused) {
  TempTree tree{{"a.txt", 5}};
  Open(tree);
  const QString path = QString::fromStdString(tree.Path("a.txt"));
  struct Case {
    // The errno value that the replaced Renamer returns. A value without a wording of its own,
    // such as ENAMETOOLONG, gives the general message followed by the system's text.
    int Error;
    QString Message;
  } cases[] = {
      {EEXIST, QStringLiteral("「b.txt」という名前のファイルが既にあります。")},
      {EACCES, path + QStringLiteral(" の名前を変更する権限がありません。")},
      {EPERM, path + QStringLiteral(" の名前を変更する権限がありません。")},
      {EROFS, path + QStringLiteral(" は読み取り専用のファイルシステムにあるため、名前を変更できません。")},
      {ENAMETOOLONG, path + QStringLiteral(" の名前を変更できませんでした。\n") +
                         QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))},
  };
  for (const Case& c : cases) {
    Boxes.Calls.clear();
    // Refuses without touching the disk. As b.txt does not exist, the message for EEXIST must come
    // from this answer and not from an earlier look at the folder, as when another program takes
    // the name in between.
    Report.Renamer = [&](const std::string& folder, const std::string& name, const std::string& newName) {
      std::string root = tree.Root();
      root.pop_back();
      EXPECT_EQ(folder, root);
      EXPECT_EQ(name, "a.txt");
      EXPECT_EQ(newName, "b.txt");
      return c.Error;
    };
    Report.RenameRow(RowOf("a.txt"), QStringLiteral("b.txt"));
    ASSERT_EQ(Boxes.Calls.size(), 1u) << c.Error;
    EXPECT_EQ(Boxes.Calls[0].Text, c.Message);
    EXPECT_EQ(Boxes.Calls[0].Style, (TDialogStyle{TDialogButtons::Ok, TDialogIcon::Error}));
    EXPECT_GE(RowOf("a.txt"), 0) << "the row keeps its name";
  }
}

TEST_F(ReportDesktopTest, EditorKeysStayInTheEditor) {
  TempTree tree{{"a.txt", 5}, {"b.txt", 7}};
  Open(tree);
  Focus("a.txt");
  int opened = 0;
  // Counts the call and then answers true through the comma operator.
  Report.Opener = [&](const std::string&) { return ++opened, true; };
  QTest::keyClick(Report.ListView1(), Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  // The selection is read only after the editor's queued events have run.
  QCoreApplication::processEvents();
  EXPECT_EQ(editor->selectedText(), QStringLiteral("a")) << "the stem is selected";
  // End drops the selection and goes behind the last letter, so Backspace leaves "a.tx" and Delete
  // has nothing to remove.
  QTest::keyClick(editor, Qt::Key_End);
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClick(editor, Qt::Key_Delete);  // at the end: nothing; must not delete files
  // Must select the editor's text and not the rows of the list. If it did not, the typed text
  // would be added to the rest and the file would be named "a.txz.md".
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, QStringLiteral("z.md"));
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Boxes.Calls.empty()) << "no delete confirmation";
  EXPECT_EQ(opened, 0) << "Enter commits, it does not open";
  EXPECT_TRUE(fs::is_regular_file(tree.Path("z.md")));
  EXPECT_TRUE(fs::is_regular_file(tree.Path("b.txt")));
}

// --- Save as a table -------------------------------------------------------------

TEST_F(ReportDesktopTest, SaveAsWritesEveryRowInListOrderWithItsBytes) {
  // The names hold what a table can break on: a comma, quotation marks and bytes that are not
  // valid UTF-8.
  TempTree tree{{"b,1.txt", 1234}, {"a \"q\".txt", 5}, {"bad\xFF\xFE.txt", 0}, {"sub/c.h", 10}};
  TempTree out;
  Open(tree);
  // Leaves the order in which the window was filled, so the file has to follow the list as it is
  // sorted now.
  Report.mnuSortSizeClick();
  for (TTableForm form : {TTableForm::Csv, TTableForm::Tsv}) {
    const std::string path = out.Path(form == TTableForm::Csv ? "list.csv" : "list.txt");
    // Takes the place of the file dialog. It refers to the path and form of this pass of the loop,
    // so it is set anew each time.
    Report.SavePathAsker = [&](std::string& chosen, TTableForm& chosenForm) {
      chosen = path;
      chosenForm = form;
      return true;
    };
    QTest::keyClick(Report.ListView1(), Qt::Key_S, Qt::ControlModifier);
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // Holds in both directions: the CSV file must begin with the UTF-8 byte order mark and the
    // tab-separated one must not.
    EXPECT_EQ(bytes.str().compare(0, 3, "\xEF\xBB\xBF") == 0, form == TTableForm::Csv);
    bool ok = false;
    const auto records = test::ReadTable(bytes.str(), form, ok);
    ASSERT_TRUE(ok);
    // One record more than there are rows, for the headings; row 0 is therefore record 1.
    ASSERT_EQ(records.size(), static_cast<size_t>(Report.Model()->rowCount()) + 1);
    for (int row = 0; row < Report.Model()->rowCount(); ++row) {
      const TResultRow& r = Report.Model()->Row(row);
      const std::vector<std::string>& record = records[static_cast<size_t>(row) + 1];
      ASSERT_EQ(record.size(), static_cast<size_t>(kTableColumnCount));
      EXPECT_EQ(record[colName], r.Name);
      EXPECT_EQ(record[colFolder], Report.Results().FolderText(r));
      // The type text may end in blanks, which the file does not carry, so they are cut before
      // comparing.
      std::string type = Report.Results().TypeText(r);
      while (!type.empty() && type.back() == ' ') type.pop_back();
      EXPECT_EQ(record[colType], type);
      EXPECT_EQ(QString::fromStdString(record[colModified]), Report.Model()->index(row, colModified).data().toString());
      // Behind the columns the window shows come two more: the size as a plain number, without the
      // grouping of the list, and the modification time in ISO form with the row's own offset.
      EXPECT_EQ(record[kColumnCount], std::to_string(r.Size));
      EXPECT_EQ(record[kColumnCount + 1], StampIsoText(r.Modified, r.ModifiedOffset));
    }
  }
  EXPECT_TRUE(Boxes.Calls.empty());

  // A folder that cannot take the file: a message, nothing written.
  Report.SavePathAsker = [&](std::string& chosen, TTableForm& chosenForm) {
    chosen = out.Path("missing/list.csv");
    chosenForm = TTableForm::Csv;
    return true;
  };
  Report.mnuSaveAsClick();
  ASSERT_EQ(Boxes.Calls.size(), 1u);
  // Only the beginning is compared, as the rest of the message may give the system's reason.
  EXPECT_TRUE(Boxes.Calls[0].Text.startsWith(QString::fromStdString(out.Path("missing/list.csv")) +
                                             QStringLiteral(" に保存できませんでした。")));
  // Cancelled: nothing happens.
  Report.SavePathAsker = [](std::string&, TTableForm&) { return false; };
  // The count stays at the one message from before, so cancelling is not reported as a failure.
  Report.mnuSaveAsClick();
  EXPECT_EQ(Boxes.Calls.size(), 1u);
}

}  // namespace
}  // namespace trawler
