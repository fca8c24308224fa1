// The message pump's share of a walk, and a whole search through the windows.
//
//   bench_pump [benchmark flags]   tree from $TRAWLER_BENCH_TREE, else /tmp/trawler-bench-tree/
//   bench_pump --search-once TREE  one search as BM_ExecuteToResultWindow does,
//                                  printing its time; the process ends once the
//                                  result window is shown (to time it beside
//                                  trawler-find as whole commands)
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gui/Dialogs.h"
#include "platform/gui/MessagePump.h"
#include "report/Report.h"
#include "main/ExecuteSearch.h"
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
  TSearchQuery Settings;
  std::string Root;
  QWidget* HostWindow() override { return &Window; }
  TSearchQuery ReadQuery() const override { return Settings; }
  std::string RootPath() const override { return Root; }
  std::vector<std::string> FilterHistory() const override { return {}; }
  void SetFilterHistory(const std::vector<std::string>&, const std::string&) override {}
};

class SilentDialogs : public IDialogs {
 public:
  TDialogAnswer MessageBox(QWidget*, const QString&, const QString&, TDialogStyle) override {
    return TDialogAnswer::No;
  }
  void ShowMessage(QWidget*, const QString&) override {}
};

struct TSearchTiming {
  bool Shown = false;
  double Seconds = 0, Hits = 0, PumpShare = 0, MaxGapMs = 0;
};

// Execute with the mask "*" and directories counted, until the result window
// is shown; the window is then closed.
TSearchTiming SearchOnce(const std::string& root) {
  SilentDialogs dialogs;
  SetDialogs(&dialogs);
  BenchHost host;
  host.Root = root;
  host.Settings.Masks.assign(1, '*');  // (a string literal here trips a false -Wrestrict in g++ 12)
  host.Settings.Directories = true;
  TSearchTiming timing;
  ResetPumpStats();
  const auto start = Clock::now();
  QTimer watcher;
  watcher.setInterval(1);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!TWReport || !TWReport->isVisible() || timing.Shown) return;
    timing.Shown = true;
    timing.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    timing.Hits = static_cast<double>(TWReport->Results().FileCount);
    TWReport->close();
  });
  watcher.start();
  ExecuteSearch(host);
  SetDialogs(nullptr);
  if (timing.Shown) {
    timing.PumpShare = PumpStats().RealNs / 1e9 / timing.Seconds;
    timing.MaxGapMs = PumpStats().MaxGapNs / 1e6;
  }
  return timing;
}

void BM_ExecuteToResultWindow(benchmark::State& state) {
  TSearchTiming last;
  double maxGap = 0;
  for (auto _ : state) {
    last = SearchOnce(BenchTree());
    if (!last.Shown) {
      state.SkipWithError("the result window was not shown");
      break;
    }
    state.SetIterationTime(last.Seconds);
    maxGap = std::max(maxGap, last.MaxGapMs);
  }
  state.counters["hits"] = last.Hits;
  state.counters["pump_share_%"] = last.PumpShare * 100;
  state.counters["real_pumps"] = static_cast<double>(PumpStats().RealCalls);
  state.counters["max_gap_ms"] = maxGap;
}

BENCHMARK(BM_ExecuteToResultWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--search-once") == 0) {
    std::string root = argv[2];
    if (root.back() != '/') root += '/';
    const TSearchTiming timing = SearchOnce(root);
    std::printf("%.0f hits, %.3f s to the result window, pump %.2f%%, longest gap %.0f ms\n", timing.Hits,
                timing.Seconds, timing.PumpShare * 100, timing.MaxGapMs);
    return timing.Shown ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
