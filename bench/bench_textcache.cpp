// A cached search of a folder of documents: each document's text comes from
// the cache instead of its parser. A few hundred documents, as an office
// folder holds, with text of the size office documents give (some 10-60 KB of
// mixed Japanese and Latin text each).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "documents/TextCache.h"

namespace {

using namespace trawler::documents;

constexpr int kDocuments = 300;

std::string DocumentText(std::mt19937& random) {
  static const char* words[] = {"見積書",  "議事録",  "合計金額", "打ち合わせ", "来週", "仕様書", "納品",
                                "Trawler", "ABC-123", "2026年",   "株式会社",   "御中", "予算",   "承認"};
  std::string text;
  const std::size_t target = 10000 + random() % 50000;
  while (text.size() < target) {
    for (int w = 3 + random() % 12; w > 0; --w) text += words[random() % 14];
    text += std::to_string(random() % 100000) + "\n";
  }
  return text;
}

TTextKey KeyOf(int i) {
  TTextKey key;
  key.Device = 2049;
  key.Inode = static_cast<ino_t>(100000 + i);
  key.Size = 40000 + static_cast<std::uint64_t>(i);
  key.ChangeSec = 1766000000 + i;
  key.ChangeNsec = 123456789;
  return key;
}

// The cache lives in a fresh temporary folder, or in $TRAWLER_BENCH_CACHE_DIR
// when set: that one is kept, so that a later run can time it cold (after
// dropping the page cache).
struct TFixture {
  std::string Dir;
  bool Keep = false;
  std::unique_ptr<TTextCache> Cache;
  std::size_t TextBytes = 0;
  TFixture() {
    if (const char* dir = std::getenv("TRAWLER_BENCH_CACHE_DIR"); dir && *dir) {
      Dir = dir;
      Keep = true;
    } else {
      Dir = (std::filesystem::temp_directory_path() / ("trawler-bench-cache-" + std::to_string(::getpid()))).string();
      std::filesystem::remove_all(Dir);
    }
    Cache = TTextCache::Open(Dir);
    std::string text;
    if (Keep && Cache->Lookup(KeyOf(kDocuments - 1), text)) return;  // made by an earlier run
    std::mt19937 random(7);
    for (int i = 0; i < kDocuments; ++i) {
      text = DocumentText(random);
      TextBytes += text.size();
      Cache->Store(KeyOf(i), text);
    }
  }
  ~TFixture() {
    if (!Keep) std::filesystem::remove_all(Dir);
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// All documents looked up by `threads` threads, as the content workers do.
void BM_CachedDocuments(benchmark::State& state) {
  TFixture& fixture = Fixture();
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<std::thread> workers;
    std::vector<int> hits(threads, 0);
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        std::string text;
        for (int i = t; i < kDocuments; i += threads) hits[t] += fixture.Cache->Lookup(KeyOf(i), text);
      });
    }
    for (std::thread& worker : workers) worker.join();
    int all = 0;
    for (int h : hits) all += h;
    if (all != kDocuments) state.SkipWithError("a document missed the cache");
  }
  state.counters["documents"] = kDocuments;
  state.counters["MB_text"] = static_cast<double>(fixture.TextBytes) / 1e6;
}
BENCHMARK(BM_CachedDocuments)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same from a cache just opened, as a new trawler-find run sees it.
void BM_OpenAndLookUp(benchmark::State& state) {
  TFixture& fixture = Fixture();
  for (auto _ : state) {
    auto cache = TTextCache::Open(fixture.Dir);
    std::string text;
    int hits = 0;
    for (int i = 0; i < kDocuments; ++i) hits += cache->Lookup(KeyOf(i), text);
    if (hits != kDocuments) state.SkipWithError("a document missed the cache");
  }
}
BENCHMARK(BM_OpenAndLookUp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
