/*
 * Builds the two manual pages as roff source, each one string to which sections are appended in
 * page order. Running text goes through RoffText once, often by way of Bold, Italic or Paragraphs,
 * and the macros and font changes are put around the result; sent through it themselves, they
 * would show up as text. The language is handed down to the section builders, where Pick chooses
 * between paired texts. Masks, files and environment are shared by both pages, while options, exit
 * statuses and examples belong to trawler-find's alone.
 */
#include "cli/ManualPages.h"

#include "Version.h"
#include "cli/ExitStatus.h"
#include "cli/OptionTable.h"

namespace trawler {

namespace {

using L = TManualLanguage;

// The text for the page's language.
const char* Pick(L language, const char* english, const char* japanese) {
  return language == L::Japanese ? japanese : english;
}

// One paragraph of --help's broken lines.
std::string Joined(const char* lines) {
  // "a\nb\n" becomes "a b": line breaks are left to the formatter, and the space made from a last
  // line feed is dropped.
  std::string text = lines;
  for (char& c : text)
    if (c == '\n') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The escaping happens inside, so plain text goes in. Bold and Italic cannot be nested: the outer
// call would escape the inner one's font changes and print them.
std::string Bold(const std::string& text) { return "\\fB" + RoffText(text) + "\\fR"; }
std::string Italic(const std::string& text) { return "\\fI" + RoffText(text) + "\\fR"; }

std::string Header(const char* name, L language) {
  // The arguments of .TH are title, section, date, source and manual name. The date is empty, so
  // the page does not change with the day it is built. On a Japanese page the coding line goes in
  // front of .TH, because it is looked for at the very top of the file.
  std::string text = std::string(".TH ") + RoffText(name) + " 1 \"\" \"" + kProductName + " " + kVersionText + "\" \"" +
                     Pick(language, "User Commands", "ユーザーコマンド") + "\"\n";
  // Japanese has no spaces between words: the formatter's Japanese rules let
  // it break between characters, and lines are not stretched to the margin.
  if (language == L::Japanese) text = ".\\\" -*- coding: UTF-8 -*-\n" + text + ".mso ja.tmac\n.ad l\n";
  return text;
}

std::string Section(const char* english, const char* japanese, L language) {
  // The heading is neither quoted nor escaped; .SH takes the rest of the line, so "EXIT STATUS"
  // works as it is, but a heading with a backslash would not.
  return std::string(".SH ") + Pick(language, english, japanese) + "\n";
}

// Paragraphs of text separated by empty lines become .PP paragraphs.
std::string Paragraphs(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    // In "ab\n\ncd" the first paragraph is 0 to 2 and the next starts at 4. No separator follows
    // it, so `end` becomes 6, the size, and `start` moves to 8, which ends the loop.
    size_t end = text.find("\n\n", start);
    if (end == std::string::npos) end = text.size();
    // Joined runs first, so single line feeds inside a paragraph become spaces and RoffText gets
    // one line.
    out += ".PP\n" + RoffText(Joined(text.substr(start, end - start).c_str())) + "\n";
    start = end + 2;
  }
  return out;
}

// .TP takes the line after it as the item's label, so the short form, long name and argument must
// all stay on one line; the lines below it are the indented text.
std::string OptionItem(const TOptionRow& row, L language) {
  std::string label;
  if (row.Short) label = Bold(std::string("-") + row.Short) + ", ";
  label += Bold(std::string("--") + row.Name);
  if (row.Argument) label += " " + Italic(row.Argument);
  // The Japanese help is already one paragraph and goes in as it is; the English is broken for
  // --help and has to be joined.
  std::string text =
      ".TP\n" + label + "\n" + RoffText(language == L::Japanese ? std::string(row.HelpJa) : Joined(row.Help)) + "\n";
  if (!row.Values.empty()) {
    std::string values;
    for (const char* value : row.Values) values += (values.empty() ? "" : ", ") + Bold(value);
    // .br starts a new line inside the same item, so the values keep the indent of the help text.
    text += ".br\n" + std::string(Pick(language, "Values: ", "値: ")) + values + "\n";
  }
  return text;
}

std::string Options(L language) {
  std::string text = Section("OPTIONS", "オプション", language);
  const TOptionGroup* group = nullptr;
  for (const TOptionRow& row : FindOptionTable()) {
    // Groups are compared by address and a heading is written at each change, so the rows of one
    // group must stand together in the table; a group split in two would get its heading twice.
    if (row.Group != group) {
      group = row.Group;
      std::string title = language == L::Japanese ? group->TitleJa : group->Title;
      // A title ending in ":" loses it here, as it becomes a heading of its own.
      if (!title.empty() && title.back() == ':') title.pop_back();
      text += ".SS " + RoffText(title) + "\n";
    }
    text += OptionItem(row, language);
  }
  return text;
}

std::string ExitStatuses(L language) {
  std::string text = Section("EXIT STATUS", "終了ステータス", language);
  // Numbers and texts come from the same table, in its order, so a status added there appears on
  // the page without a change here.
  for (const TExitStatusText& status : ExitStatusTexts())
    text += ".TP\n" + Bold(std::to_string(ExitCode(status.Status))) + "\n" +
            RoffText(Pick(language, status.Text, status.TextJa)) + "\n";
  return text;
}

// The state files and the variable that moves them, shared by both pages.
std::string FilesAndEnvironment(L language) {
  std::string text = Section("FILES", "ファイル", language);
  // Each item is .TP, a line of names and one line of text. The names are set in italics here and
  // the variables below in bold.
  text +=
      ".TP\n" + Italic("Trawler.rec") + ", " + Italic("trawler.ini") + "\n" +
      RoffText(Pick(language,
                    "The filter history and the window placement of trawler(1). They are kept beside the "
                    "trawler executable when that folder is writable and not a system program folder (/usr, /bin, "
                    "/sbin, /opt), otherwise in $XDG_CONFIG_HOME/trawler/ (by default ~/.config/trawler/).",
                    "trawler(1) のフィルタの履歴とウィンドウの位置。trawler "
                    "の実行ファイルのフォルダに書き込めて、システムのプログラムのフォルダ (/usr、/bin、/sbin、/opt) "
                    "でなければそこに、そうでなければ $XDG_CONFIG_HOME/trawler/ "
                    "(既定は ~/.config/trawler/) に置く。")) +
      "\n";
  text += ".TP\n" + Italic("$XDG_CACHE_HOME/trawler/") + "\n" +
          RoffText(Pick(language,
                        "The cache of text taken out of documents (by default ~/.cache/trawler/). It may be "
                        "deleted at any time; it is made again as needed.",
                        "文書から取り出したテキストのキャッシュ (既定は ~/.cache/trawler/)。いつ消してもよく、"
                        "必要になればまた作られる。")) +
          "\n";
  // This section has to stay right behind FILES: its texts speak of "the folders above" and "as
  // above".
  text += Section("ENVIRONMENT", "環境変数", language);
  text += ".TP\n" + Bold("TRAWLER_STATE_DIR") + "\n" +
          RoffText(Pick(language, "When set, the folder that holds both state files in place of the folders above.",
                        "設定すると、上のフォルダの代わりにこのフォルダに二つの状態ファイルを置く。")) +
          "\n";
  text += ".TP\n" + Bold("XDG_CONFIG_HOME") + ", " + Bold("XDG_CACHE_HOME") + "\n" +
          RoffText(Pick(language, "Where the state files and the cache go, as above.",
                        "状態ファイルとキャッシュの置き場所 (上を参照)。")) +
          "\n";
  text += ".TP\n" + Bold("LANG") + ", " + Bold("LC_ALL") + "\n" +
          RoffText(Pick(language,
                        "The locale: its character set (UTF-8, or Shift-JIS) is the one names are read and "
                        "written in.",
                        "ロケール。その文字コード (UTF-8 または Shift-JIS) で名前を読み書きする。")) +
          "\n";
  return text;
}

// Has no empty line, so Paragraphs makes one paragraph of it. The rules are written out by hand in
// both languages, and a change in how masks match needs both texts changed.
const char* const kMasksEnglish =
    "A mask is tried on the whole name. * is any run of characters, ? is one character, [a-c] is one "
    "character in the set and [!a-c] one character out of it; ASCII letters match in either case. "
    "Masks are separated by \"|\" and a name passes when it matches one of them; spaces around each "
    "mask are dropped, an empty mask matches nothing, and *.* is *, which also takes names without a "
    "\".\".";
const char* const kMasksJapanese =
    "マスクは名前全体に対して試す。* は任意の文字の並び、? は一文字、[a-c] は集合の中の一文字、[!a-c] "
    "は集合の外の一文字。ASCII の英字は大文字小文字を区別しない。マスクは \"|\" で区切り、どれか一つに一致する"
    "名前が通る。各マスクの前後の空白は除かれ、空のマスクは何にも一致せず、*.* は * と同じで \".\" "
    "を含まない名前も通す。";

// Command is a shell line as a user would type it, and the texts say what it does. All three are
// held without roff escapes, which are added when the page is built.
struct TExample {
  const char* Command;
  const char* Text;
  const char* TextJa;
};
// The masks are in quotes because a shell would expand "*" and take "|" for a pipe. The size
// example counts in KB: 10240 / 1024 is the 10 MB of its text.
const TExample kExamples[] = {
    {"trawler-find --mask '*.h|*.c' --format paths /usr/include", "The full paths of the C sources and headers.",
     "C のソースとヘッダのフルパス。"},
    {"trawler-find --min-size 10240 --sort size,desc ~/Downloads", "Files of 10 MB or more, the largest first.",
     "10 MB 以上のファイルを大きい順に。"},
    {"trawler-find --days 7 --max-count 100 --format names .",
     "The names of at most 100 entries changed in the last seven days.",
     "最近 7 日間に変わった項目の名前を 100 件まで。"},
    {"trawler-find --contains 見積書 --exclude 'node_modules|.git' ~/work",
     "Files that hold the text, in whatever encoding, leaving two kinds of folder out.",
     "文字コードを問わずその文字列を含むファイル。二種類のフォルダは除く。"},
    {"trawler-find --mask '*.log' --format paths -0 /var/log | xargs -0 ls -l",
     "Names with any bytes in them, handed on safely.", "どんなバイトを含む名前でも安全に次のコマンドへ渡す。"},
};

}  // namespace

// Escapes one byte at a time; the bytes of a longer UTF-8 character never equal an ASCII one and
// pass through. After a "." or "'" is appended, the byte in front of it in `out` is looked at: if
// there is none, or it is a line feed, "\&", which prints nothing, goes in between, so ".git"
// becomes "\&.git". Only this argument is seen, so the same happens to a text placed in the middle
// of a line, where it does no harm. A second pass over the result would escape the escapes.
std::string RoffText(const std::string& text) {
  std::string out;
  for (char c : text) {
    // "\e" prints a backslash. A bare hyphen may be set as a typographic one, which a shell does
    // not accept when copied; "--mask" becomes "\-\-mask".
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else if (c == '\n')
      out += '\n';
    else
      out += c;
    // A line of text never begins with "." or "'", which would make it a request.
    if ((c == '.' || c == '\'') && (out.size() == 1 || out[out.size() - 2] == '\n')) out.insert(out.size() - 1, "\\&");
  }
  return out;
}

std::string FindManualPage(L language) {
  const TFindTexts& texts = FindTexts();
  std::string page = Header("TRAWLER-FIND", language);
  page += Section("NAME", "名前", language);
  // Name, hyphen and summary stay on one line, since whatis and apropos take their entry from this
  // section.
  page += RoffText(Pick(language,
                        "trawler-find - search a folder tree for files by name, contents, size, date and attributes",
                        "trawler-find - 名前・内容・サイズ・日付・属性でフォルダ内のファイルを検索する")) +
          "\n";
  page += Section("SYNOPSIS", "書式", language);
  page += Bold("trawler-find") + " [" + Italic("OPTION") + "]... " + Italic("FOLDER") + "\n";
  page += Section("DESCRIPTION", "説明", language);
  // The English description is the one --help shows, while the Japanese is written out below, as
  // TFindTexts has no Japanese member. A change to the shared text has to be carried over by hand.
  if (language == L::English) {
    page += Paragraphs(texts.Description);
    // "\n\n" is the empty line that Paragraphs splits at, but "\\n" is a backslash and an n meant
    // for the reader, which RoffText turns into "\en" so that it is shown as typed.
    page += Paragraphs(
        "The search is the one of trawler(1)'s main window, without windows: the rows go to standard output "
        "one per line, sorted by folder unless --sort says otherwise.\n\n"
        "On a terminal, control characters in names are shown escaped (\\n, \\033, ...); into a pipe or a file "
        "names are written as their exact bytes.\n\n"
        "Each folder that cannot be opened or read and each entry whose details cannot be read is reported on "
        "standard error as \"trawler-find: PATH: REASON\"; the search goes on.");
  } else {
    page += Paragraphs(
        "FOLDER の下のツリーを検索し、すべての条件を満たす項目を一覧にする。\".\" "
        "で始まる名前は一覧にせず、そういう名前のフォルダには入らない。\n\n"
        "trawler(1) のメインウィンドウと同じ検索をウィンドウなしで行う。行は一行ずつ標準出力に書き、--sort "
        "で指定しなければフォルダ順に並べる。\n\n"
        "端末では名前の中の制御文字をエスケープして表示する (\\n、\\033 など)。パイプやファイルへは名前のバイトを"
        "そのまま書く。\n\n"
        "開けない・読めないフォルダや、詳細を読めない項目は \"trawler-find: PATH: REASON\" "
        "として標準エラー出力に書き、検索は続ける。");
  }
  page += Options(language);
  page += Section("MASKS", "マスク", language);
  page += Paragraphs(Pick(language, kMasksEnglish, kMasksJapanese));
  page += ExitStatuses(language);
  page += FilesAndEnvironment(language);
  page += Section("EXAMPLES", "例", language);
  // The command is the item's label, so it must not contain a line feed.
  for (const TExample& example : kExamples)
    page += ".TP\n" + Bold(example.Command) + "\n" + RoffText(Pick(language, example.Text, example.TextJa)) + "\n";
  page += Section("SEE ALSO", "関連項目", language);
  page += Bold("trawler") + "(1), " + Bold("xargs") + "(1)\n";
  return page;
}

std::string ProgramManualPage(L language) {
  std::string page = Header("TRAWLER", language);
  page += Section("NAME", "名前", language);
  page += RoffText(Pick(language, "trawler - search a folder tree for files, with a window",
                        "trawler - ウィンドウでフォルダ内のファイルを検索する")) +
          "\n";
  page += Section("SYNOPSIS", "書式", language);
  // FOLDER is in brackets because it may be left out here, unlike on trawler-find's page.
  page += Bold("trawler") + " [" + Italic("FOLDER") + "]\n";
  page += Section("DESCRIPTION", "説明", language);
  // The text is picked whole and split afterwards, so the two languages need not have the same
  // number of paragraphs.
  page += Paragraphs(Pick(
      language,
      "Trawler is a desktop file-search tool with a Japanese user interface. Pick a folder in the folder tree, "
      "set the filters (name masks, files without extension, attribute classes, folders as hits, size, "
      "modified, created or accessed dates, text inside the files, folders to leave out, a hit limit) and start "
      "the search with F5; the hits open in a sortable list, where files are opened, deleted, copied to the "
      "clipboard and dragged to other programs.\n\n"
      "With FOLDER, Trawler starts with that folder chosen in the tree. A path that names no folder is "
      "reported and nothing is chosen.\n\n"
      "trawler-find(1) runs the same search without windows.",
      "Trawler は日本語の画面を持つデスクトップのファイル検索ツール。フォルダツリーでフォルダを選び、条件 "
      "(名前のマスク、拡張子のないファイル、属性、フォルダも対象にするか、サイズ、更新・作成・アクセス日時、"
      "ファイルの中の文字列、除外するフォルダ、件数の上限) を設定して F5 で検索する。見つかった項目は並べ替え"
      "できる一覧に表示され、そこで開く、削除する、クリップボードにコピーする、他のプログラムにドラッグする"
      "ことができる。\n\n"
      "FOLDER を与えると、そのフォルダをツリーで選んだ状態で起動する。フォルダでないパスは報告し、何も選ばない。\n\n"
      "trawler-find(1) は同じ検索をウィンドウなしで行う。"));
  page += Section("MASKS", "マスク", language);
  page += Paragraphs(Pick(language, kMasksEnglish, kMasksJapanese));
  page += FilesAndEnvironment(language);
  page += Section("SEE ALSO", "関連項目", language);
  page += Bold("trawler-find") + "(1)\n";
  return page;
}

}  // namespace trawler
