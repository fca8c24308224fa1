/*
 * Feeds command lines to ParseFindOptions and checks what it leaves in TFindOptions or in the
 * error text. Parse turns a list of words into the argc and argv that main would get, and ParseOk
 * adds the expectation that the line is accepted. Three tests are driven by tables: one compares
 * the whole query with an expected one, one asks a predicate about output and index settings, and
 * one looks for part of a refusal's message. The last test goes the other way, from the option
 * table to the parser and the help text.
 */
#include "cli/FindOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cli/OptionTable.h"
#include "platform/DateTime.h"

namespace trawler {
namespace {

// The parser gets writable pointers into this function's own copy of args. They end with the call,
// so a caller must not rely on them afterwards.
bool Parse(std::vector<std::string> args, TFindOptions& options, std::string& error) {
  // Inserted before the pointers are collected: growing the vector later could move the strings
  // and leave argv dangling.
  args.insert(args.begin(), "trawler-find");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The count passed below is that of args, so the null lies at argv[argc] as it does in main:
  // {"/tmp"} gives a count of 2 and three pointers.
  argv.push_back(nullptr);
  return ParseFindOptions(static_cast<int>(args.size()), argv.data(), options, error);
}

std::string Joined(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& a : args) joined += a + " ";
  return joined;
}

// The options of a command line that must parse.
TFindOptions ParseOk(const std::vector<std::string>& args) {
  TFindOptions o;
  std::string error;
  // EXPECT, because ASSERT's bare return does not compile in a function that returns a value.
  // After a failure the caller still gets o as the parser left it.
  EXPECT_TRUE(Parse(args, o, error)) << Joined(args) << ": " << error;
  return o;
}

TEST(FindOptions, Defaults) {
  TFindOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"/tmp"}, o, error)) << error;
  // A folder given without a final slash gains one, while the root, parsed at the end of this
  // test, stays a single slash.
  EXPECT_EQ(o.Folder, "/tmp/");
  // Every test is off: "*", no size, date or hit limit, every class accepted.
  EXPECT_EQ(o.Query, TSearchQuery{});
  // If a default in TSearchQuery changed, both sides of the comparison above would change with it,
  // so the mask and the attribute classes are also pinned by value.
  EXPECT_EQ(o.Query.Masks, "*");
  EXPECT_TRUE(o.Query.Attributes.All());
  EXPECT_EQ(o.SortColumn, colFolder);
  EXPECT_TRUE(o.SortAscending);
  EXPECT_EQ(o.Format, TLineForm::Details);
  ASSERT_TRUE(Parse({"/"}, o, error));
  EXPECT_EQ(o.Folder, "/");
}

// Each case edits a default query and compares the whole of it, so an option that also disturbs an
// unrelated field fails its case.
TEST(FindOptions, TheQueryOfEachOption) {
  const int32_t march10 = static_cast<int32_t>(EncodeDate(2024, 3, 10));
  const int32_t march5 = static_cast<int32_t>(EncodeDate(2024, 3, 5));
  struct Case {
    std::vector<std::string> Args;
    std::function<void(TSearchQuery&)> Expect;  // applied to the default query
  } cases[] = {
      {{"--mask", "*.c|*.h", "--invert", "--no-extension", "--directories", "d"},
       [](TSearchQuery& q) {
         q.Masks = "*.c|*.h";
         q.Invert = q.NoExtension = q.Directories = true;
       }},
      {{"d", "--min-size", "5"},
       [](TSearchQuery& q) {
         // The folder comes first in this case: options are accepted after it as well as before.
         q.Size = TSizeBound{TSizeBound::TKind::Min, 5};
       }},
      {{"--max-size=2147483647", "d"},
       [](TSearchQuery& q) {
         // The largest signed 32-bit value must get through unchanged, here in the form that joins
         // the value with an equals sign.
         q.Size = TSizeBound{TSizeBound::TKind::Max, 2147483647};
       }},
      {{"--attributes", "hN", "d"},
       [](TSearchQuery& q) {
         // Letters of either case are taken, and the list replaces the default of all classes: two
         // letters switch on two flags and leave the other three off.
         q.Attributes = {false, true, false, false, true};
       }},
      {{"--attributes=", "d"},
       [](TSearchQuery& q) {
         // An empty list is valid here and switches all five classes off, whereas an empty
         // --contains is refused.
         q.Attributes = {false, false, false, false, false};
       }},
      // The days as given, in their order; no time of day is made up.
      {{"--between", "2024-03-10", "2024-03-05", "d", "--date-field", "accessed"},
       [&](TSearchQuery& q) {
         q.Date = TDateTest{TDateField::Accessed, TDateBetween{march10, march5}};
       }},
      {{"--days", "7", "d"},
       [](TSearchQuery& q) {
         // Without --date-field the test applies to the modified date.
         q.Date = TDateTest{TDateField::Modified, TDateLastDays{7}};
       }},
      {{"--months", "3", "--date-field", "created", "d"},
       [](TSearchQuery& q) {
         q.Date = TDateTest{TDateField::Created, TDateLastMonths{3}};
       }},
      {{"--unknown-date", "d"},
       [](TSearchQuery& q) {
         q.Date = TDateTest{TDateField::Modified, TDateUnknown{}};
       }},
      // A field alone switches no date test on.
      {{"--date-field", "created", "d"}, [](TSearchQuery&) {}},
      {{"--max-count", "10", "d"}, [](TSearchQuery& q) { q.MaxCount = 10; }},
      {{"--contains", "見積書", "--exclude", "node_modules|.git", "-x", "d"},
       [](TSearchQuery& q) {
         q.Contains = "見積書";
         q.ExcludeFolders = "node_modules|.git";
         q.OneFileSystem = true;
       }},
      {{"--contains= a b ", "--one-file-system", "d"},
       [](TSearchQuery& q) {
         // The spaces around the text belong to it and must not be trimmed.
         q.Contains = " a b ";
         q.OneFileSystem = true;
       }},
  };
  for (const Case& c : cases) {
    const TFindOptions o = ParseOk(c.Args);
    TSearchQuery expected;
    c.Expect(expected);
    EXPECT_EQ(o.Query, expected) << Joined(c.Args);
  }
}

