/*
 * Runs two index commands: one builds or refreshes a folder's index and then reads it back to
 * report what it holds, the other prints a text line or a JSON object per indexed folder. Results
 * go to `out` through a TOutput, and FinishOutput comes last because it ends that output and
 * settles the status. A build that fails returns before that, with its reason on `err`. The small
 * helpers turn byte counts, ages, times and folder paths into the printed forms.
 */
#include "cli/IndexCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "cli/JsonLines.h"
#include "cli/Output.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalText.h"
#include "index/IndexStore.h"

namespace trawler {

namespace {

// "512 B", "4.0 KiB", "31.2 MiB".
std::string SizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // 1536 bytes arrive here as 1.5 and print as "1.5 KiB". The bound of 3 keeps `unit` inside the
  // array, so sizes past the last unit stay in TiB with a larger number.
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

// "40 s", "5 min", "3 h", "2 days".
std::string AgeText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // A unit is kept until two of the next are full: 119 stays "119 s" and 120 becomes "2 min", so
  // "1 min" or "1 days" never comes out.
  if (seconds < 120) return std::to_string(seconds) + " s";
  if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " min";
  if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " h";
  return std::to_string(seconds / 86400) + " days";
}

std::string IsoUtc(int64_t unixNs) {
  // The division drops the fraction of a second; gmtime_r, not the local time, is what makes the
  // "Z" in the text true.
  const time_t seconds = static_cast<time_t>(unixNs / 1000000000);
  struct tm parts {};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string Shown(std::string folder) {
  // The root folder "/" is only its slash and keeps it.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

TExitStatus RunUpdateIndex(const TFindOptions& options, const CodePage& codePage, std::FILE* out, std::FILE* err) {
  std::string folder = options.UpdateIndex;
  // UpdateIndex and LoadIndex get an absolute path: "src/" given in /home becomes "/home/src/".
  if (folder.empty() || folder[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
      std::fprintf(err, "trawler-find: %s: %s\n", folder.c_str(), std::strerror(errno));
      return TExitStatus::Error;
    }
    folder = std::string(cwd) + "/" + folder;
  }
  TProgressLine progress(err, codePage);
  TIndexProgress report;
  if (options.Progress || IsTerminal(err)) {
    report.OnProgress = [&progress](uint64_t entries, const std::string& directory) {
      progress.Show(directory, static_cast<int64_t>(entries));
      return true;
    };
  }
  std::string error;
  const bool built = UpdateIndex(folder, report, error);
  // Ends the progress line before a result or an error is printed, since both streams may be the
  // same terminal.
  progress.Finish();
  TOutput output(out, codePage);
  if (!built) {
    std::string text = error;
    if (IsTerminal(err)) text = EscapeForTerminal(text, codePage);
    std::fprintf(err, "trawler-find: %s\n", text.c_str());
    return TExitStatus::Error;
  }
  std::string problem;
  // UpdateIndex returns only success or failure, so the index is loaded for its root and its
  // number of entries.
  const auto image = LoadIndex(folder, &problem);
  output.AppendNames(Shown(image ? image->Root : folder));
  output.Append(": " + std::to_string(image ? image->Entries.size() : 0) + " entries indexed\n");
  return FinishOutput(output, err, TExitStatus::Found);
}

TExitStatus RunIndexStatus(const TFindOptions& options, const CodePage& codePage, int64_t nowUnixNs, std::FILE* out,
                           std::FILE* err) {
  const std::vector<TIndexedFolder> folders = ListIndexedFolders();
  TOutput output(out, codePage);
  std::string line;
  for (const TIndexedFolder& folder : folders) {
    // A stored time of 0 gives the age -1, which prints as null or "never updated".
    const int64_t age = folder.UpdatedUnixNs != 0 ? (nowUnixNs - folder.UpdatedUnixNs) / 1000000000 : -1;
    line.clear();
    if (options.Json) {
      line += "{\"folder\":";
      // AppendJsonText writes the whole value, with its quotes or as a bytes object, so none are
      // added here.
      AppendJsonText(line, Shown(folder.Root));
      line += ",\"entries\":" + std::to_string(folder.Entries);
      line += ",\"bytes_on_disk\":" + std::to_string(folder.BytesOnDisk);
      line += ",\"updated\":" + (age >= 0 ? "\"" + IsoUtc(folder.UpdatedUnixNs) + "\"" : std::string("null"));
      line += ",\"age_seconds\":" + (age >= 0 ? std::to_string(age) : std::string("null"));
      line += ",\"problem\":";
      if (folder.Problem.empty()) {
        line += "null";
      } else {
        AppendJsonText(line, folder.Problem);
      }
      line += "}\n";
      output.Append(line);
      continue;
    }
    output.AppendNames(Shown(folder.Root));
    line = "  " + std::to_string(folder.Entries) + " entries  " + SizeText(folder.BytesOnDisk) + "  ";
    line += age >= 0 ? "updated " + AgeText(age) + " ago" : std::string("never updated");
    if (!folder.Problem.empty()) line += "  (not used: " + folder.Problem + ")";
    output.Append(line + "\n");
  }
  return FinishOutput(output, err, folders.empty() ? TExitStatus::NothingFound : TExitStatus::Found);
}

}  // namespace trawler
