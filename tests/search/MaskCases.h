/*
 * Holds the expected verdicts of the mask match as plain data: a code page, a name, a mask, and
 * either the answer or the position of the fault. Multi-byte characters are spelled as byte
 * macros, so the rows do not depend on the encoding of the source, and the macros are undefined
 * again at the end to keep their short names from the including tests. The rows are independent of
 * each other, and a test can walk them in any order.
 */
#pragma once

// The name-mask match, one line per case. Shared by the matcher's own test and
// by the differential test of the compiled form, which must give the same
// answer, error included, on every line.
//
// Error positions are 1-based bytes of the mask:
// - "[" never closed: the mask's length plus one;
// - a set that adds no byte: its "]";
// - "-" first in a set: that "-";
// - the 31st run of "*": that run's first "*".
// The first fault from the left is the one reported.

#include <string>

#include "platform/CodePage.h"

namespace trawler::test {

struct TMaskCase {
  // Decides how the bytes of both strings group into characters. The bytes 83 7C are one character
  // under CP932, while under UTF-8 the 7C would be a plain "|".
  CodePage::Kind CodePageKind;
  const char* Name;
  // A NUL-terminated literal like Name, so no row can hold a NUL byte.
  const char* Mask;
  // Must be false wherever Fault is not 0, since a malformed mask matches no name.
  bool Matches;
  // Positions start at 1, which leaves 0 free for "no fault". For "[abc", four bytes long and
  // never closed, it is 5.
  int Fault;  // 0: well formed
  const char* Why;
};

// CP932 bytes.
#define PO "\x83\x7C"      // katakana PO, trail byte "|"
#define SO "\x83\x5C"      // katakana SO, trail byte "\"
// The trail byte 41 would pass for the letter "A" in a bytewise comparison. Against the mask "?A"
// the "?" takes 83, and 41 must still be refused because it is the second half of a character.
#define KA_A "\x83\x41"    // katakana A, trail byte "A"
// Followed by "A" this gives the bytes 83 83 41, which contain KA_A's bytes 83 41 from the second
// byte on. That place is inside the first character, so "*" must not stop there. Joining separate
// literals also matters: written in one literal, the "A" would be read as a further digit of the
// hex escape.
#define KA_XYA "\x83\x83"  // small katakana YA
#define FW_A "\x82\x60"    // full-width A
#define FW_a "\x82\x81"    // full-width a
// B1 is no lead byte in CP932, so one "?" covers it and it can be a member of a set, unlike the
// two-byte characters above.
#define HW_A "\xB1"        // half-width katakana A, one byte
// UTF-8 bytes.
#define U_PO "\xE3\x83\x9D"
#define U_FW_A "\xEF\xBC\xA1"
#define U_FW_a "\xEF\xBD\x81"
#define U_e_ACUTE "\xC3\xA9"
// Its last byte differs from that of the small letter by 20 hex (89 against A9), the same distance
// as between ASCII cases. Folding by that bit without checking for a-z first would wrongly make
// the two equal.
#define U_E_ACUTE "\xC3\x89"

// 30 and 31 runs of "*".
#define STARS_10 "*a*a*a*a*a*a*a*a*a*a"
// Thirty pairs of "*a" take 60 bytes, so one more "*" stands at byte 61, the fault position in the
// rows that exceed the limit. The letters keep the runs apart; stars with only "*" or "?" between
// them count as one run, which is why "*?*" in front adds none.
#define STARS_30 STARS_10 STARS_10 STARS_10
// The shortest name that STARS_30 matches: each "a" of the mask takes one letter and each star
// takes nothing.
#define A_30 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"

constexpr auto U = CodePage::Kind::Utf8;
constexpr auto J = CodePage::Kind::Cp932;

// Letters are compared in upper case, range ends included: "[A-z]" becomes A to Z, and "_" (5F)
// lies beyond Z (5A). In "[a-c-e]" the second "-" continues from c, so d is in. In "[c-ab]" the
// reversed range adds neither of its ends, leaving only b. A "?" costs a byte unless a "*" came
// before it in the same run: "?*?" accepts the one-letter name "a", while "?*x" needs at least two
// bytes.
inline const TMaskCase kMaskCases[] = {
    // Whole name against whole mask.
    {U, "readme.txt", "*.TXT", true, 0, "letters fold"},
    {U, "README.TXT", "readme.txt", true, 0, "letters fold both ways"},
    {U, "readme.txt", "readme", false, 0, "not searched inside the name"},
    {U, "xreadme", "readme", false, 0, "anchored at the start"},
    {U, "a.b.c", "*.c", true, 0, "star takes periods"},
    {U, "a.b.c", "*.b", false, 0, "anchored at the end"},
    {U, "anything", "*", true, 0, "a single star"},
    {U, "abc", "a**c", true, 0, "several stars act as one"},
    {U, "ac", "a*c", true, 0, "star takes nothing"},
    {U, "aab", "*ab", true, 0, "star goes back after a false start"},
    {U, "abac", "*ab", false, 0, "last piece must end the name"},
    {U, "aXbXc", "*X*X*", true, 0, "pieces in order"},
    {U, "aXb", "*X*X*", false, 0, "too few pieces"},
    {U, "name", "", false, 0, "empty mask matches nothing"},
    {U, "_", "_", true, 0, "other bytes exact"},
    {U, "]", "]", true, 0, "a lone ] is a literal"},
    {U, "a-!", "a-!", true, 0, "- and ! outside a set are literals"},
    // "?"
    {U, "abc", "???", true, 0, "one byte each"},
    {U, "ab", "???", false, 0, "never the end of the name"},
    {U, "a", "a?", false, 0, "letter then ? against one letter"},
    {U, "abcd", "???", false, 0, "no more than one byte each"},
    {U, "x", "*?x", true, 0, "? after * is dropped"},
    {U, "x", "**??*x", true, 0, "a run of * and ? acts as *"},
    {U, "x", "?*x", false, 0, "? before * is kept"},
    {U, "a", "?*?", true, 0, "second ? is dropped"},
    // Sets.
    {U, "b", "[abc]", true, 0, "in the set"},
    {U, "B", "[abc]", true, 0, "the name's byte is upper-cased"},
    {U, "b", "[ABC]", true, 0, "set letters are upper-cased"},
    {U, "d", "[abc]", false, 0, "not in the set"},
    {U, "bc", "[abc]", false, 0, "a set is one byte"},
    {U, "m", "[a-z]", true, 0, "range"},
    {U, "M", "[a-z]", true, 0, "range ignores case"},
    {U, "z", "[a-z]", true, 0, "range includes its end"},
    {U, "5", "[0-9]", true, 0, "digit range"},
    {U, "a", "[0-9]", false, 0, "outside the range"},
    {U, "_", "[A-z]", false, 0, "z is taken as Z, so the range stops there"},
    {U, "b", "[c-ab]", true, 0, "reversed range adds nothing, b still in"},
    {U, "a", "[c-ab]", false, 0, "reversed range adds nothing"},
    {U, "d", "[a-c-e]", true, 0, "a range may start from the previous range's end"},
    {U, "-", "[a-]", true, 0, "- before ] stands for itself"},
    {U, "b", "[a-]", false, 0, "- before ] is not a range"},
    {U, "[", "[[]", true, 0, "[ inside a set"},
    {U, "*", "[*]", true, 0, "* inside a set is a byte"},
    {U, "a", "[*]", false, 0, "* inside a set is no wildcard"},
    {U, "?", "[?]", true, 0, "? inside a set is a byte"},
    {U, "d", "[!abc]", true, 0, "not in the negated set"},
    {U, "A", "[!abc]", false, 0, "negated set ignores case"},
    {U, "x", "x[!a]", false, 0, "negated set is never the end"},
    {U, "file1.txt", "file[0-9].[!a]xt", true, 0, "sets amid literals"},
    // CP932 double-byte characters.
    {J, PO, PO, true, 0, "exactly that character"},
    {J, "a" PO "b", "*" PO "*", true, 0, "found after a star"},
    {J, "xy" PO, "*" PO, true, 0, "found at the end"},
    {J, PO, "??", true, 0, "two ? for a double-byte character"},
    {J, PO, "?", false, 0, "one ? is not enough"},
    {J, KA_A, "?A", false, 0, "a trail byte is never a letter"},
    {J, KA_A, "*a", false, 0, "a trail byte is never a letter after *"},
    {J, KA_A, "?[a]", false, 0, "a trail byte is in no set"},
    {J, KA_A, "[!a][!b]", true, 0, "bytes of a character are outside every set"},
    {J, KA_A, "[!a]?", true, 0, "negated set takes a lead byte"},
    {J, SO, "*\\", false, 0, "trail byte 0x5C is no backslash"},
    {J, SO, SO, true, 0, "character with trail byte 0x5C"},
    {J, "a" SO "b", "a" SO "?", true, 0, "0x5C trail inside a name"},
    {J, KA_XYA "A", "*" KA_A, false, 0, "a character is matched on character bounds only"},
    {J, "x" KA_A, "*" KA_A, true, 0, "character after an ASCII byte"},
    {J, PO "a", "*A", true, 0, "letter after a character folds"},
    {J, FW_A, FW_a, false, 0, "full-width letters do not fold"},
    {J, FW_A, FW_A, true, 0, "full-width letter exact"},
    {J, PO, "[" PO "a]", false, 0, "a double-byte character in a set adds nothing"},
    {J, "a", "[" PO "a]", true, 0, "the rest of the set still counts"},
    {J, HW_A, "?", true, 0, "half-width katakana is one byte"},
    {J, HW_A, "[" HW_A "]", true, 0, "half-width katakana in a set"},
    {J, "a\x83", "a\x83", true, 0, "a lead byte at the very end stands alone"},
    {J, "a" KA_A, "a\x83", false, 0, "a lone lead byte never takes part of a character"},
    {J, PO "|" PO, "*|*", true, 0, "a real | still matches"},
    // UTF-8 multi-byte characters.
    {U, U_PO, "???", true, 0, "three ? for a three-byte character"},
    {U, U_PO, "??", false, 0, "two ? are not enough"},
    {U, "a" U_PO "b", "*" U_PO "*", true, 0, "found after a star"},
    {U, U_PO ".TXT", "*.txt", true, 0, "ASCII folds beside multi-byte text"},
    {U, U_FW_A, U_FW_a, false, 0, "full-width letters do not fold"},
    {U, U_E_ACUTE, U_e_ACUTE, false, 0, "only a-z fold"},
    {U, U_e_ACUTE, "?", false, 0, "one ? per byte"},
    {U, U_e_ACUTE, "[!a]?", true, 0, "negated set takes a lead byte"},
    {U, "a" U_PO, "a[" U_PO "b]", false, 0, "a multi-byte character in a set adds nothing"},
    // Malformed masks: the error comes whatever the name.
    {U, "abc", "[abc", false, 5, "unclosed: length + 1"},
    {U, "a", "[", false, 2, "a lone ["},
    {U, "a", "a[!", false, 4, "unclosed after !"},
    {U, "a", "[a-", false, 4, "unclosed after -"},
    {U, "a", "[]", false, 2, "empty set"},
    {U, "a", "[!]", false, 3, "empty negated set"},
    {U, "a", "[z-a]", false, 5, "only a reversed range"},
    {J, "a", "[" PO "]", false, 4, "only a double-byte character"},
    {U, "a", "[" U_PO "]", false, 5, "only a multi-byte character"},
    {U, "a", "[-a]", false, 2, "- first"},
    {U, "a", "[!-a]", false, 3, "- first after !"},
    {U, "a.c", "*.[-]", false, 4, "- first, later in the mask"},
    {U, "a", "*.txt|[", false, 8, "| is no separator here"},
    {U, A_30, STARS_30, true, 0, "30 runs are allowed"},
    {U, "aaa", STARS_30, false, 0, "30 runs, too few letters"},
    {U, "a", STARS_30 "*", false, 61, "31st run at the end counts"},
    {U, "a", STARS_30 "*b", false, 61, "31st run"},
    {U, A_30, "*?*" STARS_30, true, 0, "* ? * is one run"},
    {U, "a", "[]" STARS_30 "*", false, 2, "first fault from the left"},
    {U, "a", STARS_30 "*[", false, 61, "run limit found before the unclosed set"},
};

#undef PO
#undef SO
#undef KA_A
#undef KA_XYA
#undef FW_A
#undef FW_a
#undef HW_A
#undef U_PO
#undef U_FW_A
#undef U_FW_a
#undef U_e_ACUTE
#undef U_E_ACUTE
#undef STARS_10
#undef STARS_30
#undef A_30

}  // namespace trawler::test
