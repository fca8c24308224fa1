/*
 * Checks the list format in both directions: an item is saved with CR LF after it, so an empty
 * item still leaves a line and an empty list gives an empty file, while reading back also accepts
 * a lone LF or CR.
 */
#include "platform/StringList.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/TempTree.h"

namespace trawler {
namespace {

using test::Slurp;

TEST(StringList, SplitsAtEveryLineBreakAndStopsAtNul) {
  using Items = std::vector<std::string>;
  struct Case {
    // A std::string with an explicit length, since a plain literal would end at its first NUL. The
    // 11 bytes of that case run on to the last CR LF.
    std::string Bytes;
    Items Expected;
  } cases[] = {
      {"*.txt\r\n*.c\r\nabc", {"*.txt", "*.c", "abc"}},  // no final break
      {"", {}},
      {"\r\n*.txt\r\n", {"", "*.txt"}},                     // first line empty
      {"a\nb\rc\r\n", {"a", "b", "c"}},                     // LF, CR, CR LF
      {"a\r\n\r\n", {"a", ""}},                             // only the last break adds nothing
      {std::string("a\r\nb\0c\r\nd\r\n", 11), {"a", "b"}},  // the line ends at the NUL
      {std::string("\0a", 2), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitStringList(c.Bytes), c.Expected) << c.Bytes;
}

TEST(StringList, SavesCrLfAfterEveryItemAndLoadsItBack) {
  test::TempTree tree;
  std::string path = tree.Path("Trawler.rec");
  std::vector<std::string> items;
  for (int i = 0; i < 15; ++i) items.push_back("*." + std::to_string(i));
  // An empty last item is kept only because its own CR LF follows it.
  items.push_back("");
  SaveStringList(path, items);
  EXPECT_EQ(Slurp(path).substr(0, 10), "*.0\r\n*.1\r\n");
  EXPECT_EQ(LoadStringList(path), items);

  SaveStringList(path, {});
  EXPECT_EQ(Slurp(path), "");
  EXPECT_TRUE(LoadStringList(path).empty());

  EXPECT_THROW(LoadStringList(tree.Path("missing.rec")), std::runtime_error);
  // The folder "none" does not exist, so the file cannot be created.
  std::string bad = tree.Path("none/Trawler.rec");
  try {
    SaveStringList(bad, {"x"});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + bad + " を作成できません");
  }
}

}  // namespace
}  // namespace trawler
