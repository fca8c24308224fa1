/*
 * Checks the type names and icons that the default shell info reports, from a name alone or for a
 * path on disk. Name queries work from the pattern without reading a file; path queries look at
 * the entry and fall back to its name when it is missing.
 */
#include "platform/ShellInfo.h"

#include <gtest/gtest.h>

#include "support/TempTree.h"

namespace trawler {
namespace {

SHFILEINFO OfName(const std::string& name) { return DefaultShellInfo().TypeOfName(name); }
SHFILEINFO OfFile(const std::string& path) { return DefaultShellInfo().TypeOfFile(path); }

TEST(ShellInfoTest, AKnownPatternHasATypeNameAndAnIcon) {
  const SHFILEINFO info = OfName("*.TXT");
  EXPECT_FALSE(info.TypeName.empty());
  EXPECT_EQ(info.IconName, "text-plain");
  EXPECT_TRUE(info.IconFile.empty());
}

TEST(ShellInfoTest, ExtensionsNameTheirTypeWhateverTheirCase) {
  // The cache asks with upper-cased keys; *.C must still be a C source file.
  EXPECT_EQ(OfName("*.C").IconName, OfName("*.c").IconName);
  EXPECT_EQ(OfName("*.C").TypeName, OfName("*.c").TypeName);
  // An upper-case extension must still give the C header type, just as *.C must match *.c.
  EXPECT_EQ(OfName("*.H").IconName, "text-x-chdr");
}

TEST(ShellInfoTest, UnknownNamesGiveTheUnknownTypeIcon) {
  for (const char* name : {"abc.defg0123", "*.", "*.QQZZ9"}) {
    const SHFILEINFO info = OfName(name);
    EXPECT_EQ(info.IconName, "unknown") << name;
    EXPECT_LE(info.TypeName.size(), 80u);
  }
}

TEST(ShellInfoTest, QueriesOnRealEntries) {
  test::TempTree tree({{"sub/"}, {"pic.ico", 64}, {"prog.exe", 64}});
  // Nothing in the path marks it as a folder, so the answer has to come from the disk.
  EXPECT_EQ(OfFile(tree.Path("sub")).IconName, "folder");

  const SHFILEINFO icon = OfFile(tree.Path("pic.ico"));
  // An icon file serves as its own icon, so IconFile holds its path.
  EXPECT_EQ(icon.IconFile, tree.Path("pic.ico"));
  EXPECT_TRUE(OfName(tree.Path("pic.ico")).IconFile.empty()) << "a name query reads no file";
  EXPECT_FALSE(icon.TypeName.empty());

  const SHFILEINFO program = OfFile(tree.Path("prog.exe"));
  // A program gets a themed icon name instead of a file, and one more specific than "unknown".
  EXPECT_TRUE(program.IconFile.empty());
  EXPECT_FALSE(program.IconName.empty());
  EXPECT_NE(program.IconName, "unknown");

  // A file that is not there is answered from its name.
  EXPECT_FALSE(OfFile(tree.Path("missing.exe")).TypeName.empty());
  // The lower-case path and the upper-case pattern must lead to the same icon.
  EXPECT_EQ(OfFile(tree.Path("missing.exe")).IconName, OfName("*.EXE").IconName);
}

}  // namespace
}  // namespace trawler
