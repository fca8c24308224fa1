/*
 * Turns a command line into search settings, driven by one table whose rows hold each option's
 * name, help text and the function that applies it. The same table yields getopt's option lists,
 * the usage text and the rows handed to other callers. ParseFindOptions resets the settings, lets
 * getopt find each option and calls its row's Apply, which writes into the settings or into a
 * short-lived parse state. Checks that involve several options wait until the scan is over, so the
 * order of options does not affect them. What getopt leaves behind is then taken as FOLDER, except
 * for the index commands, which accept no such word.
 */
#include "cli/FindOptions.h"

#include <getopt.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "cli/OptionTable.h"
#include "platform/DateTime.h"

namespace trawler {

// What the options have said so far: the settings, and what is checked only
// when every option has been read.
struct TFindParse {
  // The caller's own objects: an Apply function writes straight into the settings, so after a
  // failure they may be partly filled in.
  TFindOptions& Options;
  std::string& Error;
  int Argc;
  char** Argv;
  // The query has room for one size bound, so a second would silently replace the first. These
  // flags remember which kinds were given, so that the pair can be refused at the end.
  bool MinSize = false;
  bool MaxSize = false;
  // The date test is made at the end: --date-field may come after the mode.
  TDateField DateField = TDateField::Modified;
  // The mode given last; it reaches the query only once the scan has ended and Modes holds a
  // single entry.
  std::optional<TDateMode> DateMode = std::nullopt;
  // The mode options as they were given, repeats included: "--days 3 --days 5" leaves two entries
  // and is refused just like two different modes.
  std::vector<std::string> Modes = {};
  // --help or --version: nothing else is read or checked.
  bool Done = false;

