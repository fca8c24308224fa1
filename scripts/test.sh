#!/usr/bin/env bash
# Runs every test, headless.
set -euo pipefail
cd "$(dirname "$0")/../build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 --label-exclude package
# Then the package made from this build: made, checked by lintian, unpacked
# and used (where dpkg is there; none of them is defined otherwise).
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 --label-regex package --no-tests=ignore
