#!/usr/bin/env bash
# trawler-find --update-index of an unchanged tree beside a live
# `--format details` walk of the same tree, in one run, as ratios.
#
#   bench/index_update_compare.sh [TREE]
#
# TREE defaults to /tmp/trawler-bench-tree-varied (made by bench/make_tree.py
# when missing). The index is kept in a cache folder of the run's own. Warm:
# the median of PAIRS (default 7) alternating runs of each side; cold (only as
# root): ROUNDS (default 2) rounds, each side run after
# `sync; echo 3 > /proc/sys/vm/drop_caches` under `flock /tmp/trawler-cold.lock`.
# Then the warm rows on two cores (taskset -c 0,1 on both sides), and with a
# keeper running (trawler-find --keep-index, which vouches for the index). Also: the
# index file's size per entry, and the time a reader takes to map and check
# it (--index-status reads and checks every file).
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
TREE=${1:-/tmp/trawler-bench-tree-varied}
TREE=${TREE%/}
PAIRS=${PAIRS:-7}
ROUNDS=${ROUNDS:-2}

newest() { ls -t "$repo"/build*/"$1" 2>/dev/null | head -n 1; }
TF=${TRAWLER_FIND:-$(newest src/cli/trawler-find)}
[ -x "$TF" ] || { echo "trawler-find is not built" >&2; exit 2; }
if [ ! -d "$TREE" ]; then
  if [ $# -gt 0 ]; then echo "$TREE is not a folder" >&2; exit 2; fi
  python3 "$here/make_tree.py" "$TREE" || exit 2
fi
cold=false
[ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ] && cold=true

work=$(mktemp -d /tmp/trawler-index-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"

. "$here/timing.sh"

update() { "$@" "$TF" --update-index "$TREE"; }
details() { "$@" "$TF" --no-index --format details "$TREE"; }

"$TF" --update-index "$TREE" >/dev/null || exit 2
file=$(ls "$XDG_CACHE_HOME"/trawler/index/*.idx)
entries=$("$TF" --index-status --format json | sed 's/.*"entries":\([0-9]*\).*/\1/')
bytes=$(stat -c %s "$file")
echo "tree: $TREE, $entries entries; index file $bytes bytes ($(ratio "$bytes" "$entries") bytes per entry, names included)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

row() {  # row LABEL PREFIX...
  local label=$1
  shift
  local a=() b=()
  for _ in $(seq "$PAIRS"); do
    a+=("$(elapsed_ns update "$@")")
    b+=("$(elapsed_ns details "$@")")
  done
  local ma mb
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  printf '%-28s %8ss %8ss %6s\n' "$label" "$(secs "$ma")" "$(secs "$mb")" "$(ratio "$ma" "$mb")"
}

printf '%-28s %9s %9s %6s\n' "" "update" "details" "ratio"
row "warm, all cores"
row "warm, 2 cores" taskset -c 0,1
if $cold; then
  a=() b=()
  for _ in $(seq "$ROUNDS"); do
    a+=("$(flock /tmp/trawler-cold.lock bash -c 'sync; echo 3 > /proc/sys/vm/drop_caches; s=$(date +%s%N); "$0" --update-index "$1" >/dev/null 2>&1; echo $(( $(date +%s%N) - s ))' "$TF" "$TREE")")
    b+=("$(flock /tmp/trawler-cold.lock bash -c 'sync; echo 3 > /proc/sys/vm/drop_caches; s=$(date +%s%N); "$0" --no-index --format details "$1" >/dev/null 2>&1; echo $(( $(date +%s%N) - s ))' "$TF" "$TREE")")
  done
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  printf '%-28s %8ss %8ss %6s\n' "cold, all cores" "$(secs "$ma")" "$(secs "$mb")" "$(ratio "$ma" "$mb")"
fi
# With a keeper that watches the whole tree, an update has nothing to look at.
"$TF" --keep-index >/dev/null 2>&1 &
keeper=$!
for _ in $(seq 300); do
  grep -q "^root 1 " "$XDG_CACHE_HOME/trawler/index/keeper.state" 2>/dev/null && break
  sleep 0.1
done
row "warm, a keeper running"
kill "$keeper"
wait "$keeper" 2>/dev/null
status=()
for _ in $(seq "$PAIRS"); do status+=("$(elapsed_ns "$TF" --index-status)"); done
echo "--index-status (maps the file and checks its checksum and bounds): $(secs "$(printf '%s\n' "${status[@]}" | median)")s"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
