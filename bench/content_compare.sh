#!/usr/bin/env bash
# Times trawler-find --contains beside grep -rlF and rg -l -F on one tree in
# one run, and counts the planted files each one finds.
#
#   bench/content_compare.sh [TREE]
#
# TREE defaults to /tmp/trawler-content-tree (made by
# bench/make_content_tree.py when missing). Each command runs on the whole
# tree and on its UTF-8 part (TREE/utf-8): RUNS warm runs (default 7),
# alternating between the tools, and, as root, RUNS_COLD cold runs (default
# 3) after dropping the page cache before each. The figures are medians; the
# ratios are trawler-find's median over the other tool's. PIN="taskset -c 0,1"
# runs every command on two cores. TRAWLER_FIND names the program (default:
# the newest build*/ of the repository).
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
TREE=${1:-/tmp/trawler-content-tree}
TREE=${TREE%/}
RUNS=${RUNS:-7}
RUNS_COLD=${RUNS_COLD:-3}
NEEDLE=${NEEDLE:-見積書}
PIN=${PIN:-}
TRAWLER_FIND=${TRAWLER_FIND:-$(ls -t "$repo"/build*/src/cli/trawler-find 2>/dev/null | head -n 1)}

if [ ! -d "$TREE" ]; then
  echo "making $TREE ..." >&2
  python3 "$here/make_content_tree.py" "$TREE" || exit 1
fi
[ -x "$TRAWLER_FIND" ] || { echo "no trawler-find (build first)" >&2; exit 1; }
have_rg=1
command -v rg >/dev/null || { have_rg=0; echo "rg not installed: its columns are skipped" >&2; }

tool_cmd() {  # tool folder
  case $1 in
    trawler) echo "$PIN \"$TRAWLER_FIND\" --contains \"$NEEDLE\" --format paths \"$2\"" ;;
    grep) echo "$PIN grep -rlF \"$NEEDLE\" \"$2\"" ;;
    rg) echo "$PIN rg -l -F \"$NEEDLE\" \"$2\"" ;;
  esac
}
tools=(trawler grep)
[ $have_rg = 1 ] && tools+=(rg)

now() { date +%s.%N; }
time_once() {  # command -> seconds
  local start end
  start=$(now)
  eval "$1" >/dev/null 2>&1
  end=$(now)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f", m}'; }
drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }

declare -A samples
run_series() {  # label folder runs cold
  local label=$1 folder=$2 runs=$3 cold=$4 i tool
  for ((i = 0; i < runs; i++)); do
    for tool in "${tools[@]}"; do
      [ "$cold" = 1 ] && drop_caches
      samples[$label,$tool]+="$(time_once "$(tool_cmd "$tool" "$folder")") "
    done
  done
}

report() {  # label
  local label=$1 tool m
  declare -A med
  printf '%-28s' "$label"
  for tool in "${tools[@]}"; do
    m=$(printf '%s\n' ${samples[$label,$tool]} | median)
    med[$tool]=$m
    printf '  %-8s %7ss' "$tool" "$m"
  done
  printf '   trawler/grep %.2f' "$(echo "${med[trawler]} / ${med[grep]}" | bc -l)"
  [ $have_rg = 1 ] && printf '   trawler/rg %.2f' "$(echo "${med[trawler]} / ${med[rg]}" | bc -l)"
  printf '\n'
}

# One warm-up pass, then the warm series, then the cold ones.
for tool in "${tools[@]}"; do eval "$(tool_cmd "$tool" "$TREE")" >/dev/null 2>&1; done
run_series "warm, UTF-8 part" "$TREE/utf-8" "$RUNS" 0
run_series "warm, whole tree" "$TREE" "$RUNS" 0
cold=0
if [ "$RUNS_COLD" -gt 0 ] && [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
  cold=1
  run_series "cold, UTF-8 part" "$TREE/utf-8" "$RUNS_COLD" 1
  run_series "cold, whole tree" "$TREE" "$RUNS_COLD" 1
fi

echo "needle $NEEDLE, tree $TREE ($(du -sh "$TREE" | cut -f1), $(find "$TREE" -type f | wc -l) files)${PIN:+, $PIN}"
report "warm, UTF-8 part"
report "warm, whole tree"
if [ $cold = 1 ]; then
  report "cold, UTF-8 part"
  report "cold, whole tree"
else
  echo "cold runs skipped (they need root to drop the page cache)"
fi

# What each tool finds of the planted files, per encoding, and what else.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for tool in "${tools[@]}"; do eval "$(tool_cmd "$tool" "$TREE")" >"$out/$tool" 2>/dev/null; done
python3 - "$TREE/manifest.tsv" "$out" "${tools[@]}" <<'EOF'
import collections, os, sys
manifest, out, tools = sys.argv[1], sys.argv[2], sys.argv[3:]
rows = [line.rstrip("\n").split("\t") for line in open(manifest, encoding="utf-8")]
planted = {path: enc for kind, enc, path in rows if kind == "planted"}
order = list(dict.fromkeys(planted.values()))
total = collections.Counter(planted.values())
found = {}
for tool in tools:
    paths = set(os.path.normpath(l.rstrip("\n")) for l in open(os.path.join(out, tool), encoding="utf-8", errors="surrogateescape"))
    found[tool] = paths
print("%-14s %7s" % ("planted in", "files") + "".join("%10s" % t for t in tools))
for enc in order:
    print("%-14s %7d" % (enc, total[enc]) + "".join(
        "%10d" % sum(1 for p, e in planted.items() if e == enc and os.path.normpath(p) in found[t]) for t in tools))
print("%-14s %7d" % ("all", len(planted)) + "".join(
    "%10d" % sum(1 for p in planted if os.path.normpath(p) in found[t]) for t in tools))
print("%-14s %7s" % ("other files", "") + "".join(
    "%10d" % len([p for p in found[t] if p not in {os.path.normpath(q) for q in planted}]) for t in tools))
EOF
