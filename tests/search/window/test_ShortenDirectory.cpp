#include "search/window/ShortenDirectory.h"

#include <gtest/gtest.h>

namespace trawler {
namespace {

struct Case {
  const char* Directory;
  const char* Label;
};

TEST(ShortenDirectory, LabelsOfWalkedDirectories) {
  const CodePage utf8;
  const Case cases[] = {
      {"/", "/"},
      {"/usr/", "/usr"},
      // 30 bytes: shown whole without its trailing "/".
      {"/abcdefghij/klmnopqrst/uvwxyz/", "/abcdefghij/klmnopqrst/uvwxyz"},
      // 39 bytes: 22 bytes of the start, "...", "/Monthly": 33 bytes.
      {"/Data/Projects/Current/Reports/Monthly/", "/Data/Projects/Current.../Monthly"},
      // The last name fills the width: nothing before the dots.
      {"/A/VeryLongFolderNameThatGoesOnAndOn/", ".../VeryLongFolderNameThatGoesOnAndOn"},
      // 31 bytes, one name of 29: 30 - 30 = 0 bytes before the dots.
      {"/abcdefghijklmnopqrstuvwxyzabc/", ".../abcdefghijklmnopqrstuvwxyzabc"},
      // No "/" before the last byte.
      {"abcdefghijklmnopqrstuvwxyzabcdef/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortenDirectory(c.Directory, utf8), c.Label) << c.Directory;
}

TEST(ShortenDirectory, ResultIs33BytesWhenTheLastNameIsShort) {
  const std::string label = ShortenDirectory("/Data/Projects/Current/Reports/Monthly/", CodePage());
  EXPECT_EQ(label.size(), 33u);
}

// The limit counts display columns: a wide character counts two, however
// many bytes it takes, and the cut never splits a character.
TEST(ShortenDirectory, CountsDisplayColumnsAndNeverSplitsACharacter) {
  const CodePage utf8;
  const Case cases[] = {
      // 29 columns (41 bytes): shown whole.
      {"/データ/プロジェクト/Monthly/", "/データ/プロジェクト/Monthly"},
      // 30 columns: still whole.
      {"/データ/プロジェクト/Monthly8/", "/データ/プロジェクト/Monthly8"},
      // 36 columns; "/Monthly" takes 8, so 22 columns before the dots, and
      // "報" would end at 23.
      {"/データ/プロジェクト/報告書/Monthly/", "/データ/プロジェクト/.../Monthly"},
      // A wide last name of 15 characters is 31 columns with its "/".
      {"/a/あいうえおかきくけこさしすせそ/", ".../あいうえおかきくけこさしすせそ"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortenDirectory(c.Directory, utf8), c.Label) << c.Directory;

  // CP932: "/", eleven double-byte characters, "/Monthly/" (32 bytes and
  // columns). The 22 columns before the dots would end on the lead byte of
  // the eleventh character.
  const CodePage cp932(CodePage::Kind::Cp932);
  const std::string sjis =
      "/\x83\x66\x81\x5B\x83\x5E\x83\x66\x81\x5B\x83\x5E\x83\x66\x81\x5B\x83\x5E\x83\x66\x81\x5B/Monthly/";
  EXPECT_EQ(ShortenDirectory(sjis, cp932), sjis.substr(0, 21) + ".../Monthly");
}

}  // namespace
}  // namespace trawler
