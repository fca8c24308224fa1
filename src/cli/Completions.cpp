#include "cli/Completions.h"

#include <vector>

#include "cli/OptionTable.h"

namespace trawler {

namespace {

std::string LongName(const TOptionRow& row) { return std::string("--") + row.Name; }

std::string ValueWords(const TOptionRow& row) {
  std::string words;
  for (const char* value : row.Values) words += (words.empty() ? "" : " ") + std::string(value);
  return words;
}

// The first line of the help, which a shell shows beside the option.
std::string Summary(const TOptionRow& row) {
  std::string text = row.Help;
  for (char& c : text)
    if (c == '\n') c = ' ';
  const size_t end = text.find(';');
  if (end != std::string::npos) text.resize(end);
  return text;
}

// `text` inside single quotes of a shell where '\'' closes, escapes and reopens.
std::string PosixQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string BashCompletion() {
  std::string options, withValue;
  std::string valueCases;
  for (const TOptionRow& row : FindOptionTable()) {
    options += (options.empty() ? "" : " ") + LongName(row);
    if (row.Short) options += std::string(" -") + row.Short;
    if (!row.Argument) continue;
    if (row.Completion == TCompletion::Values)
      valueCases += "    " + LongName(row) + ")\n        COMPREPLY=($(compgen -W '" + ValueWords(row) +
                    "' -- \"$cur\"))\n        return ;;\n";
    else if (row.Completion == TCompletion::None)
      withValue += (withValue.empty() ? "" : "|") + LongName(row);
  }
  return "# bash completion for trawler-find                       -*- shell-script -*-\n"
         "# Made from trawler-find's option table; do not edit.\n"
         "_trawler_find()\n"
         "{\n"
         "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]:-}\n"
         "    # --option=value arrives as three words: the option, \"=\" and the value.\n"
         "    if [[ $cur == = ]]; then\n"
         "        cur=\n"
         "    elif [[ $prev == = ]]; then\n"
         "        prev=${COMP_WORDS[COMP_CWORD-2]:-}\n"
         "    fi\n"
         "    case $prev in\n" +
         valueCases + "    " + withValue +
         ")\n"
         "        return ;;\n"
         "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W '" +
         options +
         "' -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    compopt -o filenames 2>/dev/null\n"
         "    local IFS=$'\\n'\n"
         "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
         "}\n"
         "complete -F _trawler_find trawler-find\n";
}

std::string ZshCompletion() {
  // Inside _arguments' brackets "[", "]" and ":" are special; the whole argument is single-quoted.
  auto described = [](const TOptionRow& row) {
    std::string text;
    for (char c : Summary(row)) {
      if (c == '[' || c == ']' || c == ':' || c == '\\') text += '\\';
      text += c;
    }
    return "[" + text + "]";
  };
  std::string text =
      "#compdef trawler-find\n"
      "# Made from trawler-find's option table; do not edit.\n"
      "_arguments -s -S \\\n";
  for (const TOptionRow& row : FindOptionTable()) {
    std::string value;
    if (row.Argument) {
      std::string argument = row.Argument;
      const std::string action = row.Completion == TCompletion::Values   ? "(" + ValueWords(row) + ")"
                                 : row.Completion == TCompletion::Folder ? "_files -/"
                                                                         : " ";
      // "DATE DATE": one value per word.
      size_t start = 0;
      for (;;) {
        const size_t space = argument.find(' ', start);
        value += ":" + argument.substr(start, space - start) + ":" + action;
        if (space == std::string::npos) break;
        start = space + 1;
      }
    }
    const std::string name =
        LongName(row) + (row.Argument && std::string(row.Argument).find(' ') == std::string::npos ? "=" : "");
    if (row.Short) {
      const std::string both = "(-" + std::string(1, row.Short) + " " + LongName(row) + ")";
      text += "  " + PosixQuoted(both + "-" + row.Short + described(row) + value) + " \\\n";
      text += "  " + PosixQuoted(both + name + described(row) + value) + " \\\n";
    } else {
      text += "  " + PosixQuoted(name + described(row) + value) + " \\\n";
    }
  }
  return text + "  '1:FOLDER:_files -/'\n";
}

std::string FishCompletion() {
  auto quoted = [](const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out + "'";
  };
  std::string text =
      "# fish completion for trawler-find\n"
      "# Made from trawler-find's option table; do not edit.\n"
      "complete -c trawler-find -f\n";
  for (const TOptionRow& row : FindOptionTable()) {
    text += "complete -c trawler-find";
    if (row.Short) text += std::string(" -s ") + row.Short;
    text += std::string(" -l ") + row.Name;
    if (row.Argument) text += " -x";
    if (row.Completion == TCompletion::Values) text += " -a " + quoted(ValueWords(row));
    if (row.Completion == TCompletion::Folder) text += " -a '(__fish_complete_directories)'";
    text += " -d " + quoted(Summary(row)) + "\n";
  }
  // FOLDER: the one word that is not an option.
  return text +
         "complete -c trawler-find -n 'not string match -q -- \"-*\" (commandline -ct)' -a "
         "'(__fish_complete_directories)'\n";
}

}  // namespace trawler
