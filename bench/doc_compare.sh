#!/usr/bin/env bash
# Times trawler-find --contains on a folder of office documents and PDFs
# beside the indexed desktop search of Debian's recoll package (recollindex
# building its index from scratch in a configuration folder of its own, then
# recollq asking it), in one run, and counts what each finds per kind of
# document (bench/make_doc_corpus.py's manifest: planted phrases, furigana
# decoys, the zip bomb).
#
#   bench/doc_compare.sh [CORPUS]
#
# CORPUS defaults to /tmp/trawler-doc-corpus (made when missing). RUNS warm
# runs (default 5) alternate between the commands:
#   first     trawler-find with an empty text cache (it fills the cache)
#   no-cache  trawler-find --no-cache
#   cached    trawler-find again, with the cache the first run left
#   index     recollindex from scratch (a fresh configuration folder)
#   query     recollq on that index
# and, as root, RUNS_COLD cold runs (default 2) of each after dropping the
# page cache (under flock /tmp/trawler-cold.lock). The figures are medians.
# The peak memory of a first search is /usr/bin/time -v's maximum resident
# set size. TRAWLER_FIND names the program (default: the newest build*/).
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
CORPUS=${1:-/tmp/trawler-doc-corpus}
CORPUS=${CORPUS%/}
RUNS=${RUNS:-5}
RUNS_COLD=${RUNS_COLD:-2}
PHRASE=${PHRASE:-特別見積条件}
PIN=${PIN:-}
TRAWLER_FIND=${TRAWLER_FIND:-$(ls -t "$repo"/build*/src/cli/trawler-find 2>/dev/null | head -n 1)}

if [ ! -d "$CORPUS" ]; then
  echo "making $CORPUS ..." >&2
  python3 "$here/make_doc_corpus.py" "$CORPUS" >&2 || exit 1
fi
[ -x "$TRAWLER_FIND" ] || { echo "no trawler-find (build first)" >&2; exit 1; }
have_recoll=1
command -v recollindex >/dev/null && command -v recollq >/dev/null || {
  have_recoll=0
  echo "recoll not installed: its columns are skipped" >&2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.3f", m}'; }
drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }

trawler() { $PIN "$TRAWLER_FIND" --contains "$PHRASE" --format paths "$@" "$CORPUS"; }
recoll_config() {  # a fresh configuration folder for the corpus
  rm -rf "$work/recoll"
  mkdir -p "$work/recoll"
  printf 'topdirs = %s\nloglevel = 1\n' "$CORPUS" >"$work/recoll/recoll.conf"
}
run_cmd() {  # name -> runs it once, output to $work/NAME.out
  case $1 in
    first) rm -rf "$XDG_CACHE_HOME"; trawler >"$work/first.out" 2>"$work/first.err" ;;
    no-cache) trawler --no-cache >"$work/no-cache.out" 2>/dev/null ;;
    cached) trawler >"$work/cached.out" 2>/dev/null ;;
    index) $PIN recollindex -c "$work/recoll" >/dev/null 2>&1 ;;
    query) $PIN recollq -c "$work/recoll" -b "$PHRASE" >"$work/query.out" 2>/dev/null ;;
  esac
}
prepare() {  # name: what must hold before it runs, untimed
  case $1 in
    cached) [ -d "$XDG_CACHE_HOME/trawler" ] || run_cmd first ;;
    index) recoll_config ;;
    query) [ -d "$work/recoll/xapiandb" ] || { recoll_config; run_cmd index; } ;;
  esac
}
time_once() {  # name -> seconds
  local start end
  prepare "$1"
  start=$(now)
  run_cmd "$1"
  end=$(now)
  echo "$end - $start" | bc -l
}

names=(first no-cache cached)
[ $have_recoll = 1 ] && names+=(index query)
declare -A warm cold
for ((i = 0; i < RUNS; i++)); do
  for n in "${names[@]}"; do warm[$n]+="$(time_once "$n") "; done
done
if [ "$(id -u)" = 0 ] && [ "$RUNS_COLD" -gt 0 ]; then
  exec 9>/tmp/trawler-cold.lock
  for ((i = 0; i < RUNS_COLD; i++)); do
    for n in "${names[@]}"; do
      prepare "$n"
      flock 9
      drop_caches
      start=$(now)
      run_cmd "$n"
      end=$(now)
      flock -u 9
      cold[$n]+="$(echo "$end - $start" | bc -l) "
    done
  done
fi

# Peak memory of a first search.
rm -rf "$XDG_CACHE_HOME"
peak=$(/usr/bin/time -v "$TRAWLER_FIND" --contains "$PHRASE" --format paths "$CORPUS" 2>&1 >/dev/null |
  awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}')

# The final first and query outputs are the found sets.
rm -rf "$XDG_CACHE_HOME"
run_cmd first
[ $have_recoll = 1 ] && { recoll_config; run_cmd index; run_cmd query; }
sed -n 's|^file://||p' "$work/query.out" 2>/dev/null >"$work/recoll.found"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; ${PIN:-no pinning}"
echo
echo "| command | warm (s) | cold (s) |"
echo "|---|---:|---:|"
for n in "${names[@]}"; do
  w=$(tr ' ' '\n' <<<"${warm[$n]}" | grep . | median)
  c=$( [ -n "${cold[$n]:-}" ] && tr ' ' '\n' <<<"${cold[$n]}" | grep . | median || echo "-")
  echo "| $n | $w | $c |"
done
echo
echo "peak memory of a first search: ${peak} MB"
echo "trawler-find's messages: $(tr '\n' ';' <"$work/first.err")"
echo
python3 - "$CORPUS" "$work/first.out" "$work/recoll.found" <<'PY'
import collections, os, sys
corpus, *outs = sys.argv[1:]
def found(path):
    if not os.path.exists(path):
        return None
    return {os.path.relpath(l.strip(), corpus) for l in open(path, encoding="utf-8") if l.strip()}
sets = [found(p) for p in outs]
rows = collections.OrderedDict()
for line in open(f"{corpus}/manifest.tsv", encoding="utf-8"):
    role, kind, path = line.rstrip("\n").split("\t")
    row = rows.setdefault(kind, {"planted": 0, "other": 0, "role": role, "hits": [[0, 0] for _ in sets]})
    if role == "planted":
        row["planted"] += 1
    elif role != "plain":
        row["other"] += 1
        row["role"] = role
    for i, s in enumerate(sets):
        if s is not None and path in s:
            row["hits"][i][0 if role == "planted" else 1] += 1
print("| kind | planted | trawler-find | recollq |")
print("|---|---:|---:|---:|")
for kind, row in rows.items():
    cells = []
    for i, s in enumerate(sets):
        if s is None:
            cells.append("-")
        elif row["planted"]:
            cells.append(f"{row['hits'][i][0]}/{row['planted']}" + (f" (+{row['hits'][i][1]} wrong)" if row['hits'][i][1] else ""))
        else:
            cells.append(f"{row['hits'][i][1]} of {row['other']} {row['role']}")
    print(f"| {kind} | {row['planted'] or row['role']} | " + " | ".join(cells) + " |")
PY
