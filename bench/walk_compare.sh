#!/usr/bin/env bash
# The walk side by side with find and fd on one tree, in one run, as ratios.
#
#   bench/walk_compare.sh [TREE]
#
# TREE defaults to /tmp/trawler-bench-tree-varied (made by bench/make_tree.py when
# missing). Warm: the median of PAIRS (default 7) alternating runs of each
# side, each timed run right after an untimed one; cold (only as root):
# ROUNDS (default 2) rounds, each side run after
# `sync; echo 3 > /proc/sys/vm/drop_caches` (run the script under
# `flock /tmp/trawler-cold.lock` when others measure on the machine too).
# Then the same warm rows on two cores (taskset -c 0,1 on both sides).
# Last, a tree holding one folder of BIGFILES (default 300,000) files: the
# longest gap between two calls of the message pump and the peak memory of
# a walk that reads every record's metadata, read ahead and direct, warm and
# cold, with all threads and with --threads 2. Programs come from the newest
# build*/ of the repository unless TRAWLER_FIND or BENCH_WALKER name them.
# BASELINE=PROGRAM runs an earlier trawler-find in every row too, alternating
# with the other two, and prints its time and ratio beside them (before and
# after a change, in one run). Each cold run holds /tmp/trawler-cold.lock.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
TREE=${1:-/tmp/trawler-bench-tree-varied}
TREE=${TREE%/}
PAIRS=${PAIRS:-7}
ROUNDS=${ROUNDS:-2}
BIGFILES=${BIGFILES:-300000}
BIG=${BIG:-/tmp/trawler-bench-bigfolder}

newest() { ls -t "$repo"/build*/"$1" 2>/dev/null | head -n 1; }
TF=${TRAWLER_FIND:-$(newest src/cli/trawler-find)}
BW=${BENCH_WALKER:-$(newest bench/bench_walker)}
BASE=${BASELINE:-}
FD=$(command -v fdfind || command -v fd || true)
[ -x "$TF" ] || { echo "trawler-find is not built" >&2; exit 2; }
[ -n "$FD" ] || { echo "fd (fdfind) is not installed" >&2; exit 2; }
[ -z "$BASE" ] || [ -x "$BASE" ] || { echo "$BASE (BASELINE) is not a program" >&2; exit 2; }

if [ ! -d "$TREE" ]; then
  if [ $# -gt 0 ]; then echo "$TREE is not a folder" >&2; exit 2; fi
  python3 "$here/make_tree.py" "$TREE" || exit 2
fi
cold=false
[ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ] && cold=true

. "$here/timing.sh"
# cold_ns COMMAND...: one run after the caches are dropped, under the machine's cold lock
cold_ns() {
  local ns
  exec 9>/tmp/trawler-cold.lock
  flock 9
  drop
  ns=$(elapsed_ns "$@")
  flock -u 9
  exec 9>&-
  echo "$ns"
}

# The rows, each trawler-find beside its peer. Targets ("Done when"): warm
# details <= 0.25 x find -printf, paths+dirs and *.h <= 0.8 x fd; cold
# paths+dirs and *.h <= 1.0 x fd, details <= 1.5 x fd -I . (which reads no
# metadata).
peer() {  # peer NAME [PREFIX...]: runs the row's peer
  local name=$1
  shift
  case $name in
    details) "$@" find "$TREE" -printf '%p %s %T@ %A@ %B@ %M\n' ;;
    paths+dirs) "$@" "$FD" -I . "$TREE" ;;
    "*.h") "$@" "$FD" -I -e h . "$TREE" ;;
  esac
}
ours() {  # ours NAME [PREFIX...]: runs the row's trawler-find
  local name=$1
  shift
  case $name in
    details) "$@" "${RUN_TF:-$TF}" --format details --mask '*' "$TREE" ;;
    paths+dirs) "$@" "${RUN_TF:-$TF}" --format paths --directories --mask '*' "$TREE" ;;
    "*.h") "$@" "${RUN_TF:-$TF}" --format paths --mask '*.h' "$TREE" ;;
  esac
}
base() {  # base NAME [PREFIX...]: the row's trawler-find, the baseline's
  RUN_TF=$BASE ours "$@"
}
# baseline_text TA TB TC: the baseline's figures, when there is one
baseline_text() {
  [ -n "$BASE" ] || return 0
  printf '   baseline %7s s   ratio %5s   after/before %5s' "$(secs "$3")" "$(ratio "$3" "$2")" "$(ratio "$1" "$3")"
}

echo "tree: $TREE ($(find "$TREE" | wc -l) entries), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "trawler-find: $TF"
[ -z "$BASE" ] || echo "baseline: $BASE"
echo

