#pragma once

#include <string>
#include <vector>

#include "search/SearchSettings.h"

class QWidget;

namespace trawler {

// What a search needs of the main window: its settings panel read into a
// value, the chosen folder, and the filter history held in edtFileFilter.
class ISearchHost {
 public:
  virtual ~ISearchHost() = default;
  virtual QWidget* HostWindow() = 0;
  virtual TSearchSettings ReadSettings() const = 0;  // FileFilter: edtFileFilter's text
  virtual std::string RootPath() const = 0;          // ends with "/"
  virtual std::vector<std::string> FilterHistory() const = 0;
  virtual void SetFilterHistory(const std::vector<std::string>& items, const std::string& text) = 0;
};

}  // namespace trawler
