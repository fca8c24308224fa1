// ShowItems over a real session bus, against the stand-in file manager. Run
// under dbus-run-session with the tests' own bus configuration.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>

#include "platform/gui/FileManager.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

// Runs ShowItemsInFileManager and waits for its answer.
bool ShowItems(const std::vector<std::string>& uris) {
  QObject context;
  bool answered = false;
  bool shown = false;
  ShowItemsInFileManager(uris, &context, [&](bool ok) {
    answered = true;
    shown = ok;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 15000));
  return shown;
}

TEST(FileManagerOnTheBus, ShowItemsReachesTheFileManagerWithTheItemsOfOneFolder) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  test::TempTree work;

  // Nobody owns the name yet, and the bus starts nothing for it.
  EXPECT_FALSE(ShowItems({FileUri("/tmp/a.txt")}));

  const std::string record = work.Path("calls.txt");
  QProcess manager;
  manager.start(QStringLiteral(TRAWLER_FAKE_FILE_MANAGER), {QString::fromStdString(record)});
  ASSERT_TRUE(manager.waitForStarted(5000));
  ASSERT_TRUE(manager.waitForReadyRead(10000)) << manager.readAllStandardError().toStdString();
  ASSERT_EQ(manager.readLine().trimmed().toStdString(), "ready");

  const std::vector<std::string> uris = {FileUri("/d/a b.txt"), FileUri("/d/\xE6\x97\xA5\xFF")};
  EXPECT_TRUE(ShowItems(uris));
  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "ShowItems\t\tfile:///d/a%20b.txt\tfile:///d/%E6%97%A5%FF\n");

  manager.terminate();
  manager.waitForFinished(5000);
}

}  // namespace
}  // namespace trawler
