// The index file's costs: its checksum, and a reader's mapping and checking
// of a whole file, on a made-up index of 500,000 entries (names of 14 bytes,
// a folder per 12 entries, about the shape of bench/make_tree.py's tree).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "index/IndexFile.h"

namespace trawler {
namespace {

constexpr uint32_t kEntries = 500000;
constexpr uint32_t kPerFolder = 12;

TIndexData MadeUpIndex() {
  TIndexData data;
  data.Root = "/made/up/";
  data.Devices = {64768};
  const uint32_t folders = kEntries / kPerFolder + 1;
  data.Folders.resize(folders);
  for (uint32_t f = 0; f < folders; ++f) {
    TIndexFolder& folder = data.Folders[f];
    folder.Entry = f == 0 ? kNoEntry : f - 1;
    folder.FirstEntry = std::min(f * kPerFolder, kEntries);
    folder.EntryCount = std::min(kPerFolder, kEntries - folder.FirstEntry);
    folder.SubtreeEnd = f + 1;
    folder.Inode = f + 2;
  }
  data.Entries.resize(kEntries);
  for (uint32_t j = 0; j < kEntries; ++j) {
    TIndexEntry& e = data.Entries[j];
    const std::string name = "name" + std::to_string(j) + ".cpp";
    e.NameOffset = static_cast<uint32_t>(data.Names.size());
    e.NameLength = static_cast<uint16_t>(name.size());
    e.Folder = j / kPerFolder;
    e.Size = j * 37;
    e.WriteTime = e.AccessTime = e.CreationTime = 133000000000000000ull + j;
    e.Inode = j + 100000;
    data.Names += name;
  }
  data.Generation = 1;
  return data;
}

const std::string& IndexPath() {
  static const std::string path = [] {
    std::string made = "/tmp/trawler-bench-index-" + std::to_string(::getpid()) + ".idx";
    const auto image = ImageOfData(MadeUpIndex());
    std::string error;
    if (!WriteIndexFile(made, *image, error)) std::abort();
    std::atexit([] { ::unlink(IndexPath().c_str()); });
    return made;
  }();
  return path;
}

void BM_Checksum(benchmark::State& state) {
  const std::string bytes(size_t{36} << 20, 'x');
  for (auto _ : state) {
    TIndexChecksum sum;
    sum.Add(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(sum.Value());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Checksum)->Unit(benchmark::kMillisecond);

// Mapping, the checksum over the whole file and the bounds of every entry
// and folder: what every reader pays before it uses an index.
void BM_ReadIndexFile(benchmark::State& state) {
  const std::string& path = IndexPath();
  std::string problem;
  for (auto _ : state) {
    auto image = ReadIndexFile(path, "/made/up/", problem);
    if (!image) state.SkipWithError(problem.c_str());
    benchmark::DoNotOptimize(image);
  }
  state.counters["entries"] = kEntries;
}
BENCHMARK(BM_ReadIndexFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trawler

BENCHMARK_MAIN();
