// The result window with 1,000,000 rows: sorting through the model (with the
// view laid out and repainted afterwards, as a person would wait for it),
// select all / none through the view's selection model, and taking the rows in.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QItemSelectionModel>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <random>

#include "platform/gui/Dialogs.h"
#include "report/Report.h"
#include "report/ResultModel.h"

namespace trawler {
namespace {

constexpr int kRows = 1'000'000;

// Rows in folders named after `root` (1 row in 200 starts a new folder).
void FillRows(TResultList& list, int rows = kRows, const std::string& root = "/home/user/projects/") {
  std::mt19937 random(42);
  const char* stems[] = {"report", "Report", "image", "IMG_", "data", "notes", "Backup", "main", "test", "画像"};
  const char* extensions[] = {".txt", ".h", ".cpp", ".png", ".jpg", ".doc", ".pdf", "", ".zip", ".mp3"};
  std::vector<uint32_t> types;
  for (const char* e : extensions) types.push_back(list.AddType(std::string(e) + " file"));
  list.Rows.reserve(static_cast<size_t>(rows));
  uint32_t folder = 0;
  for (int i = 0; i < rows; ++i) {
    if (i % 200 == 0) {
      folder = list.AddFolder(root + "p" + std::to_string(random() % 5000) + "/sub" + std::to_string(i / 200));
    }
    TResultRow row;
    const int kind = static_cast<int>(random() % 10);
    row.Name = std::string(stems[random() % 10]) + std::to_string(random() % 100000) + extensions[kind];
    row.Size = static_cast<int64_t>(random() % 50'000'000);
    row.Modified = static_cast<TStamp>(60'000'000 + random() % 2'000'000) * 60;
    row.Created = row.Modified - static_cast<TStamp>(random() % 6'000'000);
    row.Accessed = row.Modified + static_cast<TStamp>(random() % 6'000'000);
    row.Folder = folder;
    row.Type = types[static_cast<size_t>(kind)];
    row.ImageIndex = 1;
    row.Letters = static_cast<uint8_t>(random() % 16);
    list.FileCount += 1;
    list.TotalBytes += row.Size;
    list.Rows.push_back(std::move(row));
  }
}

// One window for every benchmark: making the rows is not what is measured.
TTWReport& Window() {
  static TTWReport* window = [] {
    auto* report = new TTWReport(nullptr);
    TSearchResults results;
    FillRows(results.List);
    report->TakeResults(std::move(results));
    report->ShowTotals();
    report->resize(1000, 700);
    report->show();
    QCoreApplication::processEvents();
    return report;
  }();
  return *window;
}

void Settle(TTWReport& report) {
  QCoreApplication::processEvents();
  report.ListView1()->viewport()->repaint();
}

void BM_TakeInRows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto report = std::make_unique<TTWReport>(nullptr);
    TSearchResults results;
    FillRows(results.List);
    report->resize(1000, 700);
    report->show();
    state.ResumeTiming();
    report->TakeResults(std::move(results));
    Settle(*report);
    state.PauseTiming();
    report.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TakeInRows)->Unit(benchmark::kMillisecond)->Iterations(2);

// Each header click on the sort column flips the direction, so every
// iteration is a full re-sort.
void BM_Sort(benchmark::State& state, int column, bool allSelected) {
  TTWReport& report = Window();
  report.ListView1()->selectionModel()->clearSelection();
  if (allSelected) report.mnuSelectAllClick();
  report.ListView1ColumnClick(column);
  Settle(report);
  for (auto _ : state) {
    report.ListView1ColumnClick(column);
    Settle(report);
  }
  state.counters["selected"] = report.SelectedCount();
}
BENCHMARK_CAPTURE(BM_Sort, Name, colName, false)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_Sort, Folder, colFolder, false)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_Sort, Size, colSize, false)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_Sort, SizeAllSelected, colSize, true)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_SelectAll(benchmark::State& state) {
  TTWReport& report = Window();
  QItemSelectionModel* selection = report.ListView1()->selectionModel();
  for (auto _ : state) {
    state.PauseTiming();
    selection->clearSelection();
    Settle(report);
    state.ResumeTiming();
    report.mnuSelectAllClick();
    Settle(report);
  }
  state.counters["selected"] = report.SelectedCount();
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SelectNone(benchmark::State& state) {
  TTWReport& report = Window();
  QItemSelectionModel* selection = report.ListView1()->selectionModel();
  for (auto _ : state) {
    state.PauseTiming();
    selection->clearSelection();
    report.mnuSelectAllClick();
    Settle(report);
    state.ResumeTiming();
    report.mnuSelectAllClick();
    Settle(report);
  }
  state.counters["selected"] = report.SelectedCount();
}
BENCHMARK(BM_SelectNone)->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolling: a page down from the top to the bottom region, repainted.
void BM_ScrollToEnd(benchmark::State& state) {
  TTWReport& report = Window();
  QTreeView* list = report.ListView1();
  bool bottom = false;
  for (auto _ : state) {
    list->scrollTo(report.Model()->index(bottom ? 0 : kRows - 1, 0));
    bottom = !bottom;
    Settle(report);
  }
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond)->Iterations(10);

// The end of a search: the name, size and folder columns fitted to their
// widest entry over every row.
void BM_FitColumns(benchmark::State& state) {
  TTWReport& report = Window();
  for (auto _ : state) report.FitColumns({colName, colSize, colFolder});
}
BENCHMARK(BM_FitColumns)->Unit(benchmark::kMillisecond)->Iterations(3);

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return 0;
}

