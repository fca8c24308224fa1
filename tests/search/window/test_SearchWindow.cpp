// End-to-end runs through the real search and result windows on temporary
// trees: the Execute command, the walk inside the modal progress window,
// Cancel with its confirmation, and the two endings.
#include <QAbstractItemModel>
#include <QCloseEvent>
#include <QCursor>
#include <QScreen>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QAbstractButton>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

#include "support/AccessibleEvents.h"
#include "support/ScriptedDialogs.h"
#include "support/TempTree.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FormMetrics.h"
#include "platform/gui/MessagePump.h"
#include "main/Main.h"
#include "platform/gui/FolderTreeView.h"
#include "report/Report.h"
#include "results/ResultRow.h"
#include "search/window/FindAnimation.h"
#include "main/ExecuteSearch.h"
#include "search/window/Search.h"
#include "search/window/SearchHost.h"

namespace trawler {
namespace {

using test::TempTree;

class FakeHost : public ISearchHost {
 public:
  QWidget Window;
  TSearchQuery Settings;
  std::string Root;
  std::vector<std::string> History;
  std::string FilterText;

  QWidget* HostWindow() override { return &Window; }
  TSearchQuery ReadQuery() const override { return Settings; }
  std::string RootPath() const override { return Root; }
  std::vector<std::string> FilterHistory() const override { return History; }
  void SetFilterHistory(const std::vector<std::string>& items, const std::string& text) override {
    History = items;
    FilterText = text;
  }
};

// What a person sees in the result window when it appears.
struct TShownReport {
  bool Shown = false;
  bool SearchWindowGone = false;
  int SortColumn = -1;
  bool SortAscending = false;
  int MarkedColumn = -1;  // the column whose menu item and tool button are marked
  bool MarkedAscending = false;
  QString Totals;
  std::vector<std::string> Folders;  // column 7, top to bottom
  std::vector<std::string> Names;    // column 0
};

const QString kNoHit = QStringLiteral("ファイルが見つかりませんでした。");
const QString kError = QStringLiteral("エラーが発生しました。");

class SearchWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDialogs.WhenDry = TDialogAnswer::No;
    Host.Settings.Masks = "*.txt";
  }
  void TearDown() override { SetPumpHook({}); }

  // Runs Execute; the result window, when it appears, is read and closed.
  TShownReport Run() {
    TShownReport shown;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (!TWReport || !TWReport->isVisible() || shown.Shown) return;
      shown.Shown = true;
      shown.SearchWindowGone = TWSearch == nullptr;
      shown.SortColumn = TWReport->SortColumn;
      shown.SortAscending = TWReport->SortAscending;
      for (int column = 0; column < kColumnCount; ++column) {
        if (TWReport->ColumnMenuItem(column)->isChecked() && TWReport->ColumnButton(column)->isChecked())
          shown.MarkedColumn = column;
      }
      shown.MarkedAscending = TWReport->mnuSortAcsending->isChecked() && TWReport->btnSortAcsending->isChecked();
      shown.Totals = TWReport->PanelText(1);
      const QAbstractItemModel* model = TWReport->ListView1()->model();
      for (int row = 0; row < model->rowCount(); ++row) {
        shown.Folders.push_back(model->index(row, colFolder).data().toString().toStdString());
        shown.Names.push_back(model->index(row, colName).data().toString().toStdString());
      }
      TWReport->close();
    });
    watcher.start();
    ExecuteSearch(Host);
    return shown;
  }

  // Presses Cancel from inside the pump after the n-th walked entry.
  void CancelAfterEntry(int n, std::function<void()> afterClick = {}) {
    SetPumpHook([this, n, afterClick, count = 0]() mutable {
      if (++count != n) return;
      HitsAtCancel = TWSearch->Session().FileCount();
      QTest::mouseClick(TWSearch->btnCancel, Qt::LeftButton);
      if (afterClick) afterClick();
    });
  }

  // `files` files f0.txt, f1.txt, ... in `tree`, which the search walks.
  void SearchFlatTree(TempTree& tree, int files) {
    for (int i = 0; i < files; ++i) tree.Add({"f" + std::to_string(i) + ".txt"});
    Host.Root = tree.Root();
  }

  FakeHost Host;
  test::TScriptedDialogs FDialogs;
  int64_t HitsAtCancel = -1;
};

std::string Strip(std::string dir) { return dir.substr(0, dir.size() - 1); }

