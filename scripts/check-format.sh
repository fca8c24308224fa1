#!/usr/bin/env bash
# Fails when a tracked C++ source differs from the layout .clang-format gives
# it, naming each such file (clang-format -i FILE puts it right).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror
