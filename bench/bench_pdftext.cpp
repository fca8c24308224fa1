// The text of a folder of PDFs through the helper pool, as the content
// workers read it: every *.pdf of $TRAWLER_BENCH_PDF_DIR (for example PDFs
// exported by the office suite), by 1 to 8 threads at once. The helpers are
// started before the timing, as they stay up between the files of a search.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "documents/PdfText.h"

namespace {

using namespace trawler::documents;

std::vector<std::string> Files() {
  std::vector<std::string> files;
  const char* dir = std::getenv("TRAWLER_BENCH_PDF_DIR");
  if (!dir) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
  return files;
}

// Each of `threads` threads takes the next file until all are read; the
// number of files read Ok.
int ReadAll(const std::vector<std::string>& files, int threads, std::size_t* textBytes) {
  std::atomic<std::size_t> next{0}, bytes{0};
  std::atomic<int> ok{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::string text;
      for (std::size_t i; (i = next++) < files.size();) {
        const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (ExtractPdfText(fd, {}, text) == TExtractStatus::Ok) {
          ++ok;
          bytes += text.size();
        }
        ::close(fd);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  if (textBytes) *textBytes = bytes;
  return ok;
}

void BM_PdfFolder(benchmark::State& state) {
  static const std::vector<std::string> files = Files();
  if (files.empty()) {
    state.SkipWithError("set TRAWLER_BENCH_PDF_DIR to a folder of PDFs");
    return;
  }
  TPdfHelperOptions options;
  options.HelperPath = TRAWLER_PDFTEXT_HELPER;
  SetPdfHelperOptions(options);
  const int threads = static_cast<int>(state.range(0));
  ReadAll(files, threads, nullptr);  // starts the helpers
  std::size_t textBytes = 0;
  for (auto _ : state) {
    if (ReadAll(files, threads, &textBytes) != static_cast<int>(files.size())) state.SkipWithError("a PDF failed");
  }
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["MB_text"] = static_cast<double>(textBytes) / 1e6;
}
BENCHMARK(BM_PdfFolder)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
