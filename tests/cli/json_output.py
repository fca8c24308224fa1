#!/usr/bin/python3
"""Runs trawler-find (argv[1]) --format json on a tree of hard names (control
characters, quotes, backslashes, invalid UTF-8, in names and in a folder) and
reads the output with a real JSON parser: every entry comes back byte for
byte, each object has the row's fields, and the totals come last."""
import base64
import datetime
import json
import os
import re
import subprocess
import sys
import tempfile

FIND = sys.argv[1]
STAMP = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)$")
FIELDS = ["name", "folder", "path", "type", "size", "modified", "created", "accessed", "attributes"]
NAMES = [
    b"plain.txt", b"line\nbreak", b"tab\there", b"bell\x07\x1b[31m", b"del\x7f", b'quote"d', b"back\\slash",
    b"\xe8\xa6\x8b\xe7\xa9\x8d\xe6\x9b\xb8.txt",  # valid UTF-8 (Japanese)
    b"stray\xff", b"half\xe8\xa6", b"surrogate\xed\xa0\x80", b"overlong\xc0\xaf", b"sjis\x8c\xa9\x90\xcf",
]
failures = []


def text_of(value):
    """The bytes a JSON text field stands for."""
    if isinstance(value, dict):
        assert list(value) == ["bytes"], value
        return base64.b64decode(value["bytes"], validate=True)
    assert isinstance(value, str), value
    return value.encode("utf-8")


def run(*args):
    done = subprocess.run([FIND, "--format", "json", *args], capture_output=True)
    return done.returncode, done.stdout, done.stderr


with tempfile.TemporaryDirectory() as work:
    root = os.path.join(work, "tree").encode()
    odd = os.path.join(root, b"dir\xfe\n\"x\"")
    os.makedirs(odd)
    for i, name in enumerate(NAMES):
        open(os.path.join(root, name), "wb").write(b"x" * len(name))
        # Times that differ in their seconds, winter and summer alike.
        os.utime(os.path.join(root, name), (1700000000 + i * 7919, 1600000000 + i * 86461))
    open(os.path.join(odd, b"inner"), "wb").write(b"12345")
    expected = {(root, n) for n in NAMES} | {(odd, b"inner")}

    for sort in ["name", "none"]:
        status, out, err = run("--sort", sort, root.decode("utf-8", "surrogateescape"))
        if status != 0:
            failures.append(f"--sort {sort}: status {status}, {err!r}")
            continue
        # JSON Lines: one object per line, strict UTF-8, no stray control bytes.
        lines = out.decode("utf-8").split("\n")
        if lines[-1] != "":
            failures.append(f"--sort {sort}: the output does not end with a line feed")
        objects = [json.loads(line) for line in lines[:-1]]
        *rows, totals = objects
        if totals != {"totals": {"files": len(expected), "bytes": sum(len(n) for n in NAMES) + 5}}:
            failures.append(f"--sort {sort}: totals {totals}")
        seen = set()
        for row in rows:
            if list(row) != FIELDS:
                failures.append(f"fields {list(row)}")
                continue
            folder, name, path = text_of(row["folder"]), text_of(row["name"]), text_of(row["path"])
            seen.add((folder, name))
            if path != folder + b"/" + name:
                failures.append(f"path {path!r} is not {folder!r} + {name!r}")
            if row["size"] != os.lstat(path).st_size:
                failures.append(f"{path!r}: size {row['size']}")
            for field, seconds in [("modified", os.lstat(path).st_mtime), ("accessed", os.lstat(path).st_atime)]:
                if not STAMP.match(row[field] or ""):
                    failures.append(f"{path!r}: {field} {row[field]!r}")
                elif datetime.datetime.fromisoformat(row[field].replace("Z", "+00:00")).timestamp() != int(seconds):
                    failures.append(f"{path!r}: {field} {row[field]!r} is not {int(seconds)}")
            if row["created"] is not None and not STAMP.match(row["created"]):
                failures.append(f"{path!r}: created {row['created']!r}")
            if not re.fullmatch("S?H?R?A?", row["attributes"]):
                failures.append(f"{path!r}: attributes {row['attributes']!r}")
            # A valid UTF-8 name stays a string; only the others are bytes.
            try:
                name.decode("utf-8")
                valid = b"\xed\xa0\x80" not in name
            except UnicodeDecodeError:
                valid = False
            if isinstance(row["name"], str) != valid:
                failures.append(f"{name!r} written as {row['name']!r}")
        if seen != expected:
            failures.append(f"--sort {sort}: missing {expected - seen}, extra {seen - expected}")

    status, out, err = run("-0", root.decode("utf-8", "surrogateescape"))
    if status != 2 or out or b"-0/--print0 needs" not in err:
        failures.append(f"-0 with json: status {status}, {err!r}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
