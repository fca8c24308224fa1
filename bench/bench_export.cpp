// Saving a large result list as a table, beside the copy command's detail
// listing of the same rows (the text form the window already builds).
#include <benchmark/benchmark.h>

#include <random>

#include "results/LineForms.h"
#include "results/TableExport.h"

namespace {

using namespace trawler;

// 1,000,000 rows in 20,000 folders of 50 files each, a tenth of the names
// with a comma (quoted in CSV), known and unknown stamps.
const TResultList& Rows() {
  static const TResultList list = [] {
    TResultList result;
    std::mt19937_64 random(42);
    const char* stems[] = {"report", "Report, final", "image", "IMG_", "data",
                           "notes",  "Backup",        "main",  "test", "画像"};
    const char* exts[] = {".txt", ".cpp", ".h", ".jpg", ".png", ".doc", ".pdf", ".TXT"};
    std::vector<uint32_t> types;
    for (int t = 0; t < 40; ++t) types.push_back(result.AddType("Type " + std::to_string(t)));
    for (int folder = 0; folder < 20000; ++folder) {
      const uint32_t f =
          result.AddFolder("/home/user/projects/p" + std::to_string(folder % 97) + "/dir" + std::to_string(folder));
      for (int i = 0; i < 50; ++i) {
        TResultRow row;
        row.Name = std::string(stems[random() % 10]) + std::to_string(random() % 100000) + exts[random() % 8];
        row.Folder = f;
        row.Type = types[random() % 40];
        row.Size = static_cast<int64_t>(random() % 100'000'000 >> (random() % 20));
        row.Modified = TStamp{40000} * 86400 + static_cast<TStamp>(random() % (5000 * 86400));
        row.Created = random() % 4 == 0 ? kUnknownStamp : row.Modified - 3600;
        row.Accessed = row.Modified + 86400;
        row.Letters = random() % 16;
        result.Rows.push_back(std::move(row));
      }
    }
    return result;
  }();
  return list;
}

void BM_DetailListing(benchmark::State& state) {
  const TResultList& list = Rows();
  for (auto _ : state) {
    std::string text = ListText(list, TLineForm::Details, TLineEnd::CrLf);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(list.Rows.size()));
}

void BM_CsvTable(benchmark::State& state) {
  const TResultList& list = Rows();
  for (auto _ : state) {
    std::string text = TableText(list, TTableForm::Csv);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(list.Rows.size()));
}

BENCHMARK(BM_DetailListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
