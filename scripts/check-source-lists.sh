#!/usr/bin/env bash
# Fails when a source, resource or test file is named in no CMakeLists.txt of
# its folder or the folders above it: the lists are explicit, so a new file
# that nobody added would otherwise never be built or never run.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.qrc' 'tests/*.sh')
else
  files=$(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.qrc' -o -path './tests/*.sh' \) -print | sed 's|^\./||')
fi

# The words of every list, read once: a name is listed when it stands in a
# list as a whole word (grep -w's sense of one).
declare -A listed
for list in $(find . -path ./build -prune -o -name CMakeLists.txt -print | sed 's|^\./||'); do
  dir=.
  [[ "$list" == */* ]] && dir=${list%/*}
  while read -r word; do listed["$dir|$word"]=1; done < <(grep -o '[A-Za-z0-9_]\+' "$list" | sort -u)
done

is_listed() {  # is_listed DIR STEM
  if [[ "$2" =~ ^[A-Za-z0-9_]+$ ]]; then
    [ -n "${listed["$1|$2"]:-}" ]
  else
    grep -qw -- "$2" "$1/CMakeLists.txt"
  fi
}

missing=0
for file in $files; do
  [ -e "$file" ] || continue  # deleted but not yet committed
  name=${file##*/}
  stem=${name%.*}
  dir=.
  [[ "$file" == */* ]] && dir=${file%/*}
  found=0
  while :; do
    if [ -f "$dir/CMakeLists.txt" ] && is_listed "$dir" "$stem"; then
      found=1
      break
    fi
    [ "$dir" = "." ] && break
    if [[ "$dir" == */* ]]; then dir=${dir%/*}; else dir=.; fi
  done
  if [ "$found" = 0 ]; then
    echo "not in any CMakeLists.txt: $file"
    missing=1
  fi
done
exit "$missing"
