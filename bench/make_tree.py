#!/usr/bin/env python3
"""Makes a reproducible directory tree of about ENTRIES entries for timing walks.

usage: make_tree.py DIR [ENTRIES]   (default 500000)

Folders of varied fan-out and depth, a few deep chains, names with and without
extensions (some .h, some in capitals), Japanese names, names with spaces and
long names, dot-named files and folders, links to files and folders. Files and
folders look like those of a real disk: sizes from a few bytes to several GiB
(sparse, so the tree costs no space), modification and access times spread
over three years, some in the future and a few unknown (0). The change and
birth times are the moments the tree was made: no call sets them. DIR must not
exist yet; keep it outside the repository (under /tmp).
"""

import os
import random
import sys
from collections import deque

WORDS = ["main", "util", "config", "data", "image", "report", "test", "index", "core", "module",
         "widget", "parser", "kernel", "driver", "render", "cache", "buffer", "stream", "event", "view"]
EXTENSIONS = [".h", ".h", ".c", ".cpp", ".txt", ".py", ".json", ".md", ".o", ".png", ".html", "", ".H", ".TXT",
              ".JPG", ".Docx"]
JAPANESE = ["資料", "報告書", "画像", "議事録", "見積", "テスト", "設定", "ﾃﾞｰﾀ", "写真", "予定表"]
YEAR = 365 * 86400
# One fixed "now", so the same seed gives the same tree whenever it is made.
NOW = 1767225600  # 2026-01-01 00:00 UTC
PLAIN_NAMES = ["README", "Makefile", "LICENSE", "CHANGES", "configure", "TODO"]
DOT_FILES = [".gitignore", ".editorconfig", ".clang-format", ".keep"]
DOT_DIRS = [".git", ".cache", ".svn", ".config"]
FILE_FANOUT = [0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 30, 50, 120, 400]
DIR_FANOUT = [0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 8, 12]


def file_name(rng, i):
    r = rng.random()
    if r < 0.04:
        return rng.choice(PLAIN_NAMES) + ("" if i == 0 else str(i))
    if r < 0.06:
        return rng.choice(DOT_FILES) + str(i)
    if r < 0.11:
        return "%s%d%s" % (rng.choice(JAPANESE), i, rng.choice(EXTENSIONS))
    if r < 0.14:
        return "%s %s (%d)%s" % (rng.choice(WORDS), rng.choice(WORDS), i, rng.choice(EXTENSIONS))
    if r < 0.16:
        return "%s_%d%s" % ("_".join(rng.choice(WORDS) for _ in range(rng.randrange(12, 30))), i,
                            rng.choice(EXTENSIONS))
    return "%s_%d%s" % (rng.choice(WORDS), i, rng.choice(EXTENSIONS))


def file_size(rng):
    """Mostly small, some large: log-uniform from 1 byte to 8 GiB, a fifth empty."""
    if rng.random() < 0.2:
        return 0
    return int(2 ** rng.uniform(0, 33))


def times(rng):
    """(access, modification) in nanoseconds: over the last three years, 3% up
    to two years ahead, 0.5% unknown; accessed mostly after modified."""
    r = rng.random()
    if r < 0.005:
        return (0, 0)
    if r < 0.035:
        mtime = NOW + rng.uniform(0, 2 * YEAR)
    else:
        mtime = NOW - rng.uniform(0, 3 * YEAR)
    if rng.random() < 0.9:
        atime = min(mtime + rng.expovariate(1 / (30 * 86400)), NOW + 2 * YEAR)
    else:
        atime = mtime - rng.uniform(0, YEAR)
    if rng.random() < 0.005:
        atime = 0
    return (int(atime * 1e9) + rng.randrange(10 ** 9) if atime else 0,
            int(mtime * 1e9) + rng.randrange(10 ** 9) if mtime else 0)


def make_tree(root, target, seed=1):
    rng = random.Random(seed)
    os.mkdir(root)
    count = 0
    links = 0
    folders = [root]
    queue = deque([(root, 0)])
    while queue and count < target:
        folder, depth = queue.popleft()
        for i in range(rng.choice(FILE_FANOUT)):
            path = os.path.join(folder, file_name(rng, i))
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            size = file_size(rng)
            if size:
                os.ftruncate(fd, size)
            os.utime(fd, ns=times(rng))
            os.close(fd)
            count += 1
        subfolders = 0 if depth > 14 else rng.choice(DIR_FANOUT)
        for i in range(subfolders):
            path = os.path.join(folder, "%s%d" % (rng.choice(WORDS), i))
            os.mkdir(path)
            count += 1
            queue.append((path, depth + 1))
            folders.append(path)
        if rng.random() < 0.01:
            # A small dot-named folder: a walk that skips dot folders reports it but never enters it.
            path = os.path.join(folder, rng.choice(DOT_DIRS))
            os.mkdir(path)
            for i in range(rng.randrange(1, 20)):
                open(os.path.join(path, "obj%d" % i), "w").close()
            count += 1
        if rng.random() < 0.002:
            # A deep chain, so depth varies beyond what the fan-out gives.
            path = folder
            for i in range(rng.randrange(10, 30)):
                path = os.path.join(path, "deep%d" % i)
                os.mkdir(path)
                open(os.path.join(path, "leaf.txt"), "w").close()
                count += 2
        if links < 200 and rng.random() < 0.005:
            os.symlink(folder, os.path.join(folder, "link_to_self"))
            os.symlink("main_0.h", os.path.join(folder, "link_to_file.h"))
            links += 2
            count += 2
    # Last, as making entries in a folder sets its modification time.
    for folder in folders:
        os.utime(folder, ns=times(rng))
    return count


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    root = sys.argv[1]
    target = int(sys.argv[2]) if len(sys.argv) == 3 else 500000
    if os.path.exists(root):
        sys.exit("%s already exists" % root)
    count = make_tree(root, target)
    print("%s: %d entries" % (root, count))


if __name__ == "__main__":
    main()
