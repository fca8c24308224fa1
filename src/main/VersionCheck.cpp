/*
 * Packs the toolkit's version into one number, then unpacks it for display and for the comparison
 * with 4.70. CheckedToolkitVersion() calls the query that was set, or ToolkitVersion() when there
 * is none. VersionText() and VersionSufficient() both go through SplitVersion(), so the text and
 * the check agree on the parts.
 */
#include "main/VersionCheck.h"

#include <QVersionNumber>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace trawler {

uint32_t ToolkitVersion() {
  static const uint32_t version = [] {
    QVersionNumber number = QVersionNumber::fromString(QString::fromLatin1(qVersion()));
    // A version without a minor part counts as unreadable, and 0 then fails VersionSufficient().
    if (number.segmentCount() < 2) return 0u;
    return PackVersion(static_cast<uint32_t>(number.majorVersion()), static_cast<uint32_t>(number.minorVersion()));
  }();
  return version;
}

namespace {
TVersionQuery gVersionQuery = nullptr;
}  // namespace

void SetToolkitVersionQuery(TVersionQuery query) { gVersionQuery = query; }

uint32_t CheckedToolkitVersion() { return gVersionQuery ? gVersionQuery() : ToolkitVersion(); }

// The packed value written as eight hexadecimal digits: the first four are
// the major version, the last four the minor one.
static void SplitVersion(uint32_t packed, unsigned long& major, unsigned long& minor) {
  // Eight digits and the terminating null.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", packed);
  major = std::strtoul(std::string(hex, 4).c_str(), nullptr, 16);
  minor = std::strtoul(std::string(hex + 4, 4).c_str(), nullptr, 16);
}

std::string VersionText(uint32_t packed) {
  unsigned long major = 0;
  unsigned long minor = 0;
  SplitVersion(packed, major, minor);
  return std::to_string(major) + "." + std::to_string(minor);
}

bool VersionSufficient(uint32_t packed) {
  unsigned long major = 0;
  unsigned long minor = 0;
  SplitVersion(packed, major, minor);
  // The parts compare as whole numbers: 0x00040046 splits into 4 and 70 and passes, 4.9 fails
  // because 9 < 70, and 5.0 passes on its major version.
  return !(major < 4 || (major == 4 && minor < 70));
}

QString VersionMessage(uint32_t packed) {
  return QString::fromUtf8(
             "このプログラムは Comctl32.dll のバージョンが 4.70 以上でないと正常に動作しません。\n"
             "Internet Explorer 3.02 以上をインストールする事をおすすめします。\n\n"
             "Comctl32.dllのバージョン： ") +
         QString::fromStdString(VersionText(packed));
}

}  // namespace trawler
