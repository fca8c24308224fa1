/*
 * Drives the spin edit, the date picker and the toolkit version check through their public calls
 * and compares what comes back. The spin edit gets synthesised key and focus events without being
 * shown, and its text may lie outside the range until a focus-out or a step brings it back. The
 * date tests pass days as QDate and as TDateTime, whose whole part is the day and whose fraction
 * is the time. The version tests pack a major and a minor number and check both the verdict and
 * the wording.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <cmath>

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QLayout>
#include <QTextCharFormat>
#include <QToolButton>

#include "main/DatePicker.h"
#include "main/SpinEdit.h"
#include "main/VersionCheck.h"

namespace trawler {
namespace {

class SpinEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FEdit.SetRange(1, 999);
    FEdit.SetValue(1);
  }
  // Selecting everything first makes the typed keys replace the old text. An empty `text` sends no
  // key and so leaves the field as it was.
  void Type(const QString& text) {
    FEdit.lineEdit()->selectAll();
    QTest::keyClicks(&FEdit, text);
  }
  // The event is sent straight to the widget, which is never shown and so has no real focus to
  // lose.
  void FocusOut() {
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&FEdit, &event);
  }
  TSpinEdit FEdit;
};

TEST_F(SpinEditTest, LeavingTheFieldClampsNumbersButKeepsOtherText) {
  struct Case {
    const char* Typed;
    const char* Shown;
    int Value;
  } cases[] = {
      {"0", "1", 1}, {"1500", "999", 999}, {"-3", "1", 1}, {"42", "42", 42}, {"", "", 1}, {"+", "+", 1},
  };
  for (const Case& c : cases) {
    // Needed for the "" case: Type sends no keys then, and the text of the case before would
    // remain.
    FEdit.lineEdit()->clear();
    Type(c.Typed);
    FocusOut();
    EXPECT_EQ(FEdit.text().toStdString(), c.Shown) << c.Typed;
    EXPECT_EQ(FEdit.Value(), c.Value) << c.Typed;
  }
}

TEST_F(SpinEditTest, RefusesLettersAndEnterButTakesPastedText) {
  FEdit.lineEdit()->clear();
  QTest::keyClicks(&FEdit, "1a2 x");
  QTest::keyClick(&FEdit, Qt::Key_Return);
  EXPECT_EQ(FEdit.text(), "12");
  // Typing a number past the range is kept until the field is left.
  QTest::keyClicks(&FEdit, "345");
  // "345" lands behind the "12" already there. No focus-out has happened, so 12345 is not yet cut
  // to 999.
  EXPECT_EQ(FEdit.Value(), 12345);

  QApplication::clipboard()->setText("abc");
  FEdit.lineEdit()->selectAll();
  QTest::keyClick(&FEdit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(FEdit.text(), "abc");
  EXPECT_EQ(FEdit.Value(), 1);
}

TEST_F(SpinEditTest, ArrowsAndButtonsStepWithinTheRange) {
  QTest::keyClick(&FEdit, Qt::Key_Down);
  EXPECT_EQ(FEdit.Value(), 1);
  QTest::keyClick(&FEdit, Qt::Key_Up);
  EXPECT_EQ(FEdit.Value(), 2);
  FEdit.SetValue(999);
  FEdit.stepUp();
  EXPECT_EQ(FEdit.Value(), 999);
  FEdit.lineEdit()->setText("5000");
  FEdit.stepDown();
  // The step comes before the clamp: 5000 - 1 = 4999, cut to 999. Clamping first would give 998.
  EXPECT_EQ(FEdit.Value(), 999);
  FEdit.lineEdit()->setText("x");
  FEdit.stepUp();
  EXPECT_EQ(FEdit.Value(), 2) << "a text that is not a number steps from 1";
}

TEST(DatePicker, SettingTheDateKeepsTheTimeOfDay) {
  TDatePicker picker;
  EXPECT_TRUE(picker.calendarPopup());
  const TDateTime day = std::floor(TDatePicker::FromQDate(QDate(2024, 2, 29)));
  // Only the day of the argument is taken. Its 0.75 is dropped and the fraction the picker already
  // holds stays.
  picker.SetDate(day + 0.75);
  EXPECT_DOUBLE_EQ(picker.DateTime(), day + 0.48152106481575174);
  // The user picking another day in the calendar.
  picker.setDate(QDate(2001, 1, 2));
  EXPECT_DOUBLE_EQ(picker.DateTime() - std::floor(picker.DateTime()), 0.48152106481575174);
  EXPECT_EQ(TDatePicker::ToQDate(picker.DateTime()), QDate(2001, 1, 2));
  EXPECT_EQ(TDatePicker::ToQDate(0), QDate(1899, 12, 30));
}

// The calendar reads as Japanese calendars do: "2026年12月", weeks from
// Sunday, Sunday red and Saturday blue.
TEST(DatePicker, TheCalendarNamesTheYearFirstAndColoursTheWeekend) {
  TDatePicker picker;
  picker.setDate(QDate(2026, 12, 20));
  QCalendarWidget* calendar = picker.calendarWidget();
  calendar->setCurrentPage(2026, 12);
  // Lets events posted by the page change run before the header is read.
  QCoreApplication::processEvents();
  auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
  auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
  ASSERT_TRUE(year && month);
  EXPECT_EQ(year->text(), QStringLiteral("2026年"));
  QLayout* bar = year->parentWidget()->layout();
  ASSERT_TRUE(bar);
  EXPECT_LT(bar->indexOf(year), bar->indexOf(month)) << "the year stands before the month";
  // Going on from December crosses into the next year, so the year button has to be relabelled
  // with its suffix.
  calendar->showNextMonth();
  QCoreApplication::processEvents();
  EXPECT_EQ(year->text(), QStringLiteral("2027年"));
  EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Sunday);
  EXPECT_EQ(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), QColor(Qt::red));
  EXPECT_EQ(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor(Qt::blue));
}

TEST(VersionCheck, AcceptsFourSeventyAndLaterAndNamesTheVersionOtherwise) {
  struct Case {
    uint32_t Packed;
    bool Ok;
    const char* Text;
  } cases[] = {
      {PackVersion(4, 70), true, "4.70"}, {PackVersion(4, 71), true, "4.71"},  {PackVersion(4, 72), true, "4.72"},
      {PackVersion(5, 80), true, "5.80"}, {PackVersion(6, 4), true, "6.4"},    {PackVersion(4, 69), false, "4.69"},
      {PackVersion(4, 0), false, "4.0"},  {PackVersion(3, 99), false, "3.99"}, {0, false, "0.0"},
  };
  // The rows sit around the 4.70 limit: 4.69 fails by one, 6.4 passes although its minor number is
  // below 70, and 3.99 fails although its minor number is above it. The minor number is written
  // without padding, so 6.4 does not become 6.04.
  for (const Case& c : cases) {
    EXPECT_EQ(VersionSufficient(c.Packed), c.Ok) << c.Text;
    EXPECT_EQ(VersionText(c.Packed), c.Text);
  }
  EXPECT_EQ(VersionMessage(PackVersion(4, 0)).toStdString(),
            "このプログラムは Comctl32.dll のバージョンが 4.70 以上でないと正常に動作しません。\n"
            "Internet Explorer 3.02 以上をインストールする事をおすすめします。\n\n"
            "Comctl32.dllのバージョン： 4.0");
  EXPECT_TRUE(VersionSufficient(ToolkitVersion()));
}

}  // namespace
}  // namespace trawler
