/*
 * Checks the exact text of result rows written as names, full paths or padded detail columns, and
 * of whole lists made of such lines. The fixture fixes the format settings and fills a list whose
 * rows share one folder and one modified time, and DetailLine gives a single row without a line
 * end. The last test takes lines built one by one with AppendLine as the reference for FormatLines
 * at several thread counts.
 */
#include "results/LineForms.h"

#include <gtest/gtest.h>

#include "platform/FormatSettings.h"

namespace trawler {
namespace {

class LineFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings outlive a test, so the earlier ones are kept here and put back in TearDown.
    // Expected sizes and dates below depend on the "," and the date pattern.
    FSaved = FormatSettings();
    SetFormatSettings(TFormatSettings{",", "yyyy/MM/dd"});
  }
  void TearDown() override { SetFormatSettings(FSaved); }

  // The reference points into List.Rows, so use it before the next Add, which may move the rows.
  TResultRow& Add(const std::string& name, const std::string& type, int64_t size, bool directory = false) {
    TResultRow row;
    row.Name = name;
    row.Size = size;
    row.IsDirectory = directory;
    // 847 is 14 * 60 + 7 minutes. The total is about 3.1 billion seconds, more than a signed
    // 32-bit int holds, hence the int64_t.
    row.Modified = (int64_t{36224} * 1440 + 847) * 60 + 31;  // 1999/03/05 14:07:31
    row.Letters = letterA;
    row.Folder = List.AddFolder("/d");
    row.Type = List.AddType(type);
    List.Rows.push_back(row);
    return List.Rows.back();
  }

  TResultList List;
  const CodePage Utf8;

  static std::string DetailLine(const TResultList& list, const TResultRow& row, const CodePage& codePage) {
    std::string line;
    AppendLine(line, list, row, TLineForm::Details, codePage);
    return line;
  }

 private:
  TFormatSettings FSaved;
};

// What follows the size, with two spaces before each field: modified time, unknown created time
// filled to 16 columns, unknown access date filled to 10, letters right-aligned in 4, folder.
const std::string kTail = "  1999/03/05 14:07  <不明>            <不明>         A  /d";

TEST_F(LineFormsTest, DetailLineColumns) {
  const std::string name25(25, 'n');
  const std::string line = DetailLine(List, Add(name25, "Text", 1234), Utf8);
  // The name takes 25 columns, the gap 2 and the type 4 + 29 = 33, so the type field ends at
  // column 60.
  EXPECT_EQ(line, name25 + "  Text" + std::string(29, ' ') + "  " + "        1,234" + kTail);
  EXPECT_EQ(line.substr(60, 2), "  ");
  EXPECT_EQ(line.substr(62, 13), "        1,234");
}

TEST_F(LineFormsTest, LongTextsShiftWhatFollowsAndAreNotCut) {
  const std::string name30(30, 'n');
  const std::string line = DetailLine(List, Add(name30, "Text", 5), Utf8);
  EXPECT_EQ(line.substr(30, 2), "  ");
  EXPECT_EQ(line.substr(32, 4), "Text");
  EXPECT_EQ(line.substr(36, 24), std::string(24, ' '));

  const std::string type40(40, 't');
  const std::string longType = DetailLine(List, Add(name30, type40, 5), Utf8);
  EXPECT_EQ(longType.substr(32, 40), type40);
  // The type starts at 32 and ends at 72, past its fill, so the gap of 2 and the 13-column size
  // follow at once.
  EXPECT_EQ(longType.substr(72, 2 + 13), "              5");
}

TEST_F(LineFormsTest, WideCharactersCountTwoColumns) {
  // Eleven wide characters fill 22 columns; three spaces make 25.
  const std::string wide = "日本語のファイル名です";
  // substr counts bytes, not columns: the eleven characters are 33 bytes of UTF-8, so offsets are
  // built from wide.size().
  const std::string line = DetailLine(List, Add(wide, "ﾃｷｽﾄ", 1), Utf8);
  EXPECT_EQ(line.substr(0, wide.size() + 3 + 2), wide + "   " + "  ");
  // Half-width katakana count one column each: 4 of them, then the fill to 60.
  const size_t typeAt = wide.size() + 5;
  EXPECT_EQ(line.substr(typeAt, std::string("ﾃｷｽﾄ").size()), "ﾃｷｽﾄ");
  EXPECT_EQ(line.substr(typeAt + std::string("ﾃｷｽﾄ").size(), 29 + 2 + 13), std::string(29 + 2 + 12, ' ') + "1");

  TResultList cp932List;
  TResultRow row;
  row.Name = "\x93\xfa\x96\x7b";  // two double-byte characters
  row.Folder = cp932List.AddFolder("/d");
  row.Type = cp932List.AddType("");
  const std::string cp932Line = DetailLine(cp932List, row, CodePage(CodePage::Kind::Cp932));
  // In CP932 these characters take two bytes and two columns each, so bytes and columns agree: 21
  // blanks fill the name to 25, then come a gap of 2, an empty type of 33 and another gap of 2.
  EXPECT_EQ(cp932Line.substr(4, 21 + 2 + 33 + 2), std::string(58, ' '));
  EXPECT_EQ(cp932Line.substr(60, 15), "              0");
}

