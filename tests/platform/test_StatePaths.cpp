#include "platform/StatePaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace trawler {
namespace {

TEST(StatePaths, FollowTheStateDirectoryOverride) {
  test::TempTree tree;
  std::string dir = tree.Path("state/sub");
  ::setenv("TRAWLER_STATE_DIR", (dir + "/").c_str(), 1);
  EXPECT_EQ(StateDirectory(), dir);
  EXPECT_EQ(HistoryFilePath(), dir + "/Trawler.rec");
  std::string exe = ExecutablePath();
  EXPECT_EQ(IniFilePath(), dir + "/" + exe.substr(exe.rfind('/') + 1) + ".ini");
  struct stat st {};
  EXPECT_EQ(::stat(dir.c_str(), &st), 0) << "the folder is created";
  ::unsetenv("TRAWLER_STATE_DIR");
  // Beside the executable when its folder is writable.
  EXPECT_EQ(StateDirectory(), exe.substr(0, exe.rfind('/')));
  test::UseDefaultStateDirectory();
}

// An installed copy keeps its state in the user's folder even when root may
// write beside it; a copy in a user's own folder keeps it beside itself.
TEST(StatePaths, InstalledProgramFoldersHoldNoState) {
  struct Case {
    const char* Dir;
    bool System;
  } cases[] = {
      {"/usr/bin", true},
      {"/usr/local/bin", true},
      {"/usr", true},
      {"/bin", true},
      {"/sbin", true},
      {"/opt/trawler/bin", true},
      {"/usrlocal/bin", false},
      {"/home/u/trawler", false},
      {"/tmp/build/src/main", false},
      {"/", false},
      {"/optional", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSystemProgramFolder(c.Dir), c.System) << c.Dir;
}

TEST(StatePaths, CachesGoToTheUsersCacheFolder) {
  test::TempTree tree;
  ::setenv("XDG_CACHE_HOME", tree.Path("xdg").c_str(), 1);
  EXPECT_EQ(CacheDirectory(), tree.Path("xdg/trawler"));
  struct stat st {};
  ASSERT_EQ(::stat(tree.Path("xdg/trawler").c_str(), &st), 0) << "the folder is created";
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A relative XDG_CACHE_HOME is ignored, as the base-directory rule says.
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  ::setenv("XDG_CACHE_HOME", "relative", 1);
  ::setenv("HOME", tree.Path("home").c_str(), 1);
  EXPECT_EQ(CacheDirectory(), tree.Path("home/.cache/trawler"));
  ::unsetenv("XDG_CACHE_HOME");
  if (home)
    ::setenv("HOME", savedHome.c_str(), 1);
  else
    ::unsetenv("HOME");
}

}  // namespace
}  // namespace trawler
