#!/bin/bash
# Pictures of the windows as a person sees them, on a real X server with a
# window manager: the main window with /usr/include chosen, the result window
# of a search for everything in it, the progress window while / is walked
# on one CPU, and the index dialog over a store of the run's own with
# /usr/include and /usr/share/doc indexed. Needs Xvfb, openbox, xdotool and
# ImageMagick's import, and the ja_JP.UTF-8 locale.
#
#   scripts/window-shots.sh BUILD_DIR OUT_DIR [SCALE] [SUFFIX]
#   scripts/window-shots.sh build docs 2 -scale2
set -euo pipefail
BUILD=$(realpath "$1"); OUT=$(realpath "$2"); S=${3:-1}; SUF=${4:-}
WORK=$(mktemp -d)
cp "$BUILD/src/main/trawler" "$WORK/trawler"  # its INI file lives beside it
export XDG_CACHE_HOME=$WORK/cache  # the document cache and the indexes
DISP=:$((60 + RANDOM % 30))
Xvfb "$DISP" -screen 0 1600x1000x24 -nolisten tcp & xvfb=$!
sleep 1
DISPLAY=$DISP openbox & wm=$!
trap 'kill $wm $xvfb; rm -rf "$WORK"' EXIT
sleep 1
export DISPLAY=$DISP QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$S LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
cd "$WORK"

main_window() {  # the program's main window, not its helper windows
  xdotool search --pid "$1" --name '^Trawler$' | while read -r w; do
    g=$(xdotool getwindowgeometry "$w" | grep -o '[0-9]*x[0-9]*')
    [ "${g%x*}" -gt 100 ] && echo "$w"
  done | tail -1
}

rm -f trawler.ini
./trawler /usr/include >/dev/null 2>&1 & pid=$!
sleep 3
main=$(main_window $pid)
import -window "$main" "$OUT/main-window$SUF.png"
xdotool windowactivate --sync "$main"; sleep 0.3; xdotool key F5
r=""
for _ in $(seq 1 60); do
  sleep 0.5
  r=$(xdotool search --pid $pid --name '検索結果' 2>/dev/null | tail -1 || true)
  [ -n "$r" ] && break
done
sleep 2
[ -n "$r" ] && import -window "$r" "$OUT/report-window$SUF.png"
kill $pid; wait $pid 2>/dev/null || true

rm -f trawler.ini
taskset -c 0 ./trawler / >/dev/null 2>&1 & pid=$!
sleep 3
main=$(main_window $pid)
xdotool windowactivate --sync "$main"; sleep 0.3; xdotool key F5
sleep 3
w=$(xdotool search --pid $pid --name '検索中' | tail -1 || true)
[ -n "$w" ] && import -window "$w" "$OUT/search-window$SUF.png"
kill $pid; wait $pid 2>/dev/null || true

# Each folder is indexed as a person does it: the dialog's 追加, whose chooser
# opens at the folder chosen in the main window, OK, and the build's end.
index_dialog() { xdotool search --pid "$1" --name 'インデックスの設定' 2>/dev/null | tail -1 || true; }
for folder in /usr/share/doc /usr/include; do
  rm -f trawler.ini
  ./trawler "$folder" >/dev/null 2>&1 & pid=$!
  sleep 3
  main=$(main_window $pid)
  xdotool windowactivate --sync "$main"; sleep 0.3
  xdotool key alt+f; sleep 0.3; xdotool key n; sleep 1
  xdotool key alt+a; sleep 1; xdotool key Return
  sleep 5
  w=$(index_dialog $pid)
  [ "$folder" = /usr/include ] && [ -n "$w" ] && import -window "$w" "$OUT/index-dialog$SUF.png"
  kill $pid; wait $pid 2>/dev/null || true
done
