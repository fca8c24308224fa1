// Times the walker over a real tree (bench/make_tree.py), without any output.
//
//   bench_walker [benchmark flags]      tree from $TRAWLER_BENCH_TREE, else /tmp/trawler-bench-tree/
//   bench_walker --walk-once MODE TREE  one walk, for bench/compare.sh; MODE is
//                                       names (no metadata) or complete (every record
//                                       completed), with -direct: without read-ahead

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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

// Walks root once; returns the number of entries reported. The handler reads
// what a search always reads, and with complete also the size and times.
long long Walk(const std::string& root, bool complete, bool direct) {
  trawler::TTrawler walker(direct ? trawler::DirectDirEnumerator() : trawler::DefaultDirEnumerator());
  walker.SetRoot(root);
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
  if (argc == 4 && std::strcmp(argv[1], "--walk-once") == 0) {
    std::string mode = argv[2];
    const bool direct = mode.size() > 7 && mode.compare(mode.size() - 7, 7, "-direct") == 0;
    if (direct) mode.resize(mode.size() - 7);
    if (mode != "names" && mode != "complete") {
      std::fprintf(stderr, "unknown mode %s (names or complete, with or without -direct)\n", argv[2]);
      return 2;
    }
    return Walk(WithSlash(argv[3]), mode == "complete", direct) > 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
