#!/bin/bash
# What the keeper costs while it keeps an index: its memory (resident, and
# the peak while it first reads the tree), the inotify watches it holds, the
# time from its start until it vouches for the index, the CPU it uses idle,
# the CPU it spends answering a search's question (QUESTIONS searches, 200 by
# default, that ask it), and how long a change takes to reach the index file
# (median of a loop).
#
# usage: keeper_measure.sh TRAWLER-FIND TREE [folders|marks] [CHANGES]
#   TREE: an existing tree (bench/make_tree.py makes one of 500,000 entries);
#   folders: per-folder inotify watches (the unprivileged keeper), marks:
#   file-system marks (as root); CHANGES: the changes timed (default 20).
# The index lives in a scratch XDG_CACHE_HOME; the tree is changed only in a
# folder of its own (keeper-bench/), removed at the end.
set -eu
FIND=$(realpath "$1")
TREE=$(realpath "$2")
MODE=${3:-folders}
CHANGES=${4:-20}
WORK=$(mktemp -d)
export XDG_CACHE_HOME=$WORK/cache TRAWLER_KEEPER_WATCH=$MODE
PROBE=$TREE/keeper-bench
cleanup() {
  [[ -n ${KEEPER:-} ]] && kill "$KEEPER" 2>/dev/null && wait "$KEEPER" 2>/dev/null
  rm -rf "$WORK" "$PROBE"
}
trap cleanup EXIT
mkdir -p "$PROBE"

now() { date +%s.%N; }
index_file() { ls "$XDG_CACHE_HOME"/trawler/index/*.idx; }
generation_changed() {  # waits until the index file is replaced; prints the seconds it took
  local before=$1 start=$2
  while [[ $(stat -c %i "$(index_file)") == "$before" ]]; do sleep 0.002; done
  echo "$(now) - $start" | bc
}
status() { grep "^$1:" /proc/"$KEEPER"/status | awk '{print $2}'; }
cpu_ticks() { awk '{print $14 + $15}' /proc/"$KEEPER"/stat; }
cpu_ns() { cut -d' ' -f1 /proc/"$KEEPER"/schedstat; }
watches() {
  local n=0 fd
  for fd in /proc/"$KEEPER"/fd/*; do
    [[ $(readlink "$fd") == anon_inode:inotify ]] || continue
    n=$((n + $(grep -c '^inotify wd:' /proc/"$KEEPER"/fdinfo/"${fd##*/}")))
  done
  echo $n
}

start=$(now)
"$FIND" --update-index "$TREE" >/dev/null
echo "index built in $(echo "$(now) - $start" | bc) s; file $(stat -c %s "$(index_file)") bytes"

inode=$(stat -c %i "$(index_file)")
start=$(now)
"$FIND" --keep-index 2>"$WORK/keeper.err" &
KEEPER=$!
took=$(generation_changed "$inode" "$start")
echo "keeper ($MODE): vouching after ${took} s (its first whole read of the tree)"
sleep 2
echo "keeper: resident $(status VmRSS) kB, peak $(status VmHWM) kB, inotify watches $(watches)"

ticks=$(cpu_ticks)
ns=$(cpu_ns)
sleep 10
echo "keeper: CPU while idle for 10 s: $(( $(cpu_ticks) - ticks )) ticks of $(getconf CLK_TCK)/s" \
  "($(( ($(cpu_ns) - ns) / 1000 )) us)"

QUESTIONS=${QUESTIONS:-200}
ns=$(cpu_ns)
for i in $(seq "$QUESTIONS"); do "$FIND" --index --format paths --mask 'no-such-name' "$TREE" >/dev/null 2>&1 || true; done
echo "keeper: CPU answering $QUESTIONS searches: $(( ($(cpu_ns) - ns) / 1000 )) us," \
  "$(( ($(cpu_ns) - ns) / 1000 / QUESTIONS )) us a question"

times=()
for i in $(seq "$CHANGES"); do
  inode=$(stat -c %i "$(index_file)")
  start=$(now)
  echo x >"$PROBE/change-$i.txt"
  times+=("$(generation_changed "$inode" "$start")")
  sleep 0.3
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "change to index file: median $(echo "$sorted" | sed -n "$(( (CHANGES + 1) / 2 ))p") s," \
  "max $(echo "$sorted" | tail -1) s over $CHANGES changes"
echo "keeper after the changes: resident $(status VmRSS) kB, peak $(status VmHWM) kB"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
