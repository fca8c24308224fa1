// The index settings dialog over a real store in a temporary cache folder.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "index/IndexStore.h"
#include "main/FolderChooser.h"
#include "main/IndexDialog.h"
#include "main/Main.h"
#include "platform/gui/FolderTreeView.h"
#include "support/AccessibleEvents.h"
#include "support/ScriptedDialogs.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace trawler {
namespace {

namespace fs = std::filesystem;

// The folder the chooser gives, "" for none; and how often it was asked.
std::string gChosen;
int gChooserCalls = 0;
// Answers at once where a real chooser would wait for the user. Its answer and its count are
// globals, which SetUp resets for each test.
std::string ScriptedChooser(QWidget*, const std::string&) {
  ++gChooserCalls;
  return gChosen;
}

// A build that reports progress until it is told to stop, then fails as a
// stopped build does; it never touches the store.
std::atomic<int> gStandInSteps{0};
// Ends only when OnProgress returns false, so a test decides how long the build lasts. The entry
// count grows by 1000 a step, and the pause of a millisecond keeps the loop from spinning. The
// last parameter is left untouched.
bool EndlessBuild(const std::string& root, const TIndexProgress& progress, std::string& error, int*) {
  for (uint64_t entries = 1;; ++entries) {
    ++gStandInSteps;
    if (!progress.OnProgress(entries * 1000, root + "sub/")) break;
    QThread::msleep(1);
  }
  error = "stopped";
  return false;
}

// The store's build, counted.
std::atomic<int> gCountedBuilds{0};
// Passes everything through to UpdateIndex and counts the call before the work starts, so a count
// of 1 means begun, not finished.
bool CountedBuild(const std::string& root, const TIndexProgress& progress, std::string& error, int* number) {
  ++gCountedBuilds;
  return UpdateIndex(root, progress, error, number);
}

// Builds an index directly, without the dialog, to prepare the store. A failure is recorded but
// does not stop the test; the returned text is the error.
std::string Built(const std::string& root) {
  std::string error;
  EXPECT_TRUE(UpdateIndex(root, TIndexProgress{}, error)) << error;
  return error;
}

// Points both the state folder and the cache folder at temporary trees, so each test starts with
// an empty store and leaves the user's own indexes alone.
class IndexDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TRAWLER_STATE_DIR", FState.Root().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", FCache.Root().c_str(), 1);
    gChosen.clear();
    gChooserCalls = 0;
    gStandInSteps = 0;
    gCountedBuilds = 0;
  }
  void TearDown() override {
    // The dialog is destroyed before the environment is restored, so that it never outlives the
    // store it was opened on.
    FDialog.reset();
    test::SetTestEnvironment();
  }
  // The tests read the rows straight after this call, so an index that should be listed from the
  // start has to be built before it. A second call replaces the dialog. The scripted chooser is
  // set before a button can be clicked.
  TIndexDialog& Open() {
    FDialog = std::make_unique<TIndexDialog>(nullptr);
    FDialog->ChooseFolder = &ScriptedChooser;
    return *FDialog;
  }
  // Runs the event loop while it waits, so the dialog can take in progress and the end of the
  // build. Gives false after 20 seconds, which is why callers assert the result.
  bool BuildEnds() {
    return QTest::qWaitFor([this] { return !FDialog->Building(); }, 20000);
  }
  // The texts of the list's rows, column by column.
  std::vector<std::vector<std::string>> Rows() const {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < FDialog->lstFolders->topLevelItemCount(); ++i) {
      std::vector<std::string> row;
      for (int c = 0; c < TIndexDialog::colCount; ++c)
        row.push_back(FDialog->lstFolders->topLevelItem(i)->text(c).toStdString());
      rows.push_back(row);
    }
    return rows;
  }

  test::TempTree FState;
  test::TempTree FCache;
  test::TScriptedDialogs FDialogs;
  std::unique_ptr<TIndexDialog> FDialog;
};

