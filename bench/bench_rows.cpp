// The memory a hit costs: 1,000,000 files in 20,000 folders handed to a
// search run as a walk hands them (varied sizes and times, names of every
// length), counting every byte the run keeps. "bytes/row" is all of it per
// row, "beyond_name" the same without the names' own heap bytes, and
// "row_struct" the row itself.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "platform/DateTime.h"
#include "search/SearchSession.h"

namespace {

std::atomic<int64_t> gLiveBytes{0};

}  // namespace

// Charges what malloc really set aside, which can exceed the size asked for, so that delete can
// take off the same figure from the pointer alone. A size of 0 asks for one byte, as new must not
// return null.
void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  gLiveBytes += static_cast<int64_t>(malloc_usable_size(p));
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  // The size is read before the free, since the block may not be queried afterwards.
  gLiveBytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using namespace trawler;

class TFixedShell : public IShellInfo {
 public:
  SHFILEINFO TypeOfName(const std::string& name) override {
    SHFILEINFO info;
    // "a.txt" gives "Type of txt". With no dot, npos + 1 wraps to 0 and the whole name is used.
    info.TypeName = "Type of " + name.substr(name.rfind('.') + 1);
    info.IconName = "text-plain";
    return info;
  }
  SHFILEINFO TypeOfFile(const std::string& path) override { return TypeOfName(path); }
};

class TFixedClock : public IClock {
 public:
  TDateTime Now() const override { return EncodeDate(2026, 1, 1); }
};

void BM_RowMemory(benchmark::State& state) {
  constexpr int kFolders = 20000, kFilesPerFolder = 50;
  const char* exts[] = {".txt", ".cpp", ".h", ".jpg", ".png", ".doc", ".pdf", ".TXT"};
  for (auto _ : state) {
    TFixedShell shell;
    TFixedClock clock;
    std::mt19937_64 random(42);
    // Taken after shell, clock and random exist, so their memory stays out of the count.
    const int64_t before = gLiveBytes;
    int64_t nameBytes = 0;
    size_t rows = 0;
    {
      TSearchSession session(shell, "/usr/bin", CodePage());
      session.Start(TSearchQuery{}, {"*"}, clock, "/home/user/");
      TSearchRec rec;
      for (int folder = 0; folder < kFolders; ++folder) {
        const std::string directory =
            "/home/user/projects/p" + std::to_string(folder % 97) + "/dir" + std::to_string(folder) + "/";
        for (int i = 0; i < kFilesPerFolder; ++i) {
          // 0 to 39 letters, then the index and extension: from "0.h" up to 45 characters, so some
          // names fit inside the string object and others need the heap.
          rec.Name = std::string(random() % 40, 'n') + std::to_string(i) + exts[random() % 8];
          rec.Attr = 32;
          rec.Size = static_cast<int64_t>(random() % 100'000'000);
          const int64_t t = 1'500'000'000 + static_cast<int64_t>(random() % 300'000'000);
          rec.FindData.ftLastWriteTime = UnixTimeToFileTime(t);
          rec.FindData.ftCreationTime = UnixTimeToFileTime(t - static_cast<int64_t>(random() % 1'000'000));
          rec.FindData.ftLastAccessTime = UnixTimeToFileTime(t + static_cast<int64_t>(random() % 1'000'000));
          bool stop = false;
          session.FileFound(directory, rec, stop);
        }
      }
      const TResultList& list = session.Results();
      rows = list.Rows.size();
      // A capacity above an empty string's means a heap buffer, and the 1 is its terminator:
      // capacity 30 counts 31 bytes. Any rounding up by malloc stays in "beyond_name".
      for (const TResultRow& row : list.Rows)
        if (row.Name.capacity() > std::string().capacity()) nameBytes += static_cast<int64_t>(row.Name.capacity() + 1);
      // Read while the session is still alive, as leaving the block would free the rows being
      // measured.
      const int64_t kept = gLiveBytes - before;
      state.counters["rows"] = static_cast<double>(rows);
      state.counters["bytes/row"] = static_cast<double>(kept) / static_cast<double>(rows);
      state.counters["beyond_name"] = static_cast<double>(kept - nameBytes) / static_cast<double>(rows);
      state.counters["row_struct"] = sizeof(TResultRow);
    }
  }
}

// The seed is fixed and the result is a byte count, so one pass is enough.
BENCHMARK(BM_RowMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
