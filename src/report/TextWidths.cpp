/*
 * Sums character advances, measuring ASCII up front and other UTF-16 units on first use, so Width
 * fills the table it reads.
 */
#include "report/TextWidths.h"

namespace trawler {

TTextWidths::TTextWidths(const QFontMetrics& metrics) : FMetrics(metrics), FOther(0x10000, -1) {
  for (int c = 0; c < 128; ++c) FAscii[static_cast<size_t>(c)] = FMetrics.horizontalAdvance(QChar(c));
}

int TTextWidths::Width(const QString& text) {
  int width = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (unit < 128) {
      width += FAscii[unit];
    } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      // Characters past the first plane are rare: measured where they stand.
      width += FMetrics.horizontalAdvance(text.mid(i, 2));
      // The pair was measured as one text, so its low half is skipped.
      ++i;
    } else {
      // Any 16-bit unit fits the 65536 entries, an unpaired surrogate included.
      int& advance = FOther[unit];
      if (advance < 0) advance = FMetrics.horizontalAdvance(QChar(unit));
      width += advance;
    }
  }
  return width;
}

}  // namespace trawler
