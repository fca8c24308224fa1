/*
 * Exercises the cache that turns a file path into an image number and a type name while asking the
 * shell as seldom as it can. SeedIconCache has to come first: it fills images 0 and 1 with the
 * folder and the unknown type, and later lookups append after them. Ordinary extensions are
 * answered once and then served from the cache, while programs, links, icons and cursors are asked
 * about file by file. The counting shell records each query and the fake image list each stored
 * icon, so the tests can check both the answers and their cost.
 */
#include "search/TypeIconCache.h"
#include "support/NullImageList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/CountingShell.h"

namespace trawler {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

using TQuery = test::TCountingShell::TQuery;
// Name queries carry a pattern or an invented name such as *.TXT; File queries carry the path of
// the item itself.
constexpr auto kName = test::TCountingShell::TKind::Name;
constexpr auto kFile = test::TCountingShell::TKind::File;

// Stores the icon names; refuses icons without a name, as a real list does.
class TFakeImages : public IImageList {
 public:
  std::vector<std::string> Icons;
  bool StoreNothing = false;

  int AddIcon(const SHFILEINFO& icon) override {
    if (StoreNothing || !icon.HasIcon()) return -1;
    Icons.push_back(icon.IconName);
    return static_cast<int>(Icons.size()) - 1;
  }
  void Clear() override { Icons.clear(); }
  int Count() const override { return static_cast<int>(Icons.size()); }
};

class TypeIconCacheTest : public ::testing::Test {
 protected:
  test::TCountingShell Shell;
  TFakeImages Images;
  // Declared last because it is constructed from the two members above, which must already exist.
  TTypeIconCache Cache{Shell, Images, "/opt/trawler"};

