/*
 * Checks how control characters in names are made visible before they reach a terminal, and how a
 * failed write turns into an exit status. The first test runs the escaping function over a table
 * of inputs. The second sends one name through an output object on a pseudo-terminal and then on a
 * plain file, and reads back what arrived. The third writes to a full device and follows the error
 * into the message.
 */
#include "cli/TerminalText.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>

#include "cli/Output.h"

namespace trawler {
namespace {

// Bytes without a short escape come out as three octal digits: 0x1b as \033, 0xe9 as \351. The NUL
// case needs its explicit length of 5, or the string would end after "nul".
TEST(TerminalText, ControlCharactersAreEscapedPrintableOnesKept) {
  // The cases hold references to these two, so they must outlive the table.
  const CodePage utf8(CodePage::Kind::Utf8), cp932(CodePage::Kind::Cp932);
  struct Case {
    const CodePage& Page;
    std::string In;
    std::string Out;
  } cases[] = {
      {utf8, "plain name.txt", "plain name.txt"},
      {utf8, "new\nline\ttab\r", "new\\nline\\ttab\\r"},
      {utf8, "\a\b\v\f", "\\a\\b\\v\\f"},
      {utf8, "dir\x1b]0;title\x07", "dir\\033]0;title\\a"},
      {utf8, std::string("nul\0x", 5), "nul\\000x"},
      {utf8, "del\x7f \x01\x1f", "del\\177 \\001\\037"},
      {utf8, "back\\slash", "back\\\\slash"},
      {utf8, "日本語 café", "日本語 café"},
      {utf8, "caf\xe9", "caf\\351"},  // a stray byte
      {utf8,
       "csi\xc2\x9b"
       "2J",
       "csi\\302\\2332J"},  // U+009B, a C1 control
      {utf8, "nbsp\xc2\xa0", "nbsp\xc2\xa0"},
      {utf8, "cut\xe6\x97", "cut\\346\\227"},
      {cp932, "\x95\x5c\x8e\xa6", "\x95\x5c\x8e\xa6"},  // 表示: a trail byte 0x5C is no backslash
      {cp932, "\xb1\xb2 kana", "\xb1\xb2 kana"},
      {cp932, "lead\x95\x1b[2J", "lead\\225\\033[2J"},  // a lead byte never swallows a control
      {cp932, "end\x95", "end\\225"},
      {cp932, "\xa0\xfd\x80", "\\240\\375\\200"},
      {cp932, "a\\b\n", "a\\\\b\\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeForTerminal(c.In, c.Page), c.Out) << c.In;
}

// The same output object escapes on a terminal and passes the bytes through
// otherwise.
TEST(TerminalText, OutputEscapesNamesOnlyOnATerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The stream owns the slave descriptor from here on: fclose closes it, and only the master is
  // closed by hand.
  std::FILE* terminal = fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  {
    TOutput output(terminal, CodePage());
    EXPECT_TRUE(output.IsTerminal());
    output.AppendNames("a\x1b[2Jb");
    output.Append("|");
    EXPECT_TRUE(output.Finish());
  }
  char buffer[64] = {};
  // With the slave still open, this would block if Finish had not pushed the bytes out.
  const ssize_t n = read(master, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "a\\033[2Jb|");
  std::fclose(terminal);
  close(master);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    TOutput output(file, CodePage());
    EXPECT_FALSE(output.IsTerminal());
    output.AppendNames("a\x1b[2Jb");
    EXPECT_TRUE(output.Finish());
  }
  std::rewind(file);
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 6u);
  EXPECT_EQ(std::string(buffer, 6), "a\x1b[2Jb");
  std::fclose(file);
}

TEST(TerminalText, FailedWriteIsKeptAndReported) {
  // Opening this device succeeds; writing to it fails with ENOSPC.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  TOutput output(full, CodePage());
  output.Append("row\n");
  EXPECT_EQ(FinishOutput(output, err, TExitStatus::Found), TExitStatus::Error);
  EXPECT_EQ(output.Error(), ENOSPC);
  std::rewind(err);
  char buffer[128] = {};
  EXPECT_STREQ(std::fgets(buffer, sizeof buffer, err), "trawler-find: write error: No space left on device\n");
  std::fclose(err);
  std::fclose(full);
}

}  // namespace
}  // namespace trawler
