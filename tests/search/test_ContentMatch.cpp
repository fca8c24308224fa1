#include "search/ContentMatch.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "support/TempTree.h"

namespace trawler {
namespace {

const CodePage kUtf8(CodePage::Kind::Utf8);

// How a fixture file is written.
struct TForm {
  const char* Name;
  const char* Iconv;
  const char* Bom;
};
constexpr TForm kForms[] = {
    {"UTF-8", "UTF-8", ""},
    {"UTF-8 BOM", "UTF-8", "\xEF\xBB\xBF"},
    {"CP932", "CP932", ""},
    {"EUC-JP", "EUC-JP-MS", ""},
    {"ISO-2022-JP", "ISO-2022-JP", ""},
    {"UTF-16LE", "UTF-16LE", ""},
    {"UTF-16LE BOM", "UTF-16LE", "\xFF\xFE"},
    {"UTF-16BE", "UTF-16BE", ""},
    {"UTF-16BE BOM", "UTF-16BE", "\xFE\xFF"},
};

std::string Encode(const char* to, const std::string& utf8) {
  iconv_t cd = iconv_open(to, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
  std::string out(utf8.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(utf8.data());
  size_t srcLeft = utf8.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<size_t>(-1)) << to << " " << utf8;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

std::string Encode(const TForm& form, const std::string& utf8) {
  return std::string(form.Bom) + Encode(form.Iconv, utf8);
}

// Where the encoded text sits in the encoded file (an ISO-2022-JP text
// without its escapes, as the file may hold it).
size_t Offset(const TForm& form, const std::string& file, const std::string& text) {
  std::string bytes = Encode(form.Iconv, text);
  if (std::string(form.Iconv) == "ISO-2022-JP") {
    if (bytes.rfind("\x1b$B", 0) == 0) bytes.erase(0, 3);
    if (bytes.size() >= 3 && bytes.compare(bytes.size() - 3, 3, "\x1b(B") == 0) bytes.erase(bytes.size() - 3);
  }
  const size_t at = file.find(bytes);
  EXPECT_NE(at, std::string::npos) << form.Name;
  return at;
}

const std::string kText = "見積書";
const std::string kBefore = "御中 Re: 注文の件、";
const std::string kAfter = "を送ります。Thanks.\n";

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ContentMatch, EveryEncodingByPlacementAndCase) {
  struct TCase {
    const char* Name;
    std::string Needle;  // UTF-8, as the program's code page holds it
    std::string File;    // UTF-8, encoded in each form
    bool Expected;
    // The read seam goes through this text of the file.
    std::string Seam = {};
  } cases[] = {
      {"at the start", kText, kText + kAfter, true},
      {"at the end", kText, kBefore + kText, true},
      {"across a read boundary", kText, Repeat(kBefore, 3) + kText + kAfter, true, kText},
      {"after a long two-byte run", kText, "御中 " + Repeat("お世話になっております。", 40) + kText + kAfter, true,
       kText},
      {"the whole file", kText, kText, true},
      {"letters in the other case", "Mitsumori見積書", kBefore + "MITSUMORI見積書" + kAfter, true},
      {"ASCII in the other case", "thanks.", kBefore + kText + kAfter, true},
      {"full-width letters do not fold", "ｍｉｔｓ", kBefore + "ＭＩＴＳ" + kAfter, false},
      {"absent", kText, kBefore + "見積" + kAfter + "書", false},
      {"absent, across pieces", kText, Repeat(kBefore, 3) + "見積" + kAfter + "書", false, "見積"},
  };
  for (const TCase& c : cases) {
    for (const TForm& form : kForms) {
      const std::string file = Encode(form, c.File);
      size_t piece = TContentMatcher::kDefaultPieceSize;
      if (!c.Seam.empty()) {
        const size_t at = Offset(form, file, c.Seam);
        // The first piece ends two bytes into the text, and later ones are as long.
        piece = at + 2;
        if (piece < 8) piece = 8;
      }
      const TContentMatcher matcher(c.Needle, kUtf8, piece);
      EXPECT_EQ(matcher.MatchBytes(file), c.Expected) << c.Name << " / " << form.Name << " piece " << piece;
    }
  }
}

TEST(ContentMatch, BytesThatOnlyLookLikeTheText) {
  struct TCase {
    const char* Name;
    std::string Needle;
    std::string File;  // raw bytes
    bool Expected;
  } cases[] = {
      // CP932 "Ｂ" is 82 61: its trail byte is "a".
      {"CP932 trail byte is not a letter", "ab",
       "\x82"
       "ab",
       false},
      {"CP932 trail byte, text in the other case", "AB",
       "\x82"
       "ab",
       false},
      {"CP932 byte after the character is", "b",
       "\x82"
       "ab",
       true},
      {"CP932 ASCII after a lead byte", "ab",
       "x\x82\xA0"
       "ab",
       true},
      // 88 8C is one character; the text's first byte 8C is its trail.
      {"CP932 text one byte late", "見積書", "\x88\x8C\xA9\x90\xCF\x8F\x91", false},
      {"CP932 text after a whole character", "見積書", "\x88\x9F\x8C\xA9\x90\xCF\x8F\x91", true},
      {"CP932 trail backslash", "\\n", "\x83\\n", false},
      // Half-width katakana are single bytes A1-DF in CP932; an even run of
      // them also reads as EUC-JP two-byte characters, but EUC-JP text has
      // kana and punctuation (leads A1-A5) about them.
      {"CP932 half-width katakana among others", "ﾐﾂﾓﾘ", "\xB1\xB2 \xD0\xC2\xD3\xD8 \xB3\xB4\n", true},
      {"CP932 half-width katakana alone", "ﾐﾂﾓﾘ", "\xD0\xC2\xD3\xD8", true},
      {"CP932 half-width katakana after a kanji", "ﾐﾂﾓﾘ", "\x8C\xA9\x90\xCF \xD0\xC2\xD3\xD8\n", true},
      {"EUC-JP kanji with the bytes of half-width katakana", "ﾐﾂﾓﾘ", "\xA4\xA2\xA4\xA4 \xD0\xC2\xD3\xD8\n", false},
      // EUC-JP single shifts take one (8E) or two (8F) following bytes.
      {"EUC-JP after a half-width kana", "見積書", "\x8E\xB1\xB8\xAB\xC0\xD1\xBD\xF1", true},
      {"EUC-JP after a JIS X 0212 character", "見積書", "\x8F\xB0\xA1\xB8\xAB\xC0\xD1\xBD\xF1", true},
      {"EUC-JP inside a two-byte character", "見積書", "\xB0\xB8\xAB\xC0\xD1\xBD\xF1\xA1", false},
      // ISO-2022-JP: the two-byte codes are printable ASCII outside their set.
      {"JIS codes as plain ASCII", "見積書", "see 8+@Q=q here", false},
      {"JIS codes in the two-byte set", "見積書", "\x1b$B8+@Q=q\x1b(B", true},
      {"JIS codes one byte late", "見積書", "\x1b$B!8+@Q=q\x1b(B", false},
      {"ASCII text inside a two-byte run", "@Q", "\x1b$B8+@Q=q\x1b(B", false},
      {"ASCII text after the run ends", "@Q", "\x1b$B8+\x1b(B@Q", true},
      // UTF-16: the code units, not any two bytes.
      {"UTF-16LE text one byte late", "見積書", std::string("\xFF\xFE\x00\x8B\x89\x4E\x7A\xF8\x66\x00", 10), false},
      {"UTF-16LE ASCII with BOM", "total", std::string("\xFF\xFET\0o\0t\0a\0l\0", 12), true},
      {"UTF-16BE without BOM", "total", std::string("\0T\0o\0t\0a\0l\0\n", 12), true},
      {"UTF-8 text in a UTF-16 file", "total", std::string("\xFF\xFEtotal\0", 8), false},
      // Without a BOM: two NUL bytes across a pair (A, then U+4E00) are no
      // NUL character; two in one pair are, and make the file binary.
      {"UTF-16LE without BOM, a NUL low byte", "total", std::string("A\0\0\x4Et\0o\0t\0a\0l\0 \0t\0o\0", 20), true},
      {"UTF-16LE with a NUL character", "total", std::string("A\0B\0C\0D\0\0\0t\0o\0t\0a\0l\0", 20), false},
      // A NUL in the first block of a file that is not UTF-16.
      {"binary", "見積書",
       std::string("\x7F"
                   "ELF\0\0\0\0見積書",
                   17),
       false},
      {"binary, ASCII", "elf",
       std::string("\x7F"
                   "ELF\x02\x01\0\0\x01\0\0\0",
                   12),
       false},
  };
  for (const TCase& c : cases) {
    const TContentMatcher matcher(c.Needle, kUtf8);
    EXPECT_EQ(matcher.MatchBytes(c.File), c.Expected) << c.Name;
  }
}

TEST(ContentMatch, EveryPieceSizeGivesTheAnswerOfOneRead) {
  // Each file's answer hangs on bytes far from the match, which a seam
  // between two pieces may cut off.
  struct TCase {
    const char* Name;
    std::string Needle;
    std::string File;
  } cases[] = {
      // The bytes after the match are not ISO-2022-JP.
      {"context after the match", kText, "ABC \x1b$B8+@Q=q\x1b(B" + std::string(8, '\xAB') + " def"},
      // Lead-range bytes back to the start of the file put "a" on a trail byte.
      {"CP932 lead bytes before the seam", "ab", Repeat("\x88\x9F", 400) + "\x82" + "ab"},
      {"EUC-JP two-byte run before the seam", kText, Repeat("\xB0\xA1", 400) + "\xA1\xB8\xAB\xC0\xD1\xBD\xF1"},
      // The escape into the two-byte set is kept by one piece only in part.
      {"ISO-2022-JP escape across the seam", kText, "\x1b$B" + Repeat("!!", 300) + "8+@Q=q\x1b(B"},
  };
  for (const TCase& c : cases) {
    const bool whole = TContentMatcher(c.Needle, kUtf8).MatchBytes(c.File);
    for (size_t piece = 1; piece <= c.File.size(); ++piece) {
      const TContentMatcher matcher(c.Needle, kUtf8, piece);
      if (matcher.MatchBytes(c.File) != whole) {
        ADD_FAILURE() << c.Name << ", piece " << piece;
        break;
      }
    }
  }
}

TEST(ContentMatch, TextInTheCp932CodePage) {
  // The program's own code page is CP932: the text arrives in it.
  const TContentMatcher matcher(Encode("CP932", kText), CodePage(CodePage::Kind::Cp932));
  for (const TForm& form : kForms) EXPECT_TRUE(matcher.MatchBytes(Encode(form, kBefore + kText))) << form.Name;
}

TEST(ContentMatch, EncodingsThatCannotHoldTheText) {
  // No legacy Japanese encoding has this character; UTF-8 and UTF-16 do.
  const TContentMatcher matcher("ₐ見", kUtf8);
  const std::vector<TTextEncoding> expected = {TTextEncoding::Utf8, TTextEncoding::Utf16Le, TTextEncoding::Utf16Be};
  EXPECT_EQ(matcher.Encodings(), expected);
  EXPECT_TRUE(matcher.MatchBytes("xx ₐ見 yy"));
  EXPECT_TRUE(TContentMatcher("", kUtf8).IsEmpty());
}

TEST(ContentMatch, FilesOnDisk) {
  test::TempTree tree;
  const std::string path = tree.Path("quote.txt");
  {
    std::ofstream out(path, std::ios::binary);
    out << Encode("CP932", Repeat(kBefore, 2000) + kText + kAfter);
  }
  // An old access time that a plain read would move (relatime moves any
  // access time older than the modification).
  const struct timespec times[2] = {{1000000000, 0}, {UTIME_OMIT, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  const TContentMatcher matcher(kText, kUtf8, 4096);
  int error = -1;
  EXPECT_EQ(matcher.MatchFile(path, -1, nullptr, error), TContentResult::Match);
  EXPECT_EQ(error, 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000) << "reading moved the access time";

  const TContentMatcher absent("請求書", kUtf8, 4096);
  EXPECT_EQ(absent.MatchFile(path, -1, nullptr, error), TContentResult::NoMatch);

  std::atomic<bool> cancel{true};
  EXPECT_EQ(matcher.MatchFile(path, -1, &cancel, error), TContentResult::Cancelled);

  EXPECT_EQ(matcher.MatchFile(tree.Path("missing.txt"), -1, nullptr, error), TContentResult::Unreadable);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(matcher.MatchFile(tree.Root(), -1, nullptr, error), TContentResult::Unreadable);
  // A FIFO is neither read nor waited on.
  ASSERT_EQ(mkfifo(tree.Path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(matcher.MatchFile(tree.Path("pipe"), -1, nullptr, error), TContentResult::Unreadable);
  // A link is not followed.
  ASSERT_EQ(symlink(path.c_str(), tree.Path("link.txt").c_str()), 0);
  EXPECT_EQ(matcher.MatchFile(tree.Path("link.txt"), -1, nullptr, error), TContentResult::Unreadable);
}

}  // namespace
}  // namespace trawler
