// Pictures of a real search for the documentation, taken only when
// TRAWLER_SHOTS names a folder; run under a real X server:
//
//   TRAWLER_SHOTS=docs xvfb-run -a -s "-screen 0 1280x1024x24" \
//     env QT_QPA_PLATFORM=xcb build/tests/search_window_test_Screenshots
//
// The progress window is grabbed at the count timer's first tick during a
// walk of /usr for *.h; a warm /usr walks faster than that, so each entry is
// held back a little from the pump. The result window is grabbed once shown.
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <gtest/gtest.h>

#include "platform/gui/ImageList.h"
#include "platform/gui/MessagePump.h"
#include "report/Report.h"
#include "search/window/Search.h"
#include "search/window/SearchHost.h"

namespace trawler {
namespace {

class UsrHost : public ISearchHost {
 public:
  QWidget Window;
  TSearchSettings Settings;
  QWidget* HostWindow() override { return &Window; }
  TSearchSettings ReadSettings() const override { return Settings; }
  std::string RootPath() const override { return "/usr/"; }
  std::vector<std::string> FilterHistory() const override { return {}; }
  void SetFilterHistory(const std::vector<std::string>&, const std::string&) override {}
};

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
  UsrHost host;
  host.Settings.FileFilter = "*.h";
  bool progressTaken = false, resultTaken = false;
  SetPumpHook([] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
    while (std::chrono::steady_clock::now() < until) {
    }
  });

  QTimer watcher;
  watcher.setInterval(5);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (TWSearch && TWSearch->Running() && !progressTaken) {
      progressTaken = true;
      QObject::connect(TWSearch->Timer1, &QTimer::timeout, TWSearch, [&, ticks = 0]() mutable {
        if (++ticks != 1) return;
        GrabOnScreen(TWSearch).save(folder + "/search-window.png");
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
  ExecuteSearch(host);
  SetPumpHook({});
  EXPECT_TRUE(progressTaken);
  EXPECT_TRUE(resultTaken);
}

}  // namespace
}  // namespace trawler
