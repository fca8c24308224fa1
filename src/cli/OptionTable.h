#pragma once

#include <span>
#include <string>

namespace trawler {

struct TFindParse;

// A heading of --help and of the manual page's option list.
struct TOptionGroup {
  const char* Title;
  const char* TitleJa;
};

// What a shell completes as an option's value.
enum class TCompletion { None, Values, Folder };

// One option of trawler-find: the parser, --help, the manual pages and the
// shell completions are all made from these rows, so adding an option is
// adding a row.
struct TOptionRow {
  const TOptionGroup* Group;
  const char* Name;  // the long name, without "--"
  char Short = 0;    // the one-letter form, or 0
  // The value as --help shows it ("TEXT", "DATE DATE"), or nullptr for an
  // option without one. The parser hands the first word to Apply; an option
  // that takes more reads them itself (TFindParse::NextWord).
  const char* Argument = nullptr;
  // The words the value may be, as the parser accepts them; a shell offers them.
  std::span<const char* const> Values = {};
  TCompletion Completion = TCompletion::None;
  // The help text, broken into lines as --help shows them.
  const char* Help = "";
  const char* HelpJa = "";  // the same for the Japanese manual page (one paragraph)
  // Applies the option; false with TFindParse::Error set for a bad value.
  bool (*Apply)(TFindParse& parse, const std::string& value) = nullptr;
};

// The options in the order --help lists them.
std::span<const TOptionRow> FindOptionTable();

// The texts around the option list, shared by --help and the manual page.
struct TFindTexts {
  const char* Synopsis;  // "[OPTION]... FOLDER"
  const char* Description;
  const char* Notes;  // after the options: terminal escaping, messages, exit status
};
const TFindTexts& FindTexts();

// The left column of an option's --help line: "-x, --one-file-system", "--mask TEXT".
std::string OptionLabel(const TOptionRow& row);

}  // namespace trawler
