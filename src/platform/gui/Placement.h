#pragma once

#include <string>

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

}  // namespace trawler
