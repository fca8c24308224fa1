#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FindFileReadAhead.h"
#include "support/TempTree.h"
#include "walker/Trawler.h"

namespace trawler {
namespace {

using ::testing::Contains;
using ::testing::StartsWith;

// Every reported entry with its complete metadata, in walk order.
std::vector<std::string> Walk(IDirEnumerator& enumerator, const std::string& root, bool subFolders = true,
                              const std::string& stopAt = "", int32_t attrMask = 63) {
  std::vector<std::string> out;
  TTrawler walker(enumerator);
  walker.SetRoot(root);
  walker.SetFileAttr(attrMask);
  walker.SetSubFolders(subFolders);
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
    rec.Complete();
    // The root's ".." is the shared temporary folder, which changes under the test.
    const uint64_t written = rec.Name == ".." ? 0 : rec.FindData.ftLastWriteTime.Value();
    out.push_back(directory + rec.Name + " " + std::to_string(rec.Attr) + " " + std::to_string(rec.Size) + " " +
                  std::to_string(written));
    stop = rec.Name == stopAt;
  };
  walker.Execute();
  return out;
}

// Folders of uneven fan-out and depth, dot folders and links among them.
void Populate(test::TempTree& tree) {
  unsigned seed = 7;
  auto next = [&seed](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
  std::vector<std::string> folders{""};
  for (size_t i = 0; i < folders.size() && folders.size() < 120; ++i) {
    const unsigned files = next(6);
    for (unsigned f = 0; f < files; ++f) tree.Add({folders[i] + "f" + std::to_string(f), next(3000)});
    const unsigned subs = i < 5 ? 3 : next(4);
    for (unsigned s = 0; s < subs; ++s) {
      folders.push_back(folders[i] + "d" + std::to_string(s) + "/");
      tree.Add({folders.back()});
    }
    if (next(10) == 0) tree.Add({folders[i] + ".hidden/inner"});
  }
}

TEST(ReadAheadTest, WalkIsTheSameAsWithTheDirectEnumeration) {
  test::TempTree tree;
  Populate(tree);
  const std::vector<std::string> direct = Walk(DirectDirEnumerator(), tree.Root());
  ASSERT_GT(direct.size(), 300u);
  // A window of two listings makes the read-ahead fall behind and give way
  // all the time; the default one keeps it ahead.
  for (size_t window : {size_t{2}, size_t{512}}) {
    TReadAheadDirEnumerator readAhead(DirectDirEnumerator(), 3, window);
    EXPECT_EQ(Walk(readAhead, tree.Root()), direct) << "window " << window;
    // The second walk again, after a stop: nothing left over from the first.
    Walk(readAhead, tree.Root(), true, "f1");
    EXPECT_EQ(Walk(readAhead, tree.Root()), direct) << "window " << window;
  }
  EXPECT_EQ(Walk(DefaultDirEnumerator(), tree.Root()), direct);

  // Read-ahead listings keep every entry; each walk's own mask still applies.
  TReadAheadDirEnumerator readAhead(DirectDirEnumerator(), 3);
  const int32_t noHidden = 63 & ~faHidden;
  EXPECT_EQ(Walk(readAhead, tree.Root(), true, "", noHidden),
            Walk(DirectDirEnumerator(), tree.Root(), true, "", noHidden));
}

TEST(ReadAheadTest, LaterWalkSeesChangesMadeAfterAnEarlierOne) {
  // Enough entries in the root for the walk to start reading ahead, and
  // folders enough that some of them come after it has.
  test::TempTree tree;
  for (int i = 0; i < 80; ++i) tree.Add({"f" + std::to_string(i)});
  for (int i = 0; i < 20; ++i) tree.Add({"a" + std::to_string(i) + "/b/old"});
  TReadAheadDirEnumerator readAhead(DirectDirEnumerator(), 2);
  // Without subfolders the walk of the root still lets the workers read below it.
  Walk(readAhead, tree.Root(), false);
  for (int i = 0; i < 20; ++i) tree.Add({"a" + std::to_string(i) + "/b/new", 5});
  for (int i = 0; i < 20; ++i) {
    const std::string a = tree.Path("a" + std::to_string(i) + "/");
    EXPECT_THAT(Walk(readAhead, a), Contains(StartsWith(a + "b/new 128 5 ")));
  }
}

}  // namespace
}  // namespace trawler
