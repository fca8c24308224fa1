// The mask test runs once per walked entry. Compares the general match, which
// reads the mask anew for every name, with the pattern compiled once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "search/MaskMatch.h"
#include "search/MaskPattern.h"

namespace {

using trawler::CodePage;

// Every stem with every extension, 7 x 7 = 49 names, built once on first use. The empty extension
// leaves bare names such as "README" and "x".
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    const char* stems[] = {"main", "README", "libfoo.so.1", "CMakeLists", "test_MaskMatch", "ポスター", "x"};
    const char* extensions[] = {".h", ".cpp", ".txt", "", ".TXT", ".o", ".tar.gz"};
    for (const char* stem : stems) {
      for (const char* extension : extensions) out.push_back(std::string(stem) + extension);
    }
    return out;
  }();
  return names;
}

// The benchmarks take a mask by its index here, so a change in the number of masks needs the
// ranges at the registrations changed too.
const char* const kMasks[] = {"*", "*.h", "*.txt", "read*", "Makefile", "*a*b?c", "test_[a-m]*.cpp"};

void GeneralMatch(benchmark::State& state) {
  const std::string mask = kMasks[state.range(0)];
  const CodePage codePage;
  for (auto _ : state) {
    for (const std::string& name : Names()) benchmark::DoNotOptimize(trawler::MatchesMask(name, mask, codePage));
  }
  // One iteration tests all 49 names, so the item rate is per name and not per pass over the list.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Names().size()));
  state.SetLabel(mask);
}

void CompiledMatch(benchmark::State& state) {
  const std::string mask = kMasks[state.range(0)];
  // Compiled before the loop, so the figures leave out the compile cost, which a walk pays once
  // per mask.
  const trawler::TMaskPattern pattern = trawler::TMaskPattern::Compile(mask, CodePage());
  for (auto _ : state) {
    for (const std::string& name : Names()) benchmark::DoNotOptimize(pattern.Matches(name));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Names().size()));
  state.SetLabel(mask);
}

// Both ends are included: 0 to 6 covers the seven masks. Equal ranges let the two results be
// compared mask by mask.
BENCHMARK(GeneralMatch)->DenseRange(0, 6);
BENCHMARK(CompiledMatch)->DenseRange(0, 6);

}  // namespace

BENCHMARK_MAIN();
