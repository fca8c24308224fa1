#include "results/ResultRow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>

#include "platform/FormatSettings.h"
#include "results/LineForms.h"
#include "results/TableExport.h"

namespace trawler {
namespace {

constexpr TStamp Stamp(int days, int hour, int minute, int second = 0) {
  return (int64_t{days} * 1440 + hour * 60 + minute) * 60 + second;
}

class ResultRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved = FormatSettings();
    SetFormatSettings(TFormatSettings{",", "yyyy/MM/dd"});
  }
  void TearDown() override { SetFormatSettings(FSaved); }

  TResultRow File(int64_t size) {
    TResultRow row;
    row.Name = "a.txt";
    row.Size = size;
    row.Folder = List.AddFolder("/home/u");
    row.Type = List.AddType("Text");
    return row;
  }

  TResultList List;

 private:
  TFormatSettings FSaved;
};

TEST_F(ResultRowTest, SizeTextIsGroupedAndRightAlignedIn13Columns) {
  struct {
    int64_t Size;
    const char* Text;
  } cases[] = {
      {0, "            0"},          {999, "          999"},
      {1234567, "    1,234,567"},    {2147483647, "2,147,483,647"},
      {9999999999, "9,999,999,999"}, {12345678901, "12,345,678,901"},  // past 13 columns: nothing is cut
  };
  for (const auto& c : cases) EXPECT_EQ(List.Text(File(c.Size), colSize), c.Text) << c.Size;
}

TEST_F(ResultRowTest, SizeTextUsesTheLocaleSeparator) {
  SetFormatSettings(TFormatSettings{".", "dd.MM.yyyy"});
  EXPECT_EQ(List.Text(File(1234567), colSize), "    1.234.567");
}

TEST_F(ResultRowTest, FileRowTexts) {
  TResultRow row = File(10);
  row.Modified = Stamp(36224, 14, 7, 59);  // 1999-03-05 14:07:59, shown to the minute
  row.Created = Stamp(45351, 23, 59);      // 2024-02-29 23:59
  row.Accessed = Stamp(36224, 0, 0);
  row.Letters = letterS | letterH | letterR | letterA;
  EXPECT_EQ(List.Text(row, colName), "a.txt");
  EXPECT_EQ(List.Text(row, colType), "Text");
  EXPECT_EQ(List.Text(row, colModified), "1999/03/05 14:07");
  EXPECT_EQ(List.Text(row, colCreated), "2024/02/29 23:59");
  EXPECT_EQ(List.Text(row, colAccessed), "1999/03/05");
  EXPECT_EQ(List.Text(row, colAttributes), "SHRA");
  EXPECT_EQ(List.Text(row, colFolder), "/home/u");
  EXPECT_EQ(List.FullPath(row), "/home/u/a.txt");
}

TEST_F(ResultRowTest, StampsBeforeDayZeroCountBackwards) {
  TResultRow row = File(0);
  row.Modified = -1;
  EXPECT_EQ(List.Text(row, colModified), "1899/12/29 23:59");
}

TEST_F(ResultRowTest, StampTextsAtTheEdgesOfTheCalendar) {
  struct {
    TStamp Stamp;
    const char* Text;
  } cases[] = {
      {Stamp(-109205, 0, 0), "1601/01/01 00:00"},    // the first FILETIME's year
      {Stamp(25569, 0, 0) - 1, "1969/12/31 23:59"},  // a second before 1970
      {Stamp(45351, 9, 5, 59), "2024/02/29 09:05"}, {Stamp(2958465, 23, 59, 59), "9999/12/31 23:59"},
      {Stamp(2958466, 0, 0), "10000/01/01 00:00"},  // past four digits the year widens
  };
  for (const auto& c : cases) {
    TResultRow row = File(0);
    row.Modified = c.Stamp;
    EXPECT_EQ(List.Text(row, colModified), c.Text) << c.Stamp;
    EXPECT_EQ(StampDisplayText(c.Stamp), c.Text) << c.Stamp;
  }
}

TEST_F(ResultRowTest, AccessDateFollowsTheShortDateFormat) {
  SetFormatSettings(TFormatSettings{",", "d/M/yyyy"});
  TResultRow row = File(0);
  row.Accessed = Stamp(36224, 14, 7);
  EXPECT_EQ(List.Text(row, colAccessed), "5/3/1999");
  // The same day again after the format changed, and days far apart in
  // turn: each shows its own date in the format of the moment.
  SetFormatSettings(TFormatSettings{",", "yyyy-MM-dd"});
  EXPECT_EQ(List.Text(row, colAccessed), "1999-03-05");
  for (int round = 0; round < 2; ++round) {
    for (int step = 0; step < 5; ++step) {
      row.Accessed = Stamp(36224 + step * 2048, 0, 0);
      EXPECT_EQ(List.Text(row, colAccessed), StampDateText(row.Accessed, "yyyy-MM-dd")) << step;
    }
  }
}

