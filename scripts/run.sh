#!/usr/bin/env bash
# Starts Trawler. Without a display it says so and runs the same search
# with trawler-find on the current folder instead.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running trawler-find on $(pwd) instead." >&2
  exec "$here/build/src/cli/trawler-find" "$@" "$(pwd)"
fi
exec "$here/build/src/main/trawler" "$@"