TEST_F(SearchWindowTest, HitsEndInTheResultWindowSortedByFolderWithTotals) {
  TempTree tree({{"b/x.txt", 10}, {"a/c/z.txt", 1000}, {"w.txt", 2000}, {"a/y.txt", 3}, {"a/skip.dat", 5}});
  Host.Root = tree.Root();
  Host.History = {"*.dat", "*.txt", "*"};
  const TShownReport shown = Run();

  ASSERT_TRUE(shown.Shown);
  EXPECT_TRUE(shown.SearchWindowGone);
  EXPECT_EQ(shown.SortColumn, colFolder);
  EXPECT_TRUE(shown.SortAscending);
  const std::string root = Strip(tree.Root());
  EXPECT_EQ(shown.Folders, (std::vector<std::string>{root, root + "/a", root + "/a/c", root + "/b"}));
  EXPECT_EQ(shown.Totals, QStringLiteral("全ファイル 4個( 3,013 byte)"));
  EXPECT_TRUE(FDialogs.Messages().empty());
  EXPECT_EQ(Host.History, (std::vector<std::string>{"*.txt", "*.dat", "*"}));
  EXPECT_EQ(Host.FilterText, "*.txt");
  EXPECT_EQ(TWReport, nullptr);
  EXPECT_EQ(TWSearch, nullptr);
}

TEST_F(SearchWindowTest, FittedColumnsTakeTheWidestEntryOfAllRows) {
  // The root's files come first in walk order, so the long name and the
  // longer folder of the subfolder's file lie past the first 1,000 rows.
  TempTree tree;
  for (int i = 0; i < 1500; ++i) tree.Add({"f" + std::to_string(i) + ".txt"});
  const std::string longName = std::string(120, 'W') + ".txt";
  tree.Add({"subfolder-with-a-longer-name/" + longName, 5});
  Host.Root = tree.Root();
  Host.Settings.Masks = "*";
  int widths[kColumnCount] = {};
  int needed[kColumnCount] = {};
  QTimer watcher;
  watcher.setInterval(5);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!TWReport || !TWReport->isVisible() || widths[0] != 0) return;
    QTreeView* list = TWReport->ListView1();
    const QAbstractItemModel* model = list->model();
    for (int column = 0; column < kColumnCount; ++column) {
      widths[column] = list->header()->sectionSize(column);
      for (int row = 0; row < model->rowCount(); ++row) {
        needed[column] = std::max(needed[column], list->sizeHintForIndex(model->index(row, column)).width());
      }
    }
    TWReport->close();
  });
  watcher.start();
  ExecuteSearch(Host);

  for (int column : {colName, colSize, colFolder}) EXPECT_GE(widths[column], needed[column]) << column;
  // The other columns keep their designed widths, for a font whose digits
  // are 6 pixels wide: in proportion to the digits of the font in use.
  const int digit = std::max(6, QFontMetrics(FormFont(nullptr)).horizontalAdvance(QLatin1Char('0')));
  EXPECT_EQ(widths[colType], (110 * digit + 3) / 6);
  EXPECT_EQ(widths[colAttributes], (45 * digit + 3) / 6);
}

TEST_F(SearchWindowTest, EndingsWithoutHitsShowTheNoHitMessageAndNoResultWindow) {
  TempTree tree({{"a.dat"}, {"sub/b.doc"}});
  struct Case {
    const char* Name;
    std::string Root;
    std::string Filter;
  };
  const Case cases[] = {
      {"no entry matches", tree.Root(), "*.txt"},
      {"missing root", tree.Root() + "missing/", "*"},
  };
  for (const Case& c : cases) {
    FDialogs.Calls.clear();
    Host.Root = c.Root;
    Host.Settings.Masks = c.Filter;
    const TShownReport shown = Run();
    EXPECT_FALSE(shown.Shown) << c.Name;
    EXPECT_EQ(FDialogs.Messages(), std::vector<QString>{kNoHit}) << c.Name;
    EXPECT_EQ(TWReport, nullptr) << c.Name;
    EXPECT_EQ(TWSearch, nullptr) << c.Name;
  }
}

TEST_F(SearchWindowTest, CancelThenNoGoesOnAndKeepsTheHits) {
  TempTree tree;
  for (int i = 0; i < 20; ++i) tree.Add({"f" + std::to_string(i) + ".txt"});
  Host.Root = tree.Root();
  FDialogs.Answers = {TDialogAnswer::No};
  bool animatingAgain = false;
  QString label;
  CancelAfterEntry(8, [&] {
    animatingAgain = TWSearch->Animate1->Active();
    label = TWSearch->lblDirectory->text();
  });
  const TShownReport shown = Run();

  ASSERT_EQ(FDialogs.Boxes().size(), 1u);
  EXPECT_EQ(FDialogs.Boxes()[0].Text, QStringLiteral("検索を中断してもよろしいですか？"));
  EXPECT_EQ(FDialogs.Boxes()[0].Style, (TDialogStyle{TDialogButtons::YesNo, TDialogIcon::Warning}));
  EXPECT_TRUE(animatingAgain);
  EXPECT_EQ(label.toStdString(), Strip(tree.Root()));
  ASSERT_TRUE(shown.Shown);
  EXPECT_EQ(shown.Names.size(), 20u);
}

