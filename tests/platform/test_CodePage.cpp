#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <clocale>

#include <QString>
#include <string>

namespace trawler {
namespace {

const CodePage kUtf8;
const CodePage kCp932(CodePage::Kind::Cp932);

TEST(CodePage, CharLength) {
  struct TCase {
    CodePage Page;
    std::string Text;
    size_t At;
    size_t Length;
  } cases[] = {
      {kCp932, "\x83\x7C", 0, 2},  // lead 0x83, trail "|"
      {kCp932, "\x81\x40", 0, 2},  // first lead
      {kCp932, "\x9F\x40", 0, 2},
      {kCp932, "\xE0\x40", 0, 2},
      {kCp932, "\xFC\x40", 0, 2},  // last lead
      {kCp932, "\xA0\x40", 0, 1},  // between the lead ranges
      {kCp932, "\xB1", 0, 1},      // half-width katakana
      {kCp932, "\xFD\x40", 0, 1},
      {kCp932, "a\x83", 1, 1},     // a lead at the end stands alone
      {kCp932, "\x83\x7C", 1, 1},  // read from a trail byte on its own
      {kUtf8, "\xC3\xA9", 0, 2},
      {kUtf8, "\xE3\x83\x9D", 0, 3},
      {kUtf8, "\xF0\x9F\x98\x80", 0, 4},
      {kUtf8, "\xE3\x83", 0, 1},  // truncated
      {kUtf8,
       "\xE3"
       "a"
       "\x9D",
       0, 1},                         // ASCII is never swallowed
      {kUtf8, "\x9D", 0, 1},          // stray continuation
      {kUtf8, "\xC0\x80", 0, 1},      // overlong
      {kUtf8, "\xED\xA0\x80", 0, 1},  // surrogate
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text) + " at " + std::to_string(c.At));
    EXPECT_EQ(c.Page.CharLength(c.Text, c.At), c.Length);
  }
}

TEST(CodePage, UpperAsciiLeavesMultiByteCharactersAlone) {
  // CP932: full-width a (0x82 0x81) and katakana A (0x83 0x41, trail "A"),
  // and 0x83 0x61 whose trail byte is "a".
  EXPECT_EQ(kCp932.UpperAscii("ab\x82\x81z\x83\x61"), "AB\x82\x81Z\x83\x61");
  EXPECT_EQ(kUtf8.UpperAscii("r\xC3\xA9sum\xC3\xA9.txt"), "R\xC3\xA9SUM\xC3\xA9.TXT");
}

TEST(CodePage, TrimControl) {
  EXPECT_EQ(TrimControl(" \t\r\n*.txt \x01"), "*.txt");
  EXPECT_EQ(TrimControl("   "), "");
  EXPECT_EQ(TrimControl("a b"), "a b");
  EXPECT_EQ(TrimControl("\x81\x40"
                        "a"
                        "\x81\x40"),
            "\x81\x40"
            "a"
            "\x81\x40");  // full-width space kept
  EXPECT_EQ(TrimControl(" \x83\x7C "), "\x83\x7C");
}

TEST(CodePage, DisplayWidth) {
  EXPECT_EQ(kCp932.DisplayWidth("ab\x83\x7C\xB1"), 5u);  // bytes
  struct TCase {
    const char* Text;
    size_t Width;
  } cases[] = {
      {"abc", 3},
      {"\xE3\x83\x9D", 2},  // katakana PO
      {"\xEF\xBD\xB1", 1},  // half-width katakana A
      {"\xEF\xBC\xA1", 2},  // full-width A
      {"\xE3\x80\x80", 2},  // ideographic space
      {"\xE6\xBC\xA2\xE5\xAD\x97", 4},
      {"\xC3\xA9", 1},
      {"\xF0\x9F\x98\x80", 2},  // emoji, wide
      {"\xF0\xA0\x80\x8B", 2},  // CJK extension B
      {"\xE2\x94\x80", 1},      // box drawing, ambiguous counts one
      {"\xED\x9E\xA3", 2},      // last Hangul syllable
      {"\xE3\x83", 2},          // stray bytes count one each
      // Past a run of ASCII long enough to be read eight bytes at a time.
      {"abcdefgh\xE6\xBC\xA2", 10},
      {"abcdefghijklmnop\xE3\x83xyz", 21},
      {"0123456789abcdef", 16},
      {"abcdefg\xC3\xA9hijklmnop\xEF\xBC\xA1", 19},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    EXPECT_EQ(kUtf8.DisplayWidth(c.Text), c.Width);
  }
}

TEST(CodePage, QStringConversion) {
  EXPECT_EQ(kCp932.ToQString("a\x83\x7C\x95\x5C\xB1"), QString::fromUtf8("aポ表ｱ"));
  EXPECT_EQ(kCp932.FromQString(QString::fromUtf8("aポ表ｱ")), "a\x83\x7C\x95\x5C\xB1");
  EXPECT_EQ(kUtf8.ToQString("\xE3\x83\x9D"), QString::fromUtf8("ポ"));
  EXPECT_EQ(kUtf8.FromQString(QString::fromUtf8("ポ")), "\xE3\x83\x9D");
}

TEST(CodePage, UndecodableBytesShowReplacementCharacters) {
  const QString shown = kCp932.ToQString(
      "a\xA0"
      "b\x85\x40"
      "c");
  EXPECT_TRUE(shown.startsWith(u'a'));
  EXPECT_TRUE(shown.contains(QChar::ReplacementCharacter));
  EXPECT_TRUE(shown.endsWith(u'c'));
  EXPECT_TRUE(shown.contains(u'b'));
  EXPECT_EQ(kCp932.ToQString("x\x83"), QString::fromUtf8("x\xEF\xBF\xBD"));  // cut after a lead byte
  EXPECT_EQ(kUtf8.ToQString("a\xFF"
                            "b"),
            QString::fromUtf8("a\xEF\xBF\xBD"
                              "b"));
  EXPECT_EQ(kCp932.FromQString(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                                 "b")),
            "a?b");  // not in CP932
}

TEST(CodePage, FromLocaleReadsTheCodesetAlreadySet) {
  const std::string saved = setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(CodePage::FromLocale().GetKind(), CodePage::Kind::Utf8);
  ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);  // ASCII: not Shift-JIS, so UTF-8
  EXPECT_EQ(CodePage::FromLocale().GetKind(), CodePage::Kind::Utf8);
  EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");  // left as it was found
  setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace trawler
