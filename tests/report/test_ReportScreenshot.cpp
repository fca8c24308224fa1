// Not a check: with TRAWLER_SHOT_FILE set (and a real display, e.g. under
// xvfb-run with QT_QPA_PLATFORM=xcb), fills the window with a search of
// /usr/include sorted by folder and saves a picture of it there.
#include <QFontInfo>
#include <QPixmap>
#include <cstdio>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "ReportTestSupport.h"
#include "platform/gui/ImageList.h"
#include "report/ResultModel.h"

namespace trawler {
namespace {

TEST(ReportScreenshot, OfASearchOfUsrInclude) {
  const QString file = qEnvironmentVariable("TRAWLER_SHOT_FILE");
  if (file.isEmpty()) GTEST_SKIP() << "set TRAWLER_SHOT_FILE to take the picture";
  SetupIconTheme();
  TTWReport report(nullptr);
  test::FillFromSearch(report, "/usr/include/");
  ASSERT_GT(report.Model()->rowCount(), 0);
  report.resize(1200, 700);
  report.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
  // Rows around the first change of folder, so that the picture shows the order.
  int first = 0;
  for (int row = 1; row < report.Model()->rowCount(); ++row) {
    if (report.Model()->Row(row).Folder != report.Model()->Row(0).Folder) {
      first = std::max(0, row - 12);
      break;
    }
  }
  QTreeView* list = report.ListView1();
  list->scrollTo(report.Model()->index(first, 0), QAbstractItemView::PositionAtTop);
  for (int row : {first + 2, first + 3, first + 5}) {
    list->selectionModel()->select(report.Model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  report.ListView1Click();
  QTest::qWait(300);
  std::printf("list font: %s %d px\n", qPrintable(QFontInfo(list->font()).family()),
              QFontInfo(list->font()).pixelSize());
  EXPECT_TRUE(report.grab().save(file));
}

}  // namespace
}  // namespace trawler