TEST_F(SearchWindowTest, CancelThenYesShowsTheHitsFoundSoFar) {
  TempTree tree;
  for (int i = 0; i < 20; ++i) tree.Add({"f" + std::to_string(i) + ".txt"});
  Host.Root = tree.Root();
  FDialogs.Answers = {TDialogAnswer::Yes};
  CancelAfterEntry(8);
  const TShownReport shown = Run();

  ASSERT_TRUE(shown.Shown);
  EXPECT_GT(HitsAtCancel, 0);
  EXPECT_LT(HitsAtCancel, 20);
  EXPECT_EQ(static_cast<int64_t>(shown.Names.size()), HitsAtCancel);
  EXPECT_EQ(shown.Totals, QStringLiteral("全ファイル %1個( 0 byte)").arg(HitsAtCancel));
}

TEST_F(SearchWindowTest, CancelThenYesBeforeAnyHitGivesTheNoHitMessage) {
  // The root holds only a folder, which is not a hit: no hit before entry 3.
  TempTree tree({{"sub/a.txt"}, {"sub/b.txt"}});
  Host.Root = tree.Root();
  FDialogs.Answers = {TDialogAnswer::Yes};
  CancelAfterEntry(1);
  const TShownReport shown = Run();

  EXPECT_EQ(HitsAtCancel, 0);
  EXPECT_FALSE(shown.Shown);
  EXPECT_EQ(FDialogs.Messages(), std::vector<QString>{kNoHit});
}

TEST_F(SearchWindowTest, TheHitLimitEndsTheRunLikeAFinishedWalk) {
  TempTree tree({{"a/1.txt"}, {"a/2.txt"}, {"b/3.txt"}, {"b/4.txt"}, {"c/5.txt"}});
  Host.Root = tree.Root();
  Host.Settings.MaxCount = 3;
  const TShownReport shown = Run();

  ASSERT_TRUE(shown.Shown);
  EXPECT_EQ(shown.Names.size(), 3u);
  EXPECT_EQ(shown.SortColumn, colFolder);
  EXPECT_TRUE(std::is_sorted(shown.Folders.begin(), shown.Folders.end()));
  EXPECT_EQ(shown.Totals, QStringLiteral("全ファイル 3個( 0 byte)"));
  EXPECT_TRUE(FDialogs.Messages().empty());
}

TEST_F(SearchWindowTest, AMalformedMaskMidWalkFailsAndLeavesAUsableListOfEarlierRows) {
  // The root's files match the first mask; the folder is no hit and never
  // reaches the masks; the first name that reaches "[" is sub/c.dat.
  TempTree tree({{"a.txt", 7}, {"b.txt", 8}, {"sub/c.dat"}});
  Host.Root = tree.Root();
  Host.Settings.Masks = "*.txt|[";
  const TShownReport shown = Run();

  EXPECT_EQ(FDialogs.Messages(), std::vector<QString>{kError});
  ASSERT_TRUE(shown.Shown);
  std::vector<std::string> names = shown.Names;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(shown.Totals, QStringLiteral("全ファイル 2個( 15 byte)"));
  // The marks and the sort state agree, so Ctrl+8 is the current column and
  // a header click on it turns the list descending.
  EXPECT_EQ(shown.MarkedColumn, shown.SortColumn);
  EXPECT_EQ(shown.MarkedAscending, shown.SortAscending);
  EXPECT_EQ(shown.SortColumn, colFolder);
  EXPECT_TRUE(shown.SortAscending);
}

TEST_F(SearchWindowTest, TheFrameCannotCloseTheWindowDuringTheWalk) {
  TempTree tree;
  for (int i = 0; i < 10; ++i) tree.Add({"f" + std::to_string(i) + ".txt"});
  Host.Root = tree.Root();
  bool stillOpen = false;
  SetPumpHook([&, count = 0]() mutable {
    if (++count != 4) return;
    TWSearch->close();
    QTest::keyClick(TWSearch, Qt::Key_Escape);
    stillOpen = TWSearch->isVisible() && TWSearch->Running();
  });
  const TShownReport shown = Run();

  EXPECT_TRUE(stillOpen);
  ASSERT_TRUE(shown.Shown);
  EXPECT_EQ(shown.Names.size(), 10u);
}

