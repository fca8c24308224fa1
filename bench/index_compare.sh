#!/usr/bin/env bash
# Searches answered from an index side by side with plocate and with a live
# walk, on one tree, in one run, as ratios.
#
#   bench/index_compare.sh [TREE]
#
# TREE defaults to /tmp/trawler-bench-tree-varied (made by bench/make_tree.py
# when missing). The index lives in a cache folder of the bench's own
# (XDG_CACHE_HOME), made with trawler-find --update-index; plocate's database
# with updatedb -l 0 -U TREE. Each row: the median of PAIRS (default 7)
# alternating runs of each side, each timed run right after an untimed one
# (warm), first without a keeper, then with trawler-find --keep-index running
# (it keeps running for the rest). Then the same rows on two cores (taskset
# -c 0,1), where the index is also held against a live walk of the same
# query. Then a change seen by the next query: LOOPS (default 20) times a file
# is made and the query run until it lists it. With COLD=1 (root only) the *.h row is run after
# `sync; echo 3 > /proc/sys/vm/drop_caches` as well (hold
# flock /tmp/trawler-cold.lock around the script when others measure too).
# trawler-find comes from the newest build*/ unless TRAWLER_FIND names it.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
TREE=${1:-/tmp/trawler-bench-tree-varied}
TREE=${TREE%/}
PAIRS=${PAIRS:-7}
LOOPS=${LOOPS:-20}
COLD=${COLD:-0}

newest() { ls -t "$repo"/build*/"$1" 2>/dev/null | head -n 1; }
TF=${TRAWLER_FIND:-$(newest src/cli/trawler-find)}
[ -x "$TF" ] || { echo "trawler-find is not built" >&2; exit 2; }
command -v plocate >/dev/null && command -v updatedb >/dev/null || { echo "plocate is not installed" >&2; exit 2; }

if [ ! -d "$TREE" ]; then
  if [ $# -gt 0 ]; then echo "$TREE is not a folder" >&2; exit 2; fi
  python3 "$here/make_tree.py" "$TREE" || exit 2
fi

work=$(mktemp -d /tmp/trawler-index-bench.XXXXXX)
keeper=
trap '[ -n "$keeper" ] && kill "$keeper" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
DB=$work/plocate.db

. "$here/timing.sh"
load() { cut -d' ' -f1-3 /proc/loadavg; }

# The rows: ours and the peer it is held against, with the issue's target.
ours() {  # ours ROW [PREFIX...]
  local row=$1
  shift
  case $row in
    "*.h") "$@" "$TF" --index --format paths --mask '*.h' "$TREE" ;;
    kanji2) "$@" "$TF" --index --format paths --mask '*資料*' "$TREE" ;;
    details) "$@" "$TF" --index --format details --mask '*' "$TREE" ;;
    update) "$@" "$TF" --update-index "$TREE" ;;
  esac
}
peer() {  # peer ROW [PREFIX...]
  local row=$1
  shift
  case $row in
    "*.h") "$@" plocate -d "$DB" '*.h' ;;
    kanji2) "$@" plocate -d "$DB" '資料' ;;
    details | update) "$@" "$TF" --no-index --format details --mask '*' "$TREE" ;;
  esac
}
live() {  # live ROW [PREFIX...]: the same query walked live
  local row=$1
  shift
  case $row in
    "*.h") "$@" "$TF" --no-index --format paths --mask '*.h' "$TREE" ;;
    kanji2) "$@" "$TF" --no-index --format paths --mask '*資料*' "$TREE" ;;
    details | update) "$@" "$TF" --no-index --format details --mask '*' "$TREE" ;;
  esac
}
peer_name() {
  case $1 in
    "*.h") echo "plocate '*.h'" ;;
    kanji2) echo "plocate 資料" ;;
    details | update) echo "live details walk" ;;
  esac
}
target() {
  case $1 in
    "*.h" | kanji2) echo "<= 1.0" ;;
    details | update) echo "<= 0.5" ;;
  esac
}

pairs() {  # pairs A B ROW [PREFIX...]: median ns of A and of B, alternating
  local a=$1 b=$2 row=$3 i
  shift 3
  : >"$work/a"; : >"$work/b"
  "$a" "$row" "$@" >/dev/null 2>&1; "$b" "$row" "$@" >/dev/null 2>&1
  for ((i = 0; i < PAIRS; i++)); do
    "$a" "$row" "$@" >/dev/null 2>&1; elapsed_ns "$a" "$row" "$@" >>"$work/a"
    "$b" "$row" "$@" >/dev/null 2>&1; elapsed_ns "$b" "$row" "$@" >>"$work/b"
  done
  echo "$(median <"$work/a") $(median <"$work/b")"
}

