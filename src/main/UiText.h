#pragma once

#include <QString>

namespace trawler {

// A window text as written in the source (UTF-8).
inline QString U(const char* text) { return QString::fromUtf8(text); }

}  // namespace trawler
