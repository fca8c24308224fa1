#include "cli/FindCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/FindOptions.h"
#include "platform/DateTime.h"
#include "support/CountingShell.h"
#include "support/FixedClock.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

// What a run of trawler-find with these arguments (the tree's root added)
// writes on its standard output.
std::string RunWith(const std::vector<std::string>& arguments, const std::string& root, IShellInfo& shell) {
  std::vector<std::string> words{"trawler-find"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  words.push_back(root);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  TFindOptions options;
  std::string error;
  EXPECT_TRUE(ParseFindOptions(static_cast<int>(argv.size()), argv.data(), options, error)) << error;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  test::TFixedClock clock(EncodeDate(2024, 3, 10) + 0.5);
  EXPECT_EQ(RunFind(options, CodePage(), clock, shell, out, err), TExitStatus::Found);
  std::string text;
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(out);
  std::fclose(err);
  return text;
}

// Rows that show no type ask the type database nothing (loading it is a good
// part of a short search's start-up); the details and a sort by type do.
TEST(FindCommand, OnlyFormsThatShowTypesAskForThem) {
  test::TempTree tree;
  tree.Add({"a.txt"});
  tree.Add({"sub/b.h"});
  struct TCase {
    std::vector<std::string> Arguments;
    bool AsksTypes;
  };
  for (const TCase& c : {TCase{{"--format", "paths"}, false}, TCase{{"--format", "names", "--sort", "name"}, false},
                         TCase{{"--format", "paths", "--sort", "none"}, false},
                         TCase{{"--format", "paths", "--sort", "type"}, true}, TCase{{"--format", "details"}, true}}) {
    test::TCountingShell shell;
    const std::string text = RunWith(c.Arguments, tree.Root(), shell);
    EXPECT_EQ(!shell.Queries.empty(), c.AsksTypes) << c.Arguments[1] << " " << c.Arguments.size();
    EXPECT_NE(text.find("a.txt"), std::string::npos);
    EXPECT_NE(text.find("b.h"), std::string::npos);
  }
}

}  // namespace
}  // namespace trawler