TEST_F(SearchWindowTest, ExecuteFromTheMainWindow) {
  TempTree tree({{"b/x.txt", 1}, {"a/y.txt", 2}, {"a/z.dat", 4}});
  TTWMain main;
  const std::string root = Strip(tree.Root());
  ASSERT_TRUE(main.Tree1->SelectPath(root));
  main.edtFileFilter->setEditText(QStringLiteral("  *.txt  "));
  TShownReport shown;
  QTimer watcher;
  watcher.setInterval(5);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!TWReport || !TWReport->isVisible() || shown.Shown) return;
    shown.Shown = true;
    shown.Totals = TWReport->PanelText(1);
    TWReport->close();
  });
  watcher.start();
  QTest::mouseClick(main.btnExecute, Qt::LeftButton);

  ASSERT_TRUE(shown.Shown);
  EXPECT_EQ(shown.Totals, QStringLiteral("全ファイル 2個( 3 byte)"));
  EXPECT_EQ(main.edtFileFilter->currentText(), QStringLiteral("*.txt"));
  EXPECT_EQ(main.edtFileFilter->itemText(0), QStringLiteral("*.txt"));
  EXPECT_EQ(TWReport, nullptr);
  EXPECT_EQ(TWSearch, nullptr);
}

// The count reads as the result window's counts do, in digit groups with the
// counter word right after it.
TEST_F(SearchWindowTest, TheCountIsShownInDigitGroups) {
  TempTree tree;
  SearchFlatTree(tree, 1234);
  QString ticked;
  SetPumpHook([&, count = 0]() mutable {
    if (++count != 1230) return;
    (void)QTest::qWaitFor([&] { return TWSearch->lblCount->text() != QStringLiteral("0"); }, 2000);
    ticked = TWSearch->lblCount->text();
  });
  const TShownReport shown = Run();
  ASSERT_TRUE(shown.Shown);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^1,2[0-9][0-9]$")).match(ticked).hasMatch()) << ticked.toStdString();
}

// The count and the folder are told to assistive technology at a tick of the
// count's timer once the interval has passed, never more often, and the end
// of the run at once.
TEST_F(SearchWindowTest, ProgressIsToldNowAndThenAndTheEndAtOnce) {
  TempTree tree;
  for (int i = 0; i < 20; ++i) tree.Add({"sub/f" + std::to_string(i) + ".txt"});
  Host.Root = tree.Root();
  const QString end = QStringLiteral("検索が終了しました。見つかったファイルの数：20個");
  for (const int interval : {0, 60000}) {
    SCOPED_TRACE(interval);
    test::TAccessibleEvents events;
    SetPumpHook([&, count = 0]() mutable {
      if (++count != 10) return;
      TWSearch->ProgressAnnouncementInterval = interval;
      // Two ticks of the count's timer, made quicker than its half second.
      TWSearch->Timer1->setInterval(40);
      QTest::qWait(110);
    });
    ASSERT_TRUE(Run().Shown);
    const std::vector<QString> heard = events.Announcements();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), end);
    if (interval == 0) {
      ASSERT_GE(heard.size(), 3u) << "a word at each tick";
      EXPECT_TRUE(heard[0].startsWith(QStringLiteral("見つかったファイルの数："))) << heard[0].toStdString();
      EXPECT_TRUE(heard[0].endsWith(QStringLiteral("個、") + QString::fromStdString(Strip(tree.Root()) + "/sub")))
          << heard[0].toStdString();
    } else {
      EXPECT_EQ(heard.size(), 1u) << "nothing before the interval has passed";
    }
  }
}

// Escape while walking asks the Cancel question, and Yes ends the walk as
// キャンセル does; the frame still cannot close the window.
TEST_F(SearchWindowTest, EscapeAsksTheCancelQuestion) {
  TempTree tree;
  SearchFlatTree(tree, 10);
  FDialogs.Answers.push_back(TDialogAnswer::Yes);
  SetPumpHook([&, count = 0]() mutable {
    if (++count == 4) QTest::keyClick(TWSearch, Qt::Key_Escape);
  });
  const TShownReport shown = Run();
  ASSERT_EQ(FDialogs.Calls.size(), 1u);
  EXPECT_EQ(FDialogs.Calls[0].Text, QStringLiteral("検索を中断してもよろしいですか？"));
  ASSERT_TRUE(shown.Shown);
  EXPECT_LT(shown.Names.size(), 10u);
}

