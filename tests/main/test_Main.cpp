/*
 * Drives a real TTWMain through its widgets, menus and keys, and checks what it shows, the query
 * it reads from its panel and the state files it leaves behind. The MainWindowTest fixture gives a
 * test its own state directory, scripted dialogs that record message boxes in Calls, and a fake
 * search that counts into gSearches. State files have to be written before Create, because the
 * window loads them while it is built. The history goes back to its file on close or on clearing,
 * the ini file when the window is destroyed, so tests reset FWindow before they read the ini.
 */
#include "main/Main.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QApplication>
#include <QMenu>
#include <QContextMenuEvent>
#include <QTreeWidgetItem>
#include <QLineEdit>
#include <QCompleter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <optional>
#include <memory>

#include "main/DatePicker.h"
#include "main/PanelScroll.h"
#include "main/SpinEdit.h"
#include "main/VersionCheck.h"
#include "platform/IniFile.h"
#include "platform/StatePaths.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FolderTreeView.h"
#include "support/ScriptedDialogs.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace trawler {
namespace {

using test::Put;
using test::Slurp;

// The fake commands get nothing but the host, so they leave their results in globals. SetUp resets
// the count; gSearchedFilter is cleared by the test that uses it.
int gSearches = 0;
void FakeSearch(ISearchHost&) { ++gSearches; }
std::string gSearchedFilter;
// Reads the query at the moment the command runs, so the recorded masks are the ones a search
// started then would use.
void RecordingSearch(ISearchHost& host) { gSearchedFilter = host.ReadQuery().Masks; }
// Throws out of the command, so a test can see where the window stops the exception and what text
// it shows.
void FailingSearch(ISearchHost&) { throw std::runtime_error("/x/trawler.ini に書き込めません"); }

class MainWindowTest : public ::testing::Test {
 protected:
  // The directory must be set before a window is created or a state path is asked for. The last
  // argument, 1, replaces a value that is already in the environment.
  void SetUp() override {
    ::setenv("TRAWLER_STATE_DIR", FState.Root().c_str(), 1);
    gSearches = 0;
  }
  void TearDown() override {
    // The window goes first: its destruction saves the placement, which must still land in this
    // test's directory and not in the default one.
    FWindow.reset();
    // Takes out a version query the test may have installed; otherwise a pretended 4.0 would put a
    // dialog into the next test.
    SetToolkitVersionQuery(nullptr);
    test::UseDefaultStateDirectory();
  }
  // On a second call the new window is built before the assignment destroys the old one, so it
  // loads the state files before the old one saves its placement. A test that needs the saved
  // placement calls FWindow.reset() first. References from an earlier call are dangling
  // afterwards.
  TTWMain& Create() {
    FWindow = std::make_unique<TTWMain>();
    FWindow->SetSearchCommand(&FakeSearch);
    return *FWindow;
  }
  // Needs a window: call Create first.
  std::vector<std::string> Items() const { return FWindow->FilterHistory(); }