// The predicates look only at the settings they name, so a case says nothing about the others.
TEST(FindOptions, EachOutputOptionSetsItsSetting) {
  struct Case {
    std::vector<std::string> Args;
    std::function<bool(const TFindOptions&)> Holds;
  } cases[] = {
      {{"--sort", "size,desc", "--format", "paths", "--progress", "d"},
       [](const TFindOptions& o) {
         // The direction after the comma is what turns SortAscending off; its default is true.
         return o.SortColumn == colSize && !o.SortAscending && o.Format == TLineForm::FullPaths && o.Progress;
       }},
      {{"--sort=accessed,asc", "--format=names", "d"},
       [](const TFindOptions& o) {
         return o.SortColumn == colAccessed && o.SortAscending && o.Format == TLineForm::Names;
       }},
      {{"--format", "csv", "d"}, [](const TFindOptions& o) { return o.Csv && !o.Json; }},
      {{"--format", "json", "d"}, [](const TFindOptions& o) { return o.Json && !o.Csv; }},
      {{"--format", "json", "--format", "paths", "d"}, [](const TFindOptions& o) { return !o.Json; }},
      {{"--format", "csv", "--format", "names", "d"},
       [](const TFindOptions& o) { return !o.Csv && o.Format == TLineForm::Names; }},
      {{"-0", "--format", "names", "d"},
       [](const TFindOptions& o) { return o.Print0 && o.Format == TLineForm::Names; }},
      {{"--format=paths", "--print0", "d"}, [](const TFindOptions& o) { return o.Print0; }},
      {{"d"}, [](const TFindOptions& o) { return !o.Print0; }},
      {{"--help", "--bogus"}, [](const TFindOptions& o) { return o.Help; }},
      {{"--version"}, [](const TFindOptions& o) { return o.Version; }},
      // The index's own commands take no search FOLDER.
      {{"--update-index", "src"}, [](const TFindOptions& o) { return o.UpdateIndex == "src" && !o.IndexStatus; }},
      {{"--index-status", "--format", "json"}, [](const TFindOptions& o) { return o.IndexStatus && o.Json; }},
      {{"d"}, [](const TFindOptions& o) { return o.IndexUse == TIndexUse::Auto; }},
      {{"--index", "--index", "d"}, [](const TFindOptions& o) { return o.IndexUse == TIndexUse::Only; }},
      {{"--no-index", "d"}, [](const TFindOptions& o) { return o.IndexUse == TIndexUse::Never; }},
  };
  // ParseOk also demands acceptance, which matters for the lines that look incomplete: --help wins
  // over the unknown option after it, and --version and the index commands need no folder. Where
  // --format is repeated the last one holds, so json followed by paths must leave Json false.
  for (const Case& c : cases) EXPECT_TRUE(c.Holds(ParseOk(c.Args))) << Joined(c.Args);
}

