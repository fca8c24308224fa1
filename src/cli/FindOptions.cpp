#include "cli/FindOptions.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/DateTime.h"

namespace trawler {

namespace {

enum : int {
  optMask = 256,
  optInvert,
  optNoExtension,
  optDirectories,
  optContains,
  optExclude,
  optOneFileSystem,
  optMinSize,
  optMaxSize,
  optAttributes,
  optDateField,
  optBetween,
  optDays,
  optMonths,
  optUnknownDate,
  optMaxCount,
  optSort,
  optFormat,
  optProgress,
  optPrint0,
  optHelp,
  optVersion,
  optThreads,
  optNoMessages,
};

const option kLongOptions[] = {
    {"mask", required_argument, nullptr, optMask},
    {"invert", no_argument, nullptr, optInvert},
    {"no-extension", no_argument, nullptr, optNoExtension},
    {"directories", no_argument, nullptr, optDirectories},
    {"contains", required_argument, nullptr, optContains},
    {"exclude", required_argument, nullptr, optExclude},
    {"one-file-system", no_argument, nullptr, optOneFileSystem},
    {"min-size", required_argument, nullptr, optMinSize},
    {"max-size", required_argument, nullptr, optMaxSize},
    {"attributes", required_argument, nullptr, optAttributes},
    {"date-field", required_argument, nullptr, optDateField},
    {"between", required_argument, nullptr, optBetween},
    {"days", required_argument, nullptr, optDays},
    {"months", required_argument, nullptr, optMonths},
    {"unknown-date", no_argument, nullptr, optUnknownDate},
    {"max-count", required_argument, nullptr, optMaxCount},
    {"sort", required_argument, nullptr, optSort},
    {"format", required_argument, nullptr, optFormat},
    {"progress", no_argument, nullptr, optProgress},
    {"print0", no_argument, nullptr, optPrint0},
    {"help", no_argument, nullptr, optHelp},
    {"version", no_argument, nullptr, optVersion},
    {"threads", required_argument, nullptr, optThreads},
    {"no-messages", no_argument, nullptr, optNoMessages},
    {nullptr, 0, nullptr, 0},
};

// A whole number from 1 to INT_MAX, digits only.
bool ParsePositive(const std::string& text, int& value) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v < 1 || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// YYYY-MM-DD of a real calendar day.
bool ParseDate(const std::string& text, TDateTime& day) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  const int year = std::atoi(text.substr(0, 4).c_str());
  const int month = std::atoi(text.substr(5, 2).c_str());
  const int dayOfMonth = std::atoi(text.substr(8, 2).c_str());
  if (year < 1 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) return false;
  const TDateTime value = EncodeDate(year, month, dayOfMonth);
  int y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  if (y != year || m != month || d != dayOfMonth) return false;  // 2023-02-30 and the like
  day = value;
  return true;
}

const char* const kColumnNames[kColumnCount] = {"name",    "type",     "size",       "modified",
                                                "created", "accessed", "attributes", "folder"};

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
  for (int i = 0; i < kColumnCount; ++i) {
    if (name == kColumnNames[i]) {
      column = i;
      return true;
    }
  }
  return false;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

bool ParseFindOptions(int argc, char** argv, TFindOptions& options, std::string& error) {
  options = TFindOptions{};
  TSearchQuery& q = options.Query;
  bool minSize = false, maxSize = false;
  // The date test is made at the end: --date-field may come after the mode.
  TDateField dateField = TDateField::Modified;
  std::optional<TDateMode> dateMode;
  std::vector<std::string> modes;

  optind = 0;  // a fresh scan, also when called more than once
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, "0x", kLongOptions, nullptr);
    if (c == -1) break;
    const std::string arg = optarg ? optarg : "";
    switch (c) {
      case optMask:
        q.Masks = arg;
        break;
      case optInvert:
        q.Invert = true;
        break;
      case optNoExtension:
        q.NoExtension = true;
        break;
      case optDirectories:
        q.Directories = true;
        break;
      case optContains:
        if (arg.empty()) {
          error = "--contains needs a text to look for";
          return false;
        }
        q.Contains = arg;
        break;
      case optExclude:
        q.ExcludeFolders = arg;
        break;
      case 'x':
      case optOneFileSystem:
        q.OneFileSystem = true;
        break;
      case optMinSize:
      case optMaxSize: {
        int value = 0;
        if (!ParsePositive(arg, value)) {
          error = std::string(c == optMinSize ? "--min-size" : "--max-size") + ": " + Quoted(arg) +
                  " is not a positive whole number of kilobytes";
          return false;
        }
        (c == optMinSize ? minSize : maxSize) = true;
        q.Size = TSizeBound{c == optMinSize ? TSizeBound::TKind::Min : TSizeBound::TKind::Max, value};
        break;
      }
      case optAttributes:
        q.Attributes = TAttrClasses{false, false, false, false, false};
        for (char letter : arg) {
          switch (letter) {
            case 'S':
            case 's':
              q.Attributes.System = true;
              break;
            case 'H':
            case 'h':
              q.Attributes.Hidden = true;
              break;
            case 'R':
            case 'r':
              q.Attributes.ReadOnly = true;
              break;
            case 'A':
            case 'a':
              q.Attributes.Archive = true;
              break;
            case 'N':
            case 'n':
              q.Attributes.None = true;
              break;
            default:
              error = "--attributes: " + Quoted(arg) + " may hold only the letters S, H, R, A and N";
              return false;
          }
        }
        break;
      case optDateField:
        if (arg == "modified")
          dateField = TDateField::Modified;
        else if (arg == "created")
          dateField = TDateField::Created;
        else if (arg == "accessed")
          dateField = TDateField::Accessed;
        else {
          error = "--date-field: " + Quoted(arg) + " is not one of modified, created, accessed";
          return false;
        }
        break;
      case optBetween: {
        if (optind >= argc || argv[optind][0] == '-') {
          error = "--between needs two dates (YYYY-MM-DD YYYY-MM-DD)";
          return false;
        }
        const std::string second = argv[optind++];
        TDateTime first = 0, last = 0;
        for (const std::string* text : {&arg, &second}) {
          if (!ParseDate(*text, text == &arg ? first : last)) {
            error = "--between: " + Quoted(*text) + " is not a calendar date of the form YYYY-MM-DD";
            return false;
          }
        }
        dateMode = TDateBetween{static_cast<int32_t>(first), static_cast<int32_t>(last)};
        modes.push_back("--between");
        break;
      }
      case optDays:
      case optMonths: {
        int value = 0;
        if (!ParsePositive(arg, value)) {
          error = std::string(c == optDays ? "--days" : "--months") + ": " + Quoted(arg) +
                  " is not a positive whole number";
          return false;
        }
        if (c == optDays)
          dateMode = TDateLastDays{value};
        else
          dateMode = TDateLastMonths{value};
        modes.push_back(c == optDays ? "--days" : "--months");
        break;
      }
      case optUnknownDate:
        dateMode = TDateUnknown{};
        modes.push_back("--unknown-date");
        break;
      case optMaxCount: {
        int value = 0;
        if (!ParsePositive(arg, value)) {
          error = "--max-count: " + Quoted(arg) + " is not a positive whole number";
          return false;
        }
        q.MaxCount = value;
        break;
      }
      case optSort:
        options.Unsorted = arg == "none";
        if (options.Unsorted) break;
        if (!ParseSort(arg, options.SortColumn, options.SortAscending)) {
          error = "--sort: " + Quoted(arg) +
                  " is not COLUMN or COLUMN,desc with COLUMN one of name, type, size, modified, created, "
                  "accessed, attributes, folder";
          return false;
        }
        break;
      case optFormat:
        options.Csv = false;
        if (arg == "names")
          options.Format = TLineForm::Names;
        else if (arg == "paths")
          options.Format = TLineForm::FullPaths;
        else if (arg == "details")
          options.Format = TLineForm::Details;
        else if (arg == "csv")
          options.Csv = true;
        else {
          error = "--format: " + Quoted(arg) + " is not one of names, paths, details, csv";
          return false;
        }
        break;
      case optProgress:
        options.Progress = true;
        break;
      case optThreads: {
        int value = 0;
        if (!ParsePositive(arg, value) || value > 1024) {
          error = "--threads: " + Quoted(arg) + " is not a whole number from 1 to 1024";
          return false;
        }
        // N threads in all: the walk's own and N - 1 listing ahead of it.
        options.Threads = static_cast<unsigned>(value);
        break;
      }
      case optNoMessages:
        options.NoMessages = true;
        break;
      case '0':
      case optPrint0:
        options.Print0 = true;
        break;
      case optHelp:
        options.Help = true;
        return true;
      case optVersion:
        options.Version = true;
        return true;
      default: {
        // optopt names an option that lacks its value; 0 means an unknown option.
        for (const option* o = kLongOptions; o->name; ++o) {
          if (optopt != 0 && o->val == optopt) {
            error = "option --" + std::string(o->name) + " needs a value";
            return false;
          }
        }
        if (optopt > 0 && optopt < 256)
          error = "unknown option " + Quoted(std::string("-") + static_cast<char>(optopt));
        else
          error = "unknown option " + Quoted(argv[optind - 1]);
        return false;
      }
    }
  }

  if (minSize && maxSize) {
    error = "--min-size and --max-size cannot be used together";
    return false;
  }
  if (options.Print0 && (options.Csv || options.Format == TLineForm::Details)) {
    error = "-0/--print0 needs --format names or --format paths (a details line or a table holds more than a name)";
    return false;
  }
  if (modes.size() > 1) {
    error = modes[0] + " and " + modes[1] + " cannot be used together: give one date mode";
    return false;
  }
  if (dateMode) q.Date = TDateTest{dateField, *dateMode};

  if (optind >= argc) {
    error = "no FOLDER given";
    return false;
  }
  if (argc - optind > 1) {
    error = "only one FOLDER may be given (" + Quoted(argv[optind + 1]) + " is extra)";
    return false;
  }
  options.Folder = argv[optind];
  if (options.Folder.empty()) {
    error = "FOLDER is empty";
    return false;
  }
  if (options.Folder.back() != '/') options.Folder += '/';
  return true;
}

