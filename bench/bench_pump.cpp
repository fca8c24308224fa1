// The message pump's share of a walk, and a whole search through the windows.
//
//   bench_pump [benchmark flags]   tree from $TRAWLER_BENCH_TREE, else /tmp/trawler-bench-tree/
//
// BM_WalkPump/none|throttled|every: a walk that only counts entries, without
// the pump, with the throttled pump, and with processEvents after every
// entry; the differences are the pump's cost against the cheapest walk.
// BM_ExecuteToResultWindow: Execute with the mask "*" and directories counted
// (every entry but the dot names is a hit) until the result window is shown;
// pump_share is the time spent pumping over the whole run; max_gap_ms the
// longest the windows went without handling input during the walk.

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/gui/Dialogs.h"
#include "platform/gui/MessagePump.h"
#include "report/Report.h"
#include "search/window/Search.h"
#include "search/window/SearchHost.h"
#include "walker/Trawler.h"

namespace {

using namespace trawler;
using Clock = std::chrono::steady_clock;

std::string BenchTree() {
  const char* env = std::getenv("TRAWLER_BENCH_TREE");
  std::string path = env && *env ? env : "/tmp/trawler-bench-tree";
  if (path.back() != '/') path += '/';
  return path;
}

enum TPumpMode { pmNone, pmThrottled, pmEvery };

void BM_WalkPump(benchmark::State& state, TPumpMode mode) {
  TTrawler walker;
  walker.SetRoot(BenchTree());
  walker.SetProcessMessages(mode != pmNone);
  walker.MessagePump = [] { ProcessMessages(); };
  SetPumpInterval(mode == pmEvery ? 0 : 5);
  long long entries = 0;
  walker.OnFileFound = [&](TTrawler&, const std::string&, TSearchRec& rec, bool&) {
    ++entries;
    benchmark::DoNotOptimize(rec.Name.data());
  };
  ResetPumpStats();
  for (auto _ : state) {
    entries = 0;
    walker.Execute();
  }
  SetPumpInterval(5);
  if (entries == 0) {
    state.SkipWithError("no entries (make a tree with bench/make_tree.py)");
    return;
  }
  const TPumpStats stats = PumpStats();
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["real_pumps"] = static_cast<double>(stats.RealCalls) / state.iterations();
  state.counters["max_gap_ms"] = stats.MaxGapNs / 1e6;
}

BENCHMARK_CAPTURE(BM_WalkPump, none, pmNone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_WalkPump, throttled, pmThrottled)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_WalkPump, every, pmEvery)->Unit(benchmark::kMillisecond)->Iterations(3);

class BenchHost : public ISearchHost {
 public:
  QWidget Window;
  TSearchSettings Settings;
  std::string Root;
  QWidget* HostWindow() override { return &Window; }
  TSearchSettings ReadSettings() const override { return Settings; }
  std::string RootPath() const override { return Root; }
  std::vector<std::string> FilterHistory() const override { return {}; }
  void SetFilterHistory(const std::vector<std::string>&, const std::string&) override {}
};

class SilentDialogs : public IDialogs {
 public:
  int MessageBox(QWidget*, const QString&, const QString&, unsigned) override { return IDNO; }
  void ShowMessage(QWidget*, const QString&) override {}
};

void BM_ExecuteToResultWindow(benchmark::State& state) {
  SilentDialogs dialogs;
  SetDialogs(&dialogs);
  BenchHost host;
  host.Root = BenchTree();
  host.Settings.FileFilter = "*";
  host.Settings.AttrDirectory = true;
  double hits = 0, pumpShare = 0, maxGap = 0;
  for (auto _ : state) {
    ResetPumpStats();
    const auto start = Clock::now();
    Clock::time_point shown{};
    QTimer watcher;
    watcher.setInterval(1);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (!TWReport || !TWReport->isVisible()) return;
      shown = Clock::now();
      hits = static_cast<double>(TWReport->Results().FileCount);
      TWReport->close();
    });
    watcher.start();
    ExecuteSearch(host);
    if (shown == Clock::time_point{}) {
      state.SkipWithError("the result window was not shown");
      break;
    }
    const double seconds = std::chrono::duration<double>(shown - start).count();
    state.SetIterationTime(seconds);
    pumpShare = PumpStats().RealNs / 1e9 / seconds;
    maxGap = std::max(maxGap, PumpStats().MaxGapNs / 1e6);
  }
  SetDialogs(nullptr);
  state.counters["hits"] = hits;
  state.counters["pump_share_%"] = pumpShare * 100;
  state.counters["real_pumps"] = static_cast<double>(PumpStats().RealCalls);
  state.counters["max_gap_ms"] = maxGap;
}

BENCHMARK(BM_ExecuteToResultWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
