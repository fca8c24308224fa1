#pragma once

#include <string>

class QPoint;
class QWidget;

namespace trawler {

// Window placement in the INI file (IniFilePath()): keys Left, Top, Width,
// Height (and Maximized when withMaximized) of one section; defaults centre
// the window at its current size on the primary screen. Load applies each
// value at once, the size within the window's minimum and maximum.
// Save writes the bounds (and Maximized=0) in the normal state, only
// Maximized=1 when maximized (nothing without withMaximized), and nothing
// when minimized; with withMaximized (the main window) a minimized window
// saves by the state beneath, normal or maximized. A refused write throws
// std::runtime_error from TIniFile.
void LoadPlacement(QWidget* window, const std::string& section, bool withMaximized);
void SavePlacement(QWidget* window, const std::string& section, bool withMaximized);

// Brings a window of normal state within the available area of a screen,
// frame included: no larger than that area, and no smaller than its
// minimum or its layout's minimum unless the area itself is smaller; a
// window that lies off every screen is centred on the one it belongs to,
// and one partly off moves in as far as needed. The frame is the window's
// own once it is known, else that of another window already shown.
void FitToScreen(QWidget* window);
// The position nearest to `topLeft` at which the window's frame lies
// within the available area of the screen it is on.
QPoint PositionOnScreen(const QWidget* window, const QPoint& topLeft);

}  // namespace trawler
