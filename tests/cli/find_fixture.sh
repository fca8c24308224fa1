#!/bin/bash
# Runs trawler-find ($1) on a fixture tree with fixed sizes and times and
# compares its exact output and exit status with what each case expects.
set -u
FIND=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C.UTF-8 TZ=Asia/Tokyo

WORK=$(mktemp -d)
trap 'chmod -R u+w "$WORK"; rm -rf "$WORK"' EXIT
cd "$WORK"
mkdir -p tree/sub/deep tree/sub/lib.old tree/.hidden
stamp() {  # stamp FILE 'YYYY-MM-DD HH:MM[:SS]': modified then, accessed a minute later
  touch -m -d "$2" "$1" && touch -a -d "$2 +1 minute" "$1"
}
truncate -s 1234567 tree/a.txt;      stamp tree/a.txt '1999-03-05 14:07:30'
truncate -s 0 tree/README;           stamp tree/README '2024-03-10 09:00'
truncate -s 2048 tree/ro.dat;        stamp tree/ro.dat '2024-03-01 12:00'; chmod a-w tree/ro.dat
truncate -s 1024 tree/sub/b.h;       stamp tree/sub/b.h '2024-02-28 23:59:41'
truncate -s 1025 tree/sub/deep/c.h;  stamp tree/sub/deep/c.h '2024-03-10 00:00'
mkfifo tree/pipe;                    stamp tree/pipe '2024-01-15 08:30'
touch tree/.profile tree/.hidden/x.txt tree/sub/.h

failures=0
# shellcheck source=fixture_compare.sh
source "$HERE/fixture_compare.sh" || exit 2
# A birth time cannot be set: the created column is compared as a placeholder.
run_find() {
  "$FIND" "$@" | LC_ALL=C sed -E 's#^(.{60}  .{13}  [0-9/: ]{16}  )([0-9/: ]{16}|<不明> {10})#\1CREATED         #'
  return "${PIPESTATUS[0]}"
}

check "details sorted by name" 0 \
"$(cat <<'T'
README                                                                    0  2024/03/10 09:00  CREATED           10 Mar 2024        tree
a.txt                      plain text document                    1,234,567  1999/03/05 14:07  CREATED           5 Mar 1999        tree
b.h                        C header                                   1,024  2024/02/28 23:59  CREATED           29 Feb 2024        tree/sub
c.h                        C header                                   1,025  2024/03/10 00:00  CREATED           10 Mar 2024        tree/sub/deep
pipe                                                                      0  2024/01/15 08:30  CREATED           15 Jan 2024     S  tree
ro.dat                     unknown                                    2,048  2024/03/01 12:00  CREATED           1 Mar 2024     R  tree
全ファイル 6個( 1,238,664 byte)
T
)" "" -- --sort name tree

check "mask, default sort by folder" 0 $'tree/sub/b.h\ntree/sub/deep/c.h' "" -- --mask '*.H' --format paths tree/
check "maximum size includes 1024 bytes" 0 $'README\nb.h\npipe' "" -- --max-size 1 --format names --sort name tree
check "minimum size, size descending" 0 $'a.txt\nro.dat' "" -- --min-size 2 --format names --sort size,desc tree
check "read-only class only" 0 'ro.dat' "" -- --attributes R --format names tree
check "system class only" 0 'pipe' "" -- --attributes S --format names tree
check "no extension with folders" 0 $'README\ndeep\npipe\nsub' "" -- --no-extension --directories --format names --sort name tree
check "inverted masks" 0 $'README\npipe\nro.dat' "" -- --invert --mask '*.h|*.txt' --format names --sort name tree
check "between, later day first" 0 $'README\nc.h\nro.dat' "" -- --between 2024-03-10 2024-03-01 --format names --sort name tree
check "between on accessed" 0 $'README\nc.h' "" -- --between 2024-03-10 2024-03-02 --date-field accessed --format names --sort name tree
# The table: BOM, header, CR LF; the created columns are compared as placeholders.
csv_out=$("$FIND" --format csv --mask '*.h' --sort name tree | LC_ALL=C sed -E 's/\r$/<CR>/; s#(,[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{5},)[^,]*#\1CREATED#; s#(,[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[^,]*,)[^,]*#\1CREATED#')
csv_expected="$(printf '\xEF\xBB\xBF')$(cat <<'T'
ファイル名,種類,サイズ,更新日時,作成日時,アクセス日,属性,格納先,サイズ(バイト),更新日時(ISO 8601),作成日時(ISO 8601),アクセス日時(ISO 8601)<CR>
b.h,C header,"1,024",2024/02/28 23:59,CREATED,29 Feb 2024,,tree/sub,1024,2024-02-28T23:59:41+09:00,CREATED,2024-02-29T08:00:41+09:00<CR>
c.h,C header,"1,025",2024/03/10 00:00,CREATED,10 Mar 2024,,tree/sub/deep,1025,2024-03-10T00:00:00+09:00,CREATED,2024-03-10T08:01:00+09:00<CR>
T
)"
if [[ $csv_out != "$csv_expected" ]]; then
  failures=$((failures + 1))
  echo "FAIL: --format csv"
  diff <(printf '%s\n' "$csv_expected") <(printf '%s\n' "$csv_out") | sed 's/^/  /'
fi