TEST_F(IndexDialogTest, TheFileMenuOpensItModallyAndEscClosesItWithNothingIndexed) {
  TTWMain window;
  window.SetSearchCommand([](ISearchHost&) {});
  const QList<QAction*> items = window.File1->actions();
  const qsizetype at = items.indexOf(window.mnuIndex);
  // indexOf gives -1 for a missing action, so this rules out both an absent entry and one with
  // nothing before it, and `at - 1` below is a valid index.
  ASSERT_GT(at, 0);
  EXPECT_EQ(items[at - 1], window.mnuClearFileFilter);
  EXPECT_EQ(window.mnuIndex->text().toStdString(), "インデックスの設定(&N)...");

  QString title;
  bool modal = false;
  // Queued before the menu entry is triggered, because trigger() does not return until the modal
  // dialog closes. The timer fires inside the dialog's own event loop, looks at it and closes it
  // with Esc.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(qobject_cast<TIndexDialog*>(dialog), nullptr);
    title = dialog->windowTitle();
    modal = dialog->isModal();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  window.mnuIndex->trigger();
  EXPECT_EQ(title.toStdString(), "インデックスの設定");
  EXPECT_TRUE(modal);
  EXPECT_TRUE(ListIndexedFolders().empty());
  EXPECT_TRUE(FDialogs.Calls.empty());
}

TEST_F(IndexDialogTest, ListsEachIndexedFolderWithItsFiguresAndProblem) {
  test::TempTree usable{{"a.txt"}, {"sub/b.txt"}};
  test::TempTree gone{{"x.txt"}};
  test::TempTree damaged{{"y.txt"}};
  for (const test::TempTree* tree : {&usable, &gone, &damaged}) Built(tree->Root());
  const std::string goneRoot = gone.Root();
  // Root() ends in "/", which is cut off so that the new name is a sibling of the folder and not
  // something inside it. The index lies in the cache folder and stays behind when the folder is
  // renamed.
  const std::string moved = goneRoot.substr(0, goneRoot.size() - 1) + "-moved";
  fs::rename(goneRoot, moved);
  {
    std::string bytes = test::Slurp(IndexFilePath(damaged.Root()));
    // XOR with a value other than zero always changes the byte, and the file keeps its length, so
    // the damage shows in the content alone.
    bytes[bytes.size() / 2] ^= 0x55;
    test::Put(IndexFilePath(damaged.Root()), bytes);
  }

  Open();
  const std::vector<TIndexedFolder> store = ListIndexedFolders();
  const auto rows = Rows();
  ASSERT_EQ(store.size(), 3u);
  ASSERT_EQ(rows.size(), 3u);
  const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d$"));
  // Row i is compared with entry i of the store, so the list has to keep the store's order.
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(store[i].Root);
    EXPECT_EQ(rows[i][TIndexDialog::colFolder], store[i].Root);
    const std::string& root = store[i].Root;
    // No count is shown from a damaged file.
    EXPECT_EQ(rows[i][TIndexDialog::colEntries], root == damaged.Root() ? "" : std::to_string(store[i].Entries));
    // Rounds up to whole kilobytes: 1 byte gives (1 + 1023) / 1024 = 1, 1024 bytes give 1 and 1025
    // give 2. A file that is not empty never shows as 0 KB.
    EXPECT_EQ(rows[i][TIndexDialog::colSize], std::to_string((store[i].BytesOnDisk + 1023) / 1024) + " KB");
    EXPECT_GT(store[i].BytesOnDisk, 0u);
    EXPECT_TRUE(stamp.match(QString::fromStdString(rows[i][TIndexDialog::colUpdated])).hasMatch())
        << rows[i][TIndexDialog::colUpdated];
    const char* problem = root == usable.Root() ? "正常"
                          : root == goneRoot    ? "フォルダがありません"
                                                : "インデックスが壊れています";
    EXPECT_EQ(rows[i][TIndexDialog::colProblem], problem);
    if (root == usable.Root()) {
      EXPECT_EQ(store[i].Entries, 3u) << "a.txt, sub and sub/b.txt";
    }
  }
  // Renamed back so that `gone` finds its folder in place when it is destroyed.
  fs::rename(moved, goneRoot);
}

// The problems a store reports, each in the window's words.
TEST(IndexProblemTextTest, SaysEachProblemInJapanese) {
  const std::pair<TIndexProblem, const char*> cases[] = {
      {TIndexProblem::FolderGone, "フォルダがありません"},
      {TIndexProblem::Corrupt, "インデックスが壊れています"},
      {TIndexProblem::ForeignVersion, "別のバージョンのインデックスです"},
      {TIndexProblem::OtherMachine, "別のコンピュータのインデックスです"},
      {TIndexProblem::Unreadable, "インデックスを読めません"},
      {TIndexProblem::Missing, "インデックスのファイルがありません"},
  };
  for (const auto& [kind, text] : cases) {
    TIndexedFolder folder;
    folder.Problem = "detail";
    folder.ProblemKind = kind;
    EXPECT_EQ(IndexProblemText(folder).toStdString(), text);
  }
  TIndexedFolder folder;
  // An empty Problem means the index is usable. Once the text is set, the kind picks the words,
  // and a kind left at its default falls back to the general wording.
  EXPECT_EQ(IndexProblemText(folder).toStdString(), "正常");
  folder.Problem = "something new";
  EXPECT_EQ(IndexProblemText(folder).toStdString(), "使用できません") << "a problem of no known kind";
}

