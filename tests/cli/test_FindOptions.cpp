#include "cli/FindOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/DateTime.h"

namespace trawler {
namespace {

bool Parse(std::vector<std::string> args, TFindOptions& options, std::string& error) {
  args.insert(args.begin(), "trawler-find");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseFindOptions(static_cast<int>(args.size()), argv.data(), options, error);
}

TEST(FindOptions, Defaults) {
  TFindOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"/tmp"}, o, error)) << error;
  EXPECT_EQ(o.Folder, "/tmp/");
  EXPECT_EQ(o.Settings.FileFilter, "*");
  EXPECT_FALSE(o.Settings.AttrDirectory);
  EXPECT_FALSE(o.Settings.UseSizeFilter);
  EXPECT_FALSE(o.Settings.UseDateFilter);
  EXPECT_FALSE(o.Settings.UseMaxCount);
  EXPECT_TRUE(o.Settings.AttrSystem && o.Settings.AttrHidden && o.Settings.AttrReadOnly &&
              o.Settings.AttrArchive && o.Settings.AttrAnyFile);
  EXPECT_EQ(o.SortColumn, colFolder);
  EXPECT_TRUE(o.SortAscending);
  EXPECT_EQ(o.Format, TLineForm::Details);
  ASSERT_TRUE(Parse({"/"}, o, error));
  EXPECT_EQ(o.Folder, "/");
}

TEST(FindOptions, EachOptionSetsItsSetting) {
  const double picker = kPickerTimeOfDay;
  struct Case {
    std::vector<std::string> Args;
    std::function<bool(const TFindOptions&)> Holds;
  } cases[] = {
      {{"--mask", "*.c|*.h", "--invert", "--no-extension", "--directories", "d"},
       [](const TFindOptions& o) {
         return o.Settings.FileFilter == "*.c|*.h" && o.Settings.NegativeFilter && o.Settings.NoExtention &&
                o.Settings.AttrDirectory;
       }},
      {{"d", "--min-size", "5"},
       [](const TFindOptions& o) {
         return o.Settings.UseSizeFilter && o.Settings.SizeFilterType == 0 && o.Settings.SizeFilter == 5;
       }},
      {{"--max-size=2147483647", "d"},
       [](const TFindOptions& o) { return o.Settings.SizeFilterType == 1 && o.Settings.SizeFilter == 2147483647; }},
      {{"--attributes", "hN", "d"},
       [](const TFindOptions& o) {
         return !o.Settings.AttrSystem && o.Settings.AttrHidden && !o.Settings.AttrReadOnly &&
                !o.Settings.AttrArchive && o.Settings.AttrAnyFile;
       }},
      {{"--attributes=", "d"},
       [](const TFindOptions& o) { return !o.Settings.AttrAnyFile && !o.Settings.AttrSystem; }},
      {{"--between", "2024-03-10", "2024-03-05", "d", "--date-field", "accessed"},
       [picker](const TFindOptions& o) {
         const TSearchSettings& s = o.Settings;
         return s.UseDateFilter && s.DateToDate && !s.Date && !s.Month && !s.CountNoDate &&
                s.Date1 == EncodeDate(2024, 3, 10) + picker && s.Date2 == EncodeDate(2024, 3, 5) + picker &&
                s.DateFilterType == 2;
       }},
      {{"--days", "7", "d"},
       [](const TFindOptions& o) {
         const TSearchSettings& s = o.Settings;
         return s.UseDateFilter && !s.DateToDate && s.Date && s.DateCount == 7 && s.DateFilterType == 0;
       }},
      {{"--months", "3", "--date-field", "created", "d"},
       [](const TFindOptions& o) {
         const TSearchSettings& s = o.Settings;
         return s.UseDateFilter && !s.DateToDate && s.Month && s.MonthCount == 3 && s.DateFilterType == 1;
       }},
      {{"--unknown-date", "d"},
       [](const TFindOptions& o) { return o.Settings.CountNoDate && !o.Settings.DateToDate; }},
      {{"--max-count", "10", "d"},
       [](const TFindOptions& o) { return o.Settings.UseMaxCount && o.Settings.MaxCount == 10; }},
      {{"--sort", "size,desc", "--format", "paths", "--progress", "d"},
       [](const TFindOptions& o) {
         return o.SortColumn == colSize && !o.SortAscending && o.Format == TLineForm::FullPaths && o.Progress;
       }},
      {{"--sort=accessed,asc", "--format=names", "d"},
       [](const TFindOptions& o) { return o.SortColumn == colAccessed && o.SortAscending && o.Format == TLineForm::Names; }},
      {{"--format", "csv", "d"}, [](const TFindOptions& o) { return o.Csv; }},
      {{"--format", "csv", "--format", "names", "d"},
       [](const TFindOptions& o) { return !o.Csv && o.Format == TLineForm::Names; }},
      {{"-0", "--format", "names", "d"}, [](const TFindOptions& o) { return o.Print0 && o.Format == TLineForm::Names; }},
      {{"--format=paths", "--print0", "d"}, [](const TFindOptions& o) { return o.Print0; }},
      {{"d"}, [](const TFindOptions& o) { return !o.Print0; }},
      {{"--help", "--bogus"}, [](const TFindOptions& o) { return o.Help; }},
      {{"--version"}, [](const TFindOptions& o) { return o.Version; }},
  };
  for (const Case& c : cases) {
    TFindOptions o;
    std::string error;
    std::string joined;
    for (const std::string& a : c.Args) joined += a + " ";
    ASSERT_TRUE(Parse(c.Args, o, error)) << joined << ": " << error;
    EXPECT_TRUE(c.Holds(o)) << joined;
  }
}

TEST(FindOptions, BadInputIsRefusedWithAMessage) {
  struct Case {
    std::vector<std::string> Args;
    const char* Message;  // part of the message
  } cases[] = {
      {{}, "no FOLDER"},
      {{"a", "b"}, "only one FOLDER"},
      {{"--bogus", "d"}, "unknown option '--bogus'"},
      {{"-x", "d"}, "unknown option '-x'"},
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
      {{"-0", "d"}, "-0/--print0 needs --format names or --format paths"},
      {{"--format", "paths", "--format", "details", "--print0", "d"}, "-0/--print0 needs"},
  };
  for (const Case& c : cases) {
    TFindOptions o;
    std::string error;
    std::string joined;
    for (const std::string& a : c.Args) joined += a + " ";
    EXPECT_FALSE(Parse(c.Args, o, error)) << joined;
    EXPECT_NE(error.find(c.Message), std::string::npos) << joined << ": " << error;
  }
}

}  // namespace
}  // namespace trawler
