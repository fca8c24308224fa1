#include "main/DatePicker.h"

#include <QApplication>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyleFactory>
#include <cmath>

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
  setDate(QDate::currentDate());
}

QDate TDatePicker::ToQDate(TDateTime value) { return kEpoch.addDays(static_cast<qint64>(std::floor(value))); }

TDateTime TDatePicker::FromQDate(const QDate& d) { return static_cast<TDateTime>(kEpoch.daysTo(d)); }

TDateTime TDatePicker::DateTime() const { return FromQDate(date()) + FTimeOfDay; }

void TDatePicker::SetDate(TDateTime day) { setDate(ToQDate(day)); }

}  // namespace trawler