TEST_F(IndexDialogTest, AddRebuildAndRemoveActOnTheStore) {
  test::TempTree tree{{"a.txt"}, {"b.txt"}};
  TIndexDialog& d = Open();
  // With nothing listed there is no selected folder for these two commands to act on.
  EXPECT_FALSE(d.btnRemove->isEnabled());
  EXPECT_FALSE(d.btnRebuild->isEnabled());

  // A chooser closed without a folder adds nothing.
  d.btnAdd->click();
  EXPECT_EQ(gChooserCalls, 1);
  EXPECT_FALSE(d.Building());
  EXPECT_TRUE(ListIndexedFolders().empty());

  // The chooser's folder (no final "/") is built and listed, and the end told.
  gChosen = tree.Root().substr(0, tree.Root().size() - 1);
  {
    // Lives only in this block, so it collects the announcements of this one build and not those
    // of the rebuild further down.
    test::TAccessibleEvents events;
    d.btnAdd->click();
    ASSERT_TRUE(BuildEnds());
    EXPECT_EQ(events.Announcements(),
              std::vector<QString>{QString::fromStdString(tree.Root()) + " のインデックスを作成しました。"});
  }
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0][TIndexDialog::colFolder], tree.Root());
  EXPECT_EQ(Rows()[0][TIndexDialog::colEntries], "2");
  // The new folder is selected without a click, so Rebuild and Remove can be used on it at once.
  EXPECT_EQ(d.SelectedRoot(), tree.Root());
  EXPECT_TRUE(d.btnRebuild->isEnabled());
  EXPECT_TRUE(d.lblProgress->isHidden());

  // Rebuilding sees what changed in the folder.
  test::Put(tree.Path("c.txt"), "c");
  d.btnRebuild->click();
  ASSERT_TRUE(BuildEnds());
  EXPECT_EQ(Rows()[0][TIndexDialog::colEntries], "3");
  // Rebuilding replaces the entry of the same root; a second entry would make this 2.
  ASSERT_EQ(ListIndexedFolders().size(), 1u);
  EXPECT_EQ(ListIndexedFolders()[0].Entries, 3u);
  EXPECT_TRUE(FDialogs.Calls.empty());

  // Removing asks first; No keeps the index.
  FDialogs.Answers = {TDialogAnswer::No, TDialogAnswer::Yes};
  // The scripted answers are used up in order: this click gets No and the next one Yes.
  d.btnRemove->click();
  EXPECT_EQ(ListIndexedFolders().size(), 1u);
  d.btnRemove->click();
  EXPECT_TRUE(ListIndexedFolders().empty());
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(d.btnRemove->isEnabled());
  ASSERT_EQ(FDialogs.Boxes().size(), 2u);
  EXPECT_TRUE(
      FDialogs.Boxes()[0].Text.startsWith(QString::fromStdString(tree.Root()) + " のインデックスを削除します。"));
  // The second button, No, is the default, so pressing Enter by habit does not delete the index.
  EXPECT_EQ(FDialogs.Boxes()[0].Style,
            (TDialogStyle{TDialogButtons::YesNo, TDialogIcon::Warning, TDialogDefault::Second}));
  EXPECT_TRUE(fs::exists(tree.Path("a.txt"))) << "the folder itself is left alone";
}

