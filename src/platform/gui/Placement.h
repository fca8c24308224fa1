#pragma once

#include <string>

class QWidget;

namespace trawler {

// Window placement in the INI file: keys Left, Top, Width, Height (and
// Maximized when withMaximized) of one section; defaults centre the window at
// its current size on the primary screen.
void LoadPlacement(QWidget* window, const std::string& section, bool withMaximized);
void SavePlacement(QWidget* window, const std::string& section, bool withMaximized);

}  // namespace trawler
