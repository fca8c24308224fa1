#include "platform/gui/Placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/StatePaths.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TRAWLER_STATE_DIR", FTree.Root().c_str(), 1); }
  void TearDown() override { ::unsetenv("TRAWLER_STATE_DIR"); }
  void PutIni(const std::string& bytes) { std::ofstream(IniFilePath(), std::ios::binary) << bytes; }
  std::string Ini() {
    std::ifstream in(IniFilePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  QSize Screen() { return QGuiApplication::primaryScreen()->geometry().size(); }

  test::TempTree FTree;
  QWidget FWindow;
};

TEST_F(PlacementTest, WithoutAFileTheWindowIsCentredAtItsSize) {
  // An odd difference shows the division truncating toward zero.
  FWindow.resize(Screen().width() + 301, 200);
  LoadPlacement(&FWindow, "MainWindow", true);
  EXPECT_EQ(FWindow.x(), -150);
  EXPECT_EQ(FWindow.y(), (Screen().height() - 200) / 2);
  EXPECT_EQ(FWindow.size(), QSize(Screen().width() + 301, 200));
  EXPECT_FALSE(FWindow.isMaximized());
}

TEST_F(PlacementTest, StoredValuesApplyAsTheyStandWithinTheWindowsLimits) {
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
  EXPECT_EQ(Ini(), "; mine\n[Other]\nKey=v\n[MainWindow]\nLeft=10\nTop=20\nWidth=640\nHeight=480\nMaximized=1\n");

  // The result window writes nothing unless it is in the normal state.
  const std::string before = Ini();
  FWindow.setWindowState(Qt::WindowMinimized);
  SavePlacement(&FWindow, "FileListWindow", false);
  FWindow.setWindowState(Qt::WindowMaximized);
  SavePlacement(&FWindow, "FileListWindow", false);
  EXPECT_EQ(Ini(), before);
}

TEST_F(PlacementTest, AMinimizedMainWindowSavesTheStateBeneath) {
  FWindow.show();
  FWindow.move(10, 20);
  FWindow.resize(640, 480);
  SavePlacement(&FWindow, "MainWindow", true);
  const std::string normal = Ini();
  ::unlink(IniFilePath().c_str());
  FWindow.showMinimized();
  SavePlacement(&FWindow, "MainWindow", true);
  EXPECT_EQ(Ini(), normal);

  FWindow.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
  SavePlacement(&FWindow, "MainWindow", true);
  EXPECT_EQ(Ini().substr(Ini().size() - 12), "Maximized=1\n");
}

}  // namespace
}  // namespace trawler
