#pragma once

class QWidget;

namespace trawler {

// Gives the widget's inactive selection the active colours, so that what is
// chosen stays marked while the focus is in another control or window.
void KeepHighlightWhenInactive(QWidget& widget);

}  // namespace trawler
