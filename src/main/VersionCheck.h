#pragma once

#include <QString>
#include <cstdint>
#include <string>

namespace trawler {

// The widget toolkit's version packed as major << 16 | minor.
constexpr uint32_t PackVersion(uint32_t major, uint32_t minor) { return (major << 16) | (minor & 0xFFFF); }
// The running toolkit's version, read once; 0 when it cannot be read.
uint32_t ToolkitVersion();
// Tests stand in a version for the main window's check (nullptr restores
// the real query).
using TVersionQuery = uint32_t (*)();
void SetToolkitVersionQuery(TVersionQuery query);
// The version the main window checks: the stand-in when one is set.
uint32_t CheckedToolkitVersion();
// "4.70", "4.0", "0.0": major and minor in decimal.
std::string VersionText(uint32_t packed);
// At least 4.70.
bool VersionSufficient(uint32_t packed);
// The message shown when the version is too old.
QString VersionMessage(uint32_t packed);

}  // namespace trawler
