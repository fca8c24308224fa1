// Pictures of a real search for the documentation, taken only when
// TRAWLER_SHOTS names a folder; run under a real X server:
//
//   TRAWLER_SHOTS=docs xvfb-run -a -s "-screen 0 1280x1024x24"
//     env QT_QPA_PLATFORM=xcb build/tests/search_window_test_Screenshots
//   (one command line)
//
// The search starts from the main window as a person starts it. The
// progress window is grabbed at the count timer's first tick during a walk
// of /usr for *.h; a warm /usr walks faster than that, so each entry is held
// back a little from the pump. The result window is grabbed once shown.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <gtest/gtest.h>

#include "platform/gui/ImageList.h"
#include "platform/gui/MessagePump.h"
#include "main/Main.h"
#include "platform/gui/FolderTreeView.h"
#include "report/Report.h"
#include "main/ExecuteSearch.h"
#include "search/window/Search.h"

namespace trawler {
namespace {

QPixmap GrabOnScreen(QWidget* window) {
  // From the screen when there is one, so the picture is what X shows.
  if (QScreen* screen = window->screen(); screen && qgetenv("QT_QPA_PLATFORM") != "offscreen") {
    return screen->grabWindow(window->winId());
  }
  return window->grab();
}

TEST(Screenshots, SearchOfUsrForHeaders) {
  const QString folder = qEnvironmentVariable("TRAWLER_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "set TRAWLER_SHOTS to a folder to take the pictures";
  SetupIconTheme();
  // As a person does it: pick /usr in the folder tree, type the filter, F5.
  TTWMain main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  ASSERT_TRUE(main.Tree1->SelectPath("/usr"));
  main.edtFileFilter->setEditText(QStringLiteral("*.h"));
  bool watching = false, progressTaken = false, resultTaken = false;
  SetPumpHook([] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
    while (std::chrono::steady_clock::now() < until) {
    }
  });

  QTimer watcher;
  watcher.setInterval(5);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (TWSearch && TWSearch->Running() && !watching) {
      watching = true;
      // The first tick that shows a count of hits.
      QObject::connect(TWSearch->Timer1, &QTimer::timeout, TWSearch, [&] {
        if (progressTaken || TWSearch->lblCount->text() == QStringLiteral("0")) return;
        progressTaken = true;
        // Once the new count has been painted.
        QTimer::singleShot(100, TWSearch, [&] { GrabOnScreen(TWSearch).save(folder + "/search-window.png"); });
      });
    }
    if (TWReport && TWReport->isVisible() && !resultTaken) {
      resultTaken = true;
      QTimer::singleShot(500, TWReport, [&] {
        GrabOnScreen(TWReport).save(folder + "/search-result.png");
        TWReport->close();
      });
    }
  });
  watcher.start();
  main.activateWindow();
  if (QTest::qWaitForWindowActive(&main))
    QTest::keyClick(&main, Qt::Key_F5);
  else
    main.mnuExecute->trigger();
  SetPumpHook({});
  EXPECT_TRUE(QFile::exists(folder + "/search-window.png"));
  EXPECT_TRUE(QFile::exists(folder + "/search-result.png"));
}

}  // namespace
}  // namespace trawler
