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
  std::call_once(store.Once, [] {});
  store.Value = settings;
}

std::string FormatGrouped(int64_t value, const std::string& separator) {
  // Digits of the magnitude, computed unsigned so that INT64_MIN has one.
  uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);

  std::string out;
  out.reserve(static_cast<size_t>(count) + static_cast<size_t>(count / 3) * separator.size() + 1);
  if (value < 0) out += '-';
  for (int i = count - 1; i >= 0; --i) {
    out += digits[i];
    if (i > 0 && i % 3 == 0) out += separator;
  }
  return out;
}

}  // namespace trawler