warm_rows() {  # warm_rows LABEL [PREFIX...]
  local label=$1
  shift
  local name a b ta tb td i
  for name in details paths+dirs "*.h"; do
    ours "$name" "$@" >/dev/null 2>&1; peer "$name" "$@" >/dev/null 2>&1
    : >/tmp/walk-compare-a; : >/tmp/walk-compare-b; : >/tmp/walk-compare-d
    for ((i = 0; i < PAIRS; i++)); do
      # Each timed run right after an untimed one of the same command: warm
      # even when something else on the machine dropped the caches meanwhile.
      ours "$name" "$@" >/dev/null 2>&1; elapsed_ns ours "$name" "$@" >>/tmp/walk-compare-a
      peer "$name" "$@" >/dev/null 2>&1; elapsed_ns peer "$name" "$@" >>/tmp/walk-compare-b
      if [ -n "$BASE" ]; then
        base "$name" "$@" >/dev/null 2>&1; elapsed_ns base "$name" "$@" >>/tmp/walk-compare-d
      fi
    done
    ta=$(median </tmp/walk-compare-a); tb=$(median </tmp/walk-compare-b)
    [ -z "$BASE" ] || td=$(median </tmp/walk-compare-d)
    printf '%-6s %-11s trawler %7s s   peer %7s s   ratio %5s%s   load %s\n' "$label" "$name" "$(secs "$ta")" \
      "$(secs "$tb")" "$(ratio "$ta" "$tb")" "$(baseline_text "$ta" "$tb" "${td:-}")" "$(cut -d' ' -f1 /proc/loadavg)"
  done
}

warm_rows warm
if $cold; then
  for name in details paths+dirs "*.h"; do
    : >/tmp/walk-compare-a; : >/tmp/walk-compare-b; : >/tmp/walk-compare-c; : >/tmp/walk-compare-d
    for ((i = 0; i < ROUNDS; i++)); do
      cold_ns ours "$name" >>/tmp/walk-compare-a
      cold_ns peer "$name" >>/tmp/walk-compare-b
      # details is held against fd, which reads no metadata.
      if [ "$name" = details ]; then cold_ns "$FD" -I . "$TREE" >>/tmp/walk-compare-c; fi
      [ -z "$BASE" ] || cold_ns base "$name" >>/tmp/walk-compare-d
    done
    ta=$(median </tmp/walk-compare-a); tb=$(median </tmp/walk-compare-b)
    td=
    [ -z "$BASE" ] || td=$(median </tmp/walk-compare-d)
    extra=
    if [ "$name" = details ]; then
      tc=$(median </tmp/walk-compare-c)
      extra="   fd -I . $(secs "$tc") s   ratio to fd $(ratio "$ta" "$tc")"
    fi
    printf '%-6s %-11s trawler %7s s   peer %7s s   ratio %5s%s%s   load %s\n' cold "$name" "$(secs "$ta")" \
      "$(secs "$tb")" "$(ratio "$ta" "$tb")" "$extra" "$(baseline_text "$ta" "$tb" "$td")" "$(cut -d' ' -f1 /proc/loadavg)"
  done
else
  echo "cold rows skipped (not root)"
fi
warm_rows 2core taskset -c 0,1

# One huge folder: pump gaps and peak memory.
if [ -x "$BW" ]; then
  if [ ! -d "$BIG/huge" ] || [ "$(find "$BIG/huge" -maxdepth 1 -type f | wc -l)" -lt "$BIGFILES" ]; then
    rm -rf "$BIG"
    mkdir -p "$BIG/huge" "$BIG/before/a" "$BIG/after/b"
    python3 - "$BIG/huge" "$BIGFILES" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    open(os.path.join(folder, "file-%07d.dat" % i), "w").close()
PY
  fi
  echo
  echo "one folder of $BIGFILES files ($BIG): every record's metadata read"
  big() {  # big LABEL MODE [THREADS]
    local label=$1 mode=$2 threads=${3:-}
    local out
    out=$( { /usr/bin/time -f 'peak_kb %M' "$BW" --walk-once "$mode" "$BIG" $threads >/dev/null; } 2>&1 | tr '\n' ' ')
    printf '%-32s %s\n' "$label" "$out"
  }
  for temp in warm cold; do
    if [ "$temp" = cold ] && ! $cold; then continue; fi
    for variant in "read ahead|complete|" "read ahead, --threads 2|complete|2" "direct|complete-direct|"; do
      IFS='|' read -r label mode threads <<<"$variant"
      if [ "$temp" = cold ]; then
        exec 9>/tmp/trawler-cold.lock
        flock 9
        drop
      else
        "$BW" --walk-once "$mode" "$BIG" $threads >/dev/null 2>&1
      fi
      big "$temp $label" "$mode" "$threads"
      if [ "$temp" = cold ]; then
        flock -u 9
        exec 9>&-
      fi
    done
  done
fi
rm -f /tmp/walk-compare-a /tmp/walk-compare-b /tmp/walk-compare-c /tmp/walk-compare-d