// The values sit at the edges of what is allowed: a size of 0, a 29 February in 2023, which is no
// leap year, and a count of 99999999999, too large for 32 bits. "-1" after --max-size is taken as
// its value and refused as such, not as an unknown option. With paths, then details, then
// --print0, the refusal shows that the format left at the end is what counts.
TEST(FindOptions, BadInputIsRefusedWithAMessage) {
  struct Case {
    std::vector<std::string> Args;
    const char* Message;  // part of the message
  } cases[] = {
      {{}, "no FOLDER"},
      {{"a", "b"}, "only one FOLDER"},
      {{"--bogus", "d"}, "unknown option '--bogus'"},
      {{"-q", "d"}, "unknown option '-q'"},
      {{"--contains=", "d"}, "--contains needs a text"},
      {{"d", "--mask"}, "--mask needs a value"},
      {{"--min-size", "0", "d"}, "--min-size: '0'"},
      {{"--max-size", "-1", "d"}, "--max-size: '-1'"},
      {{"--days", "1x", "d"}, "--days: '1x'"},
      {{"--months", "", "d"}, "--months: ''"},
      {{"--max-count", "99999999999", "d"}, "--max-count"},
      {{"--min-size", "1", "--max-size", "2", "d"}, "cannot be used together"},
      {{"--days", "1", "--unknown-date", "d"}, "--days and --unknown-date"},
      {{"--attributes", "SHX", "d"}, "--attributes: 'SHX'"},
      {{"--date-field", "changed", "d"}, "--date-field: 'changed'"},
      {{"--between", "2024-01-01"}, "--between needs two dates"},
      {{"--between", "2024-01-01", "2023-02-29", "d"}, "'2023-02-29'"},
      {{"--between", "2024/01/01", "2024-01-02", "d"}, "'2024/01/01'"},
      {{"--sort", "date", "d"}, "--sort: 'date'"},
      {{"--sort", "name,down", "d"}, "--sort: 'name,down'"},
      {{"--format", "xml", "d"}, "--format: 'xml'"},
      {{"--format", "csv", "-0", "d"}, "-0/--print0 needs"},
      {{"--format", "json", "-0", "d"}, "-0/--print0 needs"},
      {{"-0", "d"}, "-0/--print0 needs --format names or --format paths"},
      {{"--format", "paths", "--format", "details", "--print0", "d"}, "-0/--print0 needs"},
      {{"--update-index", "a", "b"}, "--update-index searches nothing: 'b' is extra"},
      {{"--index-status", "d"}, "--index-status searches nothing"},
      {{"--update-index", "a", "--index-status"}, "cannot be used together"},
      {{"--update-index="}, "--update-index needs a FOLDER"},
      {{"--keep-index", "--update-index", "a"}, "--keep-index and --update-index cannot be used together"},
      {{"--index-status", "--keep-index"}, "--keep-index and --index-status cannot be used together"},
      {{"--index", "--no-index", "d"}, "--index and --no-index exclude each other"},
  };
  for (const Case& c : cases) {
    TFindOptions o;
    std::string error;
    std::string joined;
    for (const std::string& a : c.Args) joined += a + " ";
    EXPECT_FALSE(Parse(c.Args, o, error)) << joined;
    // Only a fragment has to appear, so the wording around it may change, but the option or value
    // at fault must still be quoted as in the table.
    EXPECT_NE(error.find(c.Message), std::string::npos) << joined << ": " << error;
  }
}

// The values a shell offers are the values the parser takes, and --help
// shows every option with its value.
TEST(FindOptions, TheTableAgreesWithTheParserAndTheHelp) {
  const std::string help = FindUsage("trawler-find");
  // A row's help is broken into lines that fit a terminal of 80 columns.
  for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  for (const TOptionRow& row : FindOptionTable()) {
    // Dereferencing the two help pointers tests their first character, so an empty text fails as
    // well; both must be non-null.
    EXPECT_TRUE(*row.Help && *row.HelpJa && row.Apply) << row.Name;
    // The spaces on both sides keep a label from being found inside a longer one, as --index would
    // be in --index-status.
    EXPECT_NE(help.find("  " + OptionLabel(row) + " "), std::string::npos) << row.Name;
    // Compares two truth values, so it fails both for a row that promises values and lists none
    // and for one that lists values without offering them.
    EXPECT_EQ(row.Completion == TCompletion::Values, !row.Values.empty()) << row.Name;
    for (const char* value : row.Values) {
      TFindOptions o;
      std::string error;
      // The folder "d" completes the line, so a refusal can only come from the option or its
      // value.
      EXPECT_TRUE(Parse({std::string("--") + row.Name, value, "d"}, o, error))
          << row.Name << " " << value << ": " << error;
      EXPECT_NE(help.find(value), std::string::npos) << value;
    }
  }
}

}  // namespace
}  // namespace trawler
