// The folder given on the command line or dropped on the main window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <gtest/gtest.h>

#include "main/Main.h"
#include "platform/gui/FileManager.h"
#include "platform/gui/FolderTreeView.h"
#include "support/ScriptedDialogs.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace trawler {
namespace {

namespace fs = std::filesystem;

// Gives each test its own main window, state folder and scripted dialogs, so a message box is
// recorded in FDialogs and can be counted.
class FolderChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TRAWLER_STATE_DIR", FState.Root().c_str(), 1);
    // The window is made after the state folder is set in the environment, so a lookup of that
    // variable during construction finds the temporary folder.
    FWindow = std::make_unique<TTWMain>();
    FWindow->SetSearchCommand([](ISearchHost&) {});
  }
  void TearDown() override {
    // The window goes first, while the environment still names the temporary folder. In the other
    // order, its destruction would run against the default state folder.
    FWindow.reset();
    test::UseDefaultStateDirectory();
  }
  // A file manager's drop of `uris` (a text/uri-list, also offered as text)
  // on `target`; whether the window took it.
  bool Drop(QWidget* target, const std::string& uris) {
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(uris));
    data.setText(QString::fromStdString(uris));
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A widget that refuses the enter event gets no drop event, as in a real drag, so a refusal at
    // either stage returns false.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
  std::string Chosen() const { return FWindow->Tree1->SelectedFolderName(); }

  test::TempTree FState;
  test::TScriptedDialogs FDialogs;
  std::unique_ptr<TTWMain> FWindow;
};

TEST_F(FolderChoiceTest, AFolderArgumentIsChosenAndShownInTheTree) {
  // The folder name ends in the byte FF, which is never valid UTF-8. A path taken through a
  // QString as UTF-8 would lose it, so the comparison below shows whether the bytes survive.
  test::TempTree tree{{"deep/\xE6\x97\xA5\xFF/sub/x.txt"}};
  std::string folder = tree.Path("deep/\xE6\x97\xA5\xFF");
  // Resolves symbolic links in the temporary path, so that it can be compared byte for byte with
  // the chosen folder.
  folder = fs::canonical(folder).string();
  EXPECT_FALSE(FWindow->mnuExecute->isEnabled());
  ASSERT_TRUE(FWindow->ChooseFolder(folder + "/"));
  EXPECT_EQ(Chosen(), folder) << "the bytes of the name as they are";
  // Two forms of one path: the tree gives it without a final slash, RootPath with exactly one,
  // even though the argument already had one.
  EXPECT_EQ(FWindow->RootPath(), folder + "/");
  EXPECT_TRUE(FWindow->mnuExecute->isEnabled());
  EXPECT_TRUE(FWindow->btnExecute->isEnabled());
  EXPECT_TRUE(FWindow->Tree1->currentItem()->parent()->isExpanded());
  // Chosen and opened: its folders show below it.
  EXPECT_TRUE(FWindow->Tree1->currentItem()->isExpanded());
  ASSERT_EQ(FWindow->Tree1->currentItem()->childCount(), 1);
  EXPECT_EQ(FWindow->Tree1->currentItem()->child(0)->text(0), QStringLiteral("sub"));
  EXPECT_TRUE(FDialogs.Calls.empty());

  // Relative steps and "..", from the current folder.
  const fs::path cwd = fs::current_path();
  // The current folder belongs to the whole process, so it is put back right after the call and
  // before the check.
  fs::current_path(tree.Path("deep"));
  EXPECT_TRUE(FWindow->ChooseFolder("./\xE6\x97\xA5\xFF/../\xE6\x97\xA5\xFF"));
  fs::current_path(cwd);
  EXPECT_EQ(Chosen(), folder);

  // The root itself.
  EXPECT_TRUE(FWindow->ChooseFolder("/"));
  // The root is its own final slash; adding another would give "//".
  EXPECT_EQ(FWindow->RootPath(), "/");
}

