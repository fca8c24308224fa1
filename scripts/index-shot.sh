#!/bin/bash
# A picture of the index dialog ("インデックスの設定") as a person sees it, on a
# real X server with a window manager, over a store of its own with
# /usr/include and /usr/share/doc indexed by trawler-find. Needs Xvfb,
# openbox, xdotool and ImageMagick's import, and the ja_JP.UTF-8 locale.
#
#   scripts/index-shot.sh BUILD_DIR OUT_DIR [SCALE] [SUFFIX]
set -euo pipefail
BUILD=$(realpath "$1"); OUT=$(realpath "$2"); S=${3:-1}; SUF=${4:-}
WORK=$(mktemp -d)
cp "$BUILD/src/main/trawler" "$WORK/trawler"  # its INI file lives beside it
export XDG_CACHE_HOME=$WORK/cache
for folder in /usr/include /usr/share/doc; do
  "$BUILD/src/cli/trawler-find" --update-index "$folder" >/dev/null
done
DISP=:$((60 + RANDOM % 30))
Xvfb "$DISP" -screen 0 1600x1000x24 -nolisten tcp & xvfb=$!
sleep 1
DISPLAY=$DISP openbox & wm=$!
trap 'kill $wm $xvfb; rm -rf "$WORK"' EXIT
sleep 1
export DISPLAY=$DISP QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$S LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
cd "$WORK"

./trawler /usr/include >/dev/null 2>&1 & pid=$!
sleep 3
main=$(xdotool search --pid $pid --name '^Trawler$' | tail -1)
xdotool windowactivate --sync "$main"; sleep 0.3
xdotool key alt+f; sleep 0.3; xdotool key n
d=""
for _ in $(seq 1 20); do
  sleep 0.3
  d=$(xdotool search --pid $pid --name 'インデックスの設定' 2>/dev/null | tail -1 || true)
  [ -n "$d" ] && break
done
sleep 1
[ -n "$d" ] && import -window "$d" "$OUT/index-dialog$SUF.png"
kill $pid; wait $pid 2>/dev/null || true
[ -n "$d" ]
