#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/FileOps.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

using test::TempTree;

TEST(FileOps, ExistsOnlyForWhatIsThereAndIsNoDirectory) {
  TempTree tree{{"file", 3}, {"dir/"}};
  ASSERT_EQ(symlink(tree.Path("dir").c_str(), tree.Path("link-to-dir").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("nowhere").c_str(), tree.Path("dangling").c_str()), 0);
  const std::pair<const char*, bool> cases[] = {
      {"file", true}, {"dir", false}, {"missing", false}, {"link-to-dir", true}, {"dangling", true},
  };
  for (const auto& [name, exists] : cases) EXPECT_EQ(FileExists(tree.Path(name)), exists) << name;
  EXPECT_FALSE(FileExists(""));
}

TEST(FileOps, DeleteUnlinksTheNameNeverADirectoryOrALinkTarget) {
  TempTree tree{{"file", 3}, {"dir/inner"}, {"target", 1}};
  ASSERT_EQ(symlink(tree.Path("target").c_str(), tree.Path("link").c_str()), 0);
  EXPECT_TRUE(DeleteFile(tree.Path("file")));
  EXPECT_FALSE(FileExists(tree.Path("file")));
  EXPECT_FALSE(DeleteFile(tree.Path("dir")));
  EXPECT_TRUE(FileExists(tree.Path("dir/inner")));
  EXPECT_TRUE(DeleteFile(tree.Path("link")));
  EXPECT_TRUE(FileExists(tree.Path("target")));
  EXPECT_FALSE(DeleteFile(tree.Path("missing")));

  // A file in an immutable folder stays, even for root.
  tree.Add({"locked/kept", 1});
  ASSERT_EQ(std::system(("chattr +i '" + tree.Path("locked") + "'").c_str()), 0);
  EXPECT_FALSE(DeleteFile(tree.Path("locked/kept")));
  std::system(("chattr -i '" + tree.Path("locked") + "'").c_str());
  EXPECT_TRUE(FileExists(tree.Path("locked/kept")));
}

// A stand-in opener on PATH that records its arguments and its working
// folder, and exits with the status in its first argument's name.
class ShellExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tree.Add({"bin/"});
    std::ofstream script(Tree.Path("bin/xdg-open"));
    script << "#!/bin/sh\n"
              "log='" << Tree.Path("log") << "'\n"
              "pwd > \"$log\"\n"
              "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$log\"; done\n"
              "case \"$1\" in *fail*) exit 4;; *slow*) sleep 5;; esac\n"
              "exit 0\n";
    script.close();
    chmod(Tree.Path("bin/xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    FOldPath = path ? path : "";
    setenv("PATH", (Tree.Path("bin") + ":" + FOldPath).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", FOldPath.c_str(), 1); }
  std::string Log() {
    std::ifstream in(Tree.Path("log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempTree Tree;
  std::string FOldPath;
};

TEST_F(ShellExecuteTest, PassesThePathAsOneArgumentWithoutAShell) {
  const std::string odd = "/tmp/a file; $(touch x) 'q' \"d\".txt";
  EXPECT_TRUE(ShellOpen(odd));
  EXPECT_EQ(Log().substr(Log().find('\n') + 1), "[" + odd + "]\n");
  EXPECT_TRUE(ShellExecute("https://example.org/", "", Tree.Path("bin")));
  EXPECT_EQ(Log(), Tree.Path("bin") + "\n[https://example.org/]\n");
}

TEST_F(ShellExecuteTest, ReportsTheOpenersFailureAndAMissingOpener) {
  EXPECT_FALSE(ShellOpen("/tmp/fail.zzz"));
  EXPECT_FALSE(ShellOpen(""));
  setenv("PATH", Tree.Path("nothing-here").c_str(), 1);
  EXPECT_FALSE(ShellOpen("/tmp/x.txt"));
}

TEST_F(ShellExecuteTest, AnOpenerThatKeepsRunningDoesNotHoldTheCallerForLong) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ShellOpen("/tmp/slow.txt"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(ShellExecuteTest, WorksFromAnotherThread) {
  bool opened = false;
  std::thread worker([&] { opened = ShellOpen("/tmp/from-thread"); });
  worker.join();
  EXPECT_TRUE(opened);
  EXPECT_NE(Log().find("[/tmp/from-thread]"), std::string::npos);
}

}  // namespace
}  // namespace trawler