TEST_F(LineFormsTest, DirectorySizeIsWidenedTo13) {
  const std::string line = DetailLine(List, Add("src", "ﾌｧｲﾙ ﾌｫﾙﾀﾞ", 0, true), Utf8);
  const size_t sizeAt = line.find("<DIR>");
  ASSERT_NE(sizeAt, std::string::npos);
  // The gap of 2 and the 8 blanks that right-align the five characters of "<DIR>" in 13 columns.
  EXPECT_EQ(line.substr(sizeAt - 10, 10), std::string(10, ' '));
  EXPECT_EQ(line.substr(sizeAt + 5, 2 + 16), "  1999/03/05 14:07");
}

TEST_F(LineFormsTest, ListTextEndsEveryLineTheLastIncluded) {
  EXPECT_EQ(ListText(List, TLineForm::Names, TLineEnd::CrLf), "");
  Add("a.txt", "Text", 1);
  Add("b.txt", "Text", 2);
  EXPECT_EQ(ListText(List, TLineForm::Names, TLineEnd::CrLf), "a.txt\r\nb.txt\r\n");
  EXPECT_EQ(ListText(List, TLineForm::FullPaths, TLineEnd::Lf), "/d/a.txt\n/d/b.txt\n");
  const std::string details = ListText(List, TLineForm::Details, TLineEnd::CrLf, Utf8);
  EXPECT_EQ(details, DetailLine(List, List.Rows[0], Utf8) + "\r\n" + DetailLine(List, List.Rows[1], Utf8) + "\r\n");
}

// Made on many threads or on one, the lines come whole, in the order asked
// for, each with its end; a sink that refuses ends the output at once.
TEST_F(LineFormsTest, LinesMadeOnManyThreadsAreThoseOfOne) {
  constexpr size_t kRows = 50'000;
  for (size_t i = 0; i < kRows; ++i) {
    TResultRow& row = Add("file" + std::to_string(i) + (i % 7 == 0 ? "\xe6\x97\xa5" : ""), "Text", int64_t(i) * 37);
    // Access days change from row to row, so every thread meets many.
    row.Accessed = ((36224 + int64_t(i % 97)) * 1440 + 600) * 60;
  }
  std::vector<uint32_t> order(kRows);
  // 7919 shares no factor with 50,000, so the products modulo kRows name every row exactly once,
  // in scattered order: 0, 7919, 15838, and i = 7 wraps to 5433.
  for (size_t i = 0; i < kRows; ++i) order[i] = uint32_t((i * 7919) % kRows);
  for (TLineForm form : {TLineForm::Names, TLineForm::FullPaths, TLineForm::Details}) {
    std::string expected;
    for (uint32_t index : order) {
      AppendLine(expected, List, List.Rows[index], form, Utf8);
      expected.push_back('\0');
    }
    for (unsigned threads : {1u, 2u, 8u}) {
      std::string text;
      // The sink appends without a lock, so it relies on calls that come one at a time and in
      // order. A piece may hold many lines but must end with a whole one.
      FormatLines(List, order, form, '\0', Utf8, threads, [&](std::string_view piece) {
        EXPECT_TRUE(!piece.empty() && piece.back() == '\0');
        text.append(piece);
        return true;
      });
      EXPECT_EQ(text, expected) << "threads " << threads;
      size_t pieces = 0;
      // The third call returns false. A count of exactly 3 shows both that no call follows a
      // refusal and that even one thread delivers in several pieces.
      FormatLines(List, order, form, '\n', Utf8, threads, [&](std::string_view) { return ++pieces < 3; });
      EXPECT_EQ(pieces, 3u) << "threads " << threads;
    }
  }
  size_t calls = 0;
  // With no rows asked for, the sink must not be called at all, not even with an empty piece.
  FormatLines(List, {}, TLineForm::Names, '\n', Utf8, 8, [&](std::string_view) { return ++calls > 0; });
  EXPECT_EQ(calls, 0u);
}

}  // namespace
}  // namespace trawler