  std::pair<int, std::string> Lookup(const std::string& path) {
    // Values no lookup should return, so an output left unset is noticed.
    int image = -99;
    std::string type = "stale";
    Cache.LookupFileType(path, image, type);
    return {image, type};
  }
};

// A name without a dot gives an empty key, while one ending in a dot gives ".", and a dot in a
// folder name does not count. The CP932 literal is split into pieces because a and b are hex
// digits and would otherwise be read as part of the \x83 escape.
TEST(ExtensionKeyTest, TakesTheLastDotOfTheNameAndUpperCasesAsciiOnly) {
  const CodePage utf8;
  const CodePage cp932(CodePage::Kind::Cp932);
  struct {
    std::string Path;
    std::string Key;
    const CodePage& Page;
  } cases[] = {
      {"/d/a.txt", ".TXT", utf8},
      {"/d/archive.tar.gz", ".GZ", utf8},
      {"/d/notes.", ".", utf8},
      {"/d.dir/README", "", utf8},
      {"/d/.hidden.cfg", ".CFG", utf8},
      {"/d/x.é", ".é", utf8},
      // "ｱ" then the trail byte 0x61 ("a") of a double-byte character stays.
      {"/d/f.\x83"
       "a"
       "b",
       ".\x83"
       "aB",
       cp932},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtensionKey(c.Path, c.Page), c.Key) << c.Path;
}

TEST_F(TypeIconCacheTest, SeedAddsTheFolderAndUnknownImagesWithTheirQueries) {
  // Seeding has to clear this first, or the folder and unknown images would not land on 0 and 1.
  Images.Icons = {"left over"};
  Cache.SeedIconCache();
  EXPECT_THAT(Shell.Queries, ElementsAre(TQuery{"/opt/trawler", kFile}, TQuery{"abc.defg0123", kName}));
  EXPECT_THAT(Images.Icons, ElementsAre("icon:/opt/trawler", "icon:abc.defg0123"));
  EXPECT_THAT(Cache.IconKeys(), ElementsAre("#FOLDER", "#NULLEXT"));
  EXPECT_THAT(Cache.TypeNames(), ElementsAre("#FOLDER", "#NULLEXT"));
}

TEST_F(TypeIconCacheTest, OneQueryPerExtensionWhateverItsCase) {
  Shell.TypeNames["*.TXT"] = "Plain text";
  Cache.SeedIconCache();
  Shell.Queries.clear();
  EXPECT_EQ(Lookup("/d/a.txt"), std::make_pair(2, std::string("Plain text")));
  EXPECT_EQ(Lookup("/e/B.TXT"), std::make_pair(2, std::string("Plain text")));
  EXPECT_EQ(Lookup("/e/c.Txt"), std::make_pair(2, std::string("Plain text")));
  EXPECT_THAT(Shell.Queries, ElementsAre(TQuery{"*.TXT", kName}));
  EXPECT_EQ(Images.Count(), 3);
}

// ExtensionKey leaves é and É as they are, so the match has to come from the cache comparing its
// keys without regard to case. The stored key keeps the spelling met first.
TEST_F(TypeIconCacheTest, NonAsciiCaseVariantsShareTheirKey) {
  Cache.SeedIconCache();
  Shell.Queries.clear();
  EXPECT_EQ(Lookup("/d/a.é").first, 2);
  EXPECT_EQ(Lookup("/d/b.É").first, 2);
  EXPECT_EQ(Shell.Queries.size(), 1u);
  EXPECT_THAT(Cache.IconKeys(), ElementsAre("#FOLDER", "#NULLEXT", ".é"));
}

// A key's position in the key list is also its image number, which is how .DOC is found at 4. A
// further .exe adds an image but no new extension, so #DUMMY fills its place in both lists to keep
// them in step. The type name stays that of x.exe, even for y.exe, which has its own.
TEST_F(TypeIconCacheTest, ProgramFilesGetAnImageEachAndTheFirstFilesTypeName) {
  Shell.TypeNames["/d/x.exe"] = "X program";
  Shell.TypeNames["/d/y.exe"] = "Y program";
  Shell.TypeNames["*.TXT"] = "Text";
  Shell.TypeNames["*.DOC"] = "Document";
  Cache.SeedIconCache();
  Shell.Queries.clear();

  std::vector<std::pair<int, std::string>> rows;
  for (const char* path : {"/d/a.txt", "/d/x.exe", "/d/b.doc", "/d/y.exe", "/d/z.exe"}) rows.push_back(Lookup(path));

  EXPECT_THAT(rows, ElementsAre(Pair(2, "Text"), Pair(3, "X program"), Pair(4, "Document"), Pair(5, "X program"),
                                Pair(6, "X program")));
  EXPECT_THAT(Cache.IconKeys(), ElementsAre("#FOLDER", "#NULLEXT", ".TXT", ".EXE", ".DOC", "#DUMMY", "#DUMMY"));
  EXPECT_THAT(Cache.TypeNames(),
              ElementsAre("#FOLDER", "#NULLEXT", "Text", "X program", "Document", "#DUMMY", "#DUMMY"));
  EXPECT_THAT(Images.Icons, ElementsAre("icon:/opt/trawler", "icon:abc.defg0123", "icon:*.TXT", "icon:/d/x.exe",
                                        "icon:*.DOC", "icon:/d/y.exe", "icon:/d/z.exe"));
  EXPECT_THAT(Shell.Queries, ElementsAre(TQuery{"*.TXT", kName}, TQuery{"/d/x.exe", kFile}, TQuery{"*.DOC", kName},
                                         TQuery{"/d/y.exe", kFile}, TQuery{"/d/z.exe", kFile}));
}

// Each extension comes twice, so the second file shows that a known key does not save the query.
// All have a type name, which is why one query is enough. The count of 12 is the two seeded images
// plus ten files.
TEST_F(TypeIconCacheTest, EveryPerFileKeyAsksForTheFileItself) {
  const char* names[] = {"a.lnk", "a.exe", "a.ico", "a.cur", "a.ani", "b.LNK", "b.Exe", "b.ICO", "b.cur", "b.ANI"};
  for (const char* name : names) Shell.TypeNames[std::string("/d/") + name] = "a type";
  Cache.SeedIconCache();
  for (const char* name : names) {
    Shell.Queries.clear();
    Lookup(std::string("/d/") + name);
    ASSERT_EQ(Shell.Queries.size(), 1u) << name;
    EXPECT_EQ(Shell.Queries[0].Target, std::string("/d/") + name);
  }
  EXPECT_EQ(Images.Count(), 12);
  EXPECT_EQ(Cache.IconKeys().size(), 12u);
}

// The first link's empty answer is stored as it is. For each later link the cache finds that empty
// name and falls back to *.LNK, but does not store what it learns, so c.lnk costs two queries just
// as b.lnk did.
TEST_F(TypeIconCacheTest, AnEmptyPerFileTypeNameIsAskedForAgainOnEveryFurtherFile) {
  Shell.TypeNames["*.LNK"] = "Shortcut";
  Cache.SeedIconCache();
  EXPECT_EQ(Lookup("/d/a.lnk"), std::make_pair(2, std::string()));
  Shell.Queries.clear();
  EXPECT_EQ(Lookup("/d/b.lnk"), std::make_pair(3, std::string("Shortcut")));
  EXPECT_EQ(Lookup("/d/c.lnk"), std::make_pair(4, std::string("Shortcut")));
  EXPECT_THAT(Shell.Queries, ElementsAre(TQuery{"/d/b.lnk", kFile}, TQuery{"*.LNK", kName}, TQuery{"/d/c.lnk", kFile},
                                         TQuery{"*.LNK", kName}));
  EXPECT_EQ(Cache.TypeNames()[2], "");
}

// The key "." is a real key with its own query and image, unlike a name with no dot at all.
TEST_F(TypeIconCacheTest, ANameEndingInADotIsLookedUpUnderTheDotAlone) {
  Cache.SeedIconCache();
  Shell.Queries.clear();
  EXPECT_EQ(Lookup("/d/notes.").first, 2);
  EXPECT_THAT(Shell.Queries, ElementsAre(TQuery{"*.", kName}));
  EXPECT_EQ(Cache.IconKeys().back(), ".");
}

// The unknown icon is added again in place of a refused one instead of pointing back to image 1.
// Without that extra entry, the images would fall behind the keys, and .TXT, the sixth key, would
// not match image 5. The type name is kept even though the icon was refused.
TEST_F(TypeIconCacheTest, ARefusedIconLeavesTheUnknownImageInItsPlace) {
  Shell.NoIcon = {"*.XYZ", "/d/y.exe"};
  Shell.TypeNames["*.XYZ"] = "Xyz";
  Cache.SeedIconCache();
  EXPECT_EQ(Lookup("/d/a.xyz"), std::make_pair(2, std::string("Xyz")));
  EXPECT_EQ(Lookup("/d/x.exe").first, 3);
  EXPECT_EQ(Lookup("/d/y.exe").first, 4);
  EXPECT_EQ(Lookup("/d/b.xyz").first, 2);
  EXPECT_EQ(Lookup("/d/c.txt").first, 5);
  EXPECT_THAT(Images.Icons, ElementsAre("icon:/opt/trawler", "icon:abc.defg0123", "icon:abc.defg0123", "icon:/d/x.exe",
                                        "icon:abc.defg0123", "icon:*.TXT"));
  EXPECT_THAT(Cache.IconKeys(), ElementsAre("#FOLDER", "#NULLEXT", ".XYZ", ".EXE", "#DUMMY", ".TXT"));
}

// With the unknown icon refused as well, the image number is -1. That answer is cached like any
// other, so the second .txt file causes no query.
TEST_F(TypeIconCacheTest, AListThatStoresNothingAnswersMinusOneAndStillCachesTheType) {
  Images.StoreNothing = true;
  Shell.TypeNames["*.TXT"] = "Text";
  Cache.SeedIconCache();
  EXPECT_EQ(Lookup("/d/a.txt"), std::make_pair(-1, std::string("Text")));
  Shell.Queries.clear();
  EXPECT_EQ(Lookup("/d/b.txt"), std::make_pair(-1, std::string("Text")));
  EXPECT_TRUE(Shell.Queries.empty());
}

// The second seed must forget .TXT in the cache as well as in the image list. The lookup then asks
// again and gets image 2, with three images in all rather than four.
TEST_F(TypeIconCacheTest, ANewSeedStartsTheRunAfresh) {
  Cache.SeedIconCache();
  Lookup("/d/a.txt");
  Cache.SeedIconCache();
  Shell.Queries.clear();
  EXPECT_EQ(Lookup("/d/b.txt").first, 2);
  EXPECT_EQ(Shell.Queries.size(), 1u);
  EXPECT_EQ(Images.Count(), 3);
}

// Numbers must advance as in a real list: the seeds take 0 and 1, .txt takes 2, and the two
// programs take 3 and 4.
TEST(NullImageListTest, CountsWithoutStoring) {
  test::TCountingShell shell;
  test::TNullImageList images;
  TTypeIconCache cache(shell, images, "/");
  cache.SeedIconCache();
  int image = 0;
  std::string type;
  cache.LookupFileType("/a.txt", image, type);
  EXPECT_EQ(image, 2);
  cache.LookupFileType("/x.exe", image, type);
  cache.LookupFileType("/y.exe", image, type);
  EXPECT_EQ(image, 4);
  EXPECT_EQ(images.Count(), 5);
}

}  // namespace
}  // namespace trawler