  // Members are destroyed in reverse order, so the directory and the dialogs outlive the window
  // that uses them.
  test::TempTree FState;
  test::TScriptedDialogs FDialogs;
  std::unique_ptr<TTWMain> FWindow;
};

TEST_F(MainWindowTest, StartsInThePanelsInitialState) {
  TTWMain& w = Create();
  EXPECT_EQ(TWMain, &w);
  EXPECT_EQ(w.windowTitle(), "Trawler");
  EXPECT_TRUE(FDialogs.Calls.empty()) << "the toolkit is new enough";
  // First run: no history file.
  EXPECT_EQ(w.edtFileFilter->currentText(), "*");
  // The "*" is just the text of the edit box; it is not added to the list as an entry.
  EXPECT_EQ(w.edtFileFilter->count(), 0);

  for (QWidget* on : std::initializer_list<QWidget*>{
           w.edtFileFilter, w.chkNegativeFilter, w.chkNoExtention, w.chkAttrDirectory, w.chkUseDateFilter,
           w.chkAttrAnyFile, w.chkAttrHidden, w.chkAttrArchive, w.chkAttrSystem, w.chkAttrReadOnly, w.chkUseSizeFilter,
           w.chkUseMaxCount, w.Label1, w.Label2, w.Label3, w.Label6, w.Label7, w.StaticText1})
    EXPECT_TRUE(on->isEnabled()) << on->metaObject()->className();
  // The date, size and limit inputs wait for their check boxes, the Execute button for a folder.
  // On failure the message gives the widget's class, not its name.
  for (QWidget* off : std::initializer_list<QWidget*>{
           w.edtDateFilterType, w.chkDateToDate, w.edtDate1, w.edtDate2, w.chkDate, w.edtDateCount, w.chkMonth,
           w.edtMonthCount, w.chkCountNoDate, w.edtSizeFilterType, w.edtSizeFilter, w.edtMaxCount, w.btnExecute})
    EXPECT_FALSE(off->isEnabled()) << off->metaObject()->className();
  EXPECT_FALSE(w.mnuExecute->isEnabled());

  EXPECT_EQ(w.edtDateFilterType->currentIndex(), 0);
  EXPECT_EQ(w.edtSizeFilterType->currentIndex(), 0);
  EXPECT_TRUE(w.chkDateToDate->isChecked());
  // The pickers hold a whole day plus a fixed time of day; ReadQuery drops that fraction, as the
  // query cases further down show.
  EXPECT_DOUBLE_EQ(w.edtDate1->DateTime(), SystemClock().Today() + TDatePicker::kTimeOfDay);
  EXPECT_DOUBLE_EQ(w.edtDate2->DateTime(), SystemClock().Today() + TDatePicker::kTimeOfDay);
  for (TSpinEdit* edit : {w.edtDateCount, w.edtMonthCount, w.edtSizeFilter, w.edtMaxCount}) EXPECT_EQ(edit->Value(), 1);
  EXPECT_EQ(w.mnuExecute->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(w.mnuClose->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
  EXPECT_EQ(w.mnuExecute->text().toStdString(), "検索実行(&E)");
  EXPECT_EQ(w.chkNegativeFilter->text().toStdString(), "ファイル名フィルタの反転(&R)");
  EXPECT_EQ(w.zzBaseRight->width(), 264);
  EXPECT_EQ(w.minimumSize(), QSize(400, 400));
  EXPECT_EQ(w.maximumSize(), QGuiApplication::primaryScreen()->geometry().size());
}

TEST_F(MainWindowTest, AnOldToolkitIsReportedAndEndsTheRunWithoutSavingTheHistory) {
  Put(HistoryFilePath(), "*.txt\r\n");
  // Installed before Create, because the check runs while the window is created.
  SetToolkitVersionQuery([] { return PackVersion(4, 0); });
  TTWMain& w = Create();
  ASSERT_EQ(FDialogs.Calls.size(), 1u);
  EXPECT_EQ(FDialogs.Calls[0].Text.toStdString(), VersionMessage(PackVersion(4, 0)).toStdString());
  EXPECT_EQ(FDialogs.Calls[0].Caption, QStringLiteral("Trawler"));
  EXPECT_EQ(FDialogs.Calls[0].Style, (TDialogStyle{TDialogButtons::Ok, TDialogIcon::Error}));
  // The rest of creation still ran.
  EXPECT_EQ(w.edtFileFilter->currentText(), "*.txt");
  EXPECT_EQ(w.mnuExecute->shortcut(), QKeySequence(Qt::Key_F5));

  w.show();
  // Changes the list in memory so that an unwanted save would show: the file would then begin with
  // "*.c".
  w.SetFilterHistory({"*.c", "*.txt"}, "*.c");
  // A guard of this test's own: a free single shot would outlive the test and
  // end the loop of a later one (--gtest_repeat).
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(5000);
  // The request to quit was posted during creation and is handled once the loop runs, giving 0. If
  // it were missing, the guard would end the loop after five seconds with 1.
  EXPECT_EQ(QCoreApplication::exec(), 0) << "the posted request ends the loop";
  EXPECT_EQ(Slurp(HistoryFilePath()), "*.txt\r\n") << "the window was never closed";
  // Writing the placement depends on the destructor alone, so it happens although the window was
  // not closed.
  FWindow.reset();
  struct stat st {};
  EXPECT_EQ(::stat(IniFilePath().c_str(), &st), 0) << "the placement is saved as on every exit";
}

TEST_F(MainWindowTest, DateFilterRulesFollowTheCheckedOption) {
  TTWMain& w = Create();
  // setCurrentIndex does not emit activated, which Qt sends when the user picks an entry, so the
  // signal is emitted by hand to imitate a real choice.
  auto pickType = [&](int index) {
    w.edtDateFilterType->setCurrentIndex(index);
    emit w.edtDateFilterType->activated(index);
  };
  // Packs the enabled states into a string, one digit a widget in the order given, so that one
  // comparison shows the whole pattern.
  auto enabled = [](std::initializer_list<QWidget*> widgets) {
    std::string bits;
    for (QWidget* widget : widgets) bits += widget->isEnabled() ? '1' : '0';
    return bits;
  };
  // The digits stand for the field box, the four mode buttons (range, days, months, no date), the
  // two pickers and the two counts. In "111101100" the fifth digit is the disabled no-date button,
  // the sixth and seventh are the pickers, and the last two are the disabled counts.
  auto inputs = [&] {
    return enabled({w.edtDateFilterType, w.chkDateToDate, w.chkDate, w.chkMonth, w.chkCountNoDate, w.edtDate1,
                    w.edtDate2, w.edtDateCount, w.edtMonthCount});
  };

  w.chkUseDateFilter->setChecked(true);
  EXPECT_EQ(inputs(), "111101100") << "ranges on, counts and no-date option off";
  // Index 1 is the creation time, which turns on the fifth digit, the no-date button; the range
  // stays chosen, so the pickers stay on.
  pickType(1);
  EXPECT_EQ(inputs(), "111111100");
  // The no-date mode takes no input, so the last four digits all become 0.
  w.chkCountNoDate->setChecked(true);
  EXPECT_EQ(inputs(), "111110000");
  // Back on index 0 the no-date button is disabled. Since it was the checked one, the choice has
  // to move to the range, or a mode the user cannot reach would stay in force.
  pickType(0);
  EXPECT_EQ(inputs(), "111101100");
  EXPECT_TRUE(w.chkDateToDate->isChecked());
  EXPECT_FALSE(w.chkCountNoDate->isChecked());

  // Off and on again with the no-date option checked and the creation date chosen.
  pickType(1);
  w.chkCountNoDate->setChecked(true);
  // Switching the filter off disables all nine widgets but keeps the chosen field and mode, so
  // switching it on again brings back the same pattern.
  w.chkUseDateFilter->setChecked(false);
  EXPECT_EQ(inputs(), "000000000");
  w.chkUseDateFilter->setChecked(true);
  EXPECT_EQ(inputs(), "111110000");
  EXPECT_TRUE(w.chkCountNoDate->isChecked());

  // Each count follows its own button: months turn on the ninth digit, days the eighth.
  w.chkMonth->setChecked(true);
  EXPECT_EQ(inputs(), "111110001");
  w.chkDate->setChecked(true);
  EXPECT_EQ(inputs(), "111110010");
}

TEST_F(MainWindowTest, SizeAndLimitBoxesEnableTheirInputsAndKeepValues) {
  TTWMain& w = Create();
  w.chkUseSizeFilter->setChecked(true);
  EXPECT_TRUE(w.edtSizeFilterType->isEnabled());
  EXPECT_TRUE(w.edtSizeFilter->isEnabled());
  w.edtSizeFilterType->setCurrentIndex(1);
  w.edtSizeFilter->SetValue(70);
  // The values 1 and 70 stay in the disabled boxes, so ReadQuery must go by the check box and not
  // by what the inputs contain.
  w.chkUseSizeFilter->setChecked(false);
  EXPECT_FALSE(w.edtSizeFilterType->isEnabled());
  EXPECT_FALSE(w.edtSizeFilter->isEnabled());
  w.chkUseMaxCount->setChecked(true);
  EXPECT_TRUE(w.edtMaxCount->isEnabled());

  // A bound switched off is no bound, whatever its boxes hold.
  const TSearchQuery q = w.ReadQuery();
  EXPECT_EQ(q.Masks, "*");
  EXPECT_FALSE(q.Size.has_value());
  EXPECT_EQ(q.MaxCount, std::optional<int64_t>(1));
}

// Each case changes a new window and, in parallel, a default query. Comparing whole queries also
// catches a field that changed although the case did not mean it to.
TEST_F(MainWindowTest, ThePanelReadsIntoOneQuery) {
  // The cast drops the fraction and leaves the whole day number, the form in which the query holds
  // its dates.
  const int32_t today = static_cast<int32_t>(SystemClock().Today());
  struct Case {
    const char* Name;
    std::function<void(TTWMain&)> Set;          // applied to a new window
    std::function<void(TSearchQuery&)> Expect;  // applied to the default query
  } cases[] = {
      {"as it starts", [](TTWMain&) {}, [](TSearchQuery&) {}},
      {"names",
       [](TTWMain& w) {
         w.edtFileFilter->setEditText(QStringLiteral("*.c|*.h"));
         w.chkNegativeFilter->setChecked(true);
         w.chkNoExtention->setChecked(true);
         w.chkAttrDirectory->setChecked(true);
       },
       [](TSearchQuery& q) {
         q.Masks = "*.c|*.h";
         q.Invert = q.NoExtension = q.Directories = true;
       }},
      {"minimum size",
       [](TTWMain& w) {
         w.chkUseSizeFilter->setChecked(true);
         w.edtSizeFilter->SetValue(70);
       },
       [](TSearchQuery& q) {
         // Index 0 of the size box is the minimum, which is why this case sets no index.
         q.Size = TSizeBound{TSizeBound::TKind::Min, 70};
       }},
      {"maximum size",
       [](TTWMain& w) {
         w.chkUseSizeFilter->setChecked(true);
         w.edtSizeFilterType->setCurrentIndex(1);
       },
       [](TSearchQuery& q) {
         // The 1 is the spin box's starting value, as the case does not set one.
         q.Size = TSizeBound{TSizeBound::TKind::Max, 1};
       }},
      {"size kind not chosen",
       [](TTWMain& w) {
         w.chkUseSizeFilter->setChecked(true);
         // Index -1 is Qt's "nothing selected". The check box is on, yet no size bound comes out.
         w.edtSizeFilterType->setCurrentIndex(-1);
       },
       [](TSearchQuery&) {}},
      {"attribute classes",
       [](TTWMain& w) {
         w.chkAttrSystem->setChecked(false);
         w.chkAttrArchive->setChecked(false);
         w.chkAttrAnyFile->setChecked(false);
       },
       [](TSearchQuery& q) {
         // The two flags left true belong to the boxes that stay checked, hidden and read-only.
         q.Attributes = {false, true, true, false, false};
       }},
      {"between the pickers' days, no time of day",
       [](TTWMain& w) {
         w.chkUseDateFilter->setChecked(true);
         // The first day lies after the second on purpose: ReadQuery hands over 10 March and 5
         // March in the order of the pickers and does not swap them.
         w.edtDate1->SetDate(EncodeDate(2024, 3, 10));
         w.edtDate2->SetDate(EncodeDate(2024, 3, 5));
       },
       [](TSearchQuery& q) {
         q.Date = TDateTest{TDateField::Modified, TDateBetween{static_cast<int32_t>(EncodeDate(2024, 3, 10)),
                                                               static_cast<int32_t>(EncodeDate(2024, 3, 5))}};
       }},
      {"last days on the created time",
       [](TTWMain& w) {
         w.chkUseDateFilter->setChecked(true);
         // ReadQuery goes by the current index, so emitting activated is not needed here. Index 1
         // gives Created, and index 2 in the next case gives Accessed.
         w.edtDateFilterType->setCurrentIndex(1);
         w.chkDate->setChecked(true);
         w.edtDateCount->SetValue(7);
       },
       [](TSearchQuery& q) {
         q.Date = TDateTest{TDateField::Created, TDateLastDays{7}};
       }},
      {"last months on the accessed time",
       [](TTWMain& w) {
         w.chkUseDateFilter->setChecked(true);
         w.edtDateFilterType->setCurrentIndex(2);
         w.chkMonth->setChecked(true);
         w.edtMonthCount->SetValue(3);
       },
       [](TSearchQuery& q) {
         q.Date = TDateTest{TDateField::Accessed, TDateLastMonths{3}};
       }},
      {"unknown date",
       [](TTWMain& w) {
         w.chkUseDateFilter->setChecked(true);
         // With the modified time this button is disabled for the user, but setChecked works on a
         // disabled button, and ReadQuery goes by the check alone.
         w.chkCountNoDate->setChecked(true);
       },
       [](TSearchQuery& q) {
         q.Date = TDateTest{TDateField::Modified, TDateUnknown{}};
       }},
      {"the first checked mode decides",
       [](TTWMain& w) {
         w.chkUseDateFilter->setChecked(true);
         // Without this, Qt would uncheck the other buttons as soon as one is checked. With months
         // and no date both checked, months win, with the starting count of 1.
         for (QRadioButton* mode : {w.chkDateToDate, w.chkDate, w.chkMonth, w.chkCountNoDate})
           mode->setAutoExclusive(false);
         w.chkDateToDate->setChecked(false);
         w.chkMonth->setChecked(true);
         w.chkCountNoDate->setChecked(true);
       },
       [](TSearchQuery& q) {
         q.Date = TDateTest{TDateField::Modified, TDateLastMonths{1}};
       }},
      {"no mode checked: no date test",
       [](TTWMain& w) {
         w.chkUseDateFilter->setChecked(true);
         // Qt refuses to uncheck the checked button of an exclusive group, so exclusiveness must
         // go first to reach a state with no mode at all.
         w.chkDateToDate->setAutoExclusive(false);
         w.chkDateToDate->setChecked(false);
       },
       [](TSearchQuery&) {}},
      {"date test off", [](TTWMain& w) { w.chkDate->setChecked(true); }, [](TSearchQuery&) {}},
      {"hit limit",
       [](TTWMain& w) {
         w.chkUseMaxCount->setChecked(true);
         w.edtMaxCount->SetValue(25);
       },
       [](TSearchQuery& q) { q.MaxCount = 25; }},
  };
  for (const Case& c : cases) {
    // A new window for each case, since the choices of the earlier ones would otherwise add up.
    TTWMain& w = Create();
    c.Set(w);
    TSearchQuery expected;
    c.Expect(expected);
    const TSearchQuery q = w.ReadQuery();
    EXPECT_EQ(q, expected) << c.Name;
    // Names the one mix-up that matters most here in plain words: a date test where none was asked
    // for.
    if (!expected.Date && q.Date) ADD_FAILURE() << c.Name << ": a date test";
  }
  // The pickers start on today.
  TTWMain& w = Create();
  w.chkUseDateFilter->setChecked(true);
  EXPECT_EQ(w.ReadQuery().Date, (TDateTest{TDateField::Modified, TDateBetween{today, today}}));
}

TEST_F(MainWindowTest, ChoosingAFolderSetsTheRootAndEnablesExecute) {
  test::TempTree tree({{"Data/"}});
  const std::string data = tree.Path("Data");
  TTWMain& w = Create();
  // With no folder chosen the command is disabled, so F5 must not reach the fake search.
  QTest::keyClick(&w, Qt::Key_F5);
  EXPECT_EQ(gSearches, 0);

  // The first child of the top node is the file system's root, whose path is "/" and gets no
  // second slash; other folders get one appended, as the check on Data shows.
  w.Tree1->setCurrentItem(w.Tree1->TopNode()->child(0));
  EXPECT_EQ(w.RootPath(), "/");
  EXPECT_TRUE(w.mnuExecute->isEnabled());
  EXPECT_TRUE(w.btnExecute->isEnabled());

  ASSERT_TRUE(w.Tree1->SelectPath(data));
  EXPECT_EQ(w.RootPath(), data + "/");
  // The menu item and the button run the same command, so the count goes from 0 to 2.
  w.mnuExecute->trigger();
  w.btnExecute->click();
  EXPECT_EQ(gSearches, 2);

  // An empty folder name clears the root and disables the command again.
  w.Tree1Change("");
  EXPECT_EQ(w.RootPath(), "");
  EXPECT_FALSE(w.mnuExecute->isEnabled());

  w.Tree1->setCurrentItem(w.Tree1->TopNode());
  EXPECT_FALSE(w.btnExecute->isEnabled());
  // Whatever name the top node would report, it is never a root.
  w.Tree1Change("/");
  EXPECT_FALSE(w.mnuExecute->isEnabled());
  // Triggering a disabled action does nothing in Qt, so the count stays at 2.
  w.mnuExecute->trigger();
  EXPECT_EQ(gSearches, 2);
}

// Enter in the filter box or the folder tree starts the search as F5 does,
// and only where the command is enabled; Enter elsewhere does not.
TEST_F(MainWindowTest, EnterInTheFilterBoxOrTheTreeStartsTheSearch) {
  TTWMain& w = Create();
  QTest::keyClick(w.Tree1, Qt::Key_Return);
  EXPECT_EQ(gSearches, 0) << "no folder chosen yet";
  w.Tree1->setCurrentItem(w.Tree1->TopNode()->child(0));
  // Return in the tree, Return in the box and Enter on the keypad make three. Qt reports the
  // keypad's key as Key_Enter with its own modifier, so it needs a check of its own.
  QTest::keyClick(w.Tree1, Qt::Key_Return);
  QTest::keyClick(w.edtFileFilter->lineEdit(), Qt::Key_Return);
  QTest::keyClick(w.edtFileFilter->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(gSearches, 3);
  // Return with Shift, or in a check box, must leave the count at 3.
  QTest::keyClick(w.edtFileFilter->lineEdit(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(w.chkNoExtention, Qt::Key_Return);
  EXPECT_EQ(gSearches, 3);
}

// The status bar shows whole along the window's bottom, as tall as its text
// needs, under the tree and the panel.
TEST_F(MainWindowTest, TheStatusBarShowsWhole) {
  TTWMain& w = Create();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QRect bar = w.StatusBar1->geometry();
  // QRect::bottom() is top + height - 1, so the window's last pixel row is height() - 1.
  EXPECT_EQ(bar.bottom(), w.height() - 1);
  EXPECT_GE(bar.height(), 19);
  EXPECT_GE(bar.height(), w.StatusBar1->fontMetrics().height() + 2);
  EXPECT_GE(bar.height(), w.StatusBar1->minimumSizeHint().height());
  // The central widget must end above the bar's first row, or the two would overlap.
  EXPECT_LE(w.centralWidget()->geometry().bottom(), bar.top() - 1);
}

// Where the window has the panel's height, the panel's scroll area shows
// nothing of itself: the panel at its place, its whole height, no bar. The
// folder masks' text has a line of its own, as wide as the file name filter.
TEST_F(MainWindowTest, ThePanelStaysPutWhereTheWindowHasItsHeight) {
  TTWMain& w = Create();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // The checks below hold where the area is at least as tall as the panel's minimum; on a lower
  // one the test stops here.
  ASSERT_GE(w.PanelScroll->height(), w.zzBaseRight->minimumHeight());
  // The panel's corner in the scroll area's coordinates: (0, 0) means that neither a frame nor a
  // scroll offset moves it.
  EXPECT_EQ(w.zzBaseRight->mapTo(w.PanelScroll, QPoint(0, 0)), QPoint(0, 0));
  EXPECT_EQ(w.zzBaseRight->size(), w.PanelScroll->size());
  EXPECT_EQ(w.PanelScroll->width(), 264);
  EXPECT_FALSE(w.PanelScroll->verticalScrollBar()->isVisible());
  EXPECT_EQ(w.edtExcludeFolders->geometry().left(), w.edtFileFilter->geometry().left());
  EXPECT_EQ(w.edtExcludeFolders->width(), w.edtFileFilter->width());
  EXPECT_GT(w.edtExcludeFolders->y(), w.chkUseExcludeFolders->geometry().bottom());
}

// Whatever the history holds, the search gets exactly what was typed: the
// box completes nothing by itself, not even a prefix or another case.
TEST_F(MainWindowTest, TheSearchTakesExactlyTheTypedFilter) {
  test::TempTree tree({{"Data/"}});
  // Entries chosen to tempt a completer: "*.m" is a prefix of "*.md", "read" of "readme*", and
  // "*.txt" equals "*.TXT" except for case.
  Put(HistoryFilePath(), "*.md\r\n*.TXT\r\nreadme*\r\n");
  TTWMain& w = Create();
  w.SetSearchCommand(&RecordingSearch);
  // A folder must be chosen, or the command stays disabled and F5 records nothing.
  ASSERT_TRUE(w.Tree1->SelectPath(tree.Path("Data")));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QLineEdit* edit = w.edtFileFilter->lineEdit();
  ASSERT_NE(edit, nullptr);
  const struct { const char* Typed; } cases[] = {{"*"}, {"*.m"}, {"*.txt"}, {"read"}, {"*.md"}};
  for (const auto& c : cases) {
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(c.Typed));
    EXPECT_EQ(w.edtFileFilter->currentText().toStdString(), c.Typed);
    // Inline completion would append the rest of an entry and select it, so a selection would give
    // it away even before the text is compared.
    EXPECT_FALSE(edit->hasSelectedText()) << c.Typed;
    QTest::keyClick(edit, Qt::Key_Return);
    w.btnExecute->setFocus();  // leaving the box finishes its editing
    EXPECT_EQ(w.edtFileFilter->currentText().toStdString(), c.Typed);
    // Return has already started a search, so the record is cleared here and the comparison sees
    // what F5 passed on.
    gSearchedFilter.clear();
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_EQ(gSearchedFilter, c.Typed);
  }
  // Qt gives an editable combo box a completer by default, so a null one shows that it was taken
  // away.
  EXPECT_EQ(w.edtFileFilter->completer(), nullptr);
  EXPECT_EQ(w.edtFileFilter->count(), 3) << "the list still drops down with the history";
}

// The first Alt+F after start opens the File menu, Alt+H the Help menu; the
// check boxes that mark the same letters keep their captions.
TEST_F(MainWindowTest, AltWithAMenusLetterOpensThatMenu) {
  TTWMain& w = Create();
  w.show();
  QApplication::setActiveWindow(&w);
  // Shortcuts work in the active window, so the keys wait until the window system has made it
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // File comes twice: the third round shows that its letter still works after another menu has
  // been opened and closed.
  const struct {
    Qt::Key Key;
    QMenu* Menu;
  } cases[] = {{Qt::Key_F, w.File1}, {Qt::Key_H, w.mnuHelp}, {Qt::Key_F, w.File1}};
  for (const auto& c : cases) {
    // Sent to the native window rather than to a widget, so that the key takes Qt's usual way
    // through shortcut handling.
    QTest::keyClick(w.windowHandle(), c.Key, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.Menu->isVisible(); }, 1000)) << c.Menu->title().toStdString();
    c.Menu->close();
    // Lets pending events run so that the closed menu is gone before the next key arrives.
    QTest::qWait(10);
  }
  // The two boxes carry the same letters, F and H; had a key reached them instead of the menus,
  // they would now be checked.
  EXPECT_FALSE(w.chkAttrDirectory->isChecked());
  EXPECT_FALSE(w.chkCountNoDate->isChecked());
  EXPECT_EQ(w.chkAttrDirectory->text().toStdString(), "ディレクトリもカウントする(&F)");
  EXPECT_EQ(w.chkCountNoDate->text().toStdString(), "日付情報が不明のファイルを検索(&H)");
  // Letters no menu uses still reach their controls.
  QTest::keyClick(w.windowHandle(), Qt::Key_N, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.chkNoExtention->isChecked(); }, 1000));
}

// A right click on a folder of the tree chooses it and offers 検索実行 for
// it; on the top node the command is offered disabled.
TEST_F(MainWindowTest, ARightClickOnAFolderOffersTheSearchOfThatFolder) {
  test::TempTree tree({{"Data/Sub/"}, {"Other/"}});
  TTWMain& w = Create();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(w.Tree1->SelectPath(tree.Path("Other")));
  ASSERT_TRUE(w.Tree1->SelectPath(tree.Path("Data")));
  // A collapsed folder's children have no rectangle on screen, so Data must be open before Sub can
  // be clicked.
  w.Tree1->currentItem()->setExpanded(true);
  QTreeWidgetItem* sub = w.Tree1->currentItem()->child(0);
  ASSERT_NE(sub, nullptr);
  // Sends the context menu event to the middle of the item's row and returns the popup then open,
  // or null if there is none. sendEvent is synchronous, so getting the menu back relies on the
  // window showing it without waiting for it to close.
  auto rightClick = [&](QTreeWidgetItem* item) -> QMenu* {
    w.Tree1->scrollToItem(item);
    const QPoint at = w.Tree1->visualItemRect(item).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.Tree1->viewport()->mapToGlobal(at));
    QApplication::sendEvent(w.Tree1->viewport(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  };

  QMenu* menu = rightClick(sub);
  ASSERT_NE(menu, nullptr);
  // The menu holds the window's own action, not a copy, so its enabled state is the one checked
  // below.
  EXPECT_EQ(menu->actions(), QList<QAction*>{w.mnuExecute});
  // The right click itself made Sub the current folder; Data was selected before it.
  EXPECT_EQ(w.RootPath(), tree.Path("Data/Sub/"));
  EXPECT_TRUE(w.mnuExecute->isEnabled());
  menu->setActiveAction(w.mnuExecute);
  QTest::keyClick(menu, Qt::Key_Return);
  EXPECT_EQ(gSearches, 1);
  // Gives the closed menu time to finish before the next one is asked for.
  QTest::qWait(10);

  // The top node is no folder, so choosing it disables the shared action while the menu still
  // appears.
  menu = rightClick(w.Tree1->TopNode());
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(w.mnuExecute->isEnabled());
  menu->close();
}

TEST_F(MainWindowTest, LoadsTheHistoryFileByItsLineRules) {
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "*." + std::to_string(i) + "\r\n";
  // A last line without a line end still counts. An empty file gives an empty text, unlike a
  // missing one, which gives "*", and an empty first line is an entry of its own. The row with a
  // NUL passes its length, 20 bytes, so that the literal does not end there; it yields 2 entries,
  // so the line after the NUL is not loaded. Fifteen lines all stay.
  struct Case {
    std::string Bytes;
    size_t Count;
    std::string Text;
  } cases[] = {
      {"*.txt\r\n*.c\r\n*.h", 3, "*.txt"},
      {"", 0, ""},
      {"\r\n*.txt\r\n", 2, ""},
      {std::string("*.a\r\n*.b\0junk\r\n*.c\r\n", 20), 2, "*.a"},
      {fifteen, 15, "*.0"},
  };
  for (const Case& c : cases) {
    Put(HistoryFilePath(), c.Bytes);
    TTWMain& w = Create();
    EXPECT_EQ(w.edtFileFilter->count(), static_cast<int>(c.Count)) << c.Bytes;
    EXPECT_EQ(w.edtFileFilter->currentText().toStdString(), c.Text) << c.Bytes;
  }
  // The window still open is the one from the last case, with "*.0" to "*.14".
  EXPECT_EQ(Items().back(), "*.14");
}

TEST_F(MainWindowTest, AFailureLeavingTheExecuteCommandIsShownAndTheWindowGoesOn) {
  TTWMain& w = Create();
  w.SetSearchCommand(&FailingSearch);
  // Chooses "/" so that the button is enabled and the click reaches the command.
  w.Tree1->setCurrentItem(w.Tree1->TopNode()->child(0));
  // Qt does not support exceptions that leave a slot, so the window has to catch this one itself
  // and turn it into a dialog.
  w.btnExecute->click();
  ASSERT_EQ(FDialogs.Calls.size(), 1u);
  EXPECT_EQ(FDialogs.Calls[0].Text.toStdString(), "/x/trawler.ini に書き込めません");
  EXPECT_EQ(FDialogs.Calls[0].Style, (TDialogStyle{TDialogButtons::Ok, TDialogIcon::Error}));
  EXPECT_TRUE(w.btnExecute->isEnabled());
}

TEST_F(MainWindowTest, ClosingSavesTheHistoryAndAFailureStillCloses) {
  TTWMain& w = Create();
  // The first argument is the list, the second the text shown in the box.
  w.SetFilterHistory({"*.txt", "*.c"}, "*.txt");
  w.show();
  EXPECT_TRUE(w.close());
  EXPECT_EQ(Slurp(HistoryFilePath()), "*.txt\r\n*.c\r\n");

  // A folder in the history file's place cannot be replaced by a file.
  ::unlink(HistoryFilePath().c_str());
  ::mkdir(HistoryFilePath().c_str(), 0755);
  TTWMain& again = Create();
  again.show();
  EXPECT_TRUE(again.close());
  EXPECT_FALSE(again.isVisible());
  // One entry in all: loading with a folder in the file's place raised no message, just the failed
  // save did, and the window closed all the same.
  ASSERT_EQ(FDialogs.Calls.size(), 1u);
  EXPECT_EQ(FDialogs.Calls[0].Text.toStdString(), "ファイル " + HistoryFilePath() + " を作成できません");
  EXPECT_EQ(FDialogs.Calls[0].Caption, QStringLiteral("Trawler"));
  EXPECT_EQ(FDialogs.Calls[0].Style, (TDialogStyle{TDialogButtons::Ok, TDialogIcon::Error}));
  ::rmdir(HistoryFilePath().c_str());
}

TEST_F(MainWindowTest, ClearingTheHistoryKeepsTheTextAndEmptiesTheFile) {
  Put(HistoryFilePath(), "*.txt\r\n*.c\r\n");
  TTWMain& w = Create();
  // The text is not in the list, so what stays after clearing is the box's own text and no entry.
  w.edtFileFilter->setEditText("*.cpp");
  // The command writes the file at once; the window is still open when the file is read below.
  w.mnuClearFileFilter->trigger();
  EXPECT_EQ(w.edtFileFilter->count(), 0);
  EXPECT_EQ(w.edtFileFilter->currentText(), "*.cpp");
  EXPECT_EQ(Slurp(HistoryFilePath()), "");
}

// Entries that do not decode show replacement characters; left alone they
// go back to the file, and into the search, as the bytes they were.
TEST_F(MainWindowTest, UneditedHistoryEntriesKeepTheirBytes) {
  // A lone E9 before "*" is not valid UTF-8, and FF and FE do not occur in UTF-8 at all, so going
  // through QString and back would lose these bytes.
  const std::string history = "caf\xe9*\r\n*.txt\r\n\xff\xfe|*.c\r\n";
  Put(HistoryFilePath(), history);
  TTWMain& w = Create();
  EXPECT_EQ(w.ReadQuery().Masks, "caf\xe9*");
  w.show();
  EXPECT_TRUE(w.close());
  EXPECT_EQ(Slurp(HistoryFilePath()), history);

  TTWMain& again = Create();
  // Choosing the third entry from the list is no edit, so its raw bytes must reach the query.
  again.edtFileFilter->setCurrentIndex(2);
  EXPECT_EQ(again.ReadQuery().Masks, "\xff\xfe|*.c");
  again.mnuClearFileFilter->trigger();
  EXPECT_EQ(again.ReadQuery().Masks, "\xff\xfe|*.c") << "the text kept by clearing";
  // Once the text is changed, the query must follow the new text and forget the kept bytes.
  again.edtFileFilter->setEditText("*.h");
  EXPECT_EQ(again.ReadQuery().Masks, "*.h");
}

// FIFOs in the state files' places: the start-up does not wait for a
// writer, the history falls back to "*", and the close reports the history
// file as not writable and leaves the FIFO.
TEST_F(MainWindowTest, StateFilesThatAreNoRegularFilesAreRefused) {
  ASSERT_EQ(::mkfifo(HistoryFilePath().c_str(), 0644), 0);
  // Both exist before Create: a plain blocking open for reading would wait here for a writer and
  // hang the test.
  ASSERT_EQ(::mkfifo(IniFilePath().c_str(), 0644), 0);
  TTWMain& w = Create();
  EXPECT_EQ(w.edtFileFilter->currentText(), "*");
  w.show();
  EXPECT_TRUE(w.close());
  // The one message is about the history; the ini file's FIFO has caused none up to here.
  ASSERT_EQ(FDialogs.Calls.size(), 1u);
  EXPECT_EQ(FDialogs.Calls[0].Text.toStdString(), "ファイル " + HistoryFilePath() + " を作成できません");
  struct stat st {};
  ASSERT_EQ(::lstat(HistoryFilePath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ::unlink(HistoryFilePath().c_str());
  ::unlink(IniFilePath().c_str());
}

TEST_F(MainWindowTest, PlacementIsRestoredAndSavedByWindowState) {
  Put(IniFilePath(),
      "[MainWindow]\r\nLeft=-5\r\nTop=0x20\r\nWidth=100\r\nHeight=500\r\n[FileListWindow]\r\nLeft=7\r\n");
  TTWMain& w = Create();
  // Left -5 is raised to 0, and Top 0x20 is read as hexadecimal 32. Width 100 grows to the minimum
  // of 400 in the next check, while Height 500 fits and stays.
  EXPECT_EQ(w.pos(), QPoint(0, 32)) << "brought within the screen";
  EXPECT_EQ(w.size(), QSize(400, 500));
  w.setWindowState(Qt::WindowMaximized);
  FWindow.reset();  // destroying the window saves its placement
  // While maximized, the window adds Maximized=1 and leaves the normal placement as it was
  // written, even "-5" and "0x20". The other section passes through unchanged.
  EXPECT_EQ(Slurp(IniFilePath()),
            "[MainWindow]\r\nLeft=-5\r\nTop=0x20\r\nWidth=100\r\nHeight=500\r\nMaximized=1\r\n[FileListWindow]\r\nLeft="
            "7\r\n");

  TTWMain& next = Create();
  EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);
  // Back in the normal state the window's own position and size are saved, so the numbers set here
  // replace the old ones.
  next.setWindowState(Qt::WindowNoState);
  next.move(3, 4);
  next.resize(500, 420);
  FWindow.reset();
  TIniFile ini(IniFilePath());
  EXPECT_EQ(ini.ReadInteger("MainWindow", "Left", 0), 3);
  EXPECT_EQ(ini.ReadInteger("MainWindow", "Width", 0), 500);
  // The default is true, so the check fails if the key is missing and not just if it is wrong.
  EXPECT_FALSE(ini.ReadBool("MainWindow", "Maximized", true));
  EXPECT_EQ(ini.ReadInteger("FileListWindow", "Left", 0), 7);
}

TEST_F(MainWindowTest, FirstRunIsCentredAndLeavesBothFilesBehind) {
  TTWMain& w = Create();
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(w.pos(), QPoint((screen.width() - w.width()) / 2, (screen.height() - w.height()) / 2));
  w.show();
  w.close();
  // Close has written the history; the ini file needs the destructor.
  FWindow.reset();
  struct stat st {};
  EXPECT_EQ(::stat(HistoryFilePath().c_str(), &st), 0);
  EXPECT_EQ(::stat(IniFilePath().c_str(), &st), 0);
  // Missing state files are normal on a first run and must not raise a message.
  EXPECT_TRUE(FDialogs.Calls.empty());
}

TEST_F(MainWindowTest, RowsUnderExecuteEnableTheirTextsAndAreKeptInSectionsOfTheirOwn) {
  Put(IniFilePath(), "[MainWindow]\r\nLeft=10\r\n");
  TTWMain& w = Create();
  // The room under the Execute button; the specified controls keep their places.
  EXPECT_EQ(w.btnExecute->geometry(), QRect(8, 336, 253, 25));
  EXPECT_GE(w.chkUseContains->y(), w.btnExecute->geometry().bottom());
  EXPECT_GT(w.chkUseExcludeFolders->y(), w.edtContains->geometry().bottom());
  EXPECT_GT(w.chkOneFileSystem->y(), w.edtExcludeFolders->geometry().bottom());
  EXPECT_EQ(w.chkUseContains->text().toStdString(), "文字列を含む(&I)");
  EXPECT_EQ(w.chkUseExcludeFolders->text().toStdString(), "除外するフォルダ(&X)");
  EXPECT_EQ(w.chkOneFileSystem->text().toStdString(), "同じファイルシステムのみ(&O)");

  for (QCheckBox* box : {w.chkUseContains, w.chkUseExcludeFolders, w.chkOneFileSystem}) {
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
  }
  EXPECT_FALSE(w.edtContains->isEnabled());
  EXPECT_FALSE(w.edtExcludeFolders->isEnabled());
  // Each box enables its own text and leaves the other one disabled.
  w.chkUseContains->setChecked(true);
  EXPECT_TRUE(w.edtContains->isEnabled());
  EXPECT_FALSE(w.edtExcludeFolders->isEnabled());
  w.chkUseExcludeFolders->setChecked(true);
  EXPECT_TRUE(w.edtExcludeFolders->isEnabled());
  // The blanks at both ends are part of the text to find, so they must survive the ini file and
  // the next start.
  w.edtContains->setText(QString::fromUtf8(" 見積書 "));
  w.edtExcludeFolders->setText(QStringLiteral("node_modules|build*"));
  w.chkOneFileSystem->setChecked(true);
  w.chkUseExcludeFolders->setChecked(false);
  EXPECT_FALSE(w.edtExcludeFolders->isEnabled());
  EXPECT_EQ(w.edtExcludeFolders->text(), "node_modules|build*") << "unchecking keeps the text";
  // Taken before the reset, because w is dangling after it.
  const int left = w.x();
  FWindow.reset();

  TIniFile ini(IniFilePath());
  EXPECT_EQ(ini.ReadString("ContentFilter", "Text", ""), " 見積書 ");
  EXPECT_TRUE(ini.ReadBool("ContentFilter", "Enabled", false));
  EXPECT_EQ(ini.ReadString("FolderFilter", "Exclude", ""), "node_modules|build*");
  // The defaults in these ReadBool calls are the opposite of what is expected, so a missing key
  // fails the check.
  EXPECT_FALSE(ini.ReadBool("FolderFilter", "ExcludeEnabled", true));
  EXPECT_TRUE(ini.ReadBool("FolderFilter", "OneFileSystem", false));
  EXPECT_EQ(ini.ReadInteger("MainWindow", "Left", 0), left);

  // The second window is built after the first has saved, so it shows what the ini file brings
  // back: an unchecked box keeps its text, and the text box stays disabled.
  TTWMain& next = Create();
  EXPECT_TRUE(next.chkUseContains->isChecked());
  EXPECT_TRUE(next.edtContains->isEnabled());
  EXPECT_EQ(next.edtContains->text().toStdString(), " 見積書 ");
  EXPECT_FALSE(next.chkUseExcludeFolders->isChecked());
  EXPECT_FALSE(next.edtExcludeFolders->isEnabled());
  EXPECT_EQ(next.edtExcludeFolders->text(), "node_modules|build*");
  // A long text shows from its beginning, and whole in the tip.
  EXPECT_EQ(next.edtExcludeFolders->cursorPosition(), 0);
  EXPECT_EQ(next.edtExcludeFolders->toolTip(), "node_modules|build*");
  EXPECT_TRUE(next.chkOneFileSystem->isChecked());
}

}  // namespace
}  // namespace trawler
