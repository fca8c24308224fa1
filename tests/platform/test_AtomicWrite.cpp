/*
 * Checks that WriteFileAtomically replaces a file's bytes while links, modes, FIFOs, folders and
 * read-only files stay as they were. Each test gets its own temporary tree from the fixture,
 * prepares names in it, calls the writer and then looks at the disk with lstat, stat and Slurp.
 * The string list and ini classes are run on the same FIFOs and read-only file, so their error
 * texts are covered too. Calls that could block on a FIFO go through ReturnsSoon.
 */
#include "platform/AtomicWrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/IniFile.h"
#include "platform/StringList.h"
#include "platform/TextFile.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

using test::Put;
using test::Slurp;

// lstat looks at the name itself. stat would follow the link and report its target, so a link to a
// regular file would give false.
bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Runs `call` on a thread of its own and gives up after a few seconds, so
// that a call that blocks fails the test instead of hanging the suite.
template <typename Call>
bool ReturnsSoon(Call call) {
  // Shared with the thread, because after a timeout the detached thread may still be running when
  // this frame is gone. For the same reason the callers capture their paths by value.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([call, done] {
    call();
    done->set_value();
  }).detach();
  return finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

class AtomicWriteTest : public ::testing::Test {
 protected:
  // FTree has to stay above FState: members are initialised in order of declaration, and FState
  // asks FTree for its path.
  test::TempTree FTree{{{"state/"}, {"elsewhere/"}}};
  std::string FState = FTree.Path("state");
};

TEST_F(AtomicWriteTest, ALinkIsWrittenThroughToItsTarget) {
  const std::string target = FTree.Path("elsewhere/real.rec");
  Put(target, "old\r\n");
  ::chmod(target.c_str(), 0640);
  struct Case {
    std::string Link, To;
  } cases[] = {
      {FState + "/absolute.rec", target},
      {FState + "/relative.rec", "../elsewhere/real.rec"},
      {FState + "/chain.rec", "absolute.rec"},  // a link to a link
  };
  // The rows run in order, as chain.rec points at absolute.rec, which the first round made. Each
  // round writes the link's own path as the content, so bytes left by an earlier round cannot pass
  // for this one's.
  for (const Case& c : cases) {
    ASSERT_EQ(::symlink(c.To.c_str(), c.Link.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(c.Link, c.Link)) << c.Link;
    EXPECT_TRUE(IsLink(c.Link)) << c.Link << " was replaced by a file";
    EXPECT_EQ(Slurp(target), c.Link);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
  // A link that leads nowhere yet makes its target.
  const std::string dangling = FState + "/dangling.rec";
  // The relative target counts from the link's folder, state/, so the new file appears as
  // elsewhere/new.rec.
  ASSERT_EQ(::symlink("../elsewhere/new.rec", dangling.c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(dangling, "x"));
  EXPECT_TRUE(IsLink(dangling));
  EXPECT_EQ(Slurp(FTree.Path("elsewhere/new.rec")), "x");
  // The temporaries went beside the target and are gone.
  EXPECT_EQ(::access((FTree.Path("elsewhere/.real.rec.tmp.") + std::to_string(::getpid())).c_str(), F_OK), -1);

  const std::string loop = FState + "/loop.rec";
  ASSERT_EQ(::symlink("loop.rec", loop.c_str()), 0);
  EXPECT_FALSE(WriteFileAtomically(loop, "x"));
  EXPECT_EQ(errno, ELOOP);
}

TEST_F(AtomicWriteTest, WhatIsNoRegularFileOrIsReadOnlyIsLeftAlone) {
  const std::string fifo = FState + "/Trawler.rec";
  const std::string ini = FState + "/trawler.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(ini.c_str(), 0644), 0);
  // Nobody writes to the FIFOs: a blocking open would never return.
  EXPECT_TRUE(ReturnsSoon([fifo] {
    std::string bytes;
    int error = 0;
    EXPECT_FALSE(ReadWholeFile(fifo, bytes, error));
    EXPECT_EQ(error, EINVAL);
  }));
  EXPECT_TRUE(ReturnsSoon([fifo] { EXPECT_THROW(LoadStringList(fifo), std::runtime_error); }));
  // An unreadable ini file gives the caller's default, here 7, and throws nothing; only the write
  // further down throws.
  EXPECT_TRUE(ReturnsSoon([ini] { EXPECT_EQ(TIniFile(ini).ReadInteger("MainWindow", "Left", 7), 7); }));
  EXPECT_TRUE(ReturnsSoon([fifo] {
    try {
      SaveStringList(fifo, {"*.txt"});
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + fifo + " を作成できません");
    }
  }));
  EXPECT_TRUE(
      ReturnsSoon([ini] { EXPECT_THROW(TIniFile(ini).WriteInteger("MainWindow", "Left", 1), std::runtime_error); }));
  // A rename onto a FIFO would succeed and leave a regular file under its name, so the type is
  // looked at again after the failed saves.
  for (const std::string& path : {fifo, ini}) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << path << " was replaced";
  }
  EXPECT_FALSE(WriteFileAtomically(FTree.Path("elsewhere"), "x")) << "a folder";

  // Read-only by its mode, also for root, who could write it anyway.
  const std::string readOnly = FTree.Path("elsewhere/ro.ini");
  Put(readOnly, "[MainWindow]\nLeft=1\n");
  ::chmod(readOnly.c_str(), 0444);
  EXPECT_FALSE(WriteFileAtomically(readOnly, "x"));
  EXPECT_EQ(errno, EACCES);
  try {
    TIniFile(readOnly).WriteInteger("MainWindow", "Left", 2);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), readOnly + " に書き込めません");
  }
  EXPECT_EQ(Slurp(readOnly), "[MainWindow]\nLeft=1\n");
  struct stat st {};
  ASSERT_EQ(::stat(readOnly.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(AtomicWriteTest, TheNextWriteRemovesATemporaryLeftByACrash) {
  const std::string path = FState + "/Trawler.rec";
  // pids above the kernel's limit (at most 2^22) belong to no process.
  const std::string stale = FState + "/.Trawler.rec.tmp.99999999.a1B2c3";
  // A temporary's name is a dot, the file's name, ".tmp.", a pid and six characters. One with this
  // process's own pid is removed although the process is alive; the parent's pid below belongs to
  // another running process, so that one stays.
  const std::string ownPid = FState + "/.Trawler.rec.tmp." + std::to_string(::getpid()) + ".zzzzzz";
  const std::string live = FState + "/.Trawler.rec.tmp." + std::to_string(::getppid()) + ".q9q9q9";
  const std::string kept[] = {
      live,                                          // a save going on in another process
      FState + "/.trawler.ini.tmp.99999999.a1B2c3",  // another file's
      FState + "/.Trawler.rec.tmp.99999999.toolong",
      FState + "/.Trawler.rec.bak",
      FState + "/Trawler.rec.tmp.99999999.a1B2c3",
  };
  for (const std::string& p : {stale, ownPid}) Put(p, "half");
  for (const std::string& p : kept) Put(p, "mine");
  ASSERT_TRUE(WriteFileAtomically(path, "*.txt\r\n"));
  EXPECT_EQ(Slurp(path), "*.txt\r\n");
  EXPECT_EQ(::access(stale.c_str(), F_OK), -1);
  EXPECT_EQ(::access(ownPid.c_str(), F_OK), -1);
  for (const std::string& p : kept) EXPECT_EQ(Slurp(p), "mine") << p;
}

}  // namespace
}  // namespace trawler
