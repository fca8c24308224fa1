#pragma once

#include <string>
#include <vector>

#include "platform/CodePage.h"

class QComboBox;

namespace trawler {

// The filter combo box holds the history as display text, and beside each
// item the bytes it was made from (its item data), because a text that does
// not decode in the code page shows replacement characters and would not
// turn back into the same bytes. An item whose text still is the display of
// its bytes gives those bytes; an item the user changed gives its text.
void SetFilterItems(QComboBox& box, const std::vector<std::string>& items, const std::string& text,
                    const CodePage& codePage);
std::vector<std::string> FilterItems(const QComboBox& box, const CodePage& codePage);
// The bytes of the box's text: those of the item the text was chosen or set
// from while it is unedited (the current item first), else the typed text.
std::string FilterText(const QComboBox& box, const CodePage& codePage);

}  // namespace trawler