// Dragged by its title band during the walk, the window follows the pointer
// and never leaves the screen, so that キャンセル stays within reach. It is
// centred before the window system first sees it.
TEST_F(SearchWindowTest, DraggedTheWindowFollowsThePointerAndStaysOnTheScreen) {
  TempTree tree;
  SearchFlatTree(tree, 10);
  SetPumpHook([&, count = 0]() mutable {
    if (++count != 3) return;
    TTWSearch& window = *TWSearch;
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_EQ(window.frameGeometry().center(), screen.center());
    QWidget* bar = window.CaptionBar();
    const QPoint grip(100, bar->height() / 2);
    const QPoint start = window.pos();
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, grip + QPoint(0, 40));
    EXPECT_EQ(window.pos(), start + QPoint(0, 40));
    const QPoint pressed = bar->mapToGlobal(grip);
    for (int step = 1; step <= 30; ++step) {
      QTest::mouseMove(bar, bar->mapFromGlobal(pressed + QPoint(step * 7, step * 17)));
      EXPECT_TRUE(screen.contains(window.frameGeometry())) << step;
    }
    QTest::mouseMove(bar, bar->mapFromGlobal(screen.bottomRight() + QPoint(500, 500)));
    EXPECT_EQ(window.frameGeometry().bottomRight(), screen.bottomRight());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->mapFromGlobal(screen.bottomRight() + QPoint(500, 500)));
    const QPoint left = window.pos();
    QTest::mouseMove(bar, grip + QPoint(0, -300));
    EXPECT_EQ(window.pos(), left) << "released, the window stays";
  });
  const TShownReport shown = Run();
  ASSERT_TRUE(shown.Shown);
}

TEST(SearchWindowMakeUp, CaptionFrameAndControls) {
  FakeHost host;
  TTWSearch window(&host.Window, host);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("検索中..."));
  EXPECT_EQ(window.ClientArea()->size(), QSize(293, 73));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  // No frame of the window manager's, which would bring minimise, maximise
  // and close buttons: the window draws its own title bar, with the caption
  // only, above the client area.
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags & Qt::FramelessWindowHint);
  EXPECT_FALSE(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window.windowType(), Qt::Dialog);
  EXPECT_EQ(window.CaptionBar()->geometry().bottom() + 1, window.ClientArea()->geometry().top());
  EXPECT_EQ(window.CaptionBar()->width(), 293);
  EXPECT_EQ(window.findChildren<QAbstractButton*>(), QList<QAbstractButton*>{window.btnCancel});
  const QImage picture = window.grab().toImage();
  const QPoint middle = window.CaptionBar()->geometry().center();
  EXPECT_EQ(picture.pixelColor(middle.x() + 100, middle.y() - 2),
            window.palette().color(QPalette::Active, QPalette::Highlight));

  struct Control {
    QWidget* Widget;
    QRect Geometry;
    QString Text;
  };
  const Control controls[] = {
      {window.lblDirectory, {56, 8, 228, 12}, {}},
      {window.Label3, {56, 24, 127, 12}, QStringLiteral("見つかったファイルの数：")},
      {window.lblCount, {184, 24, 73, 12}, QStringLiteral("0")},
      {window.Label2, {257, 24, 12, 12}, QStringLiteral("個")},
      {window.Animate1, {4, 6, 48, 50}, {}},
      {window.btnCancel, {96, 46, 100, 21}, QStringLiteral("キャンセル")},
  };
  for (const Control& c : controls) {
    EXPECT_EQ(c.Widget->geometry(), c.Geometry) << c.Widget->metaObject()->className();
    if (c.Text.isEmpty()) continue;
    if (auto* label = qobject_cast<QLabel*>(c.Widget)) {
      EXPECT_EQ(label->text(), c.Text);
    } else if (auto* button = qobject_cast<QPushButton*>(c.Widget)) {
      EXPECT_EQ(button->text(), c.Text);
    }
  }
  EXPECT_TRUE(window.lblCount->alignment() & Qt::AlignRight);
  EXPECT_FALSE(window.Animate1->Active());
  EXPECT_FALSE(window.Timer1->isActive());
  EXPECT_EQ(window.Timer1->interval(), 500);
  EXPECT_EQ(window.TW1.FileAttr(), 63);
  EXPECT_TRUE(window.TW1.SubFolders());
  EXPECT_TRUE(window.TW1.ProcessMessages());
}

}  // namespace
}  // namespace trawler
