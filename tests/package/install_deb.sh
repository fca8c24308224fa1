#!/bin/bash
# The Debian package of the build ($2), in three steps that ctest runs as a
# fixture ($1): "make" makes it with cpack into BUILD/package-test/,
# "lintian" checks it (no errors), and "install" unpacks it into a scratch
# root with dpkg -x and uses what is installed there: trawler-find --version
# and a search, both manual pages in English and Japanese, the shell
# completions, the launcher and the metadata.
set -u
STEP=$1
BUILD=$(realpath "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C.UTF-8
PACKAGE=$BUILD/package-test
failures=0
fail() {
  failures=$((failures + 1))
  echo "FAIL: $*"
}

case $STEP in
  make)
    rm -rf "$PACKAGE"
    cpack --config "$BUILD/CPackConfig.cmake" -B "$PACKAGE" >"$BUILD/package-test.log" 2>&1 || {
      cat "$BUILD/package-test.log"
      exit 1
    }
    rm -rf "$PACKAGE/_CPack_Packages"
    ls "$PACKAGE"/trawler_*_amd64.deb >/dev/null || { echo "FAIL: no trawler_VERSION_amd64.deb"; exit 1; }
    exit 0
    ;;
esac
deb=$(echo "$PACKAGE"/trawler_*_amd64.deb)
[[ -f $deb ]] || { echo "FAIL: no trawler_VERSION_amd64.deb in $PACKAGE"; exit 1; }
if [[ $STEP == lintian ]]; then
  lintian --fail-on error "$deb" || { echo "FAIL: lintian reports errors"; exit 1; }
  exit 0
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ROOT=$WORK/root
dpkg -x "$deb" "$ROOT" || exit 1
for file in usr/bin/trawler usr/bin/trawler-find usr/share/applications/trawler.desktop \
  usr/share/icons/hicolor/scalable/apps/trawler.svg usr/share/metainfo/org.example.trawler.metainfo.xml \
  usr/share/man/man1/trawler-find.1.gz usr/share/man/ja/man1/trawler-find.1.gz usr/share/man/man1/trawler.1.gz \
  usr/share/man/ja/man1/trawler.1.gz usr/share/zsh/vendor-completions/_trawler-find usr/share/doc/trawler/copyright \
  usr/lib/systemd/user/trawler-keeper.service etc/xdg/autostart/trawler-keeper.desktop; do
  [[ -f $ROOT/$file ]] || fail "the package holds no /$file"
done

version=$("$ROOT/usr/bin/trawler-find" --version)
[[ $version == "trawler-find (Trawler) "* ]] || fail "installed trawler-find --version says '$version'"

mkdir -p "$WORK/tree/sub"
touch "$WORK/tree/a.txt" "$WORK/tree/sub/b.txt" "$WORK/tree/c.md"
found=$("$ROOT/usr/bin/trawler-find" --mask '*.txt' --format names --sort name "$WORK/tree")
[[ $found == $'a.txt\nb.txt' ]] || fail "installed trawler-find found '$found'"

# man picks the page of the language; the pages format without a warning.
if command -v man >/dev/null; then
  for lang in C.UTF-8 ja_JP.UTF-8; do
    [[ $lang == ja* ]] && ! locale -a | grep -qi '^ja_JP.utf-\?8$' && continue
    for page in trawler-find trawler; do
      path=$(LANGUAGE= LC_ALL=$lang MANPATH=$ROOT/usr/share/man man -w "$page")
      want=$ROOT/usr/share/man/man1/$page.1.gz
      [[ $lang == ja* ]] && want=$ROOT/usr/share/man/ja/man1/$page.1.gz
      [[ $path == "$want" ]] || fail "man -w $page under $lang gives '$path'"
      warnings=$(LC_ALL=$lang MANWIDTH=80 man --warnings -l "$path" 2>&1 >/dev/null)
      [[ -z $warnings ]] || fail "$path: $warnings"
      LC_ALL=$lang MANWIDTH=80 man -l "$path" 2>/dev/null | grep -q "$page.*FOLDER" || fail "$path shows no synopsis"
    done
  done
fi

bash "$HERE/../cli/completion.sh" - "$ROOT" || fail "the installed completions"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$ROOT/usr/share/metainfo/org.example.trawler.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$ROOT/usr/share/applications/trawler.desktop" || fail "desktop-file-validate"
  desktop-file-validate "$ROOT/etc/xdg/autostart/trawler-keeper.desktop" || fail "desktop-file-validate (autostart)"
fi

# The keeper's unit and autostart entry start the program the package installs.
grep -qx 'ExecStart=/usr/bin/trawler-find --keep-index' "$ROOT/usr/lib/systemd/user/trawler-keeper.service" ||
  fail "the keeper's unit does not start /usr/bin/trawler-find --keep-index"
grep -qx 'Exec=/usr/bin/trawler-find --keep-index' "$ROOT/etc/xdg/autostart/trawler-keeper.desktop" ||
  fail "the autostart entry does not start /usr/bin/trawler-find --keep-index"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null | grep -qx /etc/xdg/autostart/trawler-keeper.desktop ||
  fail "the autostart entry is not a conffile"

[[ $failures == 0 ]] || exit 1
echo "the package installs and its programs, pages and completions work"
