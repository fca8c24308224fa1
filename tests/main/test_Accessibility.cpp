// The main window as assistive technology finds it: names, relations, the
// value interface, the keys offered and the calendar from the keyboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <functional>
#include <memory>

#include "main/DatePicker.h"
#include "main/Main.h"
#include "main/SpinEdit.h"
#include "platform/gui/FolderTreeView.h"
#include "support/AccessibleEvents.h"
#include "support/ScriptedDialogs.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace trawler {
namespace {

// Handed to the window as its search command, so a key or click that gets as far as a search runs
// nothing.
void NoSearch(ISearchHost&) {}

// Qt caches the interface and owns it, so callers never delete it. It lasts no longer than the
// object it was asked for.
QAccessibleInterface* A(QObject* object) { return QAccessible::queryAccessibleInterface(object); }
// There is no null check: the object must have an accessible interface.
std::string Name(QObject* object) { return A(object)->text(QAccessible::Name).toStdString(); }

class MainAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TRAWLER_STATE_DIR", FState.Root().c_str(), 1);
    // Built after the variable is set, so whatever state the window reads while starting comes
    // from the test's own folder.
    FWindow = std::make_unique<TTWMain>();
    FWindow->SetSearchCommand(&NoSearch);
  }
  void TearDown() override {
    // The window goes while the variable still names the test's folder. In the other order,
    // anything it saved on closing would land in the default one.
    FWindow.reset();
    test::UseDefaultStateDirectory();
  }
  test::TempTree FState;
  test::TScriptedDialogs FDialogs;
  std::unique_ptr<TTWMain> FWindow;
};

TEST_F(MainAccessibilityTest, EveryFocusableControlHasAName) {
  TTWMain& w = *FWindow;
  // Widgets not yet shown report themselves invisible, and the walk below would then check none of
  // them.
  w.show();
  // As a screen reader walks the window: every object it can focus.
  int focusable = 0;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    const QAccessible::State state = node->state();
    // An invisible or unfocusable node is passed over, but its children are still walked.
    if (state.focusable && !state.invisible) {
      ++focusable;
      // Null for nodes that are no QObject, such as the items of a view, hence the fallback in the
      // message.
      QObject* object = node->object();
      EXPECT_FALSE(node->text(QAccessible::Name).isEmpty())
          << (object ? object->metaObject()->className() : "item") << " role " << node->role();
    }
    for (int i = 0; i < node->childCount(); ++i)
      if (QAccessibleInterface* child = node->child(i)) walk(child);
  };
  walk(A(&w));
  // A floor, not the exact count: a walk that stopped near the top would otherwise pass with
  // nothing checked.
  EXPECT_GT(focusable, 30);
  // The fields, from the captions they stand between; the filter box by its
  // label, not by its own text.
  const std::pair<QWidget*, const char*> names[] = {
      {w.edtFileFilter, "ファイル名フィルタ（ワイルドカード・複数指定可）"},
      {w.edtDate1, "日付 開始日"},
      {w.edtDate2, "日付 終了日"},
      {w.edtDateCount, "過去 日間"},
      {w.edtMonthCount, "過去 ヶ月間"},
      {w.edtSizeFilter, "サイズ KB"},
      {w.edtMaxCount, "検索ファイル数の上限 個"},
      {w.edtContains, "文字列を含む"},
      {w.edtExcludeFolders, "除外するフォルダ"},
      // The two radio buttons that both read 過去, told apart by their unit.
      {w.chkDate, "過去(T) 日間"},
      {w.chkMonth, "過去(M) ヶ月間"},
      {w.chkNegativeFilter, "ファイル名フィルタの反転(R)"},
      {w.Tree1, "フォルダ"},
  };
  for (const auto& [widget, name] : names) EXPECT_EQ(Name(widget), name) << widget->metaObject()->className();
  EXPECT_EQ(w.Tree1->headerItem()->text(0).toStdString(), "フォルダ") << "the hidden header read 1";
}

