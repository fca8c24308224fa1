#pragma once

#include <QString>
#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace trawler {

// Replaces the clipboard's contents (every format) with plain text.
void SetClipboardText(const QString& text);
QString ClipboardText();

// Replaces the clipboard's contents with text given as bytes in the code
// page, so that a name that does not decode is pasted as the bytes it is:
// text/plain holds the bytes exactly, and text/plain;charset=utf-8 is offered
// only when the text converts to UTF-8 and back without a byte changed (in
// UTF-8: when the bytes are valid UTF-8), so no format misstates them.
// `paths`, when given, go along as text/uri-list: file URLs with every path
// byte percent-encoded as it is, each line ending with CR LF.
void SetClipboardBytes(const std::string& text, const CodePage& codePage, const std::vector<std::string>& paths = {});

}  // namespace trawler
