#!/usr/bin/env bash
# Many warm walks under CPU and disk load, to catch the rare run that waits
# far longer than the others (not a timed test: it reports, it never fails).
#
#   bench/walk_stress.sh [TREE]
#
# TREE defaults to /tmp/trawler-bench-tree (made by bench/make_tree.py when
# missing). Each of RUNS (default 100) runs is `trawler-find --format details
# --mask '*' TREE` after one untimed run, with beside it:
#   HOGS      busy loops (`yes > /dev/null`), default one per usable core;
#   DISK_MB   a writer that rewrites a file of this many MB next to the tree,
#             with fdatasync, over and over (default 256; 0: none);
#   CORES     a taskset list for the loops and the walks alike (default: all),
#             so that a shared machine is loaded on a few cores only;
#   QUOTA     percent of one core: the walks run in a CPU cgroup with that
#             quota (root only; unset: none), as in a container with a limit;
#   COLD_EVERY every this many runs, the run is made right after the caches
#             are dropped (root only, under flock /tmp/trawler-cold.lock;
#             default 0: never), as when the load pushed the tree out.
# A run still going after LIMIT seconds (default 20) gets the state of each
# of its threads written to the log folder (wait channel, kernel stack as
# root, and gdb's backtraces when gdb is installed) and is left to finish.
# Prints each run's wall and CPU time and, at the end, the median, the
# slowest runs and how loaded the host was. Programs come from the newest
# build*/ of the repository unless TRAWLER_FIND names one.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
TREE=${1:-/tmp/trawler-bench-tree}
TREE=${TREE%/}
RUNS=${RUNS:-100}
HOGS=${HOGS:-$(nproc)}
DISK_MB=${DISK_MB:-256}
CORES=${CORES:-}
QUOTA=${QUOTA:-}
LIMIT=${LIMIT:-20}
COLD_EVERY=${COLD_EVERY:-0}
TF=${TRAWLER_FIND:-$(ls -t "$repo"/build*/src/cli/trawler-find 2>/dev/null | head -n 1)}
[ -x "$TF" ] || { echo "trawler-find is not built" >&2; exit 2; }
if [ ! -d "$TREE" ]; then
  if [ $# -gt 0 ]; then echo "$TREE is not a folder" >&2; exit 2; fi
  python3 "$here/make_tree.py" "$TREE" || exit 2
fi

logs=$(mktemp -d /tmp/trawler-stress-XXXXXX)
pin=()
[ -n "$CORES" ] && pin=(taskset -c "$CORES")
hogs=()
writer=
cgroup=

cleanup() {
  local pid
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null; done
  if [ -n "$writer" ]; then
    touch "$logs/stop"
    # The writer's dd is its own child: ended by its id, then the loop.
    for pid in $(ps -o pid= --ppid "$writer" 2>/dev/null); do kill "$pid" 2>/dev/null; done
    kill "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    rm -f "$(dirname "$TREE")/trawler-stress-writer.$$"
  fi
  [ -n "$cgroup" ] && rmdir "$cgroup" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The CPU cgroup the walks run in, with the quota.
if [ -n "$QUOTA" ]; then
  period=100000
  quota=$((QUOTA * period / 100))
  if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
    cgroup=/sys/fs/cgroup/trawler-stress-$$
    mkdir "$cgroup" && echo "$quota $period" >"$cgroup/cpu.max" || { echo "cannot make $cgroup" >&2; exit 2; }
  else
    cgroup=/sys/fs/cgroup/cpu/trawler-stress-$$
    mkdir "$cgroup" && echo "$period" >"$cgroup/cpu.cfs_period_us" && echo "$quota" >"$cgroup/cpu.cfs_quota_us" ||
      { echo "cannot make $cgroup" >&2; exit 2; }
  fi
fi
# One run, in the cgroup when there is one; whatever runs first ends by
# exec'ing trawler-find, so a run's process id is trawler-find's.
walk=("${pin[@]}" "$TF" --format details --mask '*' "$TREE")
if [ -n "$cgroup" ]; then
  walk=("${pin[@]}" sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$cgroup" "$TF" --format details \
    --mask '*' "$TREE")
fi

# The state of every thread of a run that takes too long.
dump() {  # dump PID RUN
  local pid=$1 run=$2 out="$logs/run-$2-threads.txt" task
  {
    echo "run $run, pid $pid, $(date +%T), load $(cut -d' ' -f1-3 /proc/loadavg)"
    for task in /proc/"$pid"/task/*; do
      echo "--- thread $(basename "$task") $(cat "$task/comm" 2>/dev/null):" \
        "state $(cut -d' ' -f3 "$task/stat" 2>/dev/null), wchan $(cat "$task/wchan" 2>/dev/null)"
      cat "$task/stack" 2>/dev/null
    done
    if command -v gdb >/dev/null; then
      timeout 60 gdb -p "$pid" -batch -ex 'thread apply all bt' 2>/dev/null
    fi
  } >"$out" 2>&1
}

for ((i = 0; i < HOGS; i++)); do
  "${pin[@]}" yes >/dev/null &
  hogs+=($!)
done
if [ "$DISK_MB" -gt 0 ]; then
  target="$(dirname "$TREE")/trawler-stress-writer.$$"
  (
    while [ ! -e "$logs/stop" ]; do
      dd if=/dev/zero of="$target" bs=1M count="$DISK_MB" conv=fdatasync status=none
    done
  ) &
  writer=$!
fi

echo "tree: $TREE, trawler-find: $TF"
echo "load beside it: $HOGS busy loops, disk writer ${DISK_MB} MB${CORES:+, on cores $CORES}${QUOTA:+, walks at $QUOTA% of a core}"
echo "log folder: $logs"
"${walk[@]}" >/dev/null 2>&1
: >"$logs/times"
for ((run = 1; run <= RUNS; run++)); do
  cold=()
  if [ "$COLD_EVERY" -gt 0 ] && [ $((run % COLD_EVERY)) = 0 ]; then
    # The drop and the run under one hold of the lock.
    cold=(flock /tmp/trawler-cold.lock sh -c 'sync; echo 3 >/proc/sys/vm/drop_caches; exec "$@"' sh)
  else
    "${walk[@]}" >/dev/null 2>&1
  fi
  "${cold[@]}" /usr/bin/time -o "$logs/run" -f '%e %U %S %I' "${walk[@]}" >/dev/null 2>&1 &
  timer=$!
  (
    sleep "$LIMIT"
    # Down from the timer (and the lock's holder) to trawler-find.
    pid=$timer
    while [ -n "$pid" ] && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" != trawler-find ]; do
      pid=$(cat /proc/"$pid"/task/"$pid"/children 2>/dev/null)
      pid=${pid%% *}
    done
    [ -n "$pid" ] && dump "$pid" "$run"
  ) &
  watchdog=$!
  wait "$timer"
  kill "$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
  read -r wall user sys blocks <"$logs/run"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  echo "$wall $cpu $run $blocks" >>"$logs/times"
  note=
  [ -e "$logs/run-$run-threads.txt" ] && note="  (over $LIMIT s: threads in $logs/run-$run-threads.txt)"
  # Blocks read from the disk: a "warm" run that read many found its tree
  # pushed out of the cache (by the load, or by another program dropping it).
  printf 'run %4d  wall %7s s  cpu %6s s  read %7s KB  load %s%s\n' "$run" "$wall" "$cpu" "$((blocks / 2))" \
    "$(cut -d' ' -f1 /proc/loadavg)" "$note"
done

echo
sort -n "$logs/times" | awk -v runs="$RUNS" '
  { wall[NR] = $1; cpu[NR] = $2; id[NR] = $3; kb[NR] = $4 / 2 }
  END {
    median = (NR % 2) ? wall[(NR + 1) / 2] : (wall[NR / 2] + wall[NR / 2 + 1]) / 2
    printf "runs %d: median %.3f s, slowest %.3f s (run %d, cpu %.2f s, read %d KB), %.1f x the median\n",
      NR, median, wall[NR], id[NR], cpu[NR], kb[NR], wall[NR] / median
    slow = 0; cold = 0
    for (i = 1; i <= NR; i++) if (wall[i] > 5 * median) { slow++; if (kb[i] > 1024) cold++ }
    printf "runs over 5 x the median: %d, of which %d read more than 1 MB from the disk\n", slow, cold
  }'
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
