#pragma once

#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace trawler {

// A name as a terminal may safely show it: control characters become the
// C escapes \a \b \t \n \v \f \r, or a backslash and three octal digits
// (ESC is \033); so do DEL, the C1 controls and, in UTF-8, a byte that starts
// no well-formed character; a backslash itself is doubled, so every escaped
// text reads back one way. Printable characters, multi-byte ones included,
// stay as they are. Only for output that is a terminal: into a pipe or a
// file names go as their exact bytes.
std::string EscapeForTerminal(std::string_view text, const CodePage& codePage);
void AppendEscapedForTerminal(std::string& out, std::string_view text, const CodePage& codePage);

}  // namespace trawler
