#pragma once

#include <QFont>

class QWidget;

namespace trawler {

// Form pixels scale with the screen's resolution as a form is scaled when it
// is loaded: 96 dots per inch is 1.
int ScalePixels(const QWidget* widget, int pixels);
// The forms' Japanese P Gothic at a pixel size scaled like the form.
QFont FormFont(const QWidget* widget, int pixelSize = 12);

}  // namespace trawler
