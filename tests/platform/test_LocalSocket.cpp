#include "platform/LocalSocket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/TempTree.h"

namespace trawler {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kOtherUser = 65534;

sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  return address;
}

// A socket bound at path by hand, not listening (what a killed listener leaves).
int Bound(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = Address(path);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 5000) == 1;
}

// A question and its answer between two processes of one user; a peer that
// sends nothing costs its deadline and no more; no listener, a stale socket
// file or a path too long for a socket's address give no connection.
TEST(LocalSocket, AnswersWithinTheDeadlineOrNotAtAll) {
  test::TempTree tree;
  const std::string path = tree.Path("a.sock");
  EXPECT_EQ(ConnectLocal(path), -1);  // nobody listens
  {
    TLocalListener listener;
    ASSERT_TRUE(listener.Listen(path)) << std::strerror(errno);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(listener.Accept(), -1);  // none waiting

    const int asker = ConnectLocal(path);
    ASSERT_GE(asker, 0);
    ASSERT_TRUE(WaitReadable(listener.Fd()));
    const int answerer = listener.Accept();
    ASSERT_GE(answerer, 0);
    EXPECT_TRUE(SendNow(answerer, "the answer\n"));
    close(answerer);
    std::string text;
    EXPECT_TRUE(ReceiveUntilClosed(asker, text, 1024, std::chrono::steady_clock::now() + 1s));
    EXPECT_EQ(text, "the answer\n");
    close(asker);

    // Taken, never answered: the asker waits out its deadline only.
    const int waiting = ConnectLocal(path);
    ASSERT_GE(waiting, 0);
    ASSERT_TRUE(WaitReadable(listener.Fd()));
    const int silent = listener.Accept();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReceiveUntilClosed(waiting, text, 1024, start + 30ms));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 30ms);
    EXPECT_LT(waited, 1s);
    close(waiting);
    close(silent);
    // More than the asker takes is no answer.
    const int greedy = ConnectLocal(path);
    ASSERT_TRUE(WaitReadable(listener.Fd()));
    const int big = listener.Accept();
    EXPECT_TRUE(SendNow(big, std::string(2000, 'x')));
    close(big);
    EXPECT_FALSE(ReceiveUntilClosed(greedy, text, 1024, std::chrono::steady_clock::now() + 1s));
    close(greedy);
  }
  // The listener gone: its file gone with it. A stale socket file (a
  // listener killed) is no listener, and the next one replaces it.
  struct stat st {};
  EXPECT_NE(lstat(path.c_str(), &st), 0);
  close(Bound(path));
  EXPECT_EQ(ConnectLocal(path), -1);
  TLocalListener again;
  EXPECT_TRUE(again.Listen(path));
  const int fd = ConnectLocal(path);
  EXPECT_GE(fd, 0);
  close(fd);

  const std::string tooLong = tree.Path(std::string(120, 'n'));
  TLocalListener none;
  EXPECT_FALSE(none.Listen(tooLong));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(ConnectLocal(tooLong), -1);
}

// Neither end talks to another user: a socket file of another user is not
// connected to, nor is a listener of another user behind a file of this
// user's, and a connection from another user is closed unread.
TEST(LocalSocket, RefusesAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  test::TempTree tree;
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  const std::string path = tree.Path("a.sock");

  {
    TLocalListener listener;
    ASSERT_TRUE(listener.Listen(path));
    ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(ConnectLocal(path), -1);
  }
  {
    // The file is this user's; the process listening behind it is not.
    const int fd = Bound(path);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      if (setuid(kOtherUser) != 0 || listen(fd, 4) != 0) _exit(1);
      (void)!write(ready[1], "x", 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_EQ(ConnectLocal(path), -1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(fd);
    unlink(path.c_str());
  }
  {
    TLocalListener listener;
    ASSERT_TRUE(listener.Listen(path));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (setuid(kOtherUser) != 0) _exit(2);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      const sockaddr_un address = Address(path);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(3);
      char byte = 0;
      _exit(read(fd, &byte, 1) == 0 ? 0 : 4);  // closed, nothing sent
    }
    ASSERT_TRUE(WaitReadable(listener.Fd()));
    EXPECT_EQ(listener.Accept(), -1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace trawler