TEST_F(MainAccessibilityTest, LabelsLabelTheirFieldsAndGroupsAreNamed) {
  TTWMain& w = *FWindow;
  const std::pair<QLabel*, QWidget*> buddies[] = {{w.Label5, w.edtFileFilter}, {w.StaticText1, w.Panel3}};
  for (const auto& [label, field] : buddies) {
    bool labelled = false;
    // The relation is asked of the field, not the label, as a reader standing on the field would.
    // One match among its relations is enough.
    for (const auto& [other, relation] : A(field)->relations(QAccessible::Label))
      labelled = labelled || (other->object() == label && (relation & QAccessible::Label));
    EXPECT_TRUE(labelled) << label->text().toStdString();
  }
  // The first pair spells out its type, which fixes the type of the list; the second is converted
  // to it.
  for (const auto& [group, name] :
       {std::pair<QFrame*, const char*>{w.Panel2, "日付フィルタ"}, {w.Panel3, "属性フィルタ"}}) {
    EXPECT_EQ(A(group)->role(), QAccessible::Grouping);
    EXPECT_EQ(Name(group), name);
  }
}

TEST_F(MainAccessibilityTest, OffersOnlyTheKeysThatWork) {
  TTWMain& w = *FWindow;
  struct Case {
    QAbstractButton* Button;
    QString Key;  // empty: the letter opens a menu instead
  } cases[] = {
      {w.chkNegativeFilter, "Alt+R"},
      {w.chkAttrDirectory, ""},  // (F): ファイル(F)
      {w.chkCountNoDate, ""},    // (H): ヘルプ(H)
      {w.chkDate, "Alt+T"},
  };
  for (const Case& c : cases) {
    QAccessibleInterface* iface = A(c.Button);
    EXPECT_EQ(iface->text(QAccessible::Accelerator), c.Key) << c.Button->text().toStdString();
    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    // value(0) gives an empty name where there are no actions, instead of reading past the end of
    // the list.
    const QStringList keys = actions->keyBindingsForAction(actions->actionNames().value(0));
    // A button without a key must give an empty list, not a list holding one empty string. The
    // same key has to come from both the text and the action interface.
    EXPECT_EQ(keys, c.Key.isEmpty() ? QStringList() : QStringList{c.Key}) << c.Button->text().toStdString();
  }
  // The interface still acts and reports as a check box.
  QAccessibleInterface* box = A(w.chkNoExtention);
  EXPECT_EQ(box->role(), QAccessible::CheckBox);
  EXPECT_FALSE(box->state().checked);
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(w.chkNoExtention->isChecked());
  // The state is computed on each call, so the interface fetched before the toggle sees its
  // result.
  EXPECT_TRUE(box->state().checked);
  EXPECT_EQ(A(w.chkDateToDate)->role(), QAccessible::RadioButton);
}

TEST_F(MainAccessibilityTest, SpinEditsHaveAValueThatIsSetAndHeard) {
  TTWMain& w = *FWindow;
  w.chkUseMaxCount->setChecked(true);
  QAccessibleValueInterface* value = A(w.edtMaxCount)->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 1);
  EXPECT_EQ(value->minimumValue().toInt(), 1);
  EXPECT_EQ(value->maximumValue().toInt(), 999);
  EXPECT_EQ(value->minimumStepSize().toInt(), 1);

  test::TAccessibleEvents events;
  QTest::keyClick(w.edtMaxCount, Qt::Key_Up);
  QTest::keyClick(w.edtMaxCount, Qt::Key_Up);
  // Typing then replaces the 3 left by the two Up keys; otherwise the digits would join it.
  w.edtMaxCount->lineEdit()->selectAll();
  QTest::keyClicks(w.edtMaxCount, "42");  // 4, then 42
  value->setCurrentValue(7);
  w.edtMaxCount->lineEdit()->setText("x");  // reads 1
  w.edtMaxCount->lineEdit()->setText("");   // still 1: nothing to tell
  std::vector<int> heard;
  for (const QVariant& v : events.ValuesOf(w.edtMaxCount)) heard.push_back(v.toInt());
  // From 1, two Ups give 2 and 3, typing gives 4 and 42, the interface sets 7, and "x" falls back
  // to 1. The emptied field adds no seventh event.
  EXPECT_EQ(heard, (std::vector<int>{2, 3, 4, 42, 7, 1}));
  EXPECT_EQ(value->currentValue().toInt(), 1);
}

