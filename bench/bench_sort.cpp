// Sorting a large result list by a text column and by a value column.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <random>

#include "results/Sort.h"

namespace {

using namespace trawler;

// 1,000,000 rows in 20,000 folders of 50 files each, names of mixed case
// with a shared stem, 40 types, sizes over eight orders of magnitude.
const TResultList& Rows() {
  // Built on the first call and shared by all four benchmarks, so they sort the same rows.
  static const TResultList list = [] {
    TResultList result;
    std::mt19937_64 random(42);
    const char* stems[] = {"report", "Report", "image", "IMG_", "data", "notes", "Backup", "main", "test", "画像"};
    const char* exts[] = {".txt", ".cpp", ".h", ".jpg", ".png", ".doc", ".pdf", ".TXT"};
    std::vector<uint32_t> types;
    for (int t = 0; t < 40; ++t) types.push_back(result.AddType("Type " + std::to_string(t)));
    for (int folder = 0; folder < 20000; ++folder) {
      // Each folder is added once, and its 50 rows share the returned number.
      const uint32_t f =
          result.AddFolder("/home/user/projects/p" + std::to_string(folder % 97) + "/dir" + std::to_string(folder));
      for (int i = 0; i < 50; ++i) {
        TResultRow row;
        row.Name = std::string(stems[random() % 10]) + std::to_string(random() % 100000) + exts[random() % 8];
        row.Folder = f;
        row.Type = types[random() % 40];
        // % binds tighter than >>, so a size below 100,000,000 is shifted right by 0 to 19 bits:
        // 80,000,000 shifted by 19 gives 152. This spreads the sizes towards small values.
        row.Size = static_cast<int64_t>(random() % 100'000'000 >> (random() % 20));
        row.IsDirectory = random() % 20 == 0;
        // A whole-day base of 40000 days plus up to 5000 days, at 86400 to the day.
        row.Modified = TStamp{40000} * 86400 + static_cast<TStamp>(random() % (5000 * 86400));
        row.Letters = random() % 16;
        result.Rows.push_back(std::move(row));
      }
    }
    return result;
  }();
  return list;
}

void SortBy(benchmark::State& state, int column) {
  // The list and the collator are made before the loop, so building them is not timed.
  const TResultList& list = Rows();
  const QCollator collator = RowCollator(QLocale(QLocale::Japanese, QLocale::Japan));
  for (auto _ : state) {
    // The sort returns row indexes and leaves the const list as it was, so every iteration starts
    // from the same unsorted input.
    std::vector<uint32_t> order = SortOrder(list, column, true, collator);
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(list.Rows.size()));
}

void BM_SortByName(benchmark::State& state) { SortBy(state, colName); }
void BM_SortByFolder(benchmark::State& state) { SortBy(state, colFolder); }
void BM_SortBySize(benchmark::State& state) { SortBy(state, colSize); }
void BM_SortByModified(benchmark::State& state) { SortBy(state, colModified); }

BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortBySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByModified)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Constructed before any benchmark runs and destroyed only when main returns, so it outlasts all
  // the Qt collation.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