std::string FindUsage(const std::string& program) {
  return "Usage: " + program + R"( [OPTION]... FOLDER
Search the tree under FOLDER and list every entry that passes the filters.
Names beginning with "." are never listed and folders so named are not entered.

Names:
  --mask TEXT           name masks separated by "|" (* ? [set] [!set]); default "*"
  --invert              list the entries that match none of the masks
  --no-extension        only names without a "."
  --directories         list folders too
Contents and folders:
  --contains TEXT       only files that hold TEXT, in UTF-8, CP932, EUC-JP,
                        ISO-2022-JP or UTF-16 alike (ASCII letters in either
                        case); binary files never match
  --exclude MASKS       leave out folders whose names match one of the masks
                        (separated by "|"): neither entered nor listed
  -x, --one-file-system stay on the file system of FOLDER
Size (in units of 1024 bytes; a bound includes its value):
  --min-size KB         at least KB kilobytes
  --max-size KB         at most KB kilobytes
Attributes:
  --attributes LETTERS  accepted classes out of SHRAN: S system, H hidden,
                        R read-only, A archive, N none of these; default SHRAN
Date (one mode; giving it switches the date test on):
  --date-field FIELD    modified (default), created or accessed
  --between DATE DATE   from the earlier day to the later one (YYYY-MM-DD)
  --days N              within the last N days (N = 1: today)
  --months N            within the last N months
  --unknown-date        only entries whose time is unknown
Output:
  --max-count N         stop after N hits
  --sort COLUMN[,desc]  name, type, size, modified, created, accessed,
                        attributes or folder; default folder; none: in the
                        order found, each row printed at once
  --format FORM         names, paths or details (default), one line per row;
                        details ends with the totals; csv: a table for
                        spreadsheets (UTF-8 with BOM, a header, every column
                        plus the size in bytes and ISO 8601 times)
  -0, --print0          end each name or path with a NUL byte instead of a line
                        feed (for xargs -0); only with --format names or paths
  --progress            show the folder being searched and the count on stderr
  --threads N           walk with N threads (default: from the usable cores)
  --no-messages         do not print the folders and entries that could not
                        be read (the exit status still tells)
  --help                show this help and exit
  --version             show the version and exit

On a terminal, control characters in names are shown escaped (\n, \033, ...);
into a pipe or a file names are written as they are.

Each folder that cannot be opened or read and each entry whose details
cannot be read is reported on stderr as "trawler-find: PATH: REASON"; the
search goes on.

Exit status: 0 when something was found, 1 when nothing was, 2 on an error
(also when something was found but some folder or entry could not be read).
)";
}

}  // namespace trawler
