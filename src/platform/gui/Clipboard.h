#pragma once

#include <QString>

namespace trawler {

// Replaces the clipboard's contents (every format) with plain text.
void SetClipboardText(const QString& text);
QString ClipboardText();

}  // namespace trawler
