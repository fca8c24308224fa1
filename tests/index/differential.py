#!/usr/bin/python3
"""The answer from an index against a live walk, on a tree that keeps
changing: trawler-find (argv[1]) indexes a seeded tree of a few thousand
entries, then batches of seeded random changes are made to it (creates,
deletes, renames within and across folders, folders moved, swapped and
replaced, sizes, times into the past and the future, modes, names hidden and
shown, links); after each batch every query form below gives the same status,
rows and messages with --index as with --no-index.

  differential.py FIND [--seed N] [--batches N] [--entries N] [--keeper [--watch-folders]|--refresh]

--keeper: a keeper runs, and each batch is compared once the keeper has
written the index again (a bounded wait); for the batch halfway it is stopped
or killed outright, and that batch is compared without it and again once a new
keeper has started. --refresh: no keeper;
each batch is compared on the stale index, then again after --update-index
refreshed it. Without either, no keeper and no refresh: the index only grows
staler. A mismatch prints the seed, the batch, its changes and the diff; the
same arguments replay it."""
import argparse
import sys
import time

import index_harness as h

# Each query over the whole tree, with the form of output that shows most of
# what it tests (json: sizes in bytes and times to the second).
QUERIES = [
    ["--format", "details", "--mask", "*", "--directories"],
    ["--format", "json", "--directories", "--sort", "none"],
    ["--format", "paths", "--mask", "*.h"],
    ["--format", "names", "--mask", "*資料*|*見積*", "--directories", "--sort", "name"],
    ["--format", "paths", "--invert", "--mask", "*.c|*.txt"],
    ["--format", "paths", "--no-extension", "--directories", "--sort", "none"],
    ["--format", "json", "--min-size", "8", "--max-size", "64"],
    ["--format", "json", "--between", "2020-01-01", "2026-06-30", "--directories"],
    ["--format", "json", "--date-field", "accessed", "--months", "120"],
    ["--format", "json", "--attributes", "RS", "--directories"],
    ["--format", "paths", "--attributes", "N", "--mask", "*.h|*.c"],
    ["--format", "paths", "--exclude", "d*|*資料*|node_modules*", "--directories", "--sort", "none"],
    ["--format", "paths", "--max-count", "37", "--sort", "none", "--directories"],
    ["--format", "details", "--max-count", "5", "--sort", "size,desc"],
    ["--format", "paths", "-x", "--mask", "*.md|*.H", "--directories"],
    ["--format", "paths", "--contains", "見積", "--sort", "none"],
    ["--format", "json", "--directories", "--sort", "none", "--threads", "1"],
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("find")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--batches", type=int, default=6)
    parser.add_argument("--entries", type=int, default=3000)
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--keeper", action="store_true")
    mode.add_argument("--refresh", action="store_true")
    # The keeper watches each folder (inotify) rather than whole file systems
    # (fanotify, when privileged).
    parser.add_argument("--watch-folders", action="store_true")
    args = parser.parse_args()

    needed = {"--update-index", "--index", "--no-index"} | ({"--keep-index"} if args.keeper else set())
    missing = needed - h.options_of(args.find)
    if missing:
        print(f"skipped: trawler-find has no {' '.join(sorted(missing))}")
        return h.SKIPPED

    replay = f"{sys.argv[0]} {' '.join(sys.argv[1:])}"
    home = h.Home(args.find)
    failures = 0
    try:
        rng = h.seeded(args.seed)
        tree = h.Tree(home.tree, rng)
        tree.build(args.entries)
        status, _, err = home.run("--update-index", h.text(home.tree))
        if status != 0:
            print(f"FAIL: --update-index exited {status}: {err.decode(errors='replace')}")
            return 1
        def start_keeper():
            started = time.time_ns()
            child = home.start("--keep-index", env={"TRAWLER_KEEPER_WATCH": "folders"} if args.watch_folders else None)
            # However it begins (a look over the folders' times, or nothing to
            # do), the keeper is given a moment to set its watches.
            home.settle(started, limit=2.0)
            return child

        keeper = start_keeper() if args.keeper else None
        # Halfway, the keeper is stopped (or killed outright) for one batch:
        # the answers must be exact without it, and again once it is back.
        gap = args.batches // 2 if args.keeper and args.batches >= 2 else None
        gap_signal = rng.choice(["SIGTERM", "SIGKILL"])

        def check(batch, stage):
            nonlocal failures
            # Every row each time, and the other forms by turns.
            sub = tree.pick_subfolder() or home.tree
            turn = [QUERIES[2 + (batch * 4 + i) % (len(QUERIES) - 2)] for i in range(4)]
            for query, root in [(q, home.tree) for q in QUERIES[:2] + turn] + [
                    (["--format", "json", "--directories", "--sort", "none"], sub)]:
                problem = h.compare(home, query, root)
                if problem:
                    failures += 1
                    print(f"FAIL: seed {args.seed}, batch {batch} ({stage}): trawler-find {' '.join(query)} "
                          f"{tree.rel(root) if root != home.tree else 'TREE'}\n{problem}")
            if failures:
                print(f"the changes of batch {batch}:\n  " + "\n  ".join(tree.log))
                print(f"replay: {replay}")
            return failures == 0

        if not check(0, "as indexed"):
            return 1
        for batch in range(1, args.batches + 1):
            tree.log = []
            if batch == gap:
                if gap_signal == "SIGKILL":
                    keeper.kill()
                    keeper.wait()
                else:
                    h.stop(keeper)
                keeper = None
            for _ in range(rng.randrange(5, 40)):
                tree.change()
            tree.create()  # at least one change the keeper must see
            done = time.time_ns()
            # Searched at once too, before the keeper can have written the
            # batch: an answer that takes its word must find what it has
            # seen and not written yet.
            if keeper and not check(batch, "at once, with the keeper"):
                return 1
            if keeper:
                if keeper.poll() is not None:
                    status, err = h.stop(keeper)
                    print(f"FAIL: seed {args.seed}, batch {batch}: the keeper exited {status}: "
                          f"{err.decode(errors='replace')}")
                    return 1
                if not home.settle(done):
                    failures += 1
                    print(f"FAIL: seed {args.seed}, batch {batch}: the keeper wrote no index within 5 s")
            if not check(batch, "kept" if keeper else f"keeper stopped by {gap_signal}" if gap else "stale"):
                return 1
            if batch == gap:
                keeper = start_keeper()
                if not check(batch, "keeper started again"):
                    return 1
            if args.refresh:
                h.settled()  # so the refreshed index vouches for the folders just changed too
                status, _, err = home.run("--update-index", h.text(home.tree))
                if status != 0:
                    print(f"FAIL: seed {args.seed}, batch {batch}: --update-index exited {status}: "
                          f"{err.decode(errors='replace')}")
                    return 1
                if not check(batch, "refreshed"):
                    return 1
        if keeper:
            status, err = h.stop(keeper)
            if status not in (0, -15):
                print(f"FAIL: the keeper ended with status {status} on SIGTERM: {err.decode(errors='replace')}")
                return 1
        return 1 if failures else 0
    finally:
        home.close()


if __name__ == "__main__":
    sys.exit(main())
