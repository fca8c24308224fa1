/*
 * Checks ini reading and writing against exact file bytes: Put lays down the input, TIniFile works
 * on it, and Slurp reads back the result. Reads ignore the case of names and fall back to the
 * caller's default; each write reaches the disk at once and is seen by later reads through the
 * same object.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/TempTree.h"

namespace trawler {
namespace {

using test::Put;
using test::Slurp;

class IniFileTest : public ::testing::Test {
 protected:
  // Declared before FPath, whose initializer uses it. The path names no file until a test puts or
  // writes one.
  test::TempTree FTree;
  std::string FPath = FTree.Path("prog.ini");
};

TEST_F(IniFileTest, ReadsWithCaseInsensitiveNamesAndFallsBackToDefaults) {
  Put(FPath,
      "; placement\r\n"
      "[Other]\r\nLeft=1\r\n"
      "[mainwindow]\r\n"
      "  LEFT = 0x20 \r\n"
      "Top=-5\r\n"
      "Width=wide\r\n"
      "Maximized=2\r\n"
      "Name=\"quoted\"\r\n");
  // Left also stands in [Other] with the value 1, so 32 proves the section was honoured. The line
  // "  LEFT = 0x20 " further needs its blanks trimmed and its hexadecimal read.
  TIniFile ini(FPath);
  EXPECT_EQ(ini.ReadInteger("MainWindow", "Left", 7), 32);
  EXPECT_EQ(ini.ReadInteger("MainWindow", "Top", 7), -5);
  EXPECT_EQ(ini.ReadInteger("MainWindow", "Width", 7), 7);   // not a number
  EXPECT_EQ(ini.ReadInteger("MainWindow", "Height", 7), 7);  // missing key
  EXPECT_EQ(ini.ReadInteger("Missing", "Left", 9), 9);       // missing section
  // The stored 2 counts as true, so the test is not for 1 alone.
  EXPECT_TRUE(ini.ReadBool("MainWindow", "Maximized", false));
  EXPECT_TRUE(ini.ReadBool("MainWindow", "Absent", true));
  EXPECT_FALSE(ini.ReadBool("MainWindow", "Width", false));
  EXPECT_EQ(ini.ReadString("MainWindow", "Name", ""), "quoted");
  EXPECT_EQ(TIniFile(FTree.Path("none.ini")).ReadInteger("MainWindow", "Left", 3), 3);
}

TEST_F(IniFileTest, WritesKeepEveryOtherLineAndTheFilesLineBreaks) {
  Put(FPath,
      "; kept comment\r\n"
      "[MainWindow]\r\n"
      "left=1\r\n"
      "Custom=x\r\n"
      "\r\n"
      "[FileListWindow]\r\n"
      "Left=5\r\n"
      "junk line\r\n");
  TIniFile ini(FPath);
  // Only the value changes: the key keeps the file's spelling "left", whatever case the caller
  // uses.
  ini.WriteInteger("MAINWINDOW", "Left", -5);
  // A new key goes after the section's last filled line, ahead of the blank line that separates it
  // from the next section.
  ini.WriteInteger("MainWindow", "Width", 640);
  ini.WriteBool("New", "Flag", true);
  EXPECT_EQ(Slurp(FPath),
            "; kept comment\r\n"
            "[MainWindow]\r\n"
            "left=-5\r\n"
            "Custom=x\r\n"
            "Width=640\r\n"
            "\r\n"
            "[FileListWindow]\r\n"
            "Left=5\r\n"
            "junk line\r\n"
            "[New]\r\n"
            "Flag=1\r\n");
  EXPECT_EQ(ini.ReadInteger("mainwindow", "LEFT", 0), -5);
}

TEST_F(IniFileTest, FirstWriteCreatesTheFileAndKeepsItsPermissions) {
  TIniFile ini(FPath);
  ini.WriteBool("MainWindow", "Maximized", false);
  // With no existing line breaks to follow, a new file gets plain LF.
  EXPECT_EQ(Slurp(FPath), "[MainWindow]\nMaximized=0\n");

  ::chmod(FPath.c_str(), 0640);
  // The mode is checked after a second write, since a write that put a new file in place of the
  // old would lose 0640 unless it carried the mode over.
  ini.WriteInteger("MainWindow", "Top", 3);
  struct stat st {};
  ASSERT_EQ(::stat(FPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(IniFileTest, WriteFailureNamesThePath) {
  std::string path = FTree.Path("no/such/dir/prog.ini");
  TIniFile ini(path);
  // Caught by hand because the message is compared too. Constructing the object on an unreachable
  // path does not throw; only the write does.
  try {
    ini.WriteInteger("MainWindow", "Left", 1);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), path + " に書き込めません");
  }
}

}  // namespace
}  // namespace trawler
