/*
 * Checks how the filter text typed by the user becomes a list of masks, a cleaned text for the
 * combo box and an updated history. Each call takes the text, the history so far and the code
 * page, and returns the three results together. The code page matters because splitting and
 * trimming must respect character bounds.
 */
#include "search/BuildMaskList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawler {
namespace {

using TList = std::vector<std::string>;

const CodePage kUtf8;
const CodePage kCp932(CodePage::Kind::Cp932);

// A leading or doubled bar yields an empty mask, but a bar at the end yields nothing more:
// "*.h|*.cpp|" gives two masks and "|" gives one empty one. A piece that is exactly "*.*" becomes
// "*" in the mask list, while the combo text keeps what was typed.
TEST(BuildMaskList, SplitsTheFilterText) {
  struct TCase {
    std::string Text;
    TList Masks;
    std::string ComboText;
  } cases[] = {
      {"*", {"*"}, "*"},
      {"", {"*"}, "*"},
      {" \t ", {"*"}, "*"},
      {"*.*", {"*"}, "*.*"},
      {"*.txt", {"*.txt"}, "*.txt"},
      {"  *.txt  ", {"*.txt"}, "*.txt"},
      {"*.h | *.cpp", {"*.h", "*.cpp"}, "*.h | *.cpp"},
      {"|*.h", {"", "*.h"}, "|*.h"},
      {"*.h||*.cpp", {"*.h", "", "*.cpp"}, "*.h||*.cpp"},
      {"*.h|*.cpp|", {"*.h", "*.cpp"}, "*.h|*.cpp|"},
      {"|", {""}, "|"},
      {"a | *.* |b", {"a", "*", "b"}, "a | *.* |b"},
      {"*.*x", {"*.*x"}, "*.*x"},
      {"[abc|d]", {"[abc", "d]"}, "[abc|d]"},  // masks are not checked here
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("\"" + c.Text + "\"");
    const TMaskListResult r = BuildMaskList(c.Text, {}, kUtf8);
    EXPECT_EQ(r.MaskList, c.Masks);
    EXPECT_EQ(r.Text, c.ComboText);
    EXPECT_EQ(r.History, TList{c.ComboText});
  }
}

TEST(BuildMaskList, TrailByteBarDoesNotSplit) {
  const std::string po = "\x83\x7C";  // katakana PO in CP932
  const std::string text = "*" + po + "*";
  EXPECT_EQ(BuildMaskList(text, {}, kCp932).MaskList, TList{text});
  EXPECT_EQ(BuildMaskList(text + "|a" + po, {}, kCp932).MaskList, (TList{text, "a" + po}));
  // The same bytes read as UTF-8 are a stray byte and a real bar.
  EXPECT_EQ(BuildMaskList(text, {}, kUtf8).MaskList, (TList{"*\x83", "*"}));
}

TEST(BuildMaskList, DoubleByteSpaceIsKept) {
  const std::string space = "\x81\x40";  // CP932 full-width space
  EXPECT_EQ(BuildMaskList(space + "a" + space, {}, kCp932).MaskList, TList{space + "a" + space});
  const std::string utf8Space = "\xE3\x80\x80";
  // Only the ASCII blanks at both ends go, so five bytes shrink to the three of the wide space.
  EXPECT_EQ(BuildMaskList(" " + utf8Space + " ", {}, kUtf8).Text, utf8Space);
}

// The equal item has to leave before the list is cut to ten. With "5" among ten items nothing is
// lost; cutting first would drop "9" and leave nine. With "11" as the last of twelve, "9" and "10"
// fall off.
TEST(BuildMaskList, HistoryKeepsTenNewestFirst) {
  const TList tenItems = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  struct TCase {
    const char* Why;
    std::string Text;
    TList Before;
    TList After;
  } cases[] = {
      {"equal item moves to the top", "c", {"a", "b", "c", "d"}, {"c", "a", "b", "d"}},
      {"already first", "a", {"a", "b"}, {"a", "b"}},
      {"case differs: a new item", "*.TXT", {"*.txt"}, {"*.TXT", "*.txt"}},
      {"only the first equal item goes", "a", {"b", "a", "a"}, {"a", "b", "a"}},
      {"trimmed text is compared", "  b ", {"a", "b"}, {"b", "a"}},
      {"blank text becomes *", " ", {"a", "*"}, {"*", "a"}},
      {"tenth item dropped", "new", tenItems, {"new", "0", "1", "2", "3", "4", "5", "6", "7", "8"}},
      {"known item among ten", "5", tenItems, {"5", "0", "1", "2", "3", "4", "6", "7", "8", "9"}},
      {"loaded with twelve",
       "x",
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
       {"x", "0", "1", "2", "3", "4", "5", "6", "7", "8"}},
      {"known item past the tenth of twelve",
       "11",
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
       {"11", "0", "1", "2", "3", "4", "5", "6", "7", "8"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    EXPECT_EQ(BuildMaskList(c.Text, c.Before, kUtf8).History, c.After);
  }
}

}  // namespace
}  // namespace trawler
