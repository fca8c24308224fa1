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
// UTF-8: when the bytes are valid UTF-8), so no format misstates them. With
// `linesArePaths` the text's lines (each ending with CR LF) also go along as
// text/uri-list: file URLs with every path byte percent-encoded as it is,
// each line ending with CR LF.
//
// The text is held once; the other forms are made when a program asks for
// them, a UTF-8 text's UTF-8 form is the text itself, and the text is
// checked in pieces, so that the clipboard of a million paths costs little
// more than the text.
void SetClipboardBytes(const std::string& text, const CodePage& codePage, bool linesArePaths = false);

}  // namespace trawler
