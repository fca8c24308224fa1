#include "cli/FindCommand.h"

#include <QString>
#include <chrono>
#include <exception>

#include "cli/Output.h"
#include "cli/TerminalText.h"
#include "platform/FileOps.h"
#include "platform/FindFile.h"
#include "platform/FormatSettings.h"
#include "search/BuildMaskList.h"
#include "search/MaskMatch.h"
#include "results/Sort.h"
#include "results/TableExport.h"
#include "search/SearchSession.h"
#include "walker/Trawler.h"

namespace trawler {

namespace {

// A system text (written here in UTF-8) in the process code page.
std::string Local(const char* utf8, const CodePage& codePage) {
  if (codePage.GetKind() == CodePage::Kind::Utf8) return utf8;
  return codePage.FromQString(QString::fromUtf8(utf8));
}

// The folder being walked and the count, at most four times a second.
// A folder name is escaped when stderr is a terminal, as the rows are on
// stdout.
class TProgress {
 public:
  TProgress(std::FILE* err, const CodePage& codePage) : FErr(err), FCodePage(codePage), FTerminal(IsTerminal(err)) {}
  void Update(const std::string& directory, int64_t count) {
    if ((++FCalls & 63) != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (FShown && now - FLast < std::chrono::milliseconds(250)) return;
    FLast = now;
    FShown = true;
    std::fprintf(FErr, "\r\033[K%lld  %s", static_cast<long long>(count),
                 FTerminal ? EscapeForTerminal(directory, FCodePage).c_str() : directory.c_str());
    std::fflush(FErr);
  }
  void Finish() {
    if (FShown) std::fputs("\r\033[K", FErr);
  }

 private:
  std::FILE* FErr;
  CodePage FCodePage;
  bool FTerminal;
  uint32_t FCalls = 0;
  bool FShown = false;
  std::chrono::steady_clock::time_point FLast;
};

}  // namespace

int RunFind(const TFindOptions& options, const CodePage& codePage, const IClock& clock, IShellInfo& shell,
            std::FILE* out, std::FILE* err) {
  std::unique_ptr<IDirScan> probe = DefaultDirEnumerator().Open(options.Folder, 63);
  if (!probe) {
    std::string folder = options.Folder;
    if (folder.size() > 1) folder.pop_back();
    std::fprintf(err, "trawler-find: %s: %s\n", folder.c_str(),
                 FileExists(folder) ? "not a folder" : "no such folder, or it cannot be read");
    return 2;
  }
  probe.reset();

  TSearchQuery query = options.Query;
  const TMaskListResult masks = BuildMaskList(query.Masks, {}, codePage);
  query.Masks = masks.Text;

  TSearchSession session(shell, "/", codePage);
  session.Start(query, masks.MaskList, clock);
  TProgress progress(err, codePage);

  TTrawler walker;
  walker.SetRoot(options.Folder);
  walker.SetProcessMessages(false);
  const bool showProgress = options.Progress;
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
    session.FileFound(directory, rec, stop);
    if (showProgress) progress.Update(directory, session.FileCount());
  };
  try {
    walker.Execute();
  } catch (const EMaskError& e) {
    progress.Finish();
    std::fprintf(err, "trawler-find: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    progress.Finish();
    std::fprintf(err, "trawler-find: %s\n", e.what());
    return 2;
  }
  progress.Finish();

  const TSearchResults found = session.TakeResults();
  const TResultList& results = found.List;
  if (results.Rows.empty()) {
    std::fprintf(err, "%s\n", Local("ファイルが見つかりませんでした。", codePage).c_str());
    return 1;
  }

  const std::vector<uint32_t> order = SortOrder(results, options.SortColumn, options.SortAscending);
  TOutput output(out, codePage);
  const char separator = options.Print0 ? '\0' : '\n';
  std::string line;
  if (options.Csv) {
    output.Append(TableHeader(TTableForm::Csv));
    for (uint32_t index : order) {
      line.clear();
      AppendTableRecord(line, results, results.Rows[index], TTableForm::Csv);
      output.AppendNames(line);
      if (output.Failed()) break;
    }
    return FinishOutput(output, err, 0);
  }
  for (uint32_t index : order) {
    line.clear();
    AppendLine(line, results, results.Rows[index], options.Format, codePage);
    output.AppendNames(line);
    output.Append(std::string_view(&separator, 1));
    if (output.Failed()) break;
  }
  if (options.Format == TLineForm::Details && !output.Failed()) {
    line = Local("全ファイル ", codePage) + FormatGrouped(results.FileCount) + Local("個", codePage) + "( " +
           FormatGrouped(results.TotalBytes) + " byte)\n";
    output.Append(line);
  }
  return FinishOutput(output, err, 0);
}

}  // namespace trawler