// A rebuild that cannot finish says why and leaves the index it had: the
// common reasons in the window's words, any other in the store's.
TEST_F(IndexDialogTest, AFailedRebuildSaysWhyAndKeepsTheOldIndex) {
  test::TempTree tree{{"a.txt"}, {"b.txt"}};
  const std::string root = tree.Root();
  const std::string moved = root.substr(0, root.size() - 1) + "-moved";
  Built(root);
  test::Put(tree.Path("c.txt"), "c");
  // The store's own seam for a write that fails.
  auto writeFails = [](const char* fault) {
    // Returns a switch for one fault: true sets the variable, false removes it. The pointer is
    // captured by value and stays valid because the callers pass string literals.
    return [fault](bool failing) {
      failing ? ::setenv("TRAWLER_INDEX_FAULT", fault, 1) : ::unsetenv("TRAWLER_INDEX_FAULT");
    };
  };
  // Fail(true) brings the trouble about and Fail(false) takes it away again. A null Reason marks a
  // failure told in the store's words, where only the system's error text is looked for.
  const struct {
    const char* Name;
    std::function<void(bool failing)> Fail;
    const char* Reason;  // the message's second line
  } failures[] = {
      {"folder gone", [&](bool failing) { failing ? fs::rename(root, moved) : fs::rename(moved, root); },
       "フォルダがありません。"},
      {"full disk", writeFails("write:ENOSPC"), "ディスクに空きがありません。"},
      {"quota", writeFails("fsync:EDQUOT"), "ディスクに空きがありません。"},
      {"I/O error", writeFails("write:EIO"), nullptr},
  };
  TIndexDialog& d = Open();
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.Name);
    FDialogs.Calls.clear();
    // The folder has to stay selected after the failure before, or Rebuild would have nothing to
    // act on.
    ASSERT_EQ(d.SelectedRoot(), root);
    failure.Fail(true);
    d.btnRebuild->click();
    // The result is kept and the fault lifted before it is asserted. A failing ASSERT leaves the
    // function at once, and the renamed folder or the set variable would then carry over into
    // later tests.
    const bool ended = BuildEnds();
    failure.Fail(false);
    ASSERT_TRUE(ended);
    ASSERT_EQ(FDialogs.Boxes().size(), 1u);
    const test::TScriptedDialogs::TCall box = FDialogs.Boxes()[0];
    const QStringList lines = box.Text.split(u'\n');
    ASSERT_EQ(lines.size(), 3) << box.Text.toStdString();
    EXPECT_EQ(lines[0], QString::fromStdString(root) + " のインデックスを作成できませんでした。");
    if (failure.Reason) {
      EXPECT_EQ(lines[1].toStdString(), failure.Reason);
    } else {
      EXPECT_TRUE(lines[1].contains(QString::fromUtf8(std::strerror(EIO)))) << lines[1].toStdString();
    }
    EXPECT_EQ(lines[2], "前のインデックスはそのまま残っています。");
    EXPECT_EQ(box.Style, (TDialogStyle{TDialogButtons::Ok, TDialogIcon::Error}));
    std::string problem;
    const std::shared_ptr<const TIndexImage> image = LoadIndex(root, &problem);
    ASSERT_NE(image, nullptr) << problem;
    // a.txt and b.txt only: c.txt was added after the first build, so a count of 3 would mean that
    // the failed rebuild had replaced the index.
    EXPECT_EQ(image->Entries.size(), 2u) << "the index before c.txt";
    EXPECT_EQ(Rows()[0][TIndexDialog::colEntries], "2");
  }
}

// The window stays responsive while a build runs; キャンセル or Esc stop it,
// the second closing the window once the build has ended, and a stop is no
// failure to report.
TEST_F(IndexDialogTest, ABuildShowsItsProgressAndStopsOnCancelOrEsc) {
  test::TempTree tree;
  gChosen = tree.Root();
  TIndexDialog& d = Open();
  d.UpdateIndexFunction = &EndlessBuild;
  d.show();
  d.activateWindow();
  // Keyboard focus needs an active window, so the hasFocus check below would fail without this
  // wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  // Cancel comes first because it leaves the window open for the second round; Esc closes it.
  for (const bool byEsc : {false, true}) {
    SCOPED_TRACE(byEsc ? "Esc" : "キャンセル");
    gStandInSteps = 0;
    d.btnAdd->click();
    ASSERT_TRUE(d.Building());
    EXPECT_FALSE(d.btnAdd->isEnabled());
    EXPECT_FALSE(d.btnRemove->isEnabled());
    EXPECT_TRUE(d.barProgress->isVisible());
    EXPECT_TRUE(d.btnCancel->isVisible());
    // The Add button that was clicked is now disabled, so the focus moves to the one command that
    // is of use during a build.
    EXPECT_TRUE(d.btnCancel->hasFocus());
    // The progress shown moves on while the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.lblProgress->text().contains(QStringLiteral("sub/")); }, 5000))
        << d.lblProgress->text().toStdString();
    if (byEsc) {
      QTest::keyClick(&d, Qt::Key_Escape);
    } else {
      d.btnCancel->click();
    }
    ASSERT_TRUE(BuildEnds());
    EXPECT_GT(gStandInSteps.load(), 0);
    EXPECT_EQ(d.isVisible(), !byEsc);
    EXPECT_TRUE(d.btnAdd->isEnabled());
    EXPECT_TRUE(d.lblProgress->isHidden());
  }
  EXPECT_TRUE(FDialogs.Calls.empty());
  EXPECT_TRUE(ListIndexedFolders().empty());
}

