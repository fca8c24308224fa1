#pragma once

#include <QDateEdit>
#include <cstdint>

#include "platform/DateTime.h"

namespace trawler {

// A date-only picker with a drop-down calendar and no free text. Its value
// is a date-time number: the chosen day plus a time of day that setting the
// date never changes.
// Assistive technology reads and sets the day as a day number through the
// properties below, and hears every change of it; Alt+Down and F4 open the
// calendar.
class TDatePicker : public QDateEdit {
  Q_OBJECT
  Q_PROPERTY(double value READ DayValue WRITE SetDayValue)
  Q_PROPERTY(double minimum READ MinimumDay)
  Q_PROPERTY(double maximum READ MaximumDay)
  Q_PROPERTY(double stepSize READ DayStep)

 public:
  // 11:33:23.42, the pickers' time of day.
  static constexpr TDateTime kTimeOfDay = 0.48152106481575174;

  explicit TDatePicker(QWidget* parent = nullptr);

  TDateTime DateTime() const;
  // The chosen day alone, a day number.
  int32_t Day() const { return static_cast<int32_t>(FromQDate(date())); }
  // Replaces the day only; the time of day stays.
  void SetDate(TDateTime day);
  TDateTime TimeOfDay() const { return FTimeOfDay; }

  static QDate ToQDate(TDateTime value);
  static TDateTime FromQDate(const QDate& date);

  double DayValue() const { return Day(); }
  void SetDayValue(double day) { SetDate(day); }
  double MinimumDay() const { return FromQDate(minimumDate()); }
  double MaximumDay() const { return FromQDate(maximumDate()); }
  double DayStep() const { return 1; }

  // Opens the drop-down calendar, as a click on the button does.
  void ShowCalendar();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetUpCalendar();

  TDateTime FTimeOfDay = kTimeOfDay;
};

}  // namespace trawler
