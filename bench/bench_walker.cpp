// Times the walker over a real tree (bench/make_tree.py), without any output.
//
//   bench_walker [benchmark flags]      tree from $TRAWLER_BENCH_TREE, else /tmp/trawler-bench-tree/
//   bench_walker --walk-once MODE TREE [THREADS]
//                                       one walk, for bench/compare.sh; MODE is
//                                       names (no metadata) or complete (every record
//                                       completed), with -direct: without read-ahead;
//                                       THREADS as trawler-find --threads. Prints the
//                                       entries and the longest gap between two calls
//                                       of the message pump on stderr.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <string>

#include "walker/Trawler.h"

namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string BenchTree() {
  const char* env = std::getenv("TRAWLER_BENCH_TREE");
  return WithSlash(env && *env ? env : "/tmp/trawler-bench-tree");
}

// Completes every record on the worker that lists it, as a search whose rows
// show the metadata does.
class TCompleteAll final : public trawler::IEntryCheck {
 public:
  void Check(const std::string&, trawler::TSearchRec& rec) const override { rec.Complete(); }
};

// Walks root once; returns the number of entries reported. The handler reads
// what a search always reads, and with complete also the size and times.
// maxGapNs: the longest time between two calls of the message pump.
long long Walk(const std::string& root, bool complete, bool direct, long long* maxGapNs = nullptr) {
  trawler::TTrawler walker(direct ? trawler::DirectDirEnumerator() : trawler::DefaultDirEnumerator());
  walker.SetRoot(root);
  const TCompleteAll completeAll;
  if (complete) walker.SetEntryCheck(&completeAll);
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  if (maxGapNs) {
    walker.MessagePump = [&] {
      const Clock::time_point now = Clock::now();
      *maxGapNs = std::max<long long>(*maxGapNs, std::chrono::nanoseconds(now - last).count());
      last = now;
    };
  }
  long long entries = 0;
  int64_t bytes = 0;
  walker.OnFileFound = [&](trawler::TTrawler&, const std::string&, trawler::TSearchRec& rec, bool&) {
    ++entries;
    if (complete) {
      rec.Complete();
      bytes += rec.Size + static_cast<int64_t>(rec.FindData.ftLastWriteTime.Value() & 1);
    }
    benchmark::DoNotOptimize(rec.Name.data());
  };
  walker.Execute();
  benchmark::DoNotOptimize(bytes);
  return entries;
}

void BM_Walk(benchmark::State& state, bool complete, bool direct) {
  const std::string root = BenchTree();
  long long entries = 0;
  for (auto _ : state) entries = Walk(root, complete, direct);
  if (entries == 0) {
    state.SkipWithError(("no entries under " + root + " (make one with bench/make_tree.py)").c_str());
    return;
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(entries) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Walk, names, false, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Walk, complete, true, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Walk, names_direct, false, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Walk, complete_direct, true, true)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--walk-once") == 0) {
    if (argc == 5) trawler::SetReadAheadThreads(static_cast<unsigned>(std::atoi(argv[4])));
    std::string mode = argv[2];
    const bool direct = mode.size() > 7 && mode.compare(mode.size() - 7, 7, "-direct") == 0;
    if (direct) mode.resize(mode.size() - 7);
    if (mode != "names" && mode != "complete") {
      std::fprintf(stderr, "unknown mode %s (names or complete, with or without -direct)\n", argv[2]);
      return 2;
    }
    long long maxGapNs = 0;
    const long long entries = Walk(WithSlash(argv[3]), mode == "complete", direct, &maxGapNs);
    std::fprintf(stderr, "entries %lld max_pump_gap_ms %.1f\n", entries, static_cast<double>(maxGapNs) / 1e6);
    return entries > 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
