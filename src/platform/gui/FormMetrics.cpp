/*
 * Converts form pixels to a widget's logical resolution, for lengths and font sizes alike.
 */
#include "platform/gui/FormMetrics.h"

#include <QWidget>

namespace trawler {

int ScalePixels(const QWidget* widget, int pixels) {
  const int dpi = widget ? widget->logicalDpiX() : 96;
  // Adding 48, half of 96, rounds to the nearest pixel: 11 at 120 dpi is 1368 / 96, so 14.
  return (pixels * dpi + 48) / 96;
}

QFont FormFont(const QWidget* widget, int pixelSize) {
  QFont font(QStringLiteral("IPAPGothic"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(ScalePixels(widget, pixelSize));
  return font;
}

}  // namespace trawler
