/*
 * Keeps one process-wide set of locale settings, read from Qt on first use, and writes integers
 * with grouped digits. The reader and the setter go through the same once flag, so whichever runs
 * first decides whether the system locale is read at all.
 */
#include "platform/FormatSettings.h"

#include <QLocale>
#include <mutex>

#include "platform/CodePage.h"

namespace trawler {

namespace {

TFormatSettings ReadSystemSettings() {
  const QLocale locale = QLocale::system();
  TFormatSettings settings;
  settings.ThousandSeparator = CodePage::FromLocale().FromQString(locale.groupSeparator());
  settings.ShortDateFormat = CodePage::FromLocale().FromQString(locale.dateFormat(QLocale::ShortFormat));
  return settings;
}

struct TSettingsStore {
  std::once_flag Once;
  TFormatSettings Value;
};

TSettingsStore& Store() {
  static TSettingsStore store;
  return store;
}

}  // namespace

const TFormatSettings& FormatSettings() {
  TSettingsStore& store = Store();
  std::call_once(store.Once, [&] { store.Value = ReadSystemSettings(); });
  return store.Value;
}

void SetFormatSettings(const TFormatSettings& settings) {
  TSettingsStore& store = Store();
  // Spends the flag without reading the locale; otherwise the first FormatSettings() after this
  // would overwrite the new value.
  std::call_once(store.Once, [] {});
  store.Value = settings;
}

void AppendGrouped(std::string& out, int64_t value, std::string_view separator) {
  // Digits of the magnitude, computed unsigned so that INT64_MIN has one.
  uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);

  if (value < 0) out += '-';
  // The first group takes one to three digits, every later one three.
  int i = count - 1;
  // 1234567 has count 7, so (7 - 1) % 3 + 1 = 1 digit goes first, then 234 and 567 follow.
  for (int first = (count - 1) % 3 + 1; first > 0; --first) out += digits[i--];
  while (i >= 0) {
    out.append(separator);
    const char group[3] = {digits[i], digits[i - 1], digits[i - 2]};
    out.append(group, 3);
    i -= 3;
  }
}

std::string FormatGrouped(int64_t value, const std::string& separator) {
  std::string out;
  // Room for 19 digits, a sign and the six separators such a number can take.
  out.reserve(21 + 6 * separator.size());
  AppendGrouped(out, value, separator);
  return out;
}

}  // namespace trawler
