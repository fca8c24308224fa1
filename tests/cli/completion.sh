#!/bin/bash
# Runs the shell completions of trawler-find as the shells do: bash's (and
# fish's, when fish is there; zsh's is checked for its syntax) from the folder given as $1, or from a root
# given as $2 where they are installed (share/bash-completion/...). The
# values of --format, --sort and --date-field are offered, options after
# "-", and only folders for FOLDER.
set -u
BASH_FILE=$(realpath "$1" 2>/dev/null)/trawler-find.bash
FISH_FILE=$(realpath "$1" 2>/dev/null)/trawler-find.fish
ZSH_FILE=$(realpath "$1" 2>/dev/null)/_trawler-find
if [[ $# -ge 2 ]]; then
  BASH_FILE=$(realpath "$2")/usr/share/bash-completion/completions/trawler-find
  FISH_FILE=$(realpath "$2")/usr/share/fish/vendor_completions.d/trawler-find.fish
  ZSH_FILE=$(realpath "$2")/usr/share/zsh/vendor-completions/_trawler-find
fi
failures=0

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/alpha dir" "$WORK/beta"
touch "$WORK/afile"
cd "$WORK" || exit 1

# The words bash would offer for the command line $1 (the cursor at its end).
bash_offers() {
  bash --norc --noprofile -c '
    source "$1" || exit 1
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$2 COMP_POINT=${#2}
    _trawler_find trawler-find "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' - "$BASH_FILE" "$1"
}

expect() {
  local shell=$1 line=$2 expected=$3 actual
  actual=$("${shell}_offers" "$line")
  if [[ $actual != "$expected" ]]; then
    failures=$((failures + 1))
    echo "FAIL: $shell completes '$line'"
    echo "  expected: $expected"
    echo "  got:      $actual"
  fi
}

expect bash "trawler-find --format " "csv details json names paths "
expect bash "trawler-find --sort " "accessed attributes created folder modified name none size type "
expect bash "trawler-find --sort n" "name none "
expect bash "trawler-find --date-field c" "created "
expect bash "trawler-find --format = " "csv details json names paths "
expect bash "trawler-find --no-m" "--no-messages "
expect bash "trawler-find --mask " ""
expect bash "trawler-find --format names " "alpha dir beta "
expect bash "trawler-find a" "alpha dir "

if command -v fish >/dev/null; then
  fish_offers() {
    fish --no-config -c 'source $argv[1]; complete -C"$argv[2]" | string replace -r "\t.*" "" | sort | string join " "' \
      "$FISH_FILE" "$1" | sed 's/$/ /'
  }
  expect fish "trawler-find --format " "csv details json names paths "
  expect fish "trawler-find --sort n" "name none "
  expect fish "trawler-find --one-" "--one-file-system "
fi

# zsh's is only read, not run: its _arguments needs a live line editor.
if command -v zsh >/dev/null; then
  zsh -n "$ZSH_FILE" || { failures=$((failures + 1)); echo "FAIL: zsh cannot read $ZSH_FILE"; }
fi

[[ $failures == 0 ]] || exit 1
echo "completions offer what the option table says"
