#!/usr/bin/env bash
# Times whole commands side by side on one tree, warm cache, best of 3.
#
#   bench/compare.sh [TREE]
#
# Without TREE, uses /tmp/trawler-bench-tree-varied (made by bench/make_tree.py when
# missing). Programs are taken from the newest build*/ folder of the
# repository unless TRAWLER_FIND or BENCH_WALKER name them. A command whose
# program is missing is skipped, and so is every ratio that needs it.
#
# To add a comparison: add a line to COMMANDS (name, then the command; it sees
# $TREE and the program variables, and its output goes to /dev/null), then a
# line "subject baseline" to RATIOS.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
TREE=${1:-/tmp/trawler-bench-tree-varied}
TREE=${TREE%/}
RUNS=${RUNS:-3}

newest() {  # newest existing build*/<relative path>
  ls -t "$repo"/build*/"$1" 2>/dev/null | head -n 1
}
TRAWLER_FIND=${TRAWLER_FIND:-$(newest src/cli/trawler-find)}
BENCH_WALKER=${BENCH_WALKER:-$(newest bench/bench_walker)}

# name|command|program it needs (empty: always there)
COMMANDS=(
  "find|find \"\$TREE\"|"
  "find-printf|find \"\$TREE\" -printf '%p %s %T@\n'|"
  "trawler-find|\"\$TRAWLER_FIND\" --mask '*' \"\$TREE\"|TRAWLER_FIND"
  "walker-names|\"\$BENCH_WALKER\" --walk-once names \"\$TREE\"|BENCH_WALKER"
  "walker-complete|\"\$BENCH_WALKER\" --walk-once complete \"\$TREE\"|BENCH_WALKER"
  "walker-complete-direct|\"\$BENCH_WALKER\" --walk-once complete-direct \"\$TREE\"|BENCH_WALKER"
  "find-printf-all|find \"\$TREE\" -printf '%p %s %T@ %A@ %B@ %M\n'|"
  "tf-details|\"\$TRAWLER_FIND\" --format details --mask '*' \"\$TREE\"|TRAWLER_FIND"
  "find-iname-h|find \"\$TREE\" -iname '*.h'|"
  "tf-mask-h|\"\$TRAWLER_FIND\" --mask '*.h' \"\$TREE\"|TRAWLER_FIND"
)
RATIOS=(
  "trawler-find find"
  "trawler-find find-printf"
  "walker-names find"
  "walker-complete find-printf"
  "walker-complete-direct find-printf"
  "tf-details find-printf-all"
  "tf-mask-h find-iname-h"
)

if [ ! -d "$TREE" ]; then
  if [ $# -gt 0 ]; then echo "$TREE is not a folder" >&2; exit 2; fi
  python3 "$here/make_tree.py" "$TREE" || exit 2
fi
echo "tree: $TREE ($(find "$TREE" | wc -l) entries by find), best of $RUNS, warm cache"

now() { date +%s%N; }
declare -A best
for line in "${COMMANDS[@]}"; do
  IFS='|' read -r name command needs <<<"$line"
  if [ -n "$needs" ] && [ ! -x "${!needs}" ]; then
    printf '%-22s skipped (%s not built)\n' "$name" "$needs"
    continue
  fi
  eval "$command" >/dev/null 2>&1  # warm the cache
  min=
  for ((i = 0; i < RUNS; i++)); do
    start=$(now)
    eval "$command" >/dev/null 2>&1
    elapsed=$(( $(now) - start ))
    if [ -z "$min" ] || [ "$elapsed" -lt "$min" ]; then min=$elapsed; fi
  done
  best[$name]=$min
  printf '%-22s %6.3f s   %s\n' "$name" "$(awk -v ns="$min" 'BEGIN { print ns / 1e9 }')" "$command"
done

echo
for pair in "${RATIOS[@]}"; do
  read -r subject baseline <<<"$pair"
  if [ -n "${best[$subject]:-}" ] && [ -n "${best[$baseline]:-}" ]; then
    printf '%-22s / %-16s %5.2f\n' "$subject" "$baseline" "$(awk -v a="${best[$subject]}" -v b="${best[$baseline]}" 'BEGIN { print a / b }')"
  fi
done

# Peak memory per row of a search whose every entry is a hit, beyond that of
# a search of the same tree that finds nothing.
if [ -x "$TRAWLER_FIND" ] && [ -x /usr/bin/time ]; then
  peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
  base=$(peak_kb "$TRAWLER_FIND" --mask '*.no-such-extension' "$TREE")
  full=$(peak_kb "$TRAWLER_FIND" --directories --format names "$TREE")
  read -r rows names < <("$TRAWLER_FIND" --directories --format names "$TREE" |
    awk '{ n++; s += length($0) } END { print n, s }')
  echo
  awk -v base="$base" -v full="$full" -v rows="$rows" -v names="$names" 'BEGIN {
    printf "memory per row   %6.1f bytes (%d rows, peak %d KB over %d KB; names average %.1f bytes)\n",
      (full - base) * 1024 / rows, rows, full, base, names / rows }'
fi
