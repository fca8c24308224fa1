#!/usr/bin/env bash
# Builds the walker's tests, the enumeration's, the line forms' (made on
# several threads), the PDF helper pool's, the text cache's and the answers
# from an index (folders prepared on workers) with
# ThreadSanitizer in
# build-tsan/ (only those programs and what they link) and runs them. Any
# report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export QT_QPA_PLATFORM=offscreen

# The test lists are read at build time by running each test program, so the
# options above apply to the build too.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAWLER_SANITIZE=thread \
  -DTRAWLER_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan --parallel "$(nproc)" --target walker_test_Trawler walker_test_ReadAhead platform_test_FindFile \
  results_test_LineForms documents_test_PdfText documents_test_TextCache index_test_IndexEnumerator
for test in walker_test_Trawler walker_test_ReadAhead platform_test_FindFile results_test_LineForms \
  documents_test_PdfText documents_test_TextCache index_test_IndexEnumerator; do
  build-tsan/tests/$test
done
