/*
 * Checks how a window's position, size and maximized state are read from and written to the ini
 * file. PutIni prepares the file, LoadPlacement applies one section to a widget, SavePlacement
 * writes it back, and Ini returns the raw bytes so that untouched lines are compared as well. The
 * last argument of both calls selects whether the maximized state takes part. The state directory
 * has to point into the temporary tree before any of them runs, because the file's path is derived
 * from it.
 */
#include "platform/gui/Placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QDialog>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/StatePaths.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace trawler {
namespace {

class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TRAWLER_STATE_DIR", FTree.Root().c_str(), 1); }
  void TearDown() override { test::UseDefaultStateDirectory(); }
  void PutIni(const std::string& bytes) { std::ofstream(IniFilePath(), std::ios::binary) << bytes; }
  std::string Ini() {
    std::ifstream in(IniFilePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The full geometry of the screen, not the available area: centring is measured against this.
  QSize Screen() { return QGuiApplication::primaryScreen()->geometry().size(); }

  test::TempTree FTree;
  QWidget FWindow;
};

TEST_F(PlacementTest, WithoutAFileTheWindowIsCentredAtItsSize) {
  // An odd difference shows the division truncating toward zero.
  FWindow.resize(Screen().width() + 301, 200);
  LoadPlacement(&FWindow, "MainWindow", true);
  // The window is 301 wider than the screen, so x is -301 / 2 = -150; rounding down would give
  // -151.
  EXPECT_EQ(FWindow.x(), -150);
  EXPECT_EQ(FWindow.y(), (Screen().height() - 200) / 2);
  EXPECT_EQ(FWindow.size(), QSize(Screen().width() + 301, 200));
  EXPECT_FALSE(FWindow.isMaximized());
}

TEST_F(PlacementTest, StoredValuesApplyAsTheyStandWithinTheWindowsLimits) {
  // Numbers may be decimal or hexadecimal: 0x20 is 32 and $1F4 is 500. The width of 100 is raised
  // to the minimum of 400, the height of 500 stands, and a Maximized value of 2 counts as set.
  PutIni("[MainWindow]\nLeft=-5\nTop=0x20\nWidth=100\nHeight=$1F4\nMaximized=2\n");
  FWindow.setMinimumSize(400, 400);
  LoadPlacement(&FWindow, "MainWindow", true);
  EXPECT_EQ(FWindow.pos(), QPoint(-5, 32));
  EXPECT_EQ(FWindow.size(), QSize(400, 500));
  EXPECT_TRUE(FWindow.windowState() & Qt::WindowMaximized);

  QWidget list;
  PutIni("[FileListWindow]\nLeft=1\nTop=2\nWidth=100\nHeight=90\nMaximized=1\n");
  LoadPlacement(&list, "FileListWindow", false);
  EXPECT_EQ(list.geometry().topLeft(), QPoint(1, 2));
  EXPECT_EQ(list.size(), QSize(100, 90));
  // Maximized=1 is in the file but is ignored, because the last argument is false.
  EXPECT_FALSE(list.windowState() & Qt::WindowMaximized);
}

TEST_F(PlacementTest, SaveWritesByWindowStateAndLeavesTheRestAlone) {
  PutIni("; mine\n[Other]\nKey=v\n");
  FWindow.move(10, 20);
  FWindow.resize(640, 480);
  SavePlacement(&FWindow, "MainWindow", true);
  EXPECT_EQ(Ini(), "; mine\n[Other]\nKey=v\n[MainWindow]\nLeft=10\nTop=20\nWidth=640\nHeight=480\nMaximized=0\n");

  FWindow.setWindowState(Qt::WindowMaximized);
  SavePlacement(&FWindow, "MainWindow", true);
  // The bounds are still those of the normal state; only the flag differs from the save before.
  EXPECT_EQ(Ini(), "; mine\n[Other]\nKey=v\n[MainWindow]\nLeft=10\nTop=20\nWidth=640\nHeight=480\nMaximized=1\n");

  // The result window writes nothing unless it is in the normal state.
  const std::string before = Ini();
  FWindow.setWindowState(Qt::WindowMinimized);
  SavePlacement(&FWindow, "FileListWindow", false);
  FWindow.setWindowState(Qt::WindowMaximized);
  SavePlacement(&FWindow, "FileListWindow", false);
  EXPECT_EQ(Ini(), before);
}

// All five keys of the main window by one replace of the file: a crash can
// never leave new bounds beside an old state.
// A stored size below the window's limits shows at the limits and is kept
// as stored until the user changes the size.
TEST_F(PlacementTest, AStoredSizeBelowTheLimitsIsKeptUnlessTheUserChangesIt) {
  PutIni("[FileListWindow]\nLeft=10\nTop=20\nWidth=100\nHeight=90\n");
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* content = new QWidget(&dialog);
  // The dialog sets no minimum itself. The limit comes from this child through the layout, and the
  // stored 100 x 90 lies below it in both directions.
  content->setMinimumSize(130, 120);
  layout->addWidget(content);
  LoadPlacement(&dialog, "FileListWindow", false);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_GE(dialog.width(), 130) << "shown within its limits";
  ASSERT_GE(dialog.height(), 120);
  SavePlacement(&dialog, "FileListWindow", false);
  // The dialog is at least 130 x 120 on screen, yet the stored numbers must be written back, not
  // the size shown.
  EXPECT_NE(Ini().find("Width=100\nHeight=90\n"), std::string::npos) << Ini();
  // Loaded again, and saved again without a change: still as stored.
  LoadPlacement(&dialog, "FileListWindow", false);
  SavePlacement(&dialog, "FileListWindow", false);
  EXPECT_NE(Ini().find("Width=100\nHeight=90\n"), std::string::npos) << Ini();

  dialog.resize(300, 200);
  SavePlacement(&dialog, "FileListWindow", false);
  EXPECT_NE(Ini().find("Width=300\nHeight=200\n"), std::string::npos) << Ini();
}

TEST_F(PlacementTest, SaveReplacesTheFileOnce) {
  PutIni("[MainWindow]\nLeft=1\n");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // IN_MOVED_TO reports a file renamed into the directory, which is how a replace by a finished
  // temporary file shows up. The watch must exist before the save.
  ASSERT_GE(::inotify_add_watch(watch, FTree.Root().c_str(), IN_MOVED_TO), 0);
  FWindow.move(10, 20);
  FWindow.resize(640, 480);
  SavePlacement(&FWindow, "MainWindow", true);
  int replaces = 0;
  alignas(inotify_event) char buffer[4096];
  // The descriptor is non-blocking, so read returns -1 once the queue is empty and the loop ends.
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->len > 0 && FTree.Root() + event->name == IniFilePath()) ++replaces;
      // Records vary in length: the fixed header is followed by len bytes of name, padding
      // included.
      p += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(replaces, 1);
  EXPECT_EQ(Ini(), "[MainWindow]\nLeft=10\nTop=20\nWidth=640\nHeight=480\nMaximized=0\n");
}

TEST_F(PlacementTest, AMinimizedMainWindowSavesTheStateBeneath) {
  FWindow.show();
  FWindow.move(10, 20);
  FWindow.resize(640, 480);
  SavePlacement(&FWindow, "MainWindow", true);
  // Kept as the expected text. The file is then deleted, so the minimized save has to write the
  // whole section again and cannot pass by leaving the old one in place.
  const std::string normal = Ini();
  ::unlink(IniFilePath().c_str());
  FWindow.showMinimized();
  SavePlacement(&FWindow, "MainWindow", true);
  EXPECT_EQ(Ini(), normal);

  FWindow.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
  SavePlacement(&FWindow, "MainWindow", true);
  // The text "Maximized=1" and its line end are 12 bytes, so this compares the end of the file.
  EXPECT_EQ(Ini().substr(Ini().size() - 12), "Maximized=1\n");
}

}  // namespace
}  // namespace trawler