TEST_F(IndexDialogTest, WorksFromTheKeyboard) {
  test::TempTree tree{{"a.txt"}};
  // Indexed before the dialog opens, so that a row is selected and Remove and Rebuild are enabled;
  // Tab skips disabled buttons.
  Built(tree.Root());
  TIndexDialog& d = Open();
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  EXPECT_TRUE(d.lstFolders->hasFocus());
  EXPECT_EQ(d.lblFolders->buddy(), d.lstFolders);
  // Tab goes down the commands in the order they stand.
  const std::vector<QWidget*> chain = {d.btnAdd, d.btnRemove, d.btnRebuild, d.btnClose, d.lstFolders};
  // The walk starts on the list and ends there, which shows that the order closes into a ring. The
  // Cancel button has no place in it while no build runs.
  for (QWidget* next : chain) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  // Each command has a letter of its own (a button's letter clicks it a moment later).
  d.UpdateIndexFunction = &CountedBuild;
  // Sent to the window instead of a widget, so that Qt looks the key up as a shortcut. gChosen is
  // empty here, so Add asks for a folder once and builds nothing.
  QTest::keyClick(d.windowHandle(), Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([] { return gChooserCalls == 1; }, 2000));
  // Answering No keeps the folder in the list, which the Rebuild shortcut needs next.
  FDialogs.Answers = {TDialogAnswer::No};
  QTest::keyClick(d.windowHandle(), Qt::Key_D, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return FDialogs.Boxes().size() == 1; }, 2000));
  QTest::keyClick(d.windowHandle(), Qt::Key_R, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([] { return gCountedBuilds == 1; }, 2000));
  // The count reaches 1 when the build starts, so its end has to be waited for separately before
  // the store is read.
  ASSERT_TRUE(BuildEnds());
  EXPECT_EQ(ListIndexedFolders().size(), 1u);
  // Every control a screen reader can reach has a name.
  for (QWidget* control : std::initializer_list<QWidget*>{d.lstFolders, d.btnAdd, d.btnRemove, d.btnRebuild, d.btnClose,
                                                          d.btnCancel, d.barProgress})
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).isEmpty())
        << control->objectName().toStdString();
}

TEST(FolderChooserTest, TakesOnlyAFolderOfTheTree) {
  test::TempTree tree{{"sub/a.txt"}};
  const std::string folder = fs::canonical(tree.Path("sub")).string();
  TFolderChooser chooser(nullptr, QStringLiteral("caption"), QStringLiteral("prompt(&F):"));
  chooser.Start(std::string());
  EXPECT_TRUE(chooser.Folder().empty());
  EXPECT_FALSE(chooser.btnOK->isEnabled()) << "no folder chosen yet";
  // The top node can be the current item without standing for a folder, so OK depends on the
  // folder and not just on a selection.
  chooser.Tree1->setCurrentItem(chooser.Tree1->TopNode());
  EXPECT_FALSE(chooser.btnOK->isEnabled()) << "the top node is no folder";
  chooser.Start(folder + "/");
  EXPECT_EQ(chooser.Folder(), folder);
  EXPECT_TRUE(chooser.btnOK->isEnabled());

  // exec() blocks until the dialog closes, so the key press is queued first and arrives inside the
  // dialog's event loop.
  QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return); });
  EXPECT_EQ(chooser.exec(), QDialog::Accepted);
  QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
  // Esc gives an empty string even though the starting folder was valid, so a caller can tell a
  // cancelled choice from an accepted one.
  EXPECT_EQ(ChooseFolderIn(nullptr, QStringLiteral("caption"), QStringLiteral("prompt"), folder), std::string());
}

}  // namespace
}  // namespace trawler