// Ctrl+P on a million rows: the time, and the memory it takes beyond the
// window, against the size of the text: at its peak while the copy is made
// (the kernel's high-water mark, reset first) and kept while the clipboard
// holds it.
void BM_CopyFullPaths(benchmark::State& state) {
  TTWReport& report = Window();
  Settle(report);
  double text = 0, peak = 0, kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS");
    state.ResumeTiming();
    report.mnuCopyFullPathClick();
    state.PauseTiming();
    peak = static_cast<double>(StatusKb("VmHWM") - before) / 1024;
    kept = static_cast<double>(StatusKb("VmRSS") - before) / 1024;
    text = static_cast<double>(QGuiApplication::clipboard()->mimeData()->data("text/plain").size()) / (1 << 20);
    state.ResumeTiming();
  }
  state.counters["text_MB"] = text;
  state.counters["peak_extra_MB"] = peak;
  state.counters["kept_extra_MB"] = kept;
  state.counters["peak_per_text"] = text > 0 ? peak / text : 0;
}
BENCHMARK(BM_CopyFullPaths)->Unit(benchmark::kMillisecond)->Iterations(3);

// Select all and delete, every row's file already gone: what the list and the
// totals cost. Argument 1 says whether the (empty) folders are still there,
// which costs one failed look-up on disk per row; otherwise the folders are
// gone as well and cost one look-up each.
class TAlwaysOk : public IDialogs {
 public:
  TDialogAnswer MessageBox(QWidget*, const QString&, const QString&, TDialogStyle) override {
    return TDialogAnswer::Ok;
  }
  void ShowMessage(QWidget*, const QString&) override {}
};

void BM_DeleteGone(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/trawler-bench-delete-XXXXXX";
  const std::string root = std::string(mkdtemp(pattern)) + "/";
  TAlwaysOk answers;
  SetDialogs(&answers);
  for (auto _ : state) {
    state.PauseTiming();
    auto report = std::make_unique<TTWReport>(nullptr);
    TSearchResults results;
    FillRows(results.List, rows, root);
    for (size_t folder = 0; state.range(1) && folder < results.List.FolderCount(); ++folder) {
      fs::create_directories(results.List.FolderTextAt(static_cast<uint32_t>(folder)));
    }
    report->TakeResults(std::move(results));
    report->ShowTotals();
    report->resize(1000, 700);
    report->show();
    report->mnuSelectAllClick();
    Settle(*report);
    state.ResumeTiming();
    report->mnuDeleteClick();
    Settle(*report);
    state.PauseTiming();
    if (report->Model()->rowCount() != 0) state.SkipWithError("rows left");
    report.reset();
    state.ResumeTiming();
  }
  SetDialogs(nullptr);
  fs::remove_all(root);
}
BENCHMARK(BM_DeleteGone)
    ->Args({8'000, 0})
    ->Args({32'000, 0})
    ->Args({kRows, 0})
    ->Args({32'000, 1})
    ->Args({kRows, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace trawler

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
