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
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/resource.h>

#include "index/IndexStore.h"
#include "main/FolderChooser.h"
#include "main/IndexDialog.h"
#include "main/Main.h"
#include "platform/gui/FolderTreeView.h"
#include "support/ScriptedDialogs.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace trawler {
namespace {

namespace fs = std::filesystem;

// The folder the chooser gives, "" for none; and how often it was asked.
std::string gChosen;
int gChooserCalls = 0;
std::string ScriptedChooser(QWidget*, const std::string&) {
  ++gChooserCalls;
  return gChosen;
}

// A build that reports progress until it is told to stop, then fails as a
// stopped build does; it never touches the store.
std::atomic<int> gStandInSteps{0};
bool EndlessBuild(const std::string& root, const TIndexProgress& progress, std::string& error) {
  for (uint64_t entries = 1;; ++entries) {
    ++gStandInSteps;
    if (!progress.OnProgress(entries * 1000, root + "sub/")) break;
    QThread::msleep(1);
  }
  error = "stopped";
  return false;
}

class IndexDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TRAWLER_STATE_DIR", FState.Root().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", FCache.Root().c_str(), 1);
    gChosen.clear();
    gChooserCalls = 0;
    gStandInSteps = 0;
  }
  void TearDown() override {
    FDialog.reset();
    test::SetTestEnvironment();
  }
  TIndexDialog& Open() {
    FDialog = std::make_unique<TIndexDialog>(nullptr);
    FDialog->ChooseFolder = &ScriptedChooser;
    return *FDialog;
  }
  bool BuildEnds() {
    return QTest::qWaitFor([this] { return !FDialog->Building(); }, 20000);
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
  ASSERT_GT(at, 0);
  EXPECT_EQ(items[at - 1], window.mnuClearFileFilter);
  EXPECT_EQ(window.mnuIndex->text().toStdString(), "インデックスの設定(&N)...");

  QString title;
  bool modal = false;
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

// The problems a store reports, each in the window's words.
TEST(IndexProblemTextTest, SaysEachProblemInJapanese) {
  const std::pair<TIndexProblem, const char*> cases[] = {
      {TIndexProblem::FolderGone, "フォルダがありません"},
      {TIndexProblem::Corrupt, "インデックスが壊れています"},
      {TIndexProblem::ForeignVersion, "別のバージョンのインデックスです"},
      {TIndexProblem::OtherMachine, "別のコンピュータのインデックスです"},
      {TIndexProblem::Unreadable, "インデックスを読めません"},
  };
  for (const auto& [kind, text] : cases) {
    TIndexedFolder folder;
    folder.Problem = "detail";
    folder.ProblemKind = kind;
    EXPECT_EQ(IndexProblemText(folder).toStdString(), text);
  }
  TIndexedFolder folder;
  EXPECT_EQ(IndexProblemText(folder).toStdString(), "正常");
  folder.Problem = "something new";
  EXPECT_EQ(IndexProblemText(folder).toStdString(), "使用できません") << "a problem of no known kind";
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
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  for (const bool byEsc : {false, true}) {
    SCOPED_TRACE(byEsc ? "Esc" : "キャンセル");
    gStandInSteps = 0;
    d.btnAdd->click();
    ASSERT_TRUE(d.Building());
    EXPECT_FALSE(d.btnAdd->isEnabled());
    EXPECT_FALSE(d.btnRemove->isEnabled());
    EXPECT_TRUE(d.barProgress->isVisible());
    EXPECT_TRUE(d.btnCancel->isVisible());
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

TEST(FolderChooserTest, TakesOnlyAFolderOfTheTree) {
  test::TempTree tree{{"sub/a.txt"}};
  const std::string folder = fs::canonical(tree.Path("sub")).string();
  TFolderChooser chooser(nullptr, QStringLiteral("caption"), QStringLiteral("prompt(&F):"));
  chooser.Start(std::string());
  EXPECT_TRUE(chooser.Folder().empty());
  EXPECT_FALSE(chooser.btnOK->isEnabled()) << "no folder chosen yet";
  chooser.Tree1->setCurrentItem(chooser.Tree1->TopNode());
  EXPECT_FALSE(chooser.btnOK->isEnabled()) << "the top node is no folder";
  chooser.Start(folder + "/");
  EXPECT_EQ(chooser.Folder(), folder);
  EXPECT_TRUE(chooser.btnOK->isEnabled());

  QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return); });
  EXPECT_EQ(chooser.exec(), QDialog::Accepted);
  QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
  EXPECT_EQ(ChooseFolderIn(nullptr, QStringLiteral("caption"), QStringLiteral("prompt"), folder), std::string());
}

}  // namespace
}  // namespace trawler