check "modified descending" 0 $'README\nc.h\nro.dat\nb.h\npipe\na.txt' "" -- --sort modified,desc --format names tree
check "nothing found" 1 "" "ファイルが見つかりませんでした。" -- --mask '*.zz' tree
check "malformed mask" 2 "" "trawler-find: '[' は不正なマスクです (2 バイト目)" -- --mask '*.txt|[' tree
check "missing folder" 2 "" "trawler-find: nope: no such folder, or it cannot be read" -- nope
check "a file is no folder" 2 "" "trawler-find: tree/a.txt: not a folder" -- tree/a.txt
check "bad value" 2 "" $'trawler-find: --max-count: \'0\' is not a positive whole number\nTry \'trawler-find --help\' for more information.' -- --max-count 0 tree
check "version" 0 "trawler-find (Trawler) 1.02" "" -- --version

# The hit limit: exactly one row, whichever .h the walk meets first.
lines=$("$FIND" --max-count 1 --mask '*.h' --format paths tree | wc -l)
if [[ $lines != 1 ]]; then
  failures=$((failures + 1))
  echo "FAIL: --max-count 1 printed $lines lines"
fi
# --help goes to stdout with status 0.
if ! "$FIND" --help | grep -q -- '--between DATE DATE'; then
  failures=$((failures + 1))
  echo "FAIL: --help"
fi

fail() {
  failures=$((failures + 1))
  echo "FAIL: $*"
}

# Output errors: a full disk and a closed standard output are reported with
# status 2, on every path that writes; a reader that stops early is not an
# error.
for args in "--format names tree" "--help" "--version"; do
  # shellcheck disable=SC2086
  err=$("$FIND" $args 2>&1 >/dev/full); status=$?
  [[ $status == 2 && $err == "trawler-find: write error: No space left on device" ]] ||
    fail "$args into /dev/full: status $status, stderr '$err'"
done
err=$("$FIND" --format names tree 2>&1 >&-); status=$?
[[ $status == 2 && $err == "trawler-find: write error: Bad file descriptor" ]] ||
  fail "closed stdout: status $status, stderr '$err'"
mkdir many
(cd many && seq -f "file-with-a-rather-long-name-%06g.txt" 1 6000 | xargs touch)
"$FIND" --format paths many 2>"$WORK/pipe-err" | head -c 100 >/dev/null
[[ ! -s $WORK/pipe-err ]] || fail "closed pipe: stderr '$(cat "$WORK/pipe-err")'"
# The same with SIGPIPE ignored, as some parents start their children.
(trap '' PIPE; "$FIND" --format paths many 2>"$WORK/pipe-err" | head -c 100 >/dev/null
 exit "${PIPESTATUS[0]}"); status=$?
[[ $status == 0 && ! -s $WORK/pipe-err ]] ||
  fail "closed pipe, SIGPIPE ignored: status $status, stderr '$(cat "$WORK/pipe-err")'"

# Names with control characters: exact bytes into a pipe or file, escaped
# on a terminal; -0 keeps a newline in a name intact for xargs -0.
mkdir -p odd/$'dir\e]0;title\a'
touch odd/$'new\nline' odd/$'tab\there' odd/'back\slash' odd/$'caf\xe9'
(cd odd/$'dir\e]0;title\a' && seq -f "f%g" 1 200 | xargs touch)
"$FIND" --format names --sort name --mask '*e*|*a*' odd >"$WORK/out"
cmp -s "$WORK/out" <(printf 'back\\slash\ncaf\xe9\nnew\nline\ntab\there\n') || fail "names into a pipe are not exact"
"$FIND" -0 --format paths --mask $'new\nline' odd | xargs -0 stat -c %n >"$WORK/xargs" 2>&1
[[ $(cat "$WORK/xargs") == $'odd/new\nline' ]] || fail "-0 with xargs -0: $(cat "$WORK/xargs")"
"$FIND" --print0 --format names --sort name --mask 'tab*|back*' odd >"$WORK/out"
cmp -s "$WORK/out" <(printf 'back\\slash\0tab\there\0') || fail "--print0 names"
err=$("$FIND" -0 odd 2>&1); status=$?
[[ $status == 2 && $err == *"-0/--print0 needs --format names or --format paths"* ]] ||
  fail "-0 with details: status $status, stderr '$err'"
# On a terminal (script gives the program one): stdout escaped as ls -b
# shows it; the terminal turns each line feed into CR LF.
tty_out=$(script -qec "'$FIND' --format names --sort name --mask '*e*|*a*' odd" /dev/null | tr -d '\r')
[[ $tty_out == $'back\\\\slash\ncaf\\351\nnew\\nline\ntab\\there' ]] || fail "terminal stdout: '$tty_out'"
# --progress: escaped on a terminal stderr, exact into a file, each stream
# judged by itself.
tty_err=$(script -qec "'$FIND' --progress --mask none odd 2>&1 >/dev/null" /dev/null)
[[ $tty_err == *'dir\033]0;title\a/'* && $tty_err != *$'\e]0;'* ]] ||
  fail "terminal --progress: $(printf '%s' "$tty_err" | od -c | head -3)"
script -qec "'$FIND' --progress --mask none odd 2>'$WORK/progress' >/dev/null" /dev/null >/dev/null
[[ $(cat "$WORK/progress") == *$'dir\e]0;title\a/'* ]] || fail "--progress into a file is not exact"

if [[ $failures != 0 ]]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
