#!/bin/bash
# `cmake --install` of the keeper's unit and autostart entry (build $1): for
# the system's prefix they go where systemd's user manager and the desktops
# look (/usr/lib/systemd/user, /etc/xdg/autostart), for a prefix of the
# user's (~/.local) below it; both name trawler-find as installed, and the
# entry is valid.
set -u
BUILD=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  failures=$((failures + 1))
  echo "FAIL: $*"
}
check() {  # DESTDIR PREFIX UNIT AUTOSTART
  local dest=$1 prefix=$2 unit=$1$3 entry=$1$4
  DESTDIR=$dest cmake --install "$BUILD" --prefix "$prefix" --component keeper >/dev/null || fail "cmake --install --prefix $prefix"
  [[ -f $unit ]] || fail "no $unit"
  [[ -f $entry ]] || fail "no $entry"
  grep -qx "ExecStart=$prefix/bin/trawler-find --keep-index" "$unit" || fail "$unit: $(grep ExecStart "$unit")"
  grep -qx "Exec=$prefix/bin/trawler-find --keep-index" "$entry" || fail "$entry: $(grep Exec= "$entry")"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
  fi
}
check "$WORK/system" /usr /usr/lib/systemd/user/trawler-keeper.service /etc/xdg/autostart/trawler-keeper.desktop
check "$WORK/local" /usr/local /usr/local/lib/systemd/user/trawler-keeper.service \
  /etc/xdg/autostart/trawler-keeper.desktop
check "" "$WORK/home/.local" "$WORK/home/.local/share/systemd/user/trawler-keeper.service" \
  "$WORK/home/.local/etc/xdg/autostart/trawler-keeper.desktop"
[[ $failures == 0 ]] || exit 1
echo "the keeper's unit and autostart entry install where they are looked for"
