#include "platform/FileSystems.h"

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempTree.h"

namespace trawler {
namespace {

// A file system mounted on a folder of a temporary tree for one test (root
// only), taken off again however the test ends.
class TMount {
 public:
  TMount(const std::string& type, const std::string& target) : FTarget(target) {
    FMounted = mount(type.c_str(), target.c_str(), type.c_str(), 0, nullptr) == 0;
  }
  ~TMount() {
    if (FMounted) umount2(FTarget.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return FMounted; }

 private:
  std::string FTarget;
  bool FMounted = false;
};

TEST(FileSystems, PseudoFileSystemsByType) {
  EXPECT_TRUE(IsPseudoFileSystem("/proc/"));
  EXPECT_TRUE(IsPseudoFileSystem("/proc/self/"));
  EXPECT_FALSE(IsPseudoFileSystem("/"));
  test::TempTree tree({{"a/"}});
  EXPECT_FALSE(IsPseudoFileSystem(tree.Path("a/")));
}

TEST(FileSystems, MountedFoldersUnderTheRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  test::TempTree tree({{"plain/"}, {"tmp/"}, {"proc/"}, {"plain/deep/"}});
  TMount tmpfs("tmpfs", tree.Path("tmp"));
  TMount proc("proc", tree.Path("proc"));
  ASSERT_TRUE(tmpfs.Mounted() && proc.Mounted());

  struct TCase {
    bool OneFileSystem;
    const char* Folder;
    bool Enters;
  } cases[] = {
      {false, "plain/", true}, {false, "plain/deep/", true}, {false, "tmp/", true}, {false, "proc/", false},
      {true, "plain/", true},  {true, "plain/deep/", true},  {true, "tmp/", false}, {true, "proc/", false},
  };
  for (const TCase& c : cases) {
    const TFileSystemBounds bounds(tree.Root(), c.OneFileSystem);
    EXPECT_TRUE(bounds.Active());
    EXPECT_EQ(bounds.MayEnter(tree.Path(c.Folder)), c.Enters) << c.Folder << " one file system " << c.OneFileSystem;
  }
  // A root inside a pseudo file system walks it; one inside the tmpfs stays there.
  EXPECT_FALSE(TFileSystemBounds(tree.Path("proc/"), false).Active());
  EXPECT_TRUE(TFileSystemBounds(tree.Path("proc/"), false).MayEnter(tree.Path("proc/self/")));
  EXPECT_FALSE(TFileSystemBounds(tree.Path("tmp/"), true).Active());
  // No mount under the root: nothing to look at.
  EXPECT_FALSE(TFileSystemBounds(tree.Path("plain/"), true).Active());
}

}  // namespace
}  // namespace trawler
