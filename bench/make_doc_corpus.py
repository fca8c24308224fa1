#!/usr/bin/env python3
"""Makes a folder of office documents and PDFs for timing searches of their text.

usage: make_doc_corpus.py DIR [BASES] [PHRASE]   (default 30 per kind, phrase 特別見積条件)

Generated flat OpenDocument files (.fodt, .fods, .fodp: BASES of each, of
Japanese and English text in paragraphs, cells and slides) are converted by
the office suite (soffice --headless --convert-to) into .docx, .odt and .pdf
(text), .xlsx, .ods and .pdf (sheets), .pptx, .odp and .pdf (slides); the
flat files stay too. PHRASE is planted in a third of them. Hand-made
OOXML files add what the office suite does not write by itself:

  split.docx      the phrase split over runs, with spelling and revision marks
  ruby.docx       the phrase as the base text of ruby
  rPh.xlsx        the phrase in rich runs of a cell that carries phonetic runs
  inline.xlsx     the phrase in an inline string
  bomb.docx       a 2 MB file whose document inflates to 2 GiB of spaces,
                  with the phrase after them (never found: the cap stops it)

and decoys, where the phrase is only in furigana and must never be found:
ruby-reading.docx (w:rt), phonetic.xlsx (rPh) and ruby-reading.fodt
(text:ruby-text).

DIR/manifest.tsv lists each file with its role (planted, decoy, bomb or
plain) and its kind. DIR must not exist yet; keep it outside the repository.
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

SENTENCES = [
    "本日はお忙しいところお集まりいただきありがとうございます。",
    "前回の議事録を確認し、次の議題に移ります。",
    "納期は来月末を予定しておりますが、調整が必要です。",
    "ご請求書は月末締め翌月末払いでお願いいたします。",
    "The quarterly review covers sales, costs and the hiring plan.",
    "担当者より仕様の変更点について説明がありました。",
    "予算案については来週の会議で再検討します。",
    "Please send the revised schedule by Friday.",
    "東京本社と大阪支社の合同会議を開催します。",
    "サンプル品の発送は三営業日以内に行います。",
]

NS_OFFICE = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
             'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
             'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
             'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
             'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
             'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
             'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
             'office:version="1.2"')
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
S = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
XML = '<?xml version="1.0" encoding="UTF-8"?>\n'


def lines(rng, n, phrase, plant):
    out = [rng.choice(SENTENCES) for _ in range(n)]
    if plant:
        i = rng.randrange(n)
        out[i] = out[i][: len(out[i]) // 2] + phrase + out[i][len(out[i]) // 2:]
    return out


def flat_text(paragraphs, extra=""):
    body = "".join(f"<text:p>{p}</text:p>" for p in paragraphs)
    return (f'{XML}<office:document {NS_OFFICE} office:mimetype="application/vnd.oasis.opendocument.text">'
            f"<office:body><office:text><text:h text:outline-level=\"1\">会議資料</text:h>{body}{extra}"
            "</office:text></office:body></office:document>\n")


def flat_sheet(cells):
    rows = ""
    for r in range(0, len(cells), 3):
        rows += "<table:table-row>" + "".join(
            f'<table:table-cell office:value-type="string"><text:p>{c}</text:p></table:table-cell>'
            for c in cells[r:r + 3]) + "</table:table-row>"
    return (f'{XML}<office:document {NS_OFFICE} office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
            f'<office:body><office:spreadsheet><table:table table:name="一覧">{rows}</table:table>'
            "</office:spreadsheet></office:body></office:document>\n")


def flat_slides(texts):
    pages = ""
    for i, t in enumerate(texts):
        pages += (f'<draw:page draw:name="page{i + 1}"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="22cm" '
                  f'svg:height="4cm"><draw:text-box><text:p>{t}</text:p></draw:text-box></draw:frame></draw:page>')
    return (f'{XML}<office:document {NS_OFFICE} office:mimetype="application/vnd.oasis.opendocument.presentation">'
            f"<office:body><office:presentation>{pages}</office:presentation></office:body></office:document>\n")


def word(path, body_xml):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", XML + "<Types/>")
        z.writestr("_rels/.rels", f'{XML}<Relationships xmlns="{PKG_REL}"><Relationship Id="rId1" '
                   f'Type="{REL}/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml", f'{XML}<w:document xmlns:w="{W}"><w:body>{body_xml}</w:body></w:document>')


def sheet(path, shared, cells_xml):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", XML + "<Types/>")
        z.writestr("_rels/.rels", f'{XML}<Relationships xmlns="{PKG_REL}"><Relationship Id="rId1" '
                   f'Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", f'{XML}<workbook xmlns="{S}" xmlns:r="{REL}"><sheets>'
                   '<sheet name="見積" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", f'{XML}<Relationships xmlns="{PKG_REL}">'
                   f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
                   f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>'
                   "</Relationships>")
        z.writestr("xl/sharedStrings.xml", f'{XML}<sst xmlns="{S}">{shared}</sst>')
        z.writestr("xl/worksheets/sheet1.xml", f'{XML}<worksheet xmlns="{S}"><sheetData><row r="1">{cells_xml}'
                   "</row></sheetData></worksheet>")


def bomb(path, phrase, gib=2):
    """A zip whose one member inflates to gib GiB of spaces before the phrase."""
    head = f'{XML}<w:document xmlns:w="{W}"><w:body><w:p><w:r><w:t>'.encode()
    tail = f"{phrase}</w:t></w:r></w:p></w:body></w:document>".encode()
    block = b" " * (1 << 20)
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = c.compress(head) + c.flush(zlib.Z_FULL_FLUSH)
    # A block compressed after a full flush is the same bytes every time.
    piece = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    last = c.compress(tail) + c.flush(zlib.Z_FINISH)
    count = gib << 10
    crc = zlib.crc32(head)
    for _ in range(count):
        crc = zlib.crc32(block, crc)
    crc = zlib.crc32(tail, crc) & 0xFFFFFFFF
    size = len(head) + count * len(block) + len(tail)
    comp = len(first) + count * len(piece) + len(last)
    names = [("[Content_Types].xml", (XML + "<Types/>").encode()),
             ("_rels/.rels", (f'{XML}<Relationships xmlns="{PKG_REL}"><Relationship Id="rId1" '
                              f'Type="{REL}/officeDocument" Target="word/document.xml"/></Relationships>').encode())]
    with open(path, "wb") as f:
        central = b""
        for name, data in names:
            off = f.tell()
            n = name.encode()
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, zlib.crc32(data), len(data), len(data),
                                len(n), 0) + n + data)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, zlib.crc32(data), len(data),
                                   len(data), len(n), 0, 0, 0, 0, 0, off) + n
        off = f.tell()
        n = b"word/document.xml"
        f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, comp, size, len(n), 0) + n)
        f.write(first)
        for _ in range(count):
            f.write(piece)
        f.write(last)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, crc, comp, size, len(n), 0, 0,
                               0, 0, 0, off) + n
        start = f.tell()
        f.write(central)
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 3, 3, len(central), start, 0))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    bases = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    phrase = sys.argv[3] if len(sys.argv) > 3 else "特別見積条件"
    if os.path.exists(out):
        sys.exit(f"{out} exists")
    rng = random.Random(20)
    manifest = []
    flat = tempfile.mkdtemp(prefix="trawler-flat-")
    folders = {"text": ("fodt", ["docx", "odt", "pdf"]), "sheet": ("fods", ["xlsx", "ods", "pdf"]),
               "slides": ("fodp", ["pptx", "odp", "pdf"])}
    for group, (ext, targets) in folders.items():
        os.makedirs(f"{out}/{group}")
        os.makedirs(f"{flat}/{group}")
        for i in range(bases):
            plant = i % 3 == 0
            name = f"{group}-{i:03d}"
            if group == "text":
                xml = flat_text(lines(rng, 40, phrase, plant))
            elif group == "sheet":
                # A cell's text shows in a PDF only as far as its column is
                # wide: the planted cell holds the phrase alone.
                cells = lines(rng, 60, phrase, False)
                if plant:
                    cells[rng.randrange(len(cells))] = phrase
                xml = flat_sheet(cells)
            else:
                xml = flat_slides(lines(rng, 8, phrase, plant))
            with open(f"{flat}/{group}/{name}.{ext}", "w", encoding="utf-8") as f:
                f.write(xml)
            shutil.copy(f"{flat}/{group}/{name}.{ext}", f"{out}/{group}/{name}.{ext}")
            for e in [ext] + targets:
                manifest.append(("planted" if plant else "plain", e, f"{group}/{name}.{e}"))
        profile = tempfile.mkdtemp(prefix="trawler-soffice-")
        for target in targets:
            filt = {"pdf": "pdf", "docx": "docx:MS Word 2007 XML", "xlsx": "xlsx:Calc MS Excel 2007 XML",
                    "pptx": "pptx:Impress MS PowerPoint 2007 XML"}.get(target, target)
            subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", filt,
                            "--outdir", f"{out}/{group}"] + sorted(
                                f"{flat}/{group}/{n}" for n in os.listdir(f"{flat}/{group}")),
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(profile, ignore_errors=True)
    shutil.rmtree(flat, ignore_errors=True)

    hand = f"{out}/hand"
    os.makedirs(hand)
    a, b = phrase[: len(phrase) // 2], phrase[len(phrase) // 2:]
    word(f"{hand}/split.docx", f'<w:p><w:r><w:t>御中 {a}</w:t></w:r><w:proofErr w:type="spellStart"/>'
         f'<w:ins w:id="1"><w:r><w:rPr><w:b/></w:rPr><w:t>{b}</w:t></w:r></w:ins><w:proofErr w:type="spellEnd"/>'
         "<w:r><w:t>について</w:t></w:r></w:p>")
    word(f"{hand}/ruby.docx", f"<w:p><w:r><w:t>以下の</w:t></w:r><w:r><w:ruby><w:rt><w:r><w:t>とくべつ</w:t></w:r>"
         f"</w:rt><w:rubyBase><w:r><w:t>{phrase}</w:t></w:r></w:rubyBase></w:ruby></w:r></w:p>")
    word(f"{hand}/ruby-reading.docx", f"<w:p><w:r><w:ruby><w:rt><w:r><w:t>{phrase}</w:t></w:r></w:rt>"
         "<w:rubyBase><w:r><w:t>特約</w:t></w:r></w:rubyBase></w:ruby></w:r><w:r><w:t>の件</w:t></w:r></w:p>")
    sheet(f"{hand}/rPh.xlsx", f'<si><r><t>{a}</t></r><r><t>{b}</t></r><rPh sb="0" eb="2"><t>トクベツ</t></rPh></si>',
          '<c r="A1" t="s"><v>0</v></c>')
    sheet(f"{hand}/phonetic.xlsx", f'<si><t>特約</t><rPh sb="0" eb="2"><t>{phrase}</t></rPh></si>',
          '<c r="A1" t="s"><v>0</v></c>')
    sheet(f"{hand}/inline.xlsx", "", f'<c r="A1" t="inlineStr"><is><t>{phrase}</t></is></c>')
    with open(f"{hand}/ruby-reading.fodt", "w", encoding="utf-8") as f:
        f.write(flat_text(["会議の件"], f"<text:p><text:ruby><text:ruby-base>特約</text:ruby-base>"
                                       f"<text:ruby-text>{phrase}</text:ruby-text></text:ruby>です</text:p>"))
    bomb(f"{hand}/bomb.docx", phrase)
    manifest += [("planted", "split.docx", "hand/split.docx"), ("planted", "ruby.docx", "hand/ruby.docx"),
                 ("planted", "rPh.xlsx", "hand/rPh.xlsx"), ("planted", "inline.xlsx", "hand/inline.xlsx"),
                 ("decoy", "ruby-reading.docx", "hand/ruby-reading.docx"),
                 ("decoy", "phonetic.xlsx", "hand/phonetic.xlsx"),
                 ("decoy", "ruby-reading.fodt", "hand/ruby-reading.fodt"), ("bomb", "bomb.docx", "hand/bomb.docx")]
    missing = [p for _, _, p in manifest if not os.path.exists(f"{out}/{p}")]
    if missing:
        sys.exit(f"the office suite made no {missing[:5]} ({len(missing)} missing)")
    with open(f"{out}/manifest.tsv", "w", encoding="utf-8") as f:
        for row in manifest:
            f.write("\t".join(row) + "\n")
    print(f"{len(manifest)} files in {out}")


if __name__ == "__main__":
    main()
