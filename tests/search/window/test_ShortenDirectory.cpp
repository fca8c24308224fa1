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

TEST(ShortenDirectory, CutNeverSplitsAMultiByteCharacter) {
  // "/データ/" is 11 bytes; the cut at 30 - 8 = 22 bytes would fall inside
  // the fourth katakana of the second name (bytes 21-23).
  const std::string dir = "/データ/プロジェクト/Monthly/";
  const std::string label = ShortenDirectory(dir, CodePage());
  EXPECT_EQ(label, "/データ/プロジ.../Monthly");

  // CP932: "/", eleven double-byte characters, "/Monthly/" (32 bytes). The
  // 22 bytes before the dots would end on the lead byte of the eleventh.
  const CodePage cp932(CodePage::Kind::Cp932);
  const std::string sjis =
      "/\x83\x66\x81\x5B\x83\x5E\x83\x66\x81\x5B\x83\x5E\x83\x66\x81\x5B\x83\x5E\x83\x66\x81\x5B/Monthly/";
  EXPECT_EQ(ShortenDirectory(sjis, cp932), sjis.substr(0, 21) + ".../Monthly");
}

}  // namespace
}  // namespace trawler
