#!/usr/bin/env python3
"""Makes a reproducible tree of text files in mixed encodings for timing content searches.

usage: make_content_tree.py DIR [FILES] [NEEDLE]   (default 20000 files, needle 見積書)

About FILES text files (~250 MB for 20,000) of Japanese and English text:
UTF-8 (with and without BOM) under DIR/utf-8/, and CP932, EUC-JP,
ISO-2022-JP and UTF-16 (little and big endian, with and without BOM) under
folders of their own, so that the UTF-8 part can be searched by itself. The
needle is planted in known files of every encoding, sometimes with its
letters in another case when it has any. Decoys hold bytes that only look
like it: the CP932 form one byte out of step (a trail byte first), the
ISO-2022-JP codes as plain ASCII, a binary file with the UTF-8 form after a
NUL byte, and the text cut in two. A few files are several MB, so that a
search reads them in pieces.

DIR/manifest.tsv lists every planted file ("planted", encoding, path) and
every decoy ("decoy", kind, path). DIR must not exist yet; keep it outside
the repository (under /tmp).
"""

import os
import random
import sys

# How many files of each form, per 20,000, and how many of them get the needle.
FORMS = [
    # name, folder, codec, bom, files, planted
    ("UTF-8", "utf-8", "utf-8", b"", 7200, 160),
    ("UTF-8 BOM", "utf-8", "utf-8", b"\xef\xbb\xbf", 800, 40),
    ("CP932", "cp932", "cp932", b"", 5000, 60),
    ("EUC-JP", "euc-jp", "euc_jp", b"", 2500, 40),
    ("ISO-2022-JP", "iso-2022-jp", "iso2022_jp", b"", 1500, 40),
    ("UTF-16LE BOM", "utf-16", "utf-16-le", b"\xff\xfe", 1000, 20),
    ("UTF-16BE BOM", "utf-16", "utf-16-be", b"\xfe\xff", 500, 10),
    ("UTF-16LE", "utf-16", "utf-16-le", b"", 1000, 20),
    ("UTF-16BE", "utf-16", "utf-16-be", b"", 500, 10),
]

JAPANESE = ("お世話になっております 株式会社 営業部 担当 ご確認 よろしくお願いいたします 納品 請求 発注 "
            "来週 打ち合わせ 資料 添付 送付 予定 変更 金額 税込 合計 数量 単価 品名 備考 東京 大阪 "
            "今後とも 検討 回答 期限 案件 契約 更新 会議室 議事録 報告 連絡 相談 支払 振込 口座 "
            "ありがとうございます 申し訳ございません 取り急ぎ 失礼いたします").split()
ENGLISH = ("the of and to in is for on with as by at from this that report invoice order delivery "
           "meeting schedule price total quantity amount project contract update please regards thanks "
           "Tokyo Osaka office sales department").split()
# Characters of the needle are kept out of the filler text, so that only
# planted files can hold it.


def sentence(rng, needle_chars):
    words = []
    for _ in range(rng.randint(4, 14)):
        w = rng.choice(JAPANESE) if rng.random() < 0.75 else rng.choice(ENGLISH)
        if not (set(w) & needle_chars):
            words.append(w)
    return "".join(w if ord(w[0]) > 0x7f else " " + w + " " for w in words) + "。\n"


def text_block(rng, size_chars, needle_chars):
    out = []
    n = 0
    while n < size_chars:
        s = sentence(rng, needle_chars)
        out.append(s)
        n += len(s)
    return "".join(out)


def file_chars(rng):
    r = rng.random()
    if r < 0.0005:
        return rng.randint(500_000, 1_500_000)  # a few big files, read in pieces
    # Mostly a few KB to a few tens of KB: about 12 KB of bytes on average.
    return int(min(60000, rng.lognormvariate(8.1, 0.8)))


def make(root, total, needle):
    rng = random.Random(11)
    os.mkdir(root)
    needle_chars = set(needle)
    # A pool of text to cut files from, so that making 250 MB stays quick.
    pool = text_block(rng, 400_000, needle_chars)
    manifest = []
    scale = total / 20000.0
    serial = 0
    for name, folder, codec, bom, files, planted in FORMS:
        count = max(1, int(files * scale))
        plant = set(rng.sample(range(count), max(1, int(planted * scale))))
        for i in range(count):
            sub = os.path.join(root, folder, "d%02d" % (i % 40), "e%d" % (i % 7))
            os.makedirs(sub, exist_ok=True)
            chars = file_chars(rng)
            start = rng.randrange(0, len(pool) - 1)
            body = (pool * (chars // len(pool) + 2))[start:start + chars]
            if i in plant:
                at = rng.randrange(0, len(body) + 1)
                text = needle
                if any(c.isascii() and c.isalpha() for c in needle) and rng.random() < 0.3:
                    text = needle.swapcase()
                body = body[:at] + text + body[at:]
            serial += 1
            path = os.path.join(sub, "doc%05d.txt" % serial)
            with open(path, "wb") as f:
                f.write(bom + body.encode(codec))
            if i in plant:
                manifest.append(("planted", name, path))
    # Decoys: bytes that look like the needle in some encoding without being it.
    decoys = os.path.join(root, "decoys")
    os.mkdir(decoys)
    filler = text_block(rng, 2000, needle_chars)
    cp932 = needle.encode("cp932")
    jis = needle.encode("iso2022_jp")
    jis_codes = jis[3:-3] if jis.startswith(b"\x1b$B") else jis
    items = []
    for k in range(int(20 * scale) or 1):
        # A lead byte whose trail is the needle's first byte: the needle's CP932
        # bytes one byte out of step (0x88 takes 0x8C as its trail).
        items.append(("cp932-trail", filler.encode("cp932") + b"\x88" + cp932 + filler.encode("cp932")))
        items.append(("jis-as-ascii", b"code: " + jis_codes + b" end\n" * 100))
        items.append(("binary", b"\x7fELF\x02\x01\x01\x00" + b"\x00" * 64 + needle.encode("utf-8") + b"\x00" * 64))
        half = len(needle) // 2
        items.append(("cut", (filler + needle[:half] + "\n" + needle[half:] + filler).encode("utf-8")))
    for kind, data in items:
        serial += 1
        path = os.path.join(decoys, "decoy%05d.txt" % serial)
        with open(path, "wb") as f:
            f.write(data)
        manifest.append(("decoy", kind, path))
    with open(os.path.join(root, "manifest.tsv"), "w", encoding="utf-8") as f:
        for row in manifest:
            f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    make(sys.argv[1].rstrip("/"), int(sys.argv[2]) if len(sys.argv) > 2 else 20000,
         sys.argv[3] if len(sys.argv) > 3 else "見積書")
