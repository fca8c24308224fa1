/*
 * Holds compiled masks to the answers of MatchesMask. Outcome folds a match, a miss or a raised
 * error into one int, so General and Compiled can be compared even where the mask is malformed.
 * The comparison runs over the shared table and over random masks and names, while chosen edge
 * cases have their answers written out. For random masks without sets ReferenceMatch gives a third
 * answer, which catches a mistake that the other two share.
 */
#include "search/MaskPattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "MaskCases.h"

namespace trawler {
namespace {

// The answer of a match as one comparable value: 0 no, 1 yes, otherwise the
// error position plus one hundred.
int Outcome(bool (*match)(std::string_view, std::string_view, const CodePage&), std::string_view name,
            std::string_view mask, const CodePage& codePage) {
  try {
    return match(name, mask, codePage) ? 1 : 0;
  } catch (const EMaskError& e) {
    // Positions start at one, so an error gives 101 or more and can't be mistaken for 0 or 1; the
    // fault at byte 7 of "*.[txt" becomes 107.
    return 100 + e.Position();
  }
}

bool General(std::string_view name, std::string_view mask, const CodePage& codePage) {
  return MatchesMask(name, mask, codePage);
}

// Compiles on each call, inside Outcome's try, so an error counts the same whether Compile or
// Matches raises it.
bool Compiled(std::string_view name, std::string_view mask, const CodePage& codePage) {
  return TMaskPattern::Compile(mask, codePage).Matches(name);
}

TEST(MaskPattern, SameAnswersAsTheGeneralMatchOnEveryCase) {
  for (const test::TMaskCase& c : test::kMaskCases) {
    const CodePage codePage(c.CodePageKind);
    SCOPED_TRACE(std::string("name=\"") + c.Name + "\" mask=\"" + c.Mask + "\" (" + c.Why + ")");
    EXPECT_EQ(Outcome(Compiled, c.Name, c.Mask, codePage), Outcome(General, c.Name, c.Mask, codePage));
  }
}

// Forms the compiled pattern picks, and names at their edges: case, a
// multi-byte character just before a suffix, trail bytes that read as ASCII.
TEST(MaskPattern, SameAnswersOnChosenForms) {
  const CodePage cp932(CodePage::Kind::Cp932);
  const CodePage utf8;
  struct TCase {
    const CodePage* Page;
    const char* Name;
    const char* Mask;
    bool Matches;
  } cases[] = {
      {&utf8, "main.h", "*.h", true},
      {&utf8, "main.H", "*.h", true},
      {&utf8, "main.hh", "*.h", false},
      {&utf8, ".h", "*.h", true},
      {&utf8, "h", "*.h", false},
      {&utf8, "\xE3\x83\x9D.h", "*.h", true},
      {&utf8, "README", "read*", true},
      {&utf8, "rea", "read*", false},
      {&utf8, "Makefile", "makefile", true},
      {&utf8, "Makefile2", "makefile", false},
      {&utf8, "x", "*?", true},
      {&utf8, "abc", "**?*", true},
      {&utf8, "\xE3\x83\x9D", "\xE3\x83*", false},
      {&cp932,
       "\x83"
       "A",
       "*A", false},
      {&cp932,
       "\x83\x83"
       "A",
       "*A", true},
      {&cp932,
       "x\x83"
       "A",
       "*A", false},
      {&cp932,
       "\x83"
       "A",
       "\x83*", false},
      // A run the general form looks for first: in order, whole characters
      // alone, letters of either case around it.
      {&utf8, "\xE5\xA0\xB1\xE5\x91\x8A\xE8\xB3\x87\xE6\x96\x99.txt", "*\xE8\xB3\x87\xE6\x96\x99*", true},
      {&utf8, "\xE8\xB3\x87-\xE6\x96\x99", "*\xE8\xB3\x87\xE6\x96\x99*", false},
      {&utf8, "Data-1.TXT", "*a-?.txt*", true},
      {&utf8, "data+1.txt", "*a-?.txt*", false},
      {&cp932, "x\x83\x83\x41y", "*\x83\x41*", false},  // the run's bytes, but not its character
      {&cp932, "x\x83\x41y", "*\x83\x41*", true},
      {&cp932, "\x81\x5B.txt", "\x81\x5B*", true},  // "[" as a trail byte
      {&cp932, "\x81\x5B", "\x81\x5B", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("name=\"") + c.Name + "\" mask=\"" + c.Mask + "\"");
    // Each row has its own expected answer, so both matchers giving the same wrong one still
    // fails. In CP932 the name 78 83 41 is x and one double-byte character, so "*A" misses it; in
    // 83 83 41 the first two bytes pair up and leave a real A.
    EXPECT_EQ(MatchesMask(c.Name, c.Mask, *c.Page), c.Matches);
    EXPECT_EQ(TMaskPattern::Compile(c.Mask, *c.Page).Matches(c.Name), c.Matches);
  }
}

TEST(MaskPattern, MalformedMaskThrowsOnEveryUse) {
  // Compile takes the malformed mask without raising, as it stands outside the try; the error
  // comes from Matches, and the second round shows that the first throw did not use it up.
  const TMaskPattern pattern = TMaskPattern::Compile("*.[txt", CodePage());
  for (int i = 0; i < 2; ++i) {
    try {
      pattern.Matches("a.txt");
      FAIL() << "no error";
    } catch (const EMaskError& e) {
      EXPECT_STREQ(e.what(), "'*.[txt' は不正なマスクです (7 バイト目)");
    }
  }
}

// A plain recursive matcher for masks without sets, trying every split a "*"
// allows: the reference for the general match's single-pass backtracking.
bool ReferenceMatch(std::string_view name, std::string_view mask, const CodePage& codePage) {
  // Zero marks the bytes inside a character, so a literal can't match from the middle of one: for
  // 83 41 in CP932 the lengths are 2 and 0, and "*A" fails at the second byte.
  std::vector<size_t> charLength(name.size() + 1, 0);  // at a character start: its length; elsewhere 0
  for (size_t i = 0; i < name.size(); i += codePage.CharLength(name, i)) charLength[i] = codePage.CharLength(name, i);
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  const auto match = [&](const auto& self, size_t m, size_t n) -> bool {
    if (m == mask.size()) return n == name.size();
    if (mask[m] == '*') {
      // A "?" right after a "*" is swallowed with it and asks for no byte, so "a*?" takes "a"
      // alone.
      size_t next = m + 1;
      while (next < mask.size() && (mask[next] == '*' || mask[next] == '?')) ++next;
      // k may reach name.size(), which lets the star take all that is left. It steps by bytes, and
      // a literal tried inside a character is turned down there by its length of 0.
      for (size_t k = n; k <= name.size(); ++k) {
        if (self(self, next, k)) return true;
      }
      return false;
    }
    if (n == name.size()) return false;
    // "?" takes one byte, not one character, so a double-byte character needs two of them.
    if (mask[m] == '?') return self(self, m + 1, n + 1);
    const size_t length = codePage.CharLength(mask, m);
    if (charLength[n] != length) return false;
    // Case is folded for one-byte characters only; longer ones are compared byte for byte, so a
    // trail byte 41 is never made equal to a trail byte 61.
    if (length == 1 ? upper(name[n]) != upper(mask[m]) : name.substr(n, length) != mask.substr(m, length)) {
      return false;
    }
    return self(self, m + length, n + length);
  };
  // An empty mask matches nothing, not even an empty name, though the recursion alone would accept
  // that pair.
  return !mask.empty() && match(match, 0, 0);
}

TEST(MaskPattern, SameAnswersOnRandomMasksAndNames) {
  // Pieces that meet the rules: wildcards, set syntax, letters of both cases,
  // CP932 characters with trail bytes "|", "A", "\", "[", a lone lead byte,
  // UTF-8 characters and a stray continuation byte.
  const std::vector<std::string> maskPieces = {"*",
                                               "*",
                                               "?",
                                               "[",
                                               "]",
                                               "!",
                                               "-",
                                               "a",
                                               "A",
                                               "b",
                                               "z",
                                               ".",
                                               "x",
                                               "\x83\x7C",
                                               "\x83\x41",
                                               "\x83\x5C",
                                               "\x81\x5B",
                                               "\x83",
                                               "\xE3\x83\x9D",
                                               "\xC3\xA9",
                                               "\x9D"};
  // There is no "*" or "?" here, so the masks built with literal() hold just the wildcards their
  // case adds. Pieces can also join into new characters: 83 followed by 41 reads as one in CP932.
  const std::vector<std::string> namePieces = {
      "a",        "A",    "b",        "B",        "z",        ".",        "x",    "-",
      "]",        "[",    "\x83\x7C", "\x83\x41", "\x83\x5C", "\x81\x5B", "\x83", "\xE3\x83\x9D",
      "\xC3\xA9", "\x9D", "\x41"};
  std::mt19937 random(20240229);
  const auto pick = [&](const std::vector<std::string>& pieces) {
    return pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
  };
  const auto literal = [&](int pieces) {
    std::string s;
    for (int i = 0; i < pieces; ++i) s += pick(namePieces);
    return s;
  };
  const auto count = [&](int most) { return std::uniform_int_distribution<int>(0, most)(random); };

  for (CodePage::Kind kind : {CodePage::Kind::Utf8, CodePage::Kind::Cp932}) {
    const CodePage codePage(kind);
    for (int round = 0; round < 40000; ++round) {
      std::string mask;
      switch (round % 5) {
        case 4:
          mask = "*" + literal(count(3)) + "*" + literal(count(2)) + "?*";
          break;
        case 0:
          for (int i = count(7); i >= 0; --i) mask += pick(maskPieces);
          break;
        case 1:
          mask = "*" + literal(count(3));
          break;
        case 2:
          mask = literal(count(3)) + "*";
          break;
        default:
          mask = literal(count(3) + 1);
          break;
      }
      // Names built from the mask's own bytes find the edges far more often.
      std::string name = round % 3 == 0 ? literal(count(6)) : literal(count(2)) + mask + literal(count(2));
      if (round % 5 == 0) name = mask;
      SCOPED_TRACE(testing::PrintToString(name) + " against " + testing::PrintToString(mask));
      const int general = Outcome(General, name, mask, codePage);
      ASSERT_EQ(Outcome(Compiled, name, mask, codePage), general);
      // ReferenceMatch knows no sets. The search is by byte, so it also leaves out CP932 masks
      // whose only "[" is the trail byte of 81 5B; those still had the comparison above.
      if (mask.find('[') == std::string::npos && general < 100) {
        ASSERT_EQ(ReferenceMatch(name, mask, codePage), general == 1);
      }
    }
  }
}

}  // namespace
}  // namespace trawler
