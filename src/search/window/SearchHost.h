#pragma once

#include <string>
#include <vector>

#include "search/SearchQuery.h"

class QWidget;

namespace trawler {

// What a search needs of the main window: its settings panel read into a
// query, the chosen folder, and the filter history held in edtFileFilter.
class ISearchHost {
 public:
  virtual ~ISearchHost() = default;
  virtual QWidget* HostWindow() = 0;
  virtual TSearchQuery ReadQuery() const = 0;  // Masks: edtFileFilter's text
  virtual std::string RootPath() const = 0;    // ends with "/"
  virtual std::vector<std::string> FilterHistory() const = 0;
  virtual void SetFilterHistory(const std::vector<std::string>& items, const std::string& text) = 0;
};

}  // namespace trawler
