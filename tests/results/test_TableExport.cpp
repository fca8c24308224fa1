/*
 * Checks the CSV and TSV texts of a result list by reading them back with test::ReadTable and
 * comparing the fields with the rows put in. Record 0 is the header, so row i comes back as record
 * i + 1. What the reader would hide, such as the BOM and the quotes, is checked on the raw text.
 * StampIsoText is tested on its own, without the fixture.
 */
#include "results/TableExport.h"

#include <gtest/gtest.h>

#include "TableReader.h"
#include "platform/FormatSettings.h"

namespace trawler {
namespace {

constexpr TStamp kMarch5 = (int64_t{36224} * 1440 + 847) * 60 + 9;  // 1999/03/05 14:07:09 local

class TableExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are shared beyond this fixture and shape the shown sizes and dates, so TearDown
    // puts the earlier ones back.
    FSaved = FormatSettings();
    SetFormatSettings(TFormatSettings{",", "yyyy/MM/dd"});
  }
  void TearDown() override { SetFormatSettings(FSaved); }

  TResultRow& Add(const std::string& name, const std::string& folder, int64_t size, bool directory = false) {
    TResultRow row;
    row.Name = name;
    row.Size = size;
    row.IsDirectory = directory;
    row.Modified = kMarch5;
    // A day and a minute later than Modified, so that a mix-up of the two columns shows in both
    // the date and the time.
    row.Accessed = kMarch5 + 86400 + 60;
    // Seconds east of UTC. Created gets an offset although its stamp stays unknown; its ISO field
    // must be empty all the same.
    row.ModifiedOffset = row.CreatedOffset = row.AccessedOffset = 9 * 3600;
    row.Letters = letterA | letterR;
    row.Folder = List.AddFolder(folder);
    row.Type = List.AddType("Text ");  // type names may end in a blank
    List.Rows.push_back(row);
    return List.Rows.back();
  }
  std::vector<std::vector<std::string>> Read(const std::string& text, TTableForm form) {
    bool ok = false;
    auto records = test::ReadTable(text, form, ok);
    // EXPECT, because ASSERT cannot be used in a function that returns a value. A malformed text
    // is reported here and yields no records.
    EXPECT_TRUE(ok);
    return records;
  }

  TResultList List;

 private:
  TFormatSettings FSaved;
};

// The stamp is already local time: the offset is only written after it and never shifts it, so
// 14:07:09 stays the same in every zone. Offsets are cut to whole minutes, 9:18:59 giving +09:18,
// and zero is written as Z.
TEST(StampIsoText, TimeToTheSecondWithItsOffset) {
  struct TCase {
    TStamp Stamp;
    int32_t Offset;
    const char* Text;
  } cases[] = {
      {kMarch5, 9 * 3600, "1999-03-05T14:07:09+09:00"},
      {kMarch5, -5 * 3600, "1999-03-05T14:07:09-05:00"},
      {kMarch5, -(3 * 3600 + 1800), "1999-03-05T14:07:09-03:30"},
      {kMarch5, 0, "1999-03-05T14:07:09Z"},
      {kMarch5, 9 * 3600 + 18 * 60 + 59, "1999-03-05T14:07:09+09:18"},  // Tokyo's mean time before 1888
      {0, 0, "1899-12-30T00:00:00Z"},
      {-1, 3600, "1899-12-29T23:59:59+01:00"},
      {(static_cast<TStamp>(EncodeDate(10000, 1, 2)) * 1440 + 61) * 60, 0, "+10000-01-02T01:01:00Z"},
      {kUnknownStamp, 9 * 3600, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(StampIsoText(c.Stamp, c.Offset), c.Text) << c.Stamp << " " << c.Offset;
}

TEST_F(TableExportTest, CsvHasBomHeaderAndEveryColumnAsShownPlusValues) {
  Add("a.txt", "/d", 1234567);
  Add("sub", "/d", 0, true).Created = kUnknownStamp;
  const std::string text = TableText(List, TTableForm::Csv);
  // Looked for in the raw text, since ReadTable skips a BOM without reporting it.
  ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  const auto records = Read(text, TTableForm::Csv);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], (std::vector<std::string>{"ファイル名", "種類", "サイズ", "更新日時", "作成日時", "アクセス日",
                                                  "属性", "格納先", "サイズ(バイト)", "更新日時(ISO 8601)",
                                                  "作成日時(ISO 8601)", "アクセス日時(ISO 8601)"}));
  // Tokyo keeps no summer time: the offset is +09:00 every day of the year.
  EXPECT_EQ(records[1],
            (std::vector<std::string>{"a.txt", "Text", "1,234,567", "1999/03/05 14:07", "<不明>", "1999/03/06", "RA",
                                      "/d", "1234567", "1999-03-05T14:07:09+09:00", "", "1999-03-06T14:08:09+09:00"}));
  EXPECT_EQ(records[2][2], "<DIR>");
  // The value column holds a plain number even where the shown size is "<DIR>".
  EXPECT_EQ(records[2][8], "0");
  // An unknown time is an empty field among the ISO columns, while the shown column has its
  // placeholder.
  EXPECT_EQ(records[2][10], "");
  EXPECT_NE(text.find("\"1,234,567\""), std::string::npos) << "a field with a comma is quoted";
}