TEST_F(MainAccessibilityTest, DatePickersHaveTheDayAsValue) {
  TTWMain& w = *FWindow;
  QAccessibleValueInterface* value = A(w.edtDate1)->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toDouble(), w.edtDate1->Day());
  EXPECT_EQ(value->minimumValue().toDouble(), TDatePicker::FromQDate(w.edtDate1->minimumDate()));
  EXPECT_EQ(value->maximumValue().toDouble(), TDatePicker::FromQDate(w.edtDate1->maximumDate()));
  EXPECT_EQ(value->minimumStepSize().toDouble(), 1.0);

  test::TAccessibleEvents events;
  // Days are counted from 1899/12/30 as day 0, and the fraction of a day is the time.
  value->setCurrentValue(45000.0);  // 2023/03/15
  EXPECT_EQ(w.edtDate1->date(), QDate(2023, 3, 15));
  EXPECT_DOUBLE_EQ(w.edtDate1->DateTime(), 45000 + TDatePicker::kTimeOfDay) << "the time of day stays";
  const std::vector<QVariant> heard = events.ValuesOf(w.edtDate1);
  // Fatal on a mismatch, since the next line reads the first element. One change must be told
  // once.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].toDouble(), 45000.0);
}

TEST_F(MainAccessibilityTest, TheFolderTreeReadsItsNodeOnEntryAndTellsExpanding) {
  TTWMain& w = *FWindow;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTreeWidgetItem* root = w.Tree1->TopNode()->child(0);  // "/"
  w.Tree1->setCurrentItem(root);
  // Focus has to start elsewhere: setting it on a widget that already has it sends no focus event.
  w.chkNegativeFilter->setFocus();
  // Delivers what is still pending before the recorder exists, so only the tree's own entry is
  // counted.
  QCoreApplication::processEvents();
  test::TAccessibleEvents events;
  w.Tree1->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  // The current node is reported, once, and not the tree as a whole.
  EXPECT_EQ(events.Focused(), std::vector<QString>{QStringLiteral("/")});
  QTest::keyClick(w.Tree1, Qt::Key_Plus);
  QTest::keyClick(w.Tree1, Qt::Key_Minus);
  EXPECT_EQ(events.Announcements(), (std::vector<QString>{QStringLiteral("/ 展開"), QStringLiteral("/ 折りたたみ")}));
}

TEST_F(MainAccessibilityTest, CalendarOpensFromTheKeyboard) {
  TTWMain& w = *FWindow;
  w.chkUseDateFilter->setChecked(true);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  for (const QKeyCombination key : {QKeyCombination(Qt::AltModifier, Qt::Key_Down), QKeyCombination(Qt::Key_F4)}) {
    const QDate before = w.edtDate1->date();
    w.edtDate1->setFocus();
    QTest::keyClick(w.edtDate1, key.key(), key.keyboardModifiers());
    QCalendarWidget* calendar = w.edtDate1->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(calendar->isVisible()) << QKeySequence(key).toString().toStdString();
    // In a date field a plain Down steps the date, so Alt+Down must open the calendar without also
    // stepping.
    EXPECT_EQ(w.edtDate1->date(), before) << "the key chose no other date";
    // Hides the popup around the calendar, so in the second round a visible calendar can only be
    // the work of F4.
    calendar->window()->hide();
  }
}

}  // namespace
}  // namespace trawler
