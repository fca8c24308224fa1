#!/usr/bin/env bash
# Builds everything as a distribution builds it, -DCMAKE_BUILD_TYPE=Release
# (-O3), in build-release/, so that a warning only the optimiser sees fails
# here too (under CI=true warnings are errors). The tests are not run again.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release --parallel "$(nproc)"
