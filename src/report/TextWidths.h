#pragma once

#include <QFontMetrics>
#include <QString>
#include <array>
#include <vector>

namespace trawler {

// The drawn width of a text, estimated as the sum of its characters'
// advances in one font: what the font would draw but for kerning and
// shaping between characters. Each character is measured once; the
// estimate then costs a table look-up per character, so a column's widest
// candidates can be found among a million rows before a few are measured
// exactly.
class TTextWidths {
 public:
  explicit TTextWidths(const QFontMetrics& metrics);
  int Width(const QString& text);

 private:
  QFontMetrics FMetrics;
  std::array<int, 128> FAscii{};
  std::vector<int> FOther;  // by UTF-16 unit; -1 until measured
};

}  // namespace trawler
