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

}  // namespace
}  // namespace trawler
