/*
 * Copies the active highlight and highlighted-text colours over the inactive ones in a widget's
 * palette; the disabled colours stay as they were.
 */
#include "platform/gui/ActiveHighlight.h"

#include <QPalette>
#include <QWidget>

namespace trawler {

void KeepHighlightWhenInactive(QWidget& widget) {
  QPalette palette = widget.palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  widget.setPalette(palette);
}

}  // namespace trawler