TEST_F(FolderChoiceTest, WhatIsNoFolderIsReportedAndChangesNothing) {
  test::TempTree tree{{"a.txt"}, {"sub/"}};
  ASSERT_TRUE(FWindow->ChooseFolder(tree.Path("sub")));
  const std::string before = FWindow->RootPath();
  for (const std::string& path : {tree.Path("a.txt"), tree.Path("missing"), std::string()}) {
    // Cleared for each path, so that the count of 1 below means one message for this path alone.
    FDialogs.Calls.clear();
    EXPECT_FALSE(FWindow->ChooseFolder(path)) << path;
    ASSERT_EQ(FDialogs.Calls.size(), 1u) << path;
    EXPECT_EQ(FDialogs.Calls[0].Text, QString::fromStdString(path) + QStringLiteral(" というフォルダはありません。"));
    EXPECT_EQ(FDialogs.Calls[0].Style, (TDialogStyle{TDialogButtons::Ok, TDialogIcon::Error}));
    EXPECT_EQ(FWindow->RootPath(), before);
  }
}

TEST_F(FolderChoiceTest, AFolderDroppedAnywhereOnTheWindowIsChosen) {
  test::TempTree tree{{"one/"}, {"two words/"}, {"file.txt"}};
  const std::string one = fs::canonical(tree.Path("one")).string();
  const std::string two = fs::canonical(tree.Path("two words")).string();
  // The lines of a text/uri-list end in CR LF, which must not become part of the path.
  EXPECT_TRUE(Drop(FWindow.get(), FileUri(one) + "\r\n"));
  EXPECT_EQ(Chosen(), one);
  // On the filter box, which takes text drops of its own: the folder is
  // chosen and the filter stays as it was.
  const QString filter = FWindow->edtFileFilter->currentText();
  // The line starting with "#" is a comment in this format and is skipped; the folder is taken
  // from the line after it.
  EXPECT_TRUE(Drop(FWindow->edtFileFilter->lineEdit(), "# from a file manager\r\n" + FileUri(two) + "\r\n"));
  EXPECT_EQ(Chosen(), two);
  EXPECT_EQ(FWindow->edtFileFilter->currentText(), filter);
  // A file, or a URI of another kind, is no folder: the drop is refused.
  EXPECT_FALSE(Drop(FWindow.get(), FileUri(tree.Path("file.txt")) + "\r\n"));
  EXPECT_FALSE(Drop(FWindow->Tree1, "https://example.org/\r\n"));
  EXPECT_EQ(Chosen(), two);
  EXPECT_TRUE(FDialogs.Calls.empty());
}

TEST(PathsOfUriList, DecodesLocalFileUrisToTheirBytes) {
  // "%20" becomes a space and "%FF" a raw byte. An empty host and "localhost" count as local,
  // while "host" and the http scheme are left out. "%2" is an incomplete escape and "%00" would
  // put a NUL into a path, so both lines are dropped. The last line counts although no line end
  // follows it.
  EXPECT_EQ(PathsOfUriList("file:///a%20b/c%FF\r\n# comment\r\nfile://localhost/x\r\nfile://host/y\r\n"
                           "http://example.org/z\r\nfile:///bad%2\r\nfile:///nul%00\r\nfile:///last"),
            (std::vector<std::string>{"/a b/c\xFF", "/x", "/last"}));
  // "#", "%" and "?" have a meaning of their own in a URI, so FileUri has to escape them for the
  // path to come back whole.
  EXPECT_EQ(PathsOfUriList(FileUri("/\xE6\x97\xA5 #%?")), std::vector<std::string>{"/\xE6\x97\xA5 #%?"});
}

TEST(Launcher, DeclaresFoldersWithAFileArgument) {
  std::ifstream in(TRAWLER_SOURCE_DIR "/src/main/trawler.desktop");
  std::stringstream text;
  text << in.rdbuf();
  // The line breaks in the search text pin the whole line, so a longer or commented-out entry does
  // not match. A launcher file that cannot be opened leaves the text empty and fails here too.
  // "%f" stands for a single path.
  EXPECT_NE(text.str().find("\nExec=trawler %f\n"), std::string::npos);
  EXPECT_NE(text.str().find("\nMimeType=inode/directory;\n"), std::string::npos);
}

}  // namespace
}  // namespace trawler
