// How the content test finds a text in files of unknown encoding, over the
// files of a tree held in memory (no reading cost):
//   MultiEncoding  the matcher: every encoding's form of the text at once,
//                  with boundary and context checks on candidates;
//   Detect         detecting each file's encoding first (byte-order mark, NUL
//                  bytes, UTF-8 validity of the whole file, uchardet for the
//                  rest), then one search for that encoding's form;
//   Utf8Only       one search for the UTF-8 form, as a one-encoding tool does.
// Each reports the files it finds as "found", to check against the tree's
// manifest (bench/make_content_tree.py).
//
//   TRAWLER_CONTENT_TREE=/tmp/content-tree build/bench/bench_content
#include <benchmark/benchmark.h>
#include <uchardet/uchardet.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "search/ByteSearch.h"
#include "search/ContentMatch.h"

namespace {

using trawler::CodePage;
using trawler::TBytePattern;
using trawler::TContentMatcher;

const char* const kNeedle = "見積書";

const std::vector<std::string>& Files() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    const char* root = std::getenv("TRAWLER_CONTENT_TREE");
    if (root == nullptr) root = "/tmp/content-tree";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || entry.path().filename() == "manifest.tsv") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      out.push_back(text.str());
    }
    return out;
  }();
  return files;
}

int64_t TotalBytes() {
  int64_t total = 0;
  for (const std::string& f : Files()) total += static_cast<int64_t>(f.size());
  return total;
}

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Whole-file UTF-8 validity, eight ASCII bytes at a time.
bool ValidUtf8(const std::string& s) {
  const uint8_t* b = U(s);
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, b + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const uint8_t c = b[i];
    size_t length = c < 0x80                 ? 1
                    : c >= 0xC2 && c <= 0xDF ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    if (length == 0 || i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::string Encoded(const char* codec) {
  // The needle's form in each encoding, written out so the bench needs no iconv.
  if (std::strcmp(codec, "UTF-8") == 0) return kNeedle;
  if (std::strcmp(codec, "SHIFT_JIS") == 0) return "\x8c\xa9\x90\xcf\x8f\x91";
  if (std::strcmp(codec, "EUC-JP") == 0) return "\xb8\xab\xc0\xd1\xbd\xf1";
  if (std::strcmp(codec, "ISO-2022-JP") == 0) return "8+@Q=q";
  if (std::strcmp(codec, "UTF-16LE") == 0) return std::string("\x8b\x89\x4d\x7a\xf8\x66", 6);
  if (std::strcmp(codec, "UTF-16BE") == 0) return std::string("\x89\x8b\x7a\x4d\x66\xf8", 6);
  return kNeedle;
}

void MultiEncoding(benchmark::State& state) {
  Files();  // loaded before the clock starts
  const TContentMatcher matcher(kNeedle, CodePage());
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& f : Files()) found += matcher.MatchBytes(f);
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

void Detect(benchmark::State& state) {
  uchardet_t detector = uchardet_new();
  const std::pair<const char*, TBytePattern> patterns[] = {
      {"UTF-8", TBytePattern(Encoded("UTF-8"), {})},       {"SHIFT_JIS", TBytePattern(Encoded("SHIFT_JIS"), {})},
      {"EUC-JP", TBytePattern(Encoded("EUC-JP"), {})},     {"ISO-2022-JP", TBytePattern(Encoded("ISO-2022-JP"), {})},
      {"UTF-16LE", TBytePattern(Encoded("UTF-16LE"), {})}, {"UTF-16BE", TBytePattern(Encoded("UTF-16BE"), {})},
  };
  auto pattern = [&](const char* name) -> const TBytePattern& {
    for (const auto& [n, p] : patterns) {
      if (std::strcmp(n, name) == 0) return p;
    }
    return patterns[0].second;
  };
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& f : Files()) {
      const char* charset = "UTF-8";
      if (f.size() >= 2 && U(f)[0] == 0xFF && U(f)[1] == 0xFE) {
        charset = "UTF-16LE";
      } else if (f.size() >= 2 && U(f)[0] == 0xFE && U(f)[1] == 0xFF) {
        charset = "UTF-16BE";
      } else if (!ValidUtf8(f)) {
        uchardet_reset(detector);
        uchardet_handle_data(detector, f.data(), f.size());
        uchardet_data_end(detector);
        charset = uchardet_get_charset(detector);
        if (std::strcmp(charset, "WINDOWS-31J") == 0 || std::strcmp(charset, "CP932") == 0) charset = "SHIFT_JIS";
      }
      found += pattern(charset).Find(U(f), f.size(), 0) != TBytePattern::npos;
    }
  }
  uchardet_delete(detector);
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

void Utf8Only(benchmark::State& state) {
  const TBytePattern pattern(kNeedle, {});
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& f : Files()) found += pattern.Find(U(f), f.size(), 0) != TBytePattern::npos;
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

void Memchr(benchmark::State& state) {
  // The floor: one pass over every byte looking for one byte.
  for (auto _ : state) {
    for (const std::string& f : Files()) benchmark::DoNotOptimize(std::memchr(f.data(), 0x01, f.size()));
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}

}  // namespace

BENCHMARK(MultiEncoding)->Unit(benchmark::kMillisecond);
BENCHMARK(Detect)->Unit(benchmark::kMillisecond);
BENCHMARK(Utf8Only)->Unit(benchmark::kMillisecond);
BENCHMARK(Memchr)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