  // Returns false so that an Apply function can store its message and stop the parse in one
  // statement.
  bool Fail(std::string text) {
    Error = std::move(text);
    return false;
  }
  // The word after the option's value, for an option that takes two; null
  // when there is none or it is an option.
  const char* NextWord() {
    // optind is getopt's index of the next word to scan. Moving it past the word taken here keeps
    // getopt from treating that word as FOLDER.
    if (optind >= Argc || Argv[optind][0] == '-') return nullptr;
    return Argv[optind++];
  }
};

namespace {

// A whole number from 1 to INT_MAX, digits only.
bool ParsePositive(const std::string& text, int& value) {
  // INT_MAX has ten digits, so nothing longer can fit, and ten digits cannot overflow the long
  // long below. Leading zeros count: "0000000005" gives 5, but one more zero is refused.
  if (text.empty() || text.size() > 10) return false;
  // strtoll would accept leading blanks and a sign, and would stop quietly at "12k"; checking each
  // character first rules these out.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  // The output is written only after this check, so a caller's variable keeps its value on
  // failure.
  if (v < 1 || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// YYYY-MM-DD of a real calendar day.
bool ParseDate(const std::string& text, TDateTime& day) {
  // The length is tested first, which keeps the fixed positions used here and below inside the
  // string.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  const int year = std::atoi(text.substr(0, 4).c_str());
  const int month = std::atoi(text.substr(5, 2).c_str());
  const int dayOfMonth = std::atoi(text.substr(8, 2).c_str());
  // Only a coarse check: it lets day 31 through for any month and leaves the month's real length
  // to the round trip below.
  if (year < 1 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) return false;
  // Encoding and decoding again must give back the same three numbers; a day that the month lacks
  // does not survive this.
  const TDateTime value = EncodeDate(year, month, dayOfMonth);
  int y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  if (y != year || m != month || d != dayOfMonth) return false;  // 2023-02-30 and the like
  day = value;
  return true;
}

// For messages only: quotes inside the text are not escaped, so the result is not fit for a shell.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// "a, b, c" of the first `count` values.
std::string Listed(std::span<const char* const> values, size_t count) {
  std::string text;
  // Stops at whichever ends first, the count or the values, so a caller can pass SIZE_MAX to list
  // them all.
  for (size_t i = 0; i < count && i < values.size(); ++i) text += (i ? ", " : "") + std::string(values[i]);
  return text;
}

// The index of `text` among `values`, or -1.
int IndexOf(std::span<const char* const> values, const std::string& text) {
  // The comparison is exact, so "CSV" does not find "csv". Callers use the index to reach a
  // parallel array or as the column number.
  for (size_t i = 0; i < values.size(); ++i)
    if (text == values[i]) return static_cast<int>(i);
  return -1;
}

// The column names in the order of the columns, then "none".
const char* const kSortValues[] = {"name",     "type",       "size",   "modified", "created",
                                   "accessed", "attributes", "folder", "none"};
// A column added without a name here stops the build. "none" must stay last, because the code
// takes the first kColumnCount entries as the columns.
static_assert(std::size(kSortValues) == kColumnCount + 1);
// The first three must keep the order of kForms in ApplyFormat, which is indexed by position in
// this list; the table and JSON forms follow them.
const char* const kFormatValues[] = {"names", "paths", "details", "csv", "json"};
// Same order as kFields in ApplyDateField.
const char* const kDateFieldValues[] = {"modified", "created", "accessed"};

// Reads COLUMN, COLUMN,asc or COLUMN,desc: "size,desc" gives column 2 and ascending false. "size,"
// fails, since the empty direction is neither word. On failure the column is untouched, but the
// direction may already have changed.
bool ParseSort(const std::string& text, int& column, bool& ascending) {
  std::string name = text;
  ascending = true;
  const size_t comma = text.find(',');
  if (comma != std::string::npos) {
    name = text.substr(0, comma);
    const std::string direction = text.substr(comma + 1);
    if (direction == "desc")
      ascending = false;
    else if (direction != "asc")
      return false;
  }
  // The span leaves out "none", which is not a column, so "none,desc" is refused.
  const int index = IndexOf(std::span(kSortValues, kColumnCount), name);
  if (index < 0) return false;
  column = index;
  return true;
}

// Serves both size options. Repeating the same one is allowed and the last value wins; giving both
// kinds is caught after the scan through the two flags.
bool ApplySize(TFindParse& p, const std::string& arg, TSizeBound::TKind kind) {
  const bool min = kind == TSizeBound::TKind::Min;
  int value = 0;
  if (!ParsePositive(arg, value))
    return p.Fail(std::string(min ? "--min-size" : "--max-size") + ": " + Quoted(arg) +
                  " is not a positive whole number of kilobytes");
  (min ? p.MinSize : p.MaxSize) = true;
  p.Options.Query.Size = TSizeBound{kind, value};
  return true;
}

// Shared end of the date options. It records a mode without judging it, because a clash can be
// reported only when both names are known; the constant true lets callers return its result
// directly.
bool ApplyDateMode(TFindParse& p, TDateMode mode, const char* option) {
  p.DateMode = mode;
  p.Modes.push_back(option);
  return true;
}

// Auto stands for neither option given so far. Repeating the same option is harmless; the opposite
// one fails at once, whichever came first.
bool ApplyIndexUse(TFindParse& p, TIndexUse use) {
  TIndexUse& current = p.Options.IndexUse;
  if (current != TIndexUse::Auto && current != use) return p.Fail("--index and --no-index exclude each other");
  current = use;
  return true;
}

// One function for both units: the flag picks the mode type and also the name shown in messages.
bool ApplyDays(TFindParse& p, const std::string& arg, bool days) {
  const char* option = days ? "--days" : "--months";
  int value = 0;
  if (!ParsePositive(arg, value))
    return p.Fail(std::string(option) + ": " + Quoted(arg) + " is not a positive whole number");
  return ApplyDateMode(p, days ? TDateMode{TDateLastDays{value}} : TDateMode{TDateLastMonths{value}}, option);
}

bool ApplyAttributes(TFindParse& p, const std::string& arg) {
  TAttrClasses& a = p.Options.Query.Attributes;
  // Starts with every class off, so the letters replace the default set instead of adding to it:
  // "SH" accepts system and hidden and drops the other three. A repeated option starts afresh as
  // well.
  a = TAttrClasses{false, false, false, false, false};
  for (char letter : arg) {
    // Setting bit 0x20 turns an ASCII capital into its small letter ('S' 0x53 becomes 's' 0x73),
    // so either case is accepted. Bytes outside ASCII stay outside it and reach the default
    // branch.
    switch (letter | 0x20) {
      case 's':
        a.System = true;
        break;
      case 'h':
        a.Hidden = true;
        break;
      case 'r':
        a.ReadOnly = true;
        break;
      case 'a':
        a.Archive = true;
        break;
      case 'n':
        a.None = true;
        break;
      default:
        return p.Fail("--attributes: " + Quoted(arg) + " may hold only the letters S, H, R, A and N");
    }
  }
  return true;
}

// getopt hands over one value per option, so the first date arrives as the argument and the second
// is fetched from the command line. The dates are passed on in the order typed; nothing here swaps
// them.
bool ApplyBetween(TFindParse& p, const std::string& arg) {
  const char* next = p.NextWord();
  if (!next) return p.Fail("--between needs two dates (YYYY-MM-DD YYYY-MM-DD)");
  const std::string second = next;
  TDateTime first = 0, last = 0;
  // Checks the dates in the order typed, so when both are wrong the message quotes the first.
  for (const std::string* text : {&arg, &second}) {
    if (!ParseDate(*text, text == &arg ? first : last))
      return p.Fail("--between: " + Quoted(*text) + " is not a calendar date of the form YYYY-MM-DD");
  }
  return ApplyDateMode(p, TDateBetween{static_cast<int32_t>(first), static_cast<int32_t>(last)}, "--between");
}

bool ApplySort(TFindParse& p, const std::string& arg) {
  TFindOptions& o = p.Options;
  // Assigned on each call, not just set, so a later "--sort size" cancels an earlier "--sort
  // none".
  o.Unsorted = arg == "none";
  if (o.Unsorted || ParseSort(arg, o.SortColumn, o.SortAscending)) return true;
  return p.Fail("--sort: " + Quoted(arg) + " is not COLUMN or COLUMN,desc with COLUMN one of " +
                Listed(kSortValues, kColumnCount));
}

// Names, paths and details choose a line form; csv and json raise a flag instead and leave the
// line form as it was. Both flags are rewritten each time, so the last --format decides between
// them.
bool ApplyFormat(TFindParse& p, const std::string& arg) {
  static constexpr TLineForm kForms[] = {TLineForm::Names, TLineForm::FullPaths, TLineForm::Details};
  const int index = IndexOf(kFormatValues, arg);
  if (index < 0) return p.Fail("--format: " + Quoted(arg) + " is not one of " + Listed(kFormatValues, SIZE_MAX));
  p.Options.Csv = arg == "csv";
  p.Options.Json = arg == "json";
  // Indexes 0 to 2 have a line form; 3 (csv) and 4 (json) lie beyond kForms and must not be used
  // to read it.
  if (index < static_cast<int>(std::size(kForms))) p.Options.Format = kForms[index];
  return true;
}

bool ApplyDateField(TFindParse& p, const std::string& arg) {
  static constexpr TDateField kFields[] = {TDateField::Modified, TDateField::Created, TDateField::Accessed};
  static_assert(std::size(kFields) == std::size(kDateFieldValues));
  const int index = IndexOf(kDateFieldValues, arg);
  if (index < 0) return p.Fail("--date-field: " + Quoted(arg) + " is not one of " + Listed(kDateFieldValues, SIZE_MAX));
  // Kept in the parse state until the mode is known. Without a date mode it has no effect on the
  // query.
  p.DateField = kFields[index];
  return true;
}

// The option name is passed with its dashes because it goes into the message unchanged.
bool ApplyPositive(TFindParse& p, const char* option, const std::string& arg, int& value) {
  if (ParsePositive(arg, value)) return true;
  return p.Fail(std::string(option) + ": " + Quoted(arg) + " is not a positive whole number");
}

// Rows refer to these objects by address, and FindUsage prints a heading whenever the address
// changes. Rows of one group must therefore stay next to each other, or the heading would appear
// twice.
const TOptionGroup kNames{"Names:", "名前"};
const TOptionGroup kContents{"Contents and folders:", "内容とフォルダ"};
const TOptionGroup kSize{"Size (in units of 1024 bytes; a bound includes its value):",
                         "サイズ (1024 バイト単位、境界の値を含む)"};
const TOptionGroup kAttributes{"Attributes:", "属性"};
const TOptionGroup kDate{"Date (one mode; giving it switches the date test on):",
                         "日付 (モードは一つ。指定すると日付の条件が有効になる)"};
const TOptionGroup kIndex{"Index:", "インデックス"};
const TOptionGroup kOutput{"Output:", "出力"};

using P = TFindParse;
using S = const std::string&;

// Row order sets both the order of the help and the codes given to getopt, which are computed from
// the position and so need no upkeep. Apply returns true on success; for a plain switch, "return
// p.Options.X = true" sets the field and reports success together. An option without a value gets
// an empty string.
const TOptionRow kOptions[] = {
    {.Group = &kNames,
     .Name = "mask",
     .Argument = "TEXT",
     .Help = "name masks separated by \"|\" (* ? [set] [!set]);\n"
             "default \"*\"",
     .HelpJa = "\"|\" で区切った名前のマスク (* ? [集合] [!集合])。既定は \"*\"",
     .Apply =
         [](P& p, S arg) {
           // The text is stored whole, separators included, and a repeated option replaces it.
           p.Options.Query.Masks = arg;
           return true;
         }},
    {.Group = &kNames,
     .Name = "invert",
     .Help = "list the entries that match none of the masks",
     .HelpJa = "どのマスクにも一致しない項目を一覧にする",
     .Apply = [](P& p, S) { return p.Options.Query.Invert = true; }},
    {.Group = &kNames,
     .Name = "no-extension",
     .Help = "only names without a \".\"",
     .HelpJa = "\".\" を含まない名前だけ",
     .Apply = [](P& p, S) { return p.Options.Query.NoExtension = true; }},
    {.Group = &kNames,
     .Name = "directories",
     .Help = "list folders too",
     .HelpJa = "フォルダも一覧にする",
     .Apply = [](P& p, S) { return p.Options.Query.Directories = true; }},
    {.Group = &kContents,
     .Name = "contains",
     .Argument = "TEXT",
     .Help = "only files that hold TEXT, in UTF-8, CP932, EUC-JP,\n"
             "ISO-2022-JP or UTF-16 alike (ASCII letters in either\n"
             "case), and documents (Word, Excel, PowerPoint,\n"
             "OpenDocument, PDF) whose text holds it; other binary\n"
             "files never match",
     .HelpJa = "TEXT を含むファイルだけ。UTF-8、CP932、EUC-JP、ISO-2022-JP、UTF-16 のどれでも見つかる "
               "(ASCII の英字は大文字小文字を区別しない)。文書 (Word、Excel、PowerPoint、OpenDocument、PDF) "
               "はその本文を探す。ほかのバイナリファイルは一致しない",
     .Apply =
         [](P& p, S arg) {
           if (arg.empty()) return p.Fail("--contains needs a text to look for");
           p.Options.Query.Contains = arg;
           return true;
         }},
    {.Group = &kContents,
     .Name = "exclude",
     .Argument = "MASKS",
     .Help = "leave out folders whose names match one of the masks\n"
             "(separated by \"|\"): neither entered nor listed",
     .HelpJa = "名前がマスク (\"|\" で区切る) のどれかに一致するフォルダを除く。入らず、一覧にもしない",
     .Apply =
         [](P& p, S arg) {
           p.Options.Query.ExcludeFolders = arg;
           return true;
         }},
    {.Group = &kContents,
     .Name = "one-file-system",
     .Short = 'x',
     .Help = "stay on the file system of FOLDER",
     .HelpJa = "FOLDER のファイルシステムから出ない",
     .Apply = [](P& p, S) { return p.Options.Query.OneFileSystem = true; }},
    {.Group = &kSize,
     .Name = "min-size",
     .Argument = "KB",
     .Help = "at least KB kilobytes",
     .HelpJa = "KB キロバイト以上",
     .Apply = [](P& p, S arg) { return ApplySize(p, arg, TSizeBound::TKind::Min); }},
    {.Group = &kSize,
     .Name = "max-size",
     .Argument = "KB",
     .Help = "at most KB kilobytes",
     .HelpJa = "KB キロバイト以下",
     .Apply = [](P& p, S arg) { return ApplySize(p, arg, TSizeBound::TKind::Max); }},
    {.Group = &kAttributes,
     .Name = "attributes",
     .Argument = "LETTERS",
     .Help = "accepted classes out of SHRAN: S system, H hidden,\n"
             "R read-only, A archive, N none of these; default SHRAN",
     .HelpJa = "SHRAN のうち受け入れる区分: S システム、H 隠し、R 読み取り専用、A アーカイブ、N "
               "そのどれでもない。既定は SHRAN",
     .Apply = ApplyAttributes},
    {.Group = &kDate,
     .Name = "date-field",
     .Argument = "FIELD",
     .Values = kDateFieldValues,
     .Completion = TCompletion::Values,
     .Help = "modified (default), created or accessed",
     .HelpJa = "modified (更新日時、既定)、created (作成日時) または accessed (アクセス日時)",
     .Apply = ApplyDateField},
    {.Group = &kDate,
     .Name = "between",
     .Argument = "DATE DATE",
     .Help = "from the earlier day to the later one (YYYY-MM-DD)",
     .HelpJa = "早い方の日から遅い方の日まで (YYYY-MM-DD)",
     .Apply = ApplyBetween},
    {.Group = &kDate,
     .Name = "days",
     .Argument = "N",
     .Help = "within the last N days (N = 1: today)",
     .HelpJa = "最近 N 日以内 (N = 1 は今日)",
     .Apply = [](P& p, S arg) { return ApplyDays(p, arg, true); }},
    {.Group = &kDate,
     .Name = "months",
     .Argument = "N",
     .Help = "within the last N months",
     .HelpJa = "最近 N か月以内",
     .Apply = [](P& p, S arg) { return ApplyDays(p, arg, false); }},
    {.Group = &kDate,
     .Name = "unknown-date",
     .Help = "only entries whose time is unknown",
     .HelpJa = "日時が不明な項目だけ",
     .Apply = [](P& p, S) { return ApplyDateMode(p, TDateUnknown{}, "--unknown-date"); }},
    {.Group = &kIndex,
     .Name = "index",
     .Help = "answer only from the index of FOLDER or of a folder\n"
             "above it (status 2 when there is none); what the index\n"
             "cannot vouch for is still read from the disk",
     .HelpJa = "FOLDER かその上のフォルダのインデックスからだけ答える (無ければ終了ステータス 2)。"
               "インデックスが保証できない部分はディスクから読む",
     .Apply = [](P& p, S) { return ApplyIndexUse(p, TIndexUse::Only); }},
    {.Group = &kIndex,
     .Name = "no-index",
     .Help = "always walk the folders, even where an index covers them",
     .HelpJa = "インデックスがあっても常にフォルダを辿る",
     .Apply = [](P& p, S) { return ApplyIndexUse(p, TIndexUse::Never); }},
    {.Group = &kIndex,
     .Name = "keep-index",
     .Help = "no search: keep every indexed folder's index current\n"
             "until stopped (SIGTERM, SIGINT); one keeper runs per\n"
             "user, a second one exits at once",
     .HelpJa = "検索はせず、インデックスを作ったすべてのフォルダのインデックスを、止められる (SIGTERM、SIGINT) "
               "まで最新に保つ。保つプロセスはユーザーごとに一つで、二つ目はすぐに終了する",
     .Apply = [](P& p, S) { return p.Options.KeepIndex = true; }},
    {.Group = &kIndex,
     .Name = "update-index",
     .Argument = "FOLDER",
     .Completion = TCompletion::Folder,
     .Help = "build or refresh the index of FOLDER and add it to the\n"
             "indexed folders, instead of searching (a folder whose\n"
             "listing is unchanged is not listed again)",
     .HelpJa = "検索の代わりに FOLDER のインデックスを作成または更新し、インデックスを持つフォルダに加える "
               "(一覧が変わっていないフォルダは読み直さない)",
     .Apply =
         [](P& p, S arg) {
           // An empty UpdateIndex means that the option was not given, so an empty value has to be
           // refused here or the command would turn into an ordinary search.
           if (arg.empty()) return p.Fail("--update-index needs a FOLDER");
           p.Options.UpdateIndex = arg;
           return true;
         }},
    {.Group = &kIndex,
     .Name = "index-status",
     .Help = "list the indexed folders instead of searching: each\n"
             "one's entries, size on disk, age and what keeps it from\n"
             "use (--format json: a JSON object per folder)",
     .HelpJa = "検索の代わりにインデックスを持つフォルダを一覧にする。項目数、ディスク上のサイズ、経過時間、"
               "使えない理由を示す (--format json では一フォルダに一つの JSON オブジェクト)",
     .Apply = [](P& p, S) { return p.Options.IndexStatus = true; }},
    {.Group = &kOutput,
     .Name = "max-count",
     .Argument = "N",
     .Help = "stop after N hits",
     .HelpJa = "N 件見つけたら止める",
     .Apply =
         [](P& p, S arg) {
           // Parsed into a local first, so the query's limit changes only when the number is
           // valid.
           int value = 0;
           if (!ApplyPositive(p, "--max-count", arg, value)) return false;
           p.Options.Query.MaxCount = value;
           return true;
         }},
    {.Group = &kOutput,
     .Name = "sort",
     .Argument = "COLUMN[,desc]",
     .Values = kSortValues,
     .Completion = TCompletion::Values,
     .Help = "name, type, size, modified, created, accessed,\n"
             "attributes or folder; default folder; none: in the\n"
             "order found, each row printed at once",
     .HelpJa = "name (名前)、type (種類)、size (サイズ)、modified (更新日時)、created (作成日時)、accessed "
               "(アクセス日時)、attributes (属性) または folder (フォルダ) の順。既定は folder。\",desc\" で降順。none "
               "は見つけた順で、見つけた行をすぐに書く",
     .Apply = ApplySort},
    {.Group = &kOutput,
     .Name = "format",
     .Argument = "FORM",
     .Values = kFormatValues,
     .Completion = TCompletion::Values,
     .Help = "names, paths or details (default), one line per row;\n"
             "details ends with the totals; csv: a table for\n"
             "spreadsheets (UTF-8 with BOM, a header, every column\n"
             "plus the size in bytes and ISO 8601 times); json: a\n"
             "JSON object per row and the totals as a last one\n"
             "(JSON Lines; a name that is not UTF-8 as base64 bytes)",
     .HelpJa =
         "names (名前)、paths (フルパス) または details (詳細、既定) を一行ずつ。details "
         "は最後に合計を書く。csv は表計算向けの表 (BOM 付き UTF-8、見出し、すべての列とバイト単位のサイズ、ISO 8601 "
         "の日時)。json は一行に一つの JSON オブジェクト (JSON Lines) で、最後の一つが合計。UTF-8 でない名前は "
         "base64 のバイト列として書く",
     .Apply = ApplyFormat},
    {.Group = &kOutput,
     .Name = "print0",
     .Short = '0',
     .Help = "end each name or path with a NUL byte instead of a line\n"
             "feed (for xargs -0); only with --format names or paths",
     .HelpJa = "名前やパスを改行ではなく NUL バイトで終える (xargs -0 向け)。--format names か paths のときだけ",
     .Apply = [](P& p, S) { return p.Options.Print0 = true; }},
    {.Group = &kOutput,
     .Name = "progress",
     .Help = "show the folder being searched and the count on stderr",
     .HelpJa = "検索中のフォルダと件数を標準エラー出力に表示する",
     .Apply = [](P& p, S) { return p.Options.Progress = true; }},
    {.Group = &kOutput,
     .Name = "threads",
     .Argument = "N",
     .Help = "walk with N threads (default: from the usable cores)",
     .HelpJa = "N 本のスレッドで辿る (既定は使えるコアの数から決める)",
     .Apply =
         [](P& p, S arg) {
           int value = 0;
           // The number is compared with 1024 only after it has parsed, as the local holds nothing
           // useful before that.
           if (!ParsePositive(arg, value) || value > 1024)
             return p.Fail("--threads: " + Quoted(arg) + " is not a whole number from 1 to 1024");
           // N threads in all: the walk's own and N - 1 listing ahead of it.
           p.Options.Threads = static_cast<unsigned>(value);
           return true;
         }},
    {.Group = &kOutput,
     .Name = "no-messages",
     .Help = "do not print the folders and entries that could not\n"
             "be read (the exit status still tells)",
     .HelpJa = "読めなかったフォルダや項目を表示しない (終了ステータスには表れる)",
     .Apply = [](P& p, S) { return p.Options.NoMessages = true; }},
    {.Group = &kOutput,
     .Name = "no-cache",
     .Help = "read every document afresh, and keep no text of it\n"
             "for the next search",
     .HelpJa = "文書をすべて読み直し、その本文を次の検索のために保存しない",
     .Apply = [](P& p, S) { return p.Options.NoCache = true; }},
    {.Group = &kOutput,
     .Name = "help",
     .Help = "show this help and exit",
     .HelpJa = "使い方を表示して終了する",
     .Apply = [](P& p, S) { return p.Done = p.Options.Help = true; }},
    {.Group = &kOutput,
     .Name = "version",
     .Help = "show the version and exit",
     .HelpJa = "バージョンを表示して終了する",
     .Apply = [](P& p, S) { return p.Done = p.Options.Version = true; }},
};

// The short options of the table, and getopt's long options: an option's
// index in the table is its code plus 256.
std::string ShortOptions() {
  // Builds getopt's short option string, in which a colon after a letter means that it takes a
  // value. The present table gives "x0", since neither of its two short options has an argument.
  std::string text;
  for (const TOptionRow& row : kOptions) {
    if (!row.Short) continue;
    text += row.Short;
    if (row.Argument) text += ':';
  }
  return text;
}

std::vector<option> LongOptions() {
  std::vector<option> options;
  // The loop must bind each row by reference: subtracting the table's start from the row's address
  // gives its index. The first row, mask, gets 256 and invert 257, above any single-character
  // code. The null flag pointer makes getopt_long return that code.
  for (const TOptionRow& row : kOptions)
    options.push_back(
        {row.Name, row.Argument ? required_argument : no_argument, nullptr, 256 + static_cast<int>(&row - kOptions)});
  // getopt_long finds the end of the list by this zeroed entry.
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// The table row of getopt's answer `c`, or null for an error.
const TOptionRow* SpecOf(int c) {
  // Undoes the numbering of LongOptions, so 257 gives the invert row. A smaller code is looked up
  // as a short option, and both spellings of an option end at the same row. getopt's error answer
  // '?' gives null because no row uses that character; none may be added with it.
  if (c >= 256 && c < 256 + static_cast<int>(std::size(kOptions))) return &kOptions[c - 256];
  for (const TOptionRow& row : kOptions)
    if (row.Short && row.Short == c) return &row;
  return nullptr;
}

}  // namespace

// A view of the static table, so it stays valid for the life of the program and nothing is copied.
std::span<const TOptionRow> FindOptionTable() { return kOptions; }

const TFindTexts& FindTexts() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const TFindTexts texts{
      "[OPTION]... FOLDER",
      "Search the tree under FOLDER and list every entry that passes the filters.\n"
      "Names beginning with \".\" are never listed and folders so named are not entered.\n",
      "On a terminal, control characters in names are shown escaped (\\n, \\033, ...);\n"
      "into a pipe or a file names are written as they are.\n"
      "\n"
      "Each folder that cannot be opened or read and each entry whose details\n"
      "cannot be read is reported on stderr as \"trawler-find: PATH: REASON\"; the\n"
      "search goes on.\n"
      "\n"
      "Exit status: 0 when something was found, 1 when nothing was, 2 on an error\n"
      "(also when something was found but some folder or entry could not be read).\n",
  };
  return texts;
}

std::string OptionLabel(const TOptionRow& row) {
  std::string label;
  // Examples of the result are "-x, --one-file-system" and "--between DATE DATE".
  if (row.Short) label = std::string("-") + row.Short + ", ";
  label += std::string("--") + row.Name;
  if (row.Argument) label += std::string(" ") + row.Argument;
  return label;
}

// Returns false with a message in error. On success there are three outcomes: help or version was
// asked for and nothing further was checked, an index command was chosen and Folder was not set,
// or Folder holds the search root ending in "/".
bool ParseFindOptions(int argc, char** argv, TFindOptions& options, std::string& error) {
  options = TFindOptions{};
  TFindParse parse{.Options = options, .Error = error, .Argc = argc, .Argv = argv};
  // Built from the table on the first call and reused, since the table never changes.
  static const std::string shortOptions = ShortOptions();
  static const std::vector<option> longOptions = LongOptions();

  optind = 0;  // a fresh scan, also when called more than once
  // Stops getopt from printing its own messages; the caller gets the text through error instead.
  opterr = 0;
  for (;;) {
    // GNU getopt normally moves words that are not options to the end as it scans, so "FOLDER
    // --invert" works too, and optind points at the first such word when the loop ends.
    const int c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
    if (c == -1) break;
    const TOptionRow* row = SpecOf(c);
    if (!row) {
      // optopt names an option that lacks its value; 0 means an unknown option.
      if (const TOptionRow* lacking = optopt != 0 ? SpecOf(optopt) : nullptr) {
        error = "option --" + std::string(lacking->Name) + " needs a value";
        return false;
      }
      // A code in this range is the unknown short option itself. Naming the character matters in a
      // cluster: "-xq" is reported as '-q'. For an unknown long option the word just scanned is
      // quoted as typed.
      if (optopt > 0 && optopt < 256)
        error = "unknown option " + Quoted(std::string("-") + static_cast<char>(optopt));
      else
        error = "unknown option " + Quoted(argv[optind - 1]);
      return false;
    }
    // optarg is null for an option without a value, and a std::string must not be built from null.
    if (!row->Apply(parse, optarg ? optarg : "")) return false;
    // Help and version win over whatever follows them and skip the combination checks, but a bad
    // option that comes earlier has already failed.
    if (parse.Done) return true;
  }

  TSearchQuery& q = options.Query;
  if (parse.MinSize && parse.MaxSize) {
    error = "--min-size and --max-size cannot be used together";
    return false;
  }
  // Format alone would not be enough: "--format names --format csv" leaves Format at names with
  // Csv set.
  if (options.Print0 && (options.Csv || options.Json || options.Format == TLineForm::Details)) {
    error =
        "-0/--print0 needs --format names or --format paths (a details line, a table or a JSON object holds more "
        "than a name)";
    return false;
  }
  // More than two modes may have been given; the message names the first two.
  if (parse.Modes.size() > 1) {
    error = parse.Modes[0] + " and " + parse.Modes[1] + " cannot be used together: give one date mode";
    return false;
  }
  // Field and mode meet here, so "--days 7 --date-field created" tests the creation time although
  // the field came second.
  if (parse.DateMode) q.Date = TDateTest{parse.DateField, *parse.DateMode};

  // When both other commands were given as well, the message names --index-status.
  if (options.KeepIndex && (!options.UpdateIndex.empty() || options.IndexStatus)) {
    error = std::string("--keep-index and ") + (options.IndexStatus ? "--index-status" : "--update-index") +
            " cannot be used together";
    return false;
  }
  // The index commands return before the FOLDER checks, which would otherwise reject them for
  // having no folder to search.
  if (options.KeepIndex) {
    if (optind < argc) {
      error = "--keep-index takes no FOLDER (" + Quoted(argv[optind]) + " is extra)";
      return false;
    }
    return true;
  }
  // The index's own commands search nothing.
  if (!options.UpdateIndex.empty() || options.IndexStatus) {
    if (!options.UpdateIndex.empty() && options.IndexStatus) {
      error = "--update-index and --index-status cannot be used together";
      return false;
    }
    // The folder of --update-index is the option's own value, so a word left over here belongs to
    // nothing.
    if (optind < argc) {
      error = std::string(options.IndexStatus ? "--index-status" : "--update-index") +
              " searches nothing: " + Quoted(argv[optind]) + " is extra";
      return false;
    }
    return true;
  }

  // From here on this is a search, and it needs exactly one remaining word.
  if (optind >= argc) {
    error = "no FOLDER given";
    return false;
  }
  if (argc - optind > 1) {
    error = "only one FOLDER may be given (" + Quoted(argv[optind + 1]) + " is extra)";
    return false;
  }
  options.Folder = argv[optind];
  // Must come before back(), which is undefined on an empty string.
  if (options.Folder.empty()) {
    error = "FOLDER is empty";
    return false;
  }
  // Gives Folder one form for later code: "/srv/data" becomes "/srv/data/", while "/" stays as it
  // is.
  if (options.Folder.back() != '/') options.Folder += '/';
  return true;
}

// Builds the usage text from the table, so a new row shows up in the help without a change here.
std::string FindUsage(const std::string& program) {
  const TFindTexts& texts = FindTexts();
  std::string text = "Usage: " + program + " " + texts.Synopsis + "\n" + texts.Description + "\n";
  const TOptionGroup* group = nullptr;
  constexpr size_t kHelpColumn = 24;
  for (const TOptionRow& row : kOptions) {
    if (row.Group != group) {
      group = row.Group;
      text += std::string(group->Title) + "\n";
    }
    std::string line = "  " + OptionLabel(row);
    // Pads the label to column 24 but always leaves at least one space. "  --mask TEXT" has 13
    // characters and gets 11 spaces; "  -x, --one-file-system" has 23 and gets one. A longer label
    // would push out just its own first help line.
    line.resize(std::max(line.size() + 1, kHelpColumn), ' ');
    // Prints one output line per line of the help text, the first behind the label. A row with an
    // empty Help would not appear at all, label included.
    for (const char* help = row.Help; *help;) {
      const char* end = help;
      while (*end && *end != '\n') ++end;
      text += line;
      text.append(help, end);
      text += '\n';
      // After the first line the label gives way to blanks, which keeps the continuation lines
      // aligned.
      line.assign(kHelpColumn, ' ');
      // Steps over the line feed, or stays on the closing NUL so that the loop ends without
      // reading past it.
      help = *end ? end + 1 : end;
    }
  }
  return text + "\n" + texts.Notes;
}

}  // namespace trawler
