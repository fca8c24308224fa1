/*
 * Checks that the manual pages and the shell completions agree with the option table. The first
 * test walks the table's rows and searches the generated texts for the exact markup or shell
 * syntax each row should produce. The second compares files in the build folder with fresh output
 * of the same generators, and the last covers the roff escaping that the first relies on.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/Completions.h"
#include "cli/ExitStatus.h"
#include "cli/ManualPages.h"
#include "cli/OptionTable.h"

namespace trawler {
namespace {

// Read in binary so the comparison is byte for byte. A file that cannot be opened yields an empty
// string.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every option of the table, with its value and the values it takes, is in
// both manual pages and in each shell's completion; so is every exit status.
TEST(OptionDocs, ManualPagesAndCompletionsFollowTheTable) {
  const std::string pages[] = {FindManualPage(TManualLanguage::English), FindManualPage(TManualLanguage::Japanese)};
  const std::string bash = BashCompletion(), zsh = ZshCompletion(), fish = FishCompletion();
  std::string optionWords;  // what bash offers after "-", in the table's order
  for (const TOptionRow& row : FindOptionTable()) {
    const std::string name = row.Name;
    for (const std::string& page : pages) {
      // The closing \fR ends the match at the name's end, so --index is not satisfied by
      // --index-status.
      EXPECT_TRUE(Holds(page, "\\fB\\-\\-" + RoffText(name) + "\\fR")) << name;
      if (row.Short) {
        EXPECT_TRUE(Holds(page, std::string("\\fB\\-") + row.Short + "\\fR")) << name;
      }
      if (row.Argument) {
        EXPECT_TRUE(Holds(page, "\\fI" + RoffText(row.Argument) + "\\fR")) << name;
      }
      for (const char* value : row.Values) EXPECT_TRUE(Holds(page, std::string("\\fB") + value + "\\fR")) << value;
    }
    optionWords += (optionWords.empty() ? "--" : " --") + name + (row.Short ? std::string(" -") + row.Short : "");
    // A one-word argument puts "=" before the bracket; a flag, or an argument whose label contains
    // a space, has the bracket directly after the name.
    EXPECT_TRUE(Holds(zsh, "--" + name + (row.Argument && !Holds(row.Argument, " ") ? "=[" : "["))) << name;
    EXPECT_TRUE(Holds(fish, " -l " + name + " ")) << name;
    if (row.Short) {
      EXPECT_TRUE(Holds(zsh, std::string(")-") + row.Short + "[")) << name;
      EXPECT_TRUE(Holds(fish, std::string(" -s ") + row.Short + " ")) << name;
    }
    if (row.Values.empty()) continue;
    std::string words;
    for (const char* value : row.Values) words += (words.empty() ? "" : " ") + std::string(value);
    // Matches the line break and indentation too, so a change to the script's layout must be
    // repeated here.
    EXPECT_TRUE(Holds(bash, "    --" + name + ")\n        COMPREPLY=($(compgen -W '" + words + "'")) << name;
    EXPECT_TRUE(Holds(zsh, ":(" + words + ")'")) << name;
    EXPECT_TRUE(Holds(fish, "-l " + name + " -x -a '" + words + "'")) << name;
  }
  // The quotes enclose the whole list, so an extra, missing or reordered word fails.
  EXPECT_TRUE(Holds(bash, "compgen -W '" + optionWords + "' -- \"$cur\""));
  for (const TExitStatusText& status : ExitStatusTexts())
    for (const std::string& page : pages)
      EXPECT_TRUE(Holds(page, ".TP\n\\fB" + std::to_string(ExitCode(status.Status)) + "\\fR\n")) << status.Text;
}

// The files the build made and installs are the table's own.
TEST(OptionDocs, TheBuiltFilesAreMadeFromTheTable) {
  const std::string folder = std::string(TRAWLER_BINARY_DIR) + "/src/cli/docs/";
  EXPECT_EQ(Contents(folder + "trawler-find.1"), FindManualPage(TManualLanguage::English));
  EXPECT_EQ(Contents(folder + "trawler-find.ja.1"), FindManualPage(TManualLanguage::Japanese));
  EXPECT_EQ(Contents(folder + "trawler.ja.1"), ProgramManualPage(TManualLanguage::Japanese));
  EXPECT_EQ(Contents(folder + "trawler-find.bash"), BashCompletion());
  EXPECT_EQ(Contents(folder + "_trawler-find"), ZshCompletion());
  EXPECT_EQ(Contents(folder + "trawler-find.fish"), FishCompletion());
}

// A dot or quote is shielded with \& only where it starts a line: "a.b 'c'" stays as it is, but
// the quote after the newline in "a\n'b" is shielded.
TEST(OptionDocs, RoffTextIsNeverARequestOrAnEscape) {
  const std::pair<std::string, std::string> cases[] = {
      {"--format", "\\-\\-format"}, {"a\\b", "a\\eb"},      {".x", "\\&.x"},
      {"a\n'b", "a\n\\&'b"},        {"a.b 'c'", "a.b 'c'"}, {"検索", "検索"},
  };
  for (const auto& [text, roff] : cases) EXPECT_EQ(RoffText(text), roff) << text;
}

}  // namespace
}  // namespace trawler
