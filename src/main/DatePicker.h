#pragma once

#include <QDateEdit>
#include <cstdint>

#include "platform/DateTime.h"

namespace trawler {

// A date-only picker with a drop-down calendar and no free text. Its value
// is a date-time number: the chosen day plus a time of day that setting the
// date never changes.
class TDatePicker : public QDateEdit {
  Q_OBJECT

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

 private:
  void SetUpCalendar();

  TDateTime FTimeOfDay = kTimeOfDay;
};

}  // namespace trawler
