#include "platform/ShellInfo.h"

#include <gtest/gtest.h>

#include "support/TempTree.h"

namespace trawler {
namespace {

constexpr uint32_t kNameQuery = SHGFI_ICON | SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON;

SHFILEINFO Ask(const std::string& path, uint32_t flags) {
  SHFILEINFO info;
  DefaultShellInfo().GetFileInfo(path, 0, flags, info);
  return info;
}

TEST(ShellInfoTest, AKnownPatternHasATypeNameAndAnIcon) {
  const SHFILEINFO info = Ask("*.TXT", kNameQuery);
  EXPECT_FALSE(info.TypeName.empty());
  EXPECT_EQ(info.IconName, "text-plain");
  EXPECT_TRUE(info.IconFile.empty());
}

TEST(ShellInfoTest, ExtensionsNameTheirTypeWhateverTheirCase) {
  // The cache asks with upper-cased keys; *.C must still be a C source file.
  EXPECT_EQ(Ask("*.C", kNameQuery).IconName, Ask("*.c", kNameQuery).IconName);
  EXPECT_EQ(Ask("*.C", kNameQuery).TypeName, Ask("*.c", kNameQuery).TypeName);
  EXPECT_EQ(Ask("*.H", kNameQuery).IconName, "text-x-chdr");
}

TEST(ShellInfoTest, UnknownNamesGiveTheUnknownTypeIcon) {
  for (const char* name : {"abc.defg0123", "*.", "*.QQZZ9"}) {
    const SHFILEINFO info = Ask(name, kNameQuery);
    EXPECT_EQ(info.IconName, "unknown") << name;
    EXPECT_LE(info.TypeName.size(), 80u);
  }
}

TEST(ShellInfoTest, OnlyTheAskedPartsAreAnswered) {
  EXPECT_FALSE(Ask("*.TXT", SHGFI_TYPENAME).HasIcon());
  EXPECT_TRUE(Ask("*.TXT", SHGFI_ICON | SHGFI_USEFILEATTRIBUTES).TypeName.empty());
}

TEST(ShellInfoTest, QueriesOnRealEntries) {
  test::TempTree tree({{"sub/"}, {"pic.ico", 64}, {"prog.exe", 64}});
  EXPECT_EQ(Ask(tree.Path("sub"), SHGFI_ICON | SHGFI_SMALLICON).IconName, "folder");

  const SHFILEINFO icon = Ask(tree.Path("pic.ico"), SHGFI_ICON | SHGFI_TYPENAME);
  EXPECT_EQ(icon.IconFile, tree.Path("pic.ico"));
  EXPECT_FALSE(icon.TypeName.empty());

  const SHFILEINFO program = Ask(tree.Path("prog.exe"), SHGFI_ICON | SHGFI_TYPENAME);
  EXPECT_TRUE(program.IconFile.empty());
  EXPECT_FALSE(program.IconName.empty());
  EXPECT_NE(program.IconName, "unknown");

  // A file that is not there is answered from its name.
  EXPECT_FALSE(Ask("*.EXE", SHGFI_TYPENAME).TypeName.empty());
}

}  // namespace
}  // namespace trawler
