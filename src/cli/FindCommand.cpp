#include "cli/FindCommand.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>

#include "cli/JsonLines.h"
#include "cli/Output.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalText.h"
#include "documents/TextCache.h"
#include "index/IndexAnswer.h"
#include "platform/FileOps.h"
#include "platform/FindFile.h"
#include "walker/DefaultEnumerator.h"
#include "platform/FormatSettings.h"
#include "platform/ShellInfo.h"
#include "search/BuildMaskList.h"
#include "search/DocumentContent.h"
#include "search/MaskMatch.h"
#include "results/LineForms.h"
#include "results/Sort.h"
#include "results/TableExport.h"
#include "search/SearchSession.h"
#include "search/SearchWalk.h"
#include "walker/Trawler.h"

namespace trawler {

namespace {

// A system text (written here in UTF-8) in the process code page.
std::string Local(const char* utf8, const CodePage& codePage) {
  if (codePage.GetKind() == CodePage::Kind::Utf8) return utf8;
  return codePage.FromQString(QString::fromUtf8(utf8));
}

// The results of the last search, held until the process ends (or the next
// search replaces them), never freed on the way out.
void KeepUntilExit(std::unique_ptr<TSearchResults> results) {
  static std::unique_ptr<TSearchResults>* kept = new std::unique_ptr<TSearchResults>;
  static std::mutex mutex;
  std::unique_ptr<TSearchResults> previous;
  std::lock_guard lock(mutex);
  previous = std::move(*kept);
  *kept = std::move(results);
}

// Types for rows that show none.
class TNoTypes final : public IShellInfo {
 public:
  SHFILEINFO TypeOfName(const std::string&) override { return {}; }
  SHFILEINFO TypeOfFile(const std::string&) override { return {}; }
};

}  // namespace

TExitStatus RunFind(const TFindOptions& options, const CodePage& codePage, const IClock& clock, IShellInfo& shell,
                    std::FILE* out, std::FILE* err) {
  SetReadAheadForContents(!options.Query.Contains.empty());
  SetReadAheadThreads(options.Threads);
  std::unique_ptr<IDirScan> probe = DefaultDirEnumerator().Open(options.Folder, kAllAttrMask);
  if (!probe) {
    std::string folder = options.Folder;
    if (folder.size() > 1) folder.pop_back();
    std::fprintf(err, "trawler-find: %s: %s\n", folder.c_str(),
                 FileExists(folder) ? "not a folder" : "no such folder, or it cannot be read");
    return TExitStatus::Error;
  }
  probe.reset();

  TSearchQuery query = options.Query;
  const TMaskListResult masks = BuildMaskList(query.Masks, {}, codePage);
  query.Masks = masks.Text;

  // Names and paths in the order of the name or folder column, or in walk
  // order, show nothing that takes an entry's metadata or its type.
  const bool metadataShown = options.Format == TLineForm::Details || options.Csv || options.Json ||
                             (!options.Unsorted && options.SortColumn != colName && options.SortColumn != colFolder);
  // Rows without metadata go without types too: the type cache is then
  // seeded without the type database, whose loading is a good part of a
  // short search's start-up.
  TNoTypes noTypes;
  // Documents' text kept between searches; a cache that cannot be opened
  // is none, and the search reads every document. Asking for the folder
  // makes it, which --no-cache does not.
  TTextCacheOnDemand textCache(options.NoCache ? std::string() : documents::DefaultTextCacheDirectory());
  TSearchSession session(metadataShown ? shell : noTypes, "/", codePage);
  if (!options.NoCache) session.SetTextCache(&textCache);
  // The walk goes through the index that covers the folder, if any.
  TIndexAnswer enumeration(DefaultDirEnumerator());
  if (std::string problem; !enumeration.Choose(options.Folder, options.IndexUse, options.Threads, problem)) {
    std::string folder = options.Folder;
    if (folder.size() > 1) folder.pop_back();
    std::fprintf(err, "trawler-find: %s: --index: %s\n", folder.c_str(), problem.c_str());
    return TExitStatus::Error;
  }
  TTrawler walker(enumeration);
  walker.SetRoot(options.Folder);
  walker.SetProcessMessages(false);
  TSearchWalk walk(walker, session);
  try {
    walk.Start(query, masks.MaskList, clock);
  } catch (const EMaskError& e) {
    // A malformed --exclude mask, refused before anything is walked.
    std::fprintf(err, "trawler-find: %s\n", e.what());
    return TExitStatus::Error;
  }
  session.SetRowMetadata(metadataShown);
  TProgressLine progress(err, codePage);
  TOutput output(out, codePage);
  const char separator = options.Print0 ? '\0' : '\n';
  std::string line;
  // --sort none: each row goes out as it is found, in walk order.
  const bool streaming = options.Unsorted && !options.Csv;
  const bool showProgress = options.Progress;
  // Nothing to do per entry but the session's own handling: an answer of
  // names from an index may hand the session its rows in bulk.
  enumeration.RowsInBulk = !streaming && !showProgress;
  size_t rowsOut = 0;
  walker.OnFileFound = [&](TTrawler& sender, const std::string& directory, TSearchRec& rec, bool& stop) {
    walk.FileFound(sender, directory, rec, stop);
    if (streaming && session.Results().Rows.size() > rowsOut) {
      rowsOut = session.Results().Rows.size();
      line.clear();
      if (options.Json) {
        AppendJsonRow(line, session.Results(), session.Results().Rows.back());
        output.Append(line);
      } else {
        AppendLine(line, session.Results(), session.Results().Rows.back(), options.Format, codePage);
        output.AppendNames(line);
        output.Append(std::string_view(&separator, 1));
      }
      output.FlushSoon();
    }
    if (showProgress) progress.Update(directory, session.FileCount());
  };
  // A file that cannot be read for its content is a walk error, told as one.
  walk.OnWalkError = [&](const std::string& path, int error) {
    if (options.NoMessages) return;
    std::string shown = path;
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    progress.Finish();
    output.FlushSoon(true);
    const std::string text = IsTerminal(err) ? EscapeForTerminal(shown, codePage) : shown;
    std::fprintf(err, "trawler-find: %s: %s\n", text.c_str(), UnreadableReason(error).c_str());
  };
  try {
    enumeration.Execute(walker, session);
  } catch (const std::exception& e) {
    // A malformed mask met during the walk (EMaskError) or any other failure.
    progress.Finish();
    output.Finish();
    std::fprintf(err, "trawler-find: %s\n", e.what());
    return TExitStatus::Error;
  }
  progress.Finish();
  // grep's rule: a failure is told by the status whether anything was found or not.
  const TExitStatus status =
      walker.WalkErrors() > 0 || walk.UnreadableFiles() > 0 ? TExitStatus::Error : TExitStatus::Found;

  // Kept once the command is done with them: freeing a large answer's rows
  // one by one costs milliseconds that the end of the process saves.
  struct TKeptResults {
    std::unique_ptr<TSearchResults> Found;
    ~TKeptResults() { KeepUntilExit(std::move(Found)); }
  } kept{std::make_unique<TSearchResults>(session.TakeResults())};
  const TResultList& results = kept.Found->List;
  if (results.Rows.empty()) {
    std::fprintf(err, "%s\n", Local("ファイルが見つかりませんでした。", codePage).c_str());
    return status == TExitStatus::Error ? status : TExitStatus::NothingFound;
  }

  // Rows already printed as found are not printed again; a table unsorted
  // keeps walk order.
  std::vector<uint32_t> order;
  if (!options.Unsorted) {
    order = SortOrder(results, options.SortColumn, options.SortAscending);
  } else if (!streaming) {
    order.resize(results.Rows.size());
    std::iota(order.begin(), order.end(), 0u);
  }
  if (options.Csv) {
    output.Append(TableHeader(TTableForm::Csv));
    for (uint32_t index : order) {
      line.clear();
      AppendTableRecord(line, results, results.Rows[index], TTableForm::Csv);
      output.AppendNames(line);
      if (output.Failed()) break;
    }
    return FinishOutput(output, err, status);
  }
  if (options.Json) {
    // Control characters are escaped and other bytes are base64: nothing to escape for a terminal.
    // The rows are made on the walk's idle threads, as the lines below.
    FormatRows(
        results, order, [&](std::string& text, const TResultRow& row) { AppendJsonRow(text, results, row); },
        std::min(UsableCores(), 8u),
        [&](std::string_view piece) {
          output.Append(piece);
          return !output.Failed();
        });
    line.clear();
    AppendJsonTotals(line, results);
    output.Append(line);
    return FinishOutput(output, err, status);
  }
  if (output.IsTerminal()) {
    // Escaped line by line, so the line ends stay line ends.
    for (uint32_t index : order) {
      line.clear();
      AppendLine(line, results, results.Rows[index], options.Format, codePage);
      output.AppendNames(line);
      output.Append(std::string_view(&separator, 1));
      if (output.Failed()) break;
    }
  } else {
    // The walk's workers are idle by now: the lines are made on as many threads.
    FormatLines(results, order, options.Format, separator, codePage, std::min(UsableCores(), 8u),
                [&](std::string_view piece) {
                  output.Append(piece);
                  return !output.Failed();
                });
  }
  if (options.Format == TLineForm::Details && !output.Failed()) {
    line = Local("全ファイル ", codePage) + FormatGrouped(results.FileCount) + Local("個", codePage) + "( " +
           FormatGrouped(results.TotalBytes) + " byte)\n";
    output.Append(line);
  }
  return FinishOutput(output, err, status);
}

}  // namespace trawler
