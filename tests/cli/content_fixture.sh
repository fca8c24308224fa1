#!/bin/bash
# Runs trawler-find ($1) with --contains, --exclude and --one-file-system on a
# fixture tree and compares its output and exit status with each case's.
set -u
FIND=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C.UTF-8 TZ=Asia/Tokyo

WORK=$(mktemp -d)
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
# Documents' text is kept here, not in the user's cache.
export XDG_CACHE_HOME="$WORK/cache"
mkdir -p tree/docs/old tree/node_modules/pkg tree/build tree/mnt tree/proc
text='御中 先日の見積書を送ります。'
printf '%s\n' "$text" > tree/docs/utf8.txt
printf '%s\n' "$text" | iconv -t CP932 > tree/docs/sjis.txt
printf '%s\n' "$text" | iconv -t EUC-JP > tree/docs/old/euc.txt
printf '%s\n' "$text" | iconv -t ISO-2022-JP > tree/docs/old/jis.txt
{ printf '\xff\xfe'; printf '%s\n' "$text" | iconv -t UTF-16LE; } > tree/docs/utf16.txt
printf 'nothing here\n' > tree/docs/other.txt
printf '\x7fELF\x00\x00%s' "$text" > tree/docs/program.bin
printf '%s\n' "$text" > tree/node_modules/pkg/readme.txt
printf '%s\n' "$text" > tree/build/log.txt
ln -s docs/utf8.txt tree/link.txt
mkfifo tree/docs/pipe

failures=0
# shellcheck source=fixture_compare.sh
source "$HERE/fixture_compare.sh" || exit 2
# The order of the rows is not what these cases are about.
run_find() {
  timeout 20 "$FIND" "$@" | LC_ALL=C sort
  return "${PIPESTATUS[0]}"
}

all=$'tree/build/log.txt\ntree/docs/old/euc.txt\ntree/docs/old/jis.txt\ntree/docs/sjis.txt\ntree/docs/utf16.txt\ntree/docs/utf8.txt\ntree/node_modules/pkg/readme.txt'
check "every encoding, no binary, link or FIFO" 0 "$all" "" -- --contains 見積書 --format paths tree
check "with a mask" 0 $'tree/docs/old/euc.txt\ntree/docs/old/jis.txt' "" -- --contains 見積書 --mask '*.txt' --invert --mask 's*|u*|l*|r*' --format paths tree
check "folders are never hits of the text" 0 $'euc.txt\njis.txt' "" -- --contains 見積書 --directories --mask 'old|e*|j*' --format names tree
check "ASCII in either case" 0 'other.txt' "" -- --contains 'NOTHING Here' --format names tree
limited=$("$FIND" --contains 見積書 --max-count 2 --format names tree | wc -l)
if [[ $limited != 2 ]]; then
  failures=$((failures + 1))
  echo "FAIL: --max-count 2 with --contains gave $limited rows"
fi
check "absent text" 1 "" "ファイルが見つかりませんでした。" -- --contains 請求書 tree

check "excluded folders are not entered" 0 $'tree/docs/old/euc.txt\ntree/docs/old/jis.txt\ntree/docs/sjis.txt\ntree/docs/utf16.txt\ntree/docs/utf8.txt' "" \
  -- --contains 見積書 --exclude 'node_*|BUILD' --format paths tree
check "excluded folders are not listed" 0 $'docs\nmnt\nold\nproc' "" -- --directories --no-extension --invert --mask pipe --exclude 'node_*|build|pkg' --format names tree
check "a malformed exclusion mask" 2 "" "trawler-find: '[x' は不正なマスクです (3 バイト目)" -- --exclude '[x' tree

# Documents: a Word file whose phrase Word split over two runs, a PDF, and a
# Word file cut short, which is told and leaves the search going.
mkdir -p papers
python3 - papers <<'PY'
import sys, zipfile
folder = sys.argv[1]
def word(name, *runs):
    body = "".join(f"<w:r><w:t>{r}</w:t></w:r>" for r in runs)
    with zipfile.ZipFile(f"{folder}/{name}", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml", '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
                   f"<w:body><w:p>{body}</w:p></w:body></w:document>")
word("quote.docx", "Re: MITSU", "MORI 2026")
word("other.docx", "nothing here")
data = open(f"{folder}/quote.docx", "rb").read()
open(f"{folder}/cut.docx", "wb").write(data[: len(data) // 2])
# A one-page PDF with its cross-reference table at the right offsets.
text = b"BT /F1 12 Tf 72 720 Td (Quote: Mitsumori 2026) Tj ET"
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
           b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream",
           b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
pdf, offsets = b"%PDF-1.4\n", []
for i, body in enumerate(objects, 1):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n" % i + body + b"\nendobj\n"
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
pdf += b"".join(b"%010d 00000 n \n" % o for o in offsets)
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(f"{folder}/report.pdf", "wb").write(pdf)
open(f"{folder}/notes.txt", "w").write("mitsumori\n")
PY
found=$'notes.txt\nquote.docx\nreport.pdf'
check "documents are searched, a broken one is told" 2 "$found" "trawler-find: papers/cut.docx: corrupt document" \
  -- --contains mitsumori --format names papers
if [[ ! -d $XDG_CACHE_HOME/trawler ]]; then
  failures=$((failures + 1))
  echo "FAIL: no cache of documents' text in $XDG_CACHE_HOME/trawler"
fi
check "documents again, from the cache" 2 "$found" "trawler-find: papers/cut.docx: corrupt document" \
  -- --contains mitsumori --format names papers
XDG_CACHE_HOME="$WORK/cache2" check "documents without the cache" 2 "$found" \
  "trawler-find: papers/cut.docx: corrupt document" -- --no-cache --contains mitsumori --format names papers
if [[ -e $WORK/cache2 ]]; then
  failures=$((failures + 1))
  echo "FAIL: --no-cache made $WORK/cache2"
fi

if [[ $(id -u) == 0 ]] && mount -t tmpfs none tree/mnt 2>/dev/null; then
  mounts+=("$WORK/tree/mnt")
  printf '%s\n' "$text" > tree/mnt/elsewhere.txt
  mount -t proc proc tree/proc && mounts+=("$WORK/tree/proc")
  check "another file system is entered" 0 $'elsewhere.txt\nutf8.txt' "" -- --contains 見積書 --mask 'elsewhere*|utf8*' --format names tree
  check "one file system" 0 'utf8.txt' "" -- --contains 見積書 --mask 'elsewhere*|utf8*' -x --format names tree
  check "one file system, long option" 0 'utf8.txt' "" -- --contains 見積書 --mask 'elsewhere*|utf8*' --one-file-system --format names tree
  check "a pseudo file system is not entered" 1 "" "ファイルが見つかりませんでした。" -- --mask 'self|cpuinfo' --directories tree
  # Unless the search starts in it (its own unreadable corners aside).
  inside=$("$FIND" --mask cpuinfo --max-count 1 --format names tree/proc 2>/dev/null)
  if [[ $inside != cpuinfo ]]; then
    failures=$((failures + 1))
    echo "FAIL: a search of the pseudo file system itself found '$inside'"
  fi
else
  echo "mount tests skipped (not root, or no mount)"
fi

exit $((failures > 0))