TEST_F(TableExportTest, FieldsWithSeparatorsQuotesAndLineBreaksComeBackWhole) {
  // Each name tries one thing: a comma, quotes, a lone LF, a CR LF, a tab, outer blanks, a leading
  // "=". The last two must come back unchanged, with nothing trimmed or put in front.
  const std::vector<std::string> names = {"a,b.txt",   "say \"hi\".txt", "line\nbreak", "cr\r\nlf",
                                          "tab\there", " spaced ",       "=1+1"};
  for (const std::string& name : names) Add(name, "/d, e", 1);
  for (TTableForm form : {TTableForm::Csv, TTableForm::Tsv}) {
    const std::string text = TableText(List, form);
    const auto records = Read(text, form);
    // A line break left unquoted would end its record early and change this count.
    ASSERT_EQ(records.size(), names.size() + 1);
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(records[i + 1].size(), static_cast<size_t>(kTableColumnCount));
      EXPECT_EQ(records[i + 1][0], names[i]);
      EXPECT_EQ(records[i + 1][7], "/d, e");
    }
  }
  // Tab-separated text has no BOM and quotes only what holds a tab, a quote
  // or a line break.
  const std::string tsv = TableText(List, TTableForm::Tsv);
  // "フ" is three bytes in UTF-8, so the text starts directly with the header's first character.
  EXPECT_EQ(tsv.substr(0, 3), "フ");
  // The "\n" ends the header record. The name follows it without quotes, as a comma does not
  // separate fields here.
  EXPECT_NE(tsv.find("\na,b.txt\tText\t"), std::string::npos);
  EXPECT_NE(tsv.find("\"tab\there\""), std::string::npos);
}

TEST_F(TableExportTest, NamesKeepTheirBytesAndCp932TextsBecomeUtf8) {
  // UTF-8 list: a name that is not UTF-8 is written as it is.
  Add("bad\xFF\xFE.txt", "/d", 1);
  EXPECT_EQ(Read(TableText(List, TTableForm::Csv), TTableForm::Csv)[1][0], "bad\xFF\xFE.txt");

  // CP932 list: Shift-JIS names become UTF-8; a name CP932 cannot read stays bytes.
  TResultList cp932;
  cp932.SetCodePage(CodePage(CodePage::Kind::Cp932));
  TResultRow row;
  row.Name = "\x83\x65\x83\x58\x83\x67.txt";  // テスト.txt
  row.Folder = cp932.AddFolder("/\x95\x5C");  // /表: a trail byte of "\"
  row.Type = cp932.AddType("");
  cp932.Rows.push_back(row);
  // The same row goes in again under another name, sharing folder and type with the first.
  row.Name = "x\x81";  // a lead byte with nothing after it
  cp932.Rows.push_back(row);
  const auto records = Read(TableText(cp932, TTableForm::Csv), TTableForm::Csv);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1][0], "テスト.txt");
  EXPECT_EQ(records[1][7], "/表");
  // The placeholder follows the list's code page, so it too has to be converted to reach the file
  // as UTF-8.
  EXPECT_EQ(records[1][4], "<不明>");
  EXPECT_EQ(records[2][0], "x\x81");
}

TEST_F(TableExportTest, RowsFollowTheGivenOrder) {
  Add("first", "/d", 1);
  Add("second", "/d", 2);
  // The numbers are indexes into List.Rows: record 1 comes from Rows[1] and record 2 from Rows[0].
  const auto records = Read(TableText(List, {1, 0}, TTableForm::Csv), TTableForm::Csv);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1][0], "second");
  EXPECT_EQ(records[2][0], "first");
}

}  // namespace
}  // namespace trawler