TEST_F(ResultRowTest, UnknownStampsShowTheirPlaceholders) {
  TResultRow row = File(0);
  EXPECT_EQ(List.Text(row, colModified), "<不明>          ");
  EXPECT_EQ(List.Text(row, colCreated), "<不明>          ");
  EXPECT_EQ(List.Text(row, colAccessed), "<不明>    ");
}

TEST_F(ResultRowTest, PlaceholdersFollowTheListsCodePage) {
  List.SetCodePage(CodePage(CodePage::Kind::Cp932));
  EXPECT_EQ(List.Text(File(0), colModified), "<\x95\x73\x96\xBE>          ");
  EXPECT_EQ(List.Text(File(0), colAccessed), "<\x95\x73\x96\xBE>    ");
}

TEST_F(ResultRowTest, AttributeLettersInFixedOrderPaddedToFour) {
  struct {
    uint8_t Letters;
    const char* Text;
  } cases[] = {
      {0, "    "},
      {letterA, "   A"},
      {letterA | letterS, "  SA"},
      {letterR | letterH, "  HR"},
      {letterS | letterH | letterR | letterA, "SHRA"},
  };
  for (const auto& c : cases) EXPECT_EQ(LettersText(c.Letters), c.Text) << int(c.Letters);
}

TEST_F(ResultRowTest, DirectoryRow) {
  TResultRow row;
  row.Name = "src";
  row.IsDirectory = true;
  row.Folder = List.AddFolder("");
  row.Type = List.AddType("ﾌｧｲﾙ ﾌｫﾙﾀﾞ");
  EXPECT_EQ(List.Text(row, colSize), "<DIR>");
  EXPECT_EQ(List.Text(row, colType), "ﾌｧｲﾙ ﾌｫﾙﾀﾞ");
  EXPECT_EQ(List.Text(row, colAttributes), "    ");
  // An entry of the root: its folder is "/" wherever it is shown, in the
  // list, the details copy and the exports, and the full path has one "/".
  EXPECT_EQ(List.Text(row, colFolder), "/");
  EXPECT_EQ(List.FullPath(row), "/src");
  std::string line;
  AppendLine(line, List, row, TLineForm::Details, CodePage());
  EXPECT_TRUE(line.ends_with(" /")) << line;
  std::string record;
  AppendTableRecord(record, List, row, TTableForm::Csv);
  EXPECT_NE(record.find(",/,"), std::string::npos) << record;
  List.Rows = {row};
  EXPECT_EQ(ListText(List, TLineForm::FullPaths, TLineEnd::Lf), "/src\n");
}

// Rows keep growing where the system refuses the room of an eightfold
// growth: with the address space capped, a search of 400,000 rows (some
// 45 MB) still ends with every row.
TEST_F(ResultRowTest, RowsGrowWithinALimitedAddressSpace) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs the address space";
#else
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // What the process maps now, and 128 MB more: doubling (at most 59
        // and 29 MB at once) fits, an eightfold block of 235 MB does not.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
          if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
          std::fclose(statm);
        }
        limit.rlim_cur = static_cast<rlim_t>(pages) * 4096 + (rlim_t{128} << 20);
        setrlimit(RLIMIT_AS, &limit);
        TResultList list;
        for (int i = 0; i < 400'000; ++i) list.AddRow(TResultRow{});
        std::exit(list.Rows.size() == 400'000 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
#endif
}

TEST_F(ResultRowTest, FolderAndTypeTextsAreKeptOnce) {
  const uint32_t a = List.AddFolder("/a");
  const uint32_t sub = List.AddFolder("/a/sub");
  EXPECT_EQ(List.AddFolder("/a/sub"), sub);
  EXPECT_EQ(List.AddFolder("/a"), a);  // back in the parent after its subfolder
  EXPECT_NE(a, sub);
  EXPECT_EQ(List.FolderCount(), 2u);
  EXPECT_EQ(List.AddType(""), List.AddType(""));
  EXPECT_NE(List.AddType("Text"), List.AddType(""));

  List.Clear();
  EXPECT_EQ(List.FolderCount(), 0u);
  EXPECT_EQ(List.AddFolder("/b"), 0u);
}

}  // namespace
}  // namespace trawler
