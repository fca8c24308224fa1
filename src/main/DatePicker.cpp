#include "main/DatePicker.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCharFormat>
#include <QToolButton>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyleFactory>
#include <cmath>

#include "platform/gui/Accessibility.h"
#include "platform/gui/FormMetrics.h"

namespace trawler {

namespace {

const QDate kEpoch(1899, 12, 30);

// A narrow drop-down button, so that a whole four-digit date fits the
// picker's form width beside its button.
class TCompactPopupStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    if (control != CC_ComboBox) return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect r = option->rect;
    const int arrow = ScalePixels(widget, 13);
    switch (sub) {
      case SC_ComboBoxArrow:
        return QRect(r.right() - arrow, r.top() + 1, arrow, r.height() - 2);
      case SC_ComboBoxEditField:
        return QRect(r.left() + 2, r.top() + 2, r.width() - arrow - 4, r.height() - 4);
      default:
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
  }
};

QStyle* CompactPopupStyle() {
  // Shared by every picker and kept for the whole run.
  static QStyle* style = new TCompactPopupStyle(QStyleFactory::create(QApplication::style()->name()));
  return style;
}

}  // namespace

TDatePicker::TDatePicker(QWidget* parent) : QDateEdit(parent) {
  setStyle(CompactPopupStyle());
  setCalendarPopup(true);
  setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
  // The date at the size that fits the form's 73 pixels with its button.
  setFont(FormFont(this, 10));
  SetUpCalendar();
  setDate(QDate::currentDate());
  connect(this, &QDateEdit::dateChanged, this, [this] {
    QAccessibleValueChangeEvent event(this, DayValue());
    SendAccessibilityEvent(event);
  });
}

void TDatePicker::ShowCalendar() {
  // The toolkit opens the calendar only for a press on its button.
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.editable = true;
  option.subControls = QStyle::SC_All;
  const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
  const QPointF at = arrow.center();
  QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(this, &press);
}

void TDatePicker::keyPressEvent(QKeyEvent* event) {
  const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
  const bool f4 = event->key() == Qt::Key_F4 && !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
  if ((altDown || f4) && isEnabled() && !isReadOnly()) {
    ShowCalendar();
    event->accept();
    return;
  }
  QDateEdit::keyPressEvent(event);
}

// The calendar as Japanese calendars read: the weeks start on Sunday,
// Sunday is red and Saturday blue, and the header names the year before the
// month ("2026年12月"), its month menu and year field kept.
void TDatePicker::SetUpCalendar() {
  QCalendarWidget* calendar = calendarWidget();
  calendar->setFirstDayOfWeek(Qt::Sunday);
  QTextCharFormat sunday = calendar->weekdayTextFormat(Qt::Sunday);
  sunday.setForeground(QColor(Qt::red));
  calendar->setWeekdayTextFormat(Qt::Sunday, sunday);
  QTextCharFormat saturday = calendar->weekdayTextFormat(Qt::Saturday);
  saturday.setForeground(QColor(Qt::blue));
  calendar->setWeekdayTextFormat(Qt::Saturday, saturday);
  auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
  auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
  auto* yearEdit = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_yearedit"));
  auto* bar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
  auto* layout = bar ? qobject_cast<QBoxLayout*>(bar->layout()) : nullptr;
  if (!year || !month || !layout || layout->indexOf(month) < 0) return;
  for (QWidget* widget : {yearEdit, static_cast<QWidget*>(year)}) {
    if (!widget || layout->indexOf(widget) < 0) continue;
    layout->removeWidget(widget);
    layout->insertWidget(layout->indexOf(month), widget);
  }
  // The calendar writes the bare year whenever its page changes; the
  // counter word follows it once that is done.
  auto yearText = [calendar, year] { year->setText(QString::number(calendar->yearShown()) + QStringLiteral("年")); };
  connect(calendar, &QCalendarWidget::currentPageChanged, year,
          [yearText, year] { QMetaObject::invokeMethod(year, yearText, Qt::QueuedConnection); });
  yearText();
}

QDate TDatePicker::ToQDate(TDateTime value) { return kEpoch.addDays(static_cast<qint64>(std::floor(value))); }

TDateTime TDatePicker::FromQDate(const QDate& d) { return static_cast<TDateTime>(kEpoch.daysTo(d)); }

TDateTime TDatePicker::DateTime() const { return FromQDate(date()) + FTimeOfDay; }

void TDatePicker::SetDate(TDateTime day) { setDate(ToQDate(day)); }

}  // namespace trawler
