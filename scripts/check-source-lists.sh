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

missing=0
for file in $files; do
  [ -e "$file" ] || continue  # deleted but not yet committed
  name=$(basename "$file")
  stem=${name%.*}
  dir=$(dirname "$file")
  found=0
  while :; do
    if [ -f "$dir/CMakeLists.txt" ] && grep -qw -- "$stem" "$dir/CMakeLists.txt"; then
      found=1
      break
    fi
    [ "$dir" = "." ] && break
    dir=$(dirname "$dir")
  done
  if [ "$found" = 0 ]; then
    echo "not in any CMakeLists.txt: $file"
    missing=1
  fi
done
exit "$missing"
