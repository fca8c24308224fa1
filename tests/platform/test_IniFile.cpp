#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/TempTree.h"

namespace trawler {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ProfileInteger, ReadsDecimalAndHexadecimalWithinThirtyTwoBits) {
  struct Case {
    const char* Text;
    bool Ok;
    int Value;
  } cases[] = {
      {"32", true, 32},           {"-5", true, -5},           {"+7", true, 7},
      {"0x20", true, 32},         {"0X20", true, 32},         {"$20", true, 32},
      {"$ff", true, 255},         {"-$10", true, -16},        {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},   {"$100000000", false, 0},   {"", false, 0},
      {"-", false, 0},            {"0x", false, 0},           {"$", false, 0},
      {"12a", false, 0},          {"1.5", false, 0},          {"abc", false, 0},
      {"0x1g", false, 0},         {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    int value = 0;
    EXPECT_EQ(ParseProfileInteger(c.Text, value), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(value, c.Value) << c.Text;
    }
  }
}

class IniFileTest : public ::testing::Test {
 protected:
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
  TIniFile ini(FPath);
  EXPECT_EQ(ini.ReadInteger("MainWindow", "Left", 7), 32);
  EXPECT_EQ(ini.ReadInteger("MainWindow", "Top", 7), -5);
  EXPECT_EQ(ini.ReadInteger("MainWindow", "Width", 7), 7);    // not a number
  EXPECT_EQ(ini.ReadInteger("MainWindow", "Height", 7), 7);   // missing key
  EXPECT_EQ(ini.ReadInteger("Missing", "Left", 9), 9);        // missing section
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
  ini.WriteInteger("MAINWINDOW", "Left", -5);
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
  EXPECT_EQ(Slurp(FPath), "[MainWindow]\nMaximized=0\n");

  ::chmod(FPath.c_str(), 0640);
  ini.WriteInteger("MainWindow", "Top", 3);
  struct stat st {};
  ASSERT_EQ(::stat(FPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(IniFileTest, WriteFailureNamesThePath) {
  std::string path = FTree.Path("no/such/dir/prog.ini");
  TIniFile ini(path);
  try {
    ini.WriteInteger("MainWindow", "Left", 1);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), path + " に書き込めません");
  }
}

TEST(StringList, SplitsAtEveryLineBreakAndStopsAtNul) {
  using Items = std::vector<std::string>;
  struct Case {
    std::string Bytes;
    Items Expected;
  } cases[] = {
      {"*.txt\r\n*.c\r\nabc", {"*.txt", "*.c", "abc"}},     // no final break
      {"", {}},
      {"\r\n*.txt\r\n", {"", "*.txt"}},                      // first line empty
      {"a\nb\rc\r\n", {"a", "b", "c"}},                      // LF, CR, CR LF
      {"a\r\n\r\n", {"a", ""}},                              // only the last break adds nothing
      {std::string("a\r\nb\0c\r\nd\r\n", 11), {"a", "b"}},   // the line ends at the NUL
      {std::string("\0a", 2), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitStringList(c.Bytes), c.Expected) << c.Bytes;
}

TEST(StringList, SavesCrLfAfterEveryItemAndLoadsItBack) {
  test::TempTree tree;
  std::string path = tree.Path("Trawler.rec");
  std::vector<std::string> items;
  for (int i = 0; i < 15; ++i) items.push_back("*." + std::to_string(i));
  items.push_back("");
  SaveStringList(path, items);
  EXPECT_EQ(Slurp(path).substr(0, 10), "*.0\r\n*.1\r\n");
  EXPECT_EQ(LoadStringList(path), items);

  SaveStringList(path, {});
  EXPECT_EQ(Slurp(path), "");
  EXPECT_TRUE(LoadStringList(path).empty());

  EXPECT_THROW(LoadStringList(tree.Path("missing.rec")), std::runtime_error);
  std::string bad = tree.Path("none/Trawler.rec");
  try {
    SaveStringList(bad, {"x"});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + bad + " を作成できません");
  }
}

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
}

}  // namespace
}  // namespace trawler
