// The windows on a 1600 x 1000 screen at a scale of 2: 800 x 500 logical
// pixels, where the forms' designed sizes no longer fit.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QCheckBox>
#include <cstdlib>
#include <QLineEdit>
#include <QPushButton>
#include <initializer_list>

#include "main/Main.h"
#include "platform/StatePaths.h"
#include "report/Report.h"
#include "support/ScriptedDialogs.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace trawler {
namespace {

// Before the application object exists: the screen and the scale of this
// program, whatever platform the runner asked for.
const bool kScreenChosen = [] {
  ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TRAWLER_SOURCE_DIR "/tests/support/screen-1600x1000.json", 1);
  ::setenv("QT_SCALE_FACTOR", "2", 1);
  return true;
}();

class ScreenScaleTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TRAWLER_STATE_DIR", FState.Root().c_str(), 1); }
  void TearDown() override { test::UseDefaultStateDirectory(); }

  static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // The whole of `widget` shows inside its window.
  static bool ShownWhole(const QWidget* widget) {
    const QRect inWindow(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    return widget->window()->rect().contains(inWindow);
  }

  test::TempTree FState;
  test::TScriptedDialogs FDialogs;
};

TEST_F(ScreenScaleTest, TheScreenIsTheOneAskedFor) {
  ASSERT_TRUE(kScreenChosen);
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(800, 500));
}

// Opened with the content whole (the three rows under 検索実行 and the status
// bar), and within the available area, frame included.
TEST_F(ScreenScaleTest, TheMainWindowOpensWithItsContentInsideTheScreen) {
  TTWMain w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::qWait(20);
  EXPECT_TRUE(Available().contains(w.frameGeometry()))
      << w.frameGeometry().x() << "," << w.frameGeometry().y() << " " << w.frameGeometry().width() << "x"
      << w.frameGeometry().height();
  for (const QWidget* control :
       std::initializer_list<const QWidget*>{w.chkOneFileSystem, w.edtExcludeFolders, w.btnExecute})
    EXPECT_TRUE(ShownWhole(control)) << control->metaObject()->className();
  EXPECT_TRUE(ShownWhole(w.StatusBar1));
  EXPECT_GE(w.StatusBar1->mapTo(&w, QPoint(0, 0)).y(), w.zzBaseRight->mapTo(&w, QPoint(0, 0)).y() + 434);
}

// The result window's designed 743 x 557 is taller than the screen: it opens
// within the available area with its status bar in sight.
TEST_F(ScreenScaleTest, TheResultWindowOpensInsideTheScreen) {
  TTWMain main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  TTWReport report(&main);
  report.LoadPlacement();
  // Shown empty, it closes itself at once: it is looked at before that.
  report.show();
  EXPECT_TRUE(Available().contains(report.frameGeometry())) << report.frameGeometry().height();
  EXPECT_TRUE(ShownWhole(report.Bar1));
}

// A placement stored on a screen that is gone comes back onto this one.
TEST_F(ScreenScaleTest, APlacementOffEveryScreenIsBroughtBack) {
  test::Put(IniFilePath(),
            "[MainWindow]\r\nLeft=3000\r\nTop=2000\r\nWidth=700\r\nHeight=480\r\n"
            "[FileListWindow]\r\nLeft=-2000\r\nTop=100\r\nWidth=600\r\nHeight=400\r\n");
  TTWMain main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QTest::qWait(20);
  EXPECT_TRUE(Available().contains(main.frameGeometry())) << main.frameGeometry().x();
  TTWReport report(&main);
  report.LoadPlacement();
  EXPECT_TRUE(Available().contains(report.frameGeometry())) << report.frameGeometry().x();
  EXPECT_EQ(report.size(), QSize(600, 400)) << "a size that fits is kept";
}

}  // namespace
}  // namespace trawler
