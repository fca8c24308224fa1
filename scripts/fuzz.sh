#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz/, and runs each one for a
# bounded time (TRAWLER_FUZZ_SECONDS, default 20) from its seed corpus.
# New inputs go to a scratch folder; the committed corpus is only read.
# A crash, a leak or a broken property fails the run and leaves the input
# under build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${TRAWLER_FUZZ_SECONDS:-20}
fuzzers=(MaskMatch History IniFile FindOptions ContentMatch DocumentText)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTRAWLER_FUZZ=ON -DTRAWLER_SANITIZE=address,undefined -DTRAWLER_BUILD_TESTS=OFF -DTRAWLER_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target "${fuzzers[@]/#/fuzz_}"

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p build-fuzz/artifacts
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for name in "${fuzzers[@]}"; do
  mkdir -p "$scratch/$name"
  echo "fuzz_$name: ${seconds}s"
  if ! build-fuzz/tests/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-" \
       "$scratch/$name" "tests/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1; then
    tail -n 60 "$scratch/$name.log"
    echo "fuzz_$name failed"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$scratch/$name.log" || true
done