echo "tree: $TREE ($(find "$TREE" | wc -l) entries), $(nproc) cores, load $(load)"
echo "trawler-find: $TF"
start=$(now)
"$TF" --update-index "$TREE" >/dev/null || { echo "--update-index failed" >&2; exit 2; }
built=$(( $(now) - start ))
start=$(now)
updatedb -l 0 -U "$TREE" -o "$DB" || exit 2
located=$(( $(now) - start ))
echo "index built in $(secs "$built") s ($(du -k "$XDG_CACHE_HOME" | tail -n 1 | cut -f1) KB);" \
  "updatedb in $(secs "$located") s ($(( $(stat -c %s "$DB") / 1024 )) KB)"
echo "hits: *.h $(ours '*.h' | wc -l) (plocate $(peer '*.h' | wc -l)), kanji2 (*資料*) $(ours kanji2 | wc -l)" \
  "(plocate $(peer kanji2 | wc -l)), details $(ours details | wc -l) lines"
# The answer is the live walk's.
for row in "*.h" kanji2 details; do
  if ! cmp -s <(ours "$row" 2>&1) <(live "$row" 2>&1); then echo "MISMATCH: $row from the index differs from the live walk"; fi
done
echo

printf '%-6s %-8s %10s %10s %7s %-8s %s\n' cores row index peer ratio target "peer (load)"
rows() {  # rows LABEL [PREFIX...]
  local label=$1 row ta tb
  shift
  for row in "*.h" kanji2 details update; do
    read -r ta tb < <(pairs ours peer "$row" "$@")
    printf '%-6s %-8s %9ss %9ss %7s %-8s %s (%s)\n' "$label" "$row" "$(secs "$ta")" "$(secs "$tb")" \
      "$(ratio "$ta" "$tb")" "$(target "$row")" "$(peer_name "$row")" "$(load)"
  done
}
rows all
# A keeper that has watched the folder since its index was written.
"$TF" --keep-index >"$work/keeper.log" 2>&1 &
keeper=$!
for ((i = 0; i < 50; i++)); do
  grep -q '^root 1 [0-9]* [1-9]' "$XDG_CACHE_HOME/trawler/index/keeper.state" 2>/dev/null && break
  sleep 0.1
done
rows keeper
rows 2core taskset -c 0,1
# On two cores no answer from the index may be slower than the live walk.
for row in "*.h" kanji2; do
  read -r ta tb < <(pairs ours live "$row" taskset -c 0,1)
  printf '%-6s %-8s %9ss %9ss %7s %-8s %s (%s)\n' 2core "$row" "$(secs "$ta")" "$(secs "$tb")" "$(ratio "$ta" "$tb")" \
    "<= 1.0" "live walk of the same query" "$(load)"
done

if [ "$COLD" = 1 ] && [ "$(id -u)" = 0 ]; then
  : >"$work/a"; : >"$work/b"; : >"$work/c"
  for ((i = 0; i < 3; i++)); do
    sync; echo 3 >/proc/sys/vm/drop_caches; elapsed_ns ours "*.h" >>"$work/a"
    sync; echo 3 >/proc/sys/vm/drop_caches; elapsed_ns peer "*.h" >>"$work/b"
    sync; echo 3 >/proc/sys/vm/drop_caches; elapsed_ns live "*.h" >>"$work/c"
  done
  ta=$(median <"$work/a"); tb=$(median <"$work/b"); tc=$(median <"$work/c")
  printf '%-6s %-8s %9ss %9ss %7s %-8s %s (%s); live walk %ss\n' cold "*.h" "$(secs "$ta")" "$(secs "$tb")" \
    "$(ratio "$ta" "$tb")" "" "plocate '*.h'" "$(load)" "$(secs "$tc")"
fi

# A change is in the next answer: a new file in a folder deep in the tree,
# then the query run until it lists the file.
echo
deep=$(find "$TREE" -mindepth 3 -type d -not -path '*/.*' | head -n 1)
worst=0
late=0
for ((i = 0; i < LOOPS; i++)); do
  name="index-bench-change-$$-$i.h"
  start=$(now)
  : >"$deep/$name"
  first=true
  until "$TF" --index --format paths --mask "$name" "$TREE" 2>/dev/null | grep -q "$name"; do
    first=false
    [ $(( $(now) - start )) -gt 2000000000 ] && break
  done
  seen=$(( $(now) - start ))
  [ "$seen" -gt "$worst" ] && worst=$seen
  $first || late=$((late + 1))
  rm -f "$deep/$name"
done
echo "a new file: listed by the very next query $((LOOPS - late)) of $LOOPS times; the longest wait" \
  "$(secs "$worst") s (load $(load))"
