/*
 * Runs MatchesMask and FindMaskFault over the shared kMaskCases table, then pins the text and byte
 * position carried by EMaskError. A row with Fault 0 expects a plain yes or no; another value is
 * the position that both functions must report.
 */
#include "search/MaskMatch.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "MaskCases.h"

namespace trawler {
namespace {

using test::kMaskCases;
using test::TMaskCase;

std::string Describe(const TMaskCase& c) {
  return std::string(c.CodePageKind == CodePage::Kind::Cp932 ? "cp932" : "utf8") + " name=\"" + c.Name + "\" mask=\"" +
         c.Mask + "\" (" + c.Why + ")";
}

TEST(MaskMatch, EveryRuleOfTheTable) {
  for (const TMaskCase& c : kMaskCases) {
    const CodePage codePage(c.CodePageKind);
    SCOPED_TRACE(Describe(c));
    if (c.Fault != 0) {
      try {
        MatchesMask(c.Name, c.Mask, codePage);
        ADD_FAILURE() << "no error";
      } catch (const EMaskError& e) {
        EXPECT_EQ(e.Position(), c.Fault);
      }
      EXPECT_EQ(FindMaskFault(c.Mask, codePage), c.Fault);
    } else {
      EXPECT_EQ(MatchesMask(c.Name, c.Mask, codePage), c.Matches);
      EXPECT_EQ(FindMaskFault(c.Mask, codePage), 0);
    }
  }
}

TEST(MaskMatch, ErrorMessageNamesTheMaskAndTheByte) {
  try {
    MatchesMask("a.txt", "*.[txt", CodePage());
    FAIL() << "no error";
  } catch (const std::exception& e) {
    // The mask has six bytes, so 7 is the place just past its end, where the set is still open.
    EXPECT_STREQ(e.what(), "'*.[txt' は不正なマスクです (7 バイト目)");
  }
}

TEST(MaskMatch, ErrorMessageIsInTheProcessCodePage) {
  const CodePage cp932(CodePage::Kind::Cp932);
  const std::string mask = "[\x83\x7C]";  // a set holding only the double-byte katakana PO
  try {
    MatchesMask("a", mask, cp932);
    FAIL() << "no error";
  } catch (const EMaskError& e) {
    EXPECT_EQ(e.Mask(), mask);
    // Positions count bytes from one, not characters: "[" is 1, the katakana takes 2 and 3, and
    // the fault is at the "]", 4.
    EXPECT_EQ(e.Position(), 4);
    EXPECT_EQ(cp932.ToQString(e.what()), QString::fromUtf8("'[ポ]' は不正なマスクです (4 バイト目)"));
  }
}

}  // namespace
}  // namespace trawler
