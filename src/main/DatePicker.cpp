#include "main/DatePicker.h"

#include <QLocale>
#include <cmath>

namespace trawler {

namespace {
const QDate kEpoch(1899, 12, 30);
}

TDatePicker::TDatePicker(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
  setDate(QDate::currentDate());
}

QDate TDatePicker::ToQDate(TDateTime value) { return kEpoch.addDays(static_cast<qint64>(std::floor(value))); }

TDateTime TDatePicker::FromQDate(const QDate& d) { return static_cast<TDateTime>(kEpoch.daysTo(d)); }

TDateTime TDatePicker::DateTime() const { return FromQDate(date()) + FTimeOfDay; }

void TDatePicker::SetDate(TDateTime day) { setDate(ToQDate(day)); }

}  // namespace trawler
