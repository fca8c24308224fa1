// The windows at a scale of 2 on a screen where the forms' designed sizes
// no longer fit: 1600 x 1000 (800 x 500 logical), where the main window's
// content still fits whole, and 1280 x 800 (640 x 400 logical), where the
// settings panel is taller than the window can be. The build makes one
// program of this file for each screen (TRAWLER_TEST_SCREEN).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTreeWidget>
#include <QTest>
#include <cstdlib>
#include <initializer_list>
#include <set>

#include "main/FolderChooser.h"
#include "main/IndexDialog.h"
#include "main/Main.h"
#include "main/PanelScroll.h"
#include "platform/gui/FolderTreeView.h"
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
  ::setenv("QT_QPA_PLATFORM",
           "offscreen:configfile=" TRAWLER_SOURCE_DIR "/tests/support/screen-" TRAWLER_TEST_SCREEN ".json", 1);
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

  // The whole of `widget` shows in the visible part of the settings panel.
  static bool InView(const TTWMain& w, const QWidget* widget) {
    const QWidget* viewport = w.PanelScroll->viewport();
    const QRect inViewport(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
    return viewport->rect().contains(inViewport) && ShownWhole(viewport);
  }

  test::TempTree FState;
  test::TScriptedDialogs FDialogs;
};

TEST_F(ScreenScaleTest, TheScreenIsTheOneAskedFor) {
  ASSERT_TRUE(kScreenChosen);
  const QStringList asked = QStringLiteral(TRAWLER_TEST_SCREEN).split(u'x');
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(asked[0].toInt() / 2, asked[1].toInt() / 2));
}

// Opened within the available area, frame included, with the status bar
// whole. Where the settings panel is taller than the window can be, it
// scrolls and keeps its width, and a control that takes the focus (by an
// access key, or by Tab along the whole order) is scrolled into view.
TEST_F(ScreenScaleTest, TheMainWindowOpensInsideTheScreenWithEveryControlInReach) {
  TTWMain w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::qWait(20);
  EXPECT_TRUE(Available().contains(w.frameGeometry()))
      << w.frameGeometry().x() << "," << w.frameGeometry().y() << " " << w.frameGeometry().width() << "x"
      << w.frameGeometry().height();
  EXPECT_TRUE(ShownWhole(w.StatusBar1));
  EXPECT_TRUE(ShownWhole(w.PanelScroll));
  EXPECT_EQ(w.zzBaseRight->width(), 264);
  if (w.PanelScroll->height() < w.zzBaseRight->height()) {
    EXPECT_TRUE(w.PanelScroll->verticalScrollBar()->isVisible()) << "a mouse reaches the rows too";
  }

  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.Tree1->setFocus();
  QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier);
  ASSERT_EQ(QApplication::focusWidget(), w.chkUseExcludeFolders);
  EXPECT_TRUE(InView(w, w.chkUseExcludeFolders));
  // 検索実行 and both texts enabled, so that Tab stops at them as well.
  ASSERT_TRUE(w.ChooseFolder(FState.Root()));
  w.chkUseContains->setChecked(true);
  w.chkUseExcludeFolders->setChecked(true);

  w.Tree1->setFocus();
  std::set<const QWidget*> reached;
  for (int step = 0; step < 60 && !reached.count(w.chkOneFileSystem); ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    if (w.zzBaseRight->isAncestorOf(now)) {
      EXPECT_TRUE(InView(w, now)) << now->metaObject()->className() << " " << step;
    }
    reached.insert(now);
  }
  for (const QWidget* control :
       std::initializer_list<const QWidget*>{w.btnExecute, w.edtContains, w.edtExcludeFolders, w.chkOneFileSystem})
    EXPECT_TRUE(reached.count(control)) << control->accessibleName().toStdString();
  // From the tree, Tab comes back to the panel's top.
  w.Tree1->setFocus();
  QTest::keyClick(w.Tree1, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w.chkNegativeFilter);
  EXPECT_TRUE(InView(w, w.chkNegativeFilter));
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

// The index dialog's designed 720 pixels and the folder chooser's 400 are
// more than the screen holds at this scale: both open within it, every
// command in sight.
TEST_F(ScreenScaleTest, TheIndexDialogAndItsFolderChooserOpenInsideTheScreen) {
  TTWMain main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  TIndexDialog dialog(&main);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(Available().contains(dialog.frameGeometry())) << dialog.frameGeometry().width();
  for (const QWidget* control :
       std::initializer_list<const QWidget*>{dialog.lstFolders, dialog.btnClose, dialog.lblNote})
    EXPECT_TRUE(ShownWhole(control)) << control->objectName().toStdString();
  TFolderChooser chooser(&dialog, QStringLiteral("caption"), QStringLiteral("prompt"));
  chooser.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
  EXPECT_TRUE(Available().contains(chooser.frameGeometry())) << chooser.frameGeometry().height();
  EXPECT_TRUE(ShownWhole(chooser.btnOK));
}

// A placement stored on a screen that is gone comes back onto this one.
TEST_F(ScreenScaleTest, APlacementOffEveryScreenIsBroughtBack) {
  test::Put(IniFilePath(),
            "[MainWindow]\r\nLeft=3000\r\nTop=2000\r\nWidth=700\r\nHeight=480\r\n"
            "[FileListWindow]\r\nLeft=-2000\r\nTop=100\r\nWidth=500\r\nHeight=300\r\n");
  TTWMain main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QTest::qWait(20);
  EXPECT_TRUE(Available().contains(main.frameGeometry())) << main.frameGeometry().x();
  TTWReport report(&main);
  report.LoadPlacement();
  EXPECT_TRUE(Available().contains(report.frameGeometry())) << report.frameGeometry().x();
  EXPECT_EQ(report.size(), QSize(500, 300)) << "a size that fits is kept";
}

}  // namespace
}  // namespace trawler
