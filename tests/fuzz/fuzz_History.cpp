// The filter history reader: any bytes split into entries that a save
// (each entry and CR LF) and a second load give back unchanged; the display
// conversion takes every entry in both code pages.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> items = trawler::SplitStringList(bytes);
  std::string saved;
  for (const std::string& item : items) {
    if (item.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) __builtin_trap();
    saved += item;
    saved += "\r\n";
  }
  if (trawler::SplitStringList(saved) != items) __builtin_trap();
  for (const trawler::CodePage codePage :
       {trawler::CodePage(trawler::CodePage::Kind::Utf8), trawler::CodePage(trawler::CodePage::Kind::Cp932)}) {
    for (const std::string& item : items) {
      const QString shown = codePage.ToQString(item);
      (void)codePage.FromQString(shown);
    }
  }
  return 0;
}
