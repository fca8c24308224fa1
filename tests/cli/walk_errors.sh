#!/bin/bash
# Runs trawler-find ($1) on a tree with a folder it cannot read: the folder is
# told on stderr as "trawler-find: PATH: REASON", the rest is listed, and the
# status is 2; --no-messages keeps the status and drops the line. --sort none
# lists the same rows in walk order. Needs a user who cannot read the folder:
# as root the search runs as nobody (setpriv); skipped (77) when neither works.
set -u
FIND=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C.UTF-8

WORK=$(mktemp -d)
trap 'chmod -R u+rwx "$WORK"; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/tree/open/sub" "$WORK/tree/locked/inside"
touch "$WORK/tree/open/a.h" "$WORK/tree/open/sub/b.h" "$WORK/tree/locked/inside/c.h"
chmod 755 "$WORK" "$WORK/tree"
chmod 700 "$WORK/tree/locked"

run=()
if [[ $(id -u) == 0 ]]; then
  command -v setpriv >/dev/null || { echo "skipped: no setpriv to drop root"; exit 77; }
  # The program is copied where the unprivileged user can reach it.
  cp "$FIND" "$WORK/trawler-find" && chmod 755 "$WORK/trawler-find"
  FIND=$WORK/trawler-find
  run=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
else
  chmod 000 "$WORK/tree/locked"
fi
if "${run[@]}" test -r "$WORK/tree/locked/inside"; then
  echo "skipped: the folder stays readable"
  exit 77
fi

failures=0
# shellcheck source=fixture_compare.sh
source "$HERE/fixture_compare.sh" || exit 2
run_find() { "${run[@]}" "$FIND" "$@"; }

T=$WORK/tree
rows="$T/open/a.h
$T/open/sub/b.h"
check "an unreadable folder is told and sets the status" 2 "$rows" \
  "trawler-find: $T/locked: Permission denied" -- --format paths --mask '*.h' "$T"
check "--no-messages keeps the status" 2 "$rows" "" -- --no-messages --format paths --mask '*.h' "$T"
check "nothing found and a failure: still 2" 2 "" \
  "trawler-find: $T/locked: Permission denied
ファイルが見つかりませんでした。" -- --format paths --mask '*.none' "$T"
check "one thread" 2 "$rows" "trawler-find: $T/locked: Permission denied" -- --threads 1 --format paths --mask '*.h' "$T"
check "unsorted, in walk order" 2 "$rows" \
  "trawler-find: $T/locked: Permission denied" -- --sort none --format paths --mask '*.h' "$T"
exit $((failures > 0))
