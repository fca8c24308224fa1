#!/usr/bin/python3
"""What happens to an index when things go wrong, run through trawler-find
(argv[1]) as a user runs it: a writer killed at any moment, writers and
readers at once, a full disk, a damaged or foreign file, an indexed folder
deleted, renamed or unmounted, a tree changing while it is indexed, and the
one keeper a user may run. In every case an answer from the index is the live
walk's, or --index refuses with a message; it is never a wrong answer.

  reliability.py FIND CASE [--seed N]

Each CASE is a test of its own (see CASES); one that needs root to mount a
volume is skipped with a message (status 77) without it."""
import argparse
import base64
import copy
import json
import os
import subprocess
import sys
import time

import index_harness as h

QUERIES = [
    ["--format", "json", "--directories", "--sort", "none"],
    ["--format", "paths", "--mask", "*.h|*資料*"],
]


class Failed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failed(message)


def exact(home, root, when):
    """The answers from the index of root are the live walk's."""
    for query in QUERIES:
        problem = h.compare(home, query, root)
        expect(problem is None, f"{when}: trawler-find {' '.join(query)}\n{problem}")


def exact_or_refused(home, root, when):
    """--index either refuses (status 2 with a message) or answers as a live walk does."""
    for query in QUERIES:
        status, out, err = home.run("--index", *query, h.text(root))
        if status == 2 and err and not out:
            continue
        problem = h.compare(home, query, root)
        expect(problem is None, f"{when}: --index neither refused nor answered as the live walk:\n{problem}")


def update(home, root, when, timeout=60):
    status, _, err = home.run("--update-index", h.text(root), timeout=timeout)
    expect(status == 0, f"{when}: --update-index exited {status}: {err.decode(errors='replace')}")


def indexed(home):
    """--index-status --format json: each indexed folder's object by its path
    (without the final "/")."""
    status, out, err = home.run("--index-status", "--format", "json")
    expect(status in (0, 1), f"--index-status exited {status}: {err.decode(errors='replace')}")
    folders = {}
    for line in out.splitlines():
        folder = json.loads(line)
        path = folder["folder"]
        if isinstance(path, dict):  # a path that is not UTF-8
            path = base64.b64decode(path["bytes"]).decode("utf-8", "surrogateescape")
        folders[path.rstrip("/")] = folder
    return folders


def problem_of(home, root):
    """What --index-status says keeps root's index from use (None: nothing)."""
    folders = indexed(home)
    name = h.text(root).rstrip("/")
    expect(name in folders, f"--index-status does not list {name}: {sorted(folders)}")
    return folders[name]["problem"]


def small_tree(home, seed, entries=400, root=None):
    tree = h.Tree(root or home.tree, h.seeded(seed))
    tree.build(entries)
    return tree


def case_contract(home, args):
    """What --index, --update-index and --index-status promise, nested indexes included."""
    tree = small_tree(home, args.seed)
    status, out, err = home.run("--index", "--format", "paths", h.text(home.tree))
    expect(status == 2 and not out and err, f"--index without an index: status {status}, stderr {err!r}")
    update(home, home.tree, "the first build")
    expect(problem_of(home, home.tree) is None, f"a new index: {problem_of(home, home.tree)}")
    exact(home, home.tree, "after the first build")
    # A folder inside the indexed one is answered from it; a folder beside it is not.
    sub = tree.pick_subfolder()
    exact(home, sub, "a subfolder of the indexed folder")
    beside = os.path.join(home.work.encode(), b"beside")
    os.mkdir(beside)
    status, out, err = home.run("--index", "--format", "paths", h.text(beside))
    expect(status == 2 and not out and err, f"--index outside any index: status {status}, stderr {err!r}")
    # The nearer of two nested indexes answers, and both stay exact as the tree changes.
    update(home, sub, "the nested build")
    for _ in range(30):
        tree.change()
    exact(home, home.tree, "the outer index after changes")
    if os.path.isdir(sub):
        exact(home, sub, "the nested index after changes")


def case_killed_writer(home, args):
    """A writer killed at any moment leaves the previous index, which answers,
    and never keeps the next writer out."""
    tree = small_tree(home, args.seed, entries=2000)
    rng = h.seeded(args.seed)
    update(home, home.tree, "the first build")
    started = time.monotonic()
    update(home, home.tree, "a rebuild")
    length = time.monotonic() - started
    kills = 0
    for round in range(20):
        for _ in range(10):
            tree.change()
        tree.create_subtree()  # something the next write must add
        before = home.index_files()
        child = home.start("--update-index", h.text(home.tree))
        delay = rng.uniform(0, length * 1.5)
        time.sleep(delay)
        if child.poll() is None:
            child.kill()
            kills += 1
        child.wait()
        after = home.index_files()
        expect(after, f"round {round}: killed after {delay * 1000:.1f} ms, no index file is left")
        exact(home, home.tree, f"round {round}: killed after {delay * 1000:.1f} ms ({before} -> {after})")
    print(f"{kills} of 20 writers killed while writing (a build takes {length * 1000:.0f} ms)")
    update(home, home.tree, "the writer after the killed ones", timeout=20)
    exact(home, home.tree, "after the last build")
    print(f"the index folder after the kills: {[name for name, *_ in home.index_files()]}")


def index_bytes(home):
    return {name: open(os.path.join(home.index_dir, name), "rb").read() for name, *_ in home.index_files()}


def case_writer_steps(home, args):
    """A writer that ends at once at each step of writing (the file made, half
    written, written, flushed, renamed), or whose write or flush fails (a full
    disk, a quota, an I/O error): the previous index stays whole and answers,
    the failure is told, and nothing is left behind once a writer succeeds."""
    tree = small_tree(home, args.seed, entries=1500)
    update(home, home.tree, "the first build")
    faults = [f"exit:{n}" for n in range(1, 6)]
    faults += [f"{step}:{errno}" for step in ["write", "fsync"] for errno in ["ENOSPC", "EDQUOT", "EIO"]]
    for fault in faults:
        for _ in range(10):
            tree.change()
        tree.create_subtree()
        before = index_bytes(home)
        status, _, err = home.run("--update-index", h.text(home.tree), env={"TRAWLER_INDEX_FAULT": fault})
        after = index_bytes(home)
        expect(status != 0, f"{fault}: --update-index exited 0")
        kept = {name: after.get(name) for name in before}
        if fault == "exit:5":  # ended after the rename: the new index, whole
            expect(kept.keys() == before.keys() and kept != before, f"{fault}: the index was not replaced")
        elif fault.startswith("exit:"):  # what it was writing may be left; the index is the previous one
            expect(kept == before, f"{fault}: the index changed ({sorted(before)} -> {sorted(after)})")
        else:  # told, and nothing left behind
            expect(err, f"{fault}: --update-index failed without a message")
            expect(after == before, f"{fault}: the index folder held {sorted(before)}, now {sorted(after)}")
        exact(home, home.tree, f"after {fault}")
        update(home, home.tree, f"the writer after {fault}", timeout=20)
        files = [name for name, *_ in home.index_files()]
        expect(len(files) == 1, f"after {fault} and a good write the index folder holds {files}")
        exact(home, home.tree, f"the index written after {fault}")


def case_two_writers(home, args):
    """Writers at once (a keeper among them where there is one), and readers
    while they write: every write whole, every answer exact."""
    tree = small_tree(home, args.seed, entries=2000)
    update(home, home.tree, "the first build")
    keeper = "--keep-index" in h.options_of(home.find)
    if keeper:
        home.start("--keep-index")
    for round in range(4):
        changed = time.time_ns()
        for _ in range(20):
            tree.change()
        if keeper:  # what it vouches for holds the changes before the readers compare
            home.settle(changed)
        writers = [home.start("--update-index", h.text(home.tree)) for _ in range(4)]
        _, live, _ = home.run("--no-index", *QUERIES[0], h.text(home.tree))
        reads = 0
        while any(w.poll() is None for w in writers):
            status, out, err = home.run("--index", *QUERIES[0], h.text(home.tree))
            reads += 1
            expect((status, out) == (0 if live else 1, live),
                   f"round {round}: a reader during the writes: status {status}\n{h.diff(live, out)}\n{err!r}")
        results = [h.stop(w) for w in writers]
        failed = [(s, e.decode(errors="replace")) for s, e in results if s != 0]
        # A writer that finds another at work may wait or give up with a message.
        expect(len(failed) < len(writers) and all(e for _, e in failed), f"round {round}: writers failed: {failed}")
        exact(home, home.tree, f"round {round}, after {reads} reads during the writes")


def mount_tmpfs(path, size):
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0700", "tmpfs", path],
                          capture_output=True)
    return done.returncode == 0


def unmount(path):
    subprocess.run(["umount", "-l", path], capture_output=True)


def needs_mount():
    if not h.IS_ROOT:
        print("skipped: mounting a volume needs root")
        sys.exit(h.SKIPPED)


def case_full_disk(home, args):
    """A full disk keeps the previous index, says so, and leaves nothing behind."""
    needs_mount()
    cache = home.env["XDG_CACHE_HOME"]
    if not mount_tmpfs(cache, "4m"):
        print("skipped: cannot mount a tmpfs here")
        sys.exit(h.SKIPPED)
    try:
        tree = small_tree(home, args.seed, entries=1500)
        update(home, home.tree, "the first build")
        kept = index_bytes(home)
        entries = indexed(home)[h.text(home.tree).rstrip("/")]["entries"]
        filler = os.path.join(cache, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, b"\0" * 4096):
                pass
        except OSError:
            pass
        os.close(fd)
        for _ in range(300):
            tree.create()
        status, _, err = home.run("--update-index", h.text(home.tree))
        expect(status != 0 and err, f"--update-index on a full disk: status {status}, stderr {err!r}")
        print(f"on a full disk: {err.decode(errors='replace').strip()}")
        now = index_bytes(home)
        expect(now == kept, f"the index folder changed on a full disk: {sorted(kept)} -> {sorted(now)}")
        listed = indexed(home)[h.text(home.tree).rstrip("/")]
        expect(listed["problem"] is None and listed["entries"] == entries,
               f"--index-status on a full disk: {listed} (had {entries} entries)")
        exact(home, home.tree, "the previous index on a full disk")
        os.unlink(filler)
        update(home, home.tree, "the build with room again")
        exact(home, home.tree, "the new index")
    finally:
        unmount(cache)


def index_file(home):
    files = home.index_files()
    expect(len(files) == 1, f"one index file expected, found {files}")
    return os.path.join(home.index_dir, files[0][0])


def case_damaged_file(home, args):
    """A damaged byte anywhere or a truncated file is never used: --index
    refuses or is exact, --index-status tells it, and --update-index makes a
    good one again."""
    tree = small_tree(home, args.seed, entries=600)
    update(home, home.tree, "the first build")
    path = index_file(home)
    good = open(path, "rb").read()
    def flip(b, at):
        return b[:at] + bytes([b[at] ^ 0x20]) + b[at + 1:]

    # Offsets from the start, and fractions of the file's length (which
    # changes with the tree).
    damages = [(f"byte {at} flipped", lambda b, at=at: flip(b, at)) for at in [0, 4, 8, 12, 16, 24, 32, 48, 64]]
    damages += [(f"byte {name} flipped", lambda b, f=f: flip(b, f(len(b))))
                for name, f in [("at a third", lambda n: n // 3), ("halfway", lambda n: n // 2),
                                ("8 from the end", lambda n: n - 8), ("last", lambda n: n - 1)]]
    damages += [(f"cut to {n} bytes", lambda b, n=n: b[:n]) for n in [0, 16, 64]]
    damages += [("cut in half", lambda b: b[:len(b) // 2]), ("a byte cut", lambda b: b[:-1])]
    damages += [("a byte more", lambda b: b + b"\0")]
    # The format's version, a 32-bit word after the 8 bytes that name the
    # format, outside what the checksum covers: a file of another version
    # whose checksum holds.
    damages += [(f"format version {v}", lambda b, v=v: b[:8] + v.to_bytes(4, "little") + b[12:])
                for v in [0, 2, 0xffffffff]]
    for what, damage in damages:
        for _ in range(5):
            tree.change()
        with open(path, "wb") as f:
            f.write(damage(good))
        told = problem_of(home, home.tree)
        exact_or_refused(home, home.tree, f"{what}")
        rebuilt = open(path, "rb").read() != damage(good) if os.path.exists(path) else False
        expect(rebuilt or told, f"{what}: --index-status tells nothing")
        print(f"{what}: {told}")
        update(home, home.tree, f"the rebuild after {what}")
        told = problem_of(home, home.tree)
        expect(told is None, f"{what}: --index-status after the rebuild: {told}")
        exact(home, home.tree, f"the rebuilt index after {what}")
        good = open(path, "rb").read()


OTHER_MACHINE_ID = "0123456789abcdef0123456789abcdef"


def in_namespace(home):
    """A Home whose programs run with another /etc/machine-id and host name, in
    mount and host name namespaces of their own; None when that cannot be."""
    if not h.IS_ROOT:
        return None
    path = os.path.join(home.work, "machine-id")
    with open(path, "w") as f:
        f.write(OTHER_MACHINE_ID + "\n")
    script = ('mount --bind "$0" /etc/machine-id || exit 99; '
              '[ ! -e /var/lib/dbus/machine-id ] || mount --bind "$0" /var/lib/dbus/machine-id || exit 99; '
              'hostname other-machine; exec "$@"')
    other = copy.copy(home)  # the same folders; closed with home
    other.prefix = ["unshare", "--mount", "--uts", "sh", "-c", script, path]
    status, _, _ = other.run("--version")
    return other if status == 0 else None


def case_other_machine(home, args):
    """An index made on another machine is never used here, nor one made here
    there: --index refuses or is exact, --index-status tells it, and
    --update-index makes one for the machine it runs on. The other machine is
    the program's own seam for tests and, as root, a namespace with another
    /etc/machine-id."""
    seam = copy.copy(home)
    seam.env = {**home.env, "TRAWLER_INDEX_MACHINE_ID": OTHER_MACHINE_ID}
    others = [("the seam", seam), ("a namespace", in_namespace(home))]
    if not others[1][1]:
        print("skipped: the namespace with another machine id (needs root, unshare and mount)")
    tree = small_tree(home, args.seed, entries=600)
    for name, other in [(n, o) for n, o in others if o]:
        update(home, home.tree, f"{name}: the build here")
        for where, there in [("there", other), ("here", home)]:
            for _ in range(10):
                tree.change()
            told = problem_of(there, home.tree)
            expect(told, f"{name}: the other machine's index, {where}: --index-status tells nothing")
            print(f"{name}, {where}: {told}")
            exact_or_refused(there, home.tree, f"{name}: the other machine's index, {where}")
            update(there, home.tree, f"{name}: the build {where}")
            told = problem_of(there, home.tree)
            expect(told is None, f"{name}: after the build {where}: {told}")
            exact(there, home.tree, f"{name}: the index made {where}")


def case_folder_gone(home, args):
    """An indexed folder deleted, renamed (and another made in its place), or
    on a volume unmounted: --index-status tells it and the index never answers."""
    base = home.tree
    roots = {}
    for name in [b"deleted", b"renamed", b"mounted"]:
        roots[name] = os.path.join(base, name)
        os.mkdir(roots[name])
    mounted = h.IS_ROOT and mount_tmpfs(roots[b"mounted"], "16m")
    if not mounted:
        print("skipped: the unmounted volume (mounting needs root)")
        del roots[b"mounted"]
    try:
        for seed, (name, root) in enumerate(sorted(roots.items())):
            small_tree(home, args.seed + seed, entries=200, root=root)
            update(home, root, f"the build of {name}")
            expect(problem_of(home, root) is None, f"{name}: {problem_of(home, root)}")
            exact(home, root, f"{name} as indexed")

        h.shutil.rmtree(roots[b"deleted"])
        renamed = roots[b"renamed"]
        os.rename(renamed, renamed + b"-new")
        if mounted:
            unmount(roots[b"mounted"])
        for name, root in roots.items():
            told = problem_of(home, root)
            expect(told, f"{name}: --index-status tells nothing")
            print(f"{h.text(name)}: {told}")
            status, out, err = home.run("--index", "--format", "paths", h.text(root))
            expect(status == 2 and not out and err, f"{name}: --index answered: status {status}, {out[:200]!r}")
        status, out, err = home.run("--index", "--format", "paths", h.text(renamed + b"-new"))
        expect(status == 2 and not out, f"the renamed folder under its new name: status {status}")
        # Another folder under the old name is never answered with the old one's rows.
        os.mkdir(renamed)
        small_tree(home, args.seed + 7, entries=100, root=renamed)
        exact_or_refused(home, renamed, "another folder in the renamed one's place")
        if mounted:
            small_tree(home, args.seed + 8, entries=50, root=roots[b"mounted"])
            exact_or_refused(home, roots[b"mounted"], "the folder under the unmounted volume")
    finally:
        if mounted:
            unmount(roots[b"mounted"])


def case_volume_inside(home, args):
    """A volume mounted inside an indexed folder, then unmounted, then mounted
    again after a build: the answers (one file system or not) stay exact."""
    needs_mount()
    tree = small_tree(home, args.seed, entries=600)
    inside = os.path.join(home.tree, b"volume")
    os.mkdir(inside)
    h.Tree(inside, h.seeded(args.seed + 1)).build(20)  # what the mount hides
    if not mount_tmpfs(inside, "16m"):
        print("skipped: cannot mount a tmpfs here")
        sys.exit(h.SKIPPED)
    try:
        h.Tree(inside, h.seeded(args.seed + 2)).build(150)
        update(home, home.tree, "the build over the volume")
        for one in [[], ["-x"]]:
            problem = h.compare(home, [*one, *QUERIES[0]], home.tree)
            expect(problem is None, f"with the volume mounted {one}:\n{problem}")
        unmount(inside)
        tree.change()
        for one in [[], ["-x"]]:
            problem = h.compare(home, [*one, *QUERIES[0]], home.tree)
            expect(problem is None, f"after the volume was unmounted {one}:\n{problem}")
        # Mounted again over the folder the index now lists: a mount changes
        # no folder's times, only which folder the path leads to.
        update(home, home.tree, "the build without the volume")
        expect(mount_tmpfs(inside, "16m"), "the volume cannot be mounted again")
        h.Tree(inside, h.seeded(args.seed + 3)).build(50)
        for one in [[], ["-x"]]:
            problem = h.compare(home, [*one, *QUERIES[0]], home.tree)
            expect(problem is None, f"with a volume mounted after the build {one}:\n{problem}")
    finally:
        unmount(inside)
        unmount(inside)


def case_coarse_times(home, args):
    """A file system whose times keep whole seconds (ext2 with small inodes,
    a loop image): a change just before a build and another just after it
    share their second and leave the folder's times as they were. The store's
    own settle time (not this suite's few ticks) keeps such a folder from
    vouching for its listing, so the answer is still exact."""
    needs_mount()
    image = os.path.join(home.work, "coarse.img")
    with open(image, "wb") as f:
        f.truncate(16 << 20)
    made = subprocess.run(["mkfs.ext2", "-q", "-F", "-I", "128", image], capture_output=True)
    root = os.path.join(home.tree, b"coarse")
    os.mkdir(root)
    if made.returncode != 0 or subprocess.run(["mount", "-o", "loop", image, root], capture_output=True).returncode:
        print(f"skipped: no loop-mounted ext2 here ({made.stderr!r})")
        sys.exit(h.SKIPPED)
    try:
        home.env.pop("TRAWLER_INDEX_SETTLE_MS")
        busy = os.path.join(root, b"busy")
        os.mkdir(busy)
        for i in range(20):
            open(os.path.join(busy, b"f%d" % i), "wb").close()
        for round in range(6):
            names = sorted(os.listdir(busy))
            os.rename(os.path.join(busy, names[0]), os.path.join(busy, b"before%d" % round))
            update(home, root, f"round {round}: the build")
            os.rename(os.path.join(busy, names[1]), os.path.join(busy, b"after%d" % round))
            exact(home, root, f"round {round}: renamed in the second of the build")
    finally:
        unmount(root)


def case_changed_while_built(home, args):
    """Names changing in a folder while --update-index lists it, the last
    change perhaps in the same clock tick as the listing: the next answer is
    still exact."""
    rng = h.seeded(args.seed)
    busy = os.path.join(home.tree, b"busy")
    os.mkdir(busy)
    for i in range(50):
        open(os.path.join(busy, b"f%d" % i), "wb").close()
    small_tree(home, args.seed, entries=1500)
    update(home, home.tree, "the first build")
    # The index here vouches for a folder changed two ticks before its
    # listing: a change made after the listing always shows in its times.
    home.env["TRAWLER_INDEX_SETTLE_MS"] = str(2 * h.TICK_MS)
    for round in range(15):
        # The writer says when it begins; the build starts then, and the
        # writer goes on for a random while, so its last change falls before,
        # during or after the listing of its folder.
        writer = subprocess.Popen([sys.executable, "-c", f"""
import os, sys, time
busy = {busy!r}
print("go", flush=True)
end = time.monotonic() + {rng.uniform(0.002, 0.04)}
i = 0
while time.monotonic() < end:
    names = sorted(os.listdir(busy))
    os.rename(os.path.join(busy, names[i % len(names)]), os.path.join(busy, b"g%d-%d" % ({round}, i)))
    i += 1
"""], stdout=subprocess.PIPE)
        writer.stdout.readline()
        update(home, home.tree, f"round {round}: the build while names change")
        writer.wait()
        exact(home, home.tree, f"round {round}: after names changed during the build")


def case_one_keeper(home, args):
    """One keeper per user: a second exits at once with a message; a keeper
    killed outright never keeps the next one from starting."""
    needs_keeper(home)
    small_tree(home, args.seed, entries=200)
    update(home, home.tree, "the build")
    first = home.start("--keep-index")
    time.sleep(0.5)
    if first.poll() is not None:
        raise Failed(f"the keeper exited: {h.stop(first)}")
    second = home.start("--keep-index")
    try:
        second.wait(3)
    except subprocess.TimeoutExpired:
        pass
    expect(second.poll() is not None, "a second keeper still runs after 3 s")
    _, err = h.stop(second)
    expect(err, "the second keeper said nothing")
    first.kill()
    first.wait()
    third = home.start("--keep-index")
    time.sleep(1.0)
    if third.poll() is not None:
        raise Failed(f"a keeper after a killed one exited: {h.stop(third)}")
    exact(home, home.tree, "with the new keeper")


def needs_keeper(home):
    if "--keep-index" not in h.options_of(home.find):
        print("skipped: trawler-find has no --keep-index")
        sys.exit(h.SKIPPED)


# The keeper's two ways of watching: whole file systems (fanotify, where it is
# privileged) and each folder (inotify).
WATCHES = [("file system marks", None), ("folder watches", {"TRAWLER_KEEPER_WATCH": "folders"})]


def case_keeper_overflow(home, args):
    """More changes at once than the kernel queues for folder watches (16,384
    events by default; file-system marks may ask for no limit, and then it is
    a burst): what lost events said is read again, and the answers are exact
    once the keeper has written the index."""
    needs_keeper(home)
    with open("/proc/sys/fs/inotify/max_queued_events") as f:
        queued = int(f.read())
    tree = small_tree(home, args.seed, entries=300)
    update(home, home.tree, "the build")
    for name, env in WATCHES:
        keeper = home.start("--keep-index", env=env)
        home.settle(time.time_ns(), limit=2.0)
        storm = tree.make_folder(home.tree, 0, 0)
        changed = time.time_ns()
        for i in range(queued + 4000):
            with open(os.path.join(storm, b"s%d" % i), "wb"):
                pass
        for i in range(0, queued + 4000, 7):
            os.rename(os.path.join(storm, b"s%d" % i), os.path.join(storm, b"r%d.h" % i))
        for _ in range(20):
            tree.change()
        expect(home.settle(changed, limit=20.0), f"{name}: the keeper wrote no index within 20 s")
        expect(keeper.poll() is None, f"{name}: the keeper exited: {h.stop(keeper) if keeper.poll() is not None else ''}")
        exact(home, home.tree, f"{name}: after {queued + 4000} files were made at once")
        h.stop(keeper)


def case_keeper_root_replaced(home, args):
    """While a keeper runs, the indexed folder is renamed away and another
    made in its place, or deleted: once the keeper has had its second to see
    it, --index refuses or answers exactly."""
    needs_keeper(home)
    root = os.path.join(home.tree, b"kept")
    os.mkdir(root)
    for name, env in WATCHES:
        small_tree(home, args.seed, entries=400, root=root)
        update(home, root, f"{name}: the build")
        keeper = home.start("--keep-index", env=env)
        home.settle(time.time_ns(), limit=2.0)
        exact(home, root, f"{name}: kept")
        os.rename(root, root + b"-old")
        os.mkdir(root)
        small_tree(home, args.seed + 1, entries=300, root=root)
        time.sleep(1.2)
        exact_or_refused(home, root, f"{name}: another folder in place")
        h.shutil.rmtree(root)
        time.sleep(1.2)
        exact_or_refused(home, root, f"{name}: the folder deleted")
        if keeper.poll() is not None:
            raise Failed(f"{name}: the keeper exited: {h.stop(keeper)}")
        h.stop(keeper)
        h.shutil.rmtree(root + b"-old")
        os.mkdir(root)


def case_keeper_window(home, args):
    """A search made at once after a change, while a keeper runs that has
    not yet written the change into the index: a new file, and a folder
    replaced by another. The folder's times show the change as they do
    without a keeper; an answer that took the keeper's word for the index
    before it held the change would leave the new file out, and answer for
    the new folder from the old one's listing."""
    needs_keeper(home)
    tree = small_tree(home, args.seed, entries=400)
    update(home, home.tree, "the build")
    for name, env in WATCHES:
        keeper = home.start("--keep-index", env=env)
        home.settle(time.time_ns(), limit=2.0)
        for i in range(3):
            path = os.path.join(tree.pick_folder(), b"fresh%d.h" % i)
            open(path, "wb").close()
            status, out, _ = home.run("--index", "--format", "paths", "--mask", "fresh*", h.text(home.tree))
            expect(path in out.split(b"\n"), f"{name}: a file made at once before the search is not listed: "
                   f"{h.text(path)} (status {status})")
            time.sleep(0.3)
        root = tree.pick_subfolder()
        moved = root + b"-old"
        os.rename(root, moved)
        os.mkdir(root)
        open(os.path.join(root, b"other.h"), "wb").close()
        problem = h.compare(home, ["--format", "paths"], root)
        expect(problem is None, f"{name}: a folder made at once in place of a renamed one:\n{problem}")
        h.stop(keeper)


CASES = {name[5:]: case for name, case in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("find")
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    missing = {"--update-index", "--index", "--no-index", "--index-status"} - h.options_of(args.find)
    if missing:
        print(f"skipped: trawler-find has no {' '.join(sorted(missing))}")
        return h.SKIPPED
    home = h.Home(args.find)
    try:
        CASES[args.case](home, args)
    except Failed as failure:
        print(f"FAIL: {args.case} (seed {args.seed}): {failure}")
        # What the store and a keeper said then, for whoever reads the failure.
        print("--index-status:\n" + home.run("--index-status")[1].decode(errors="replace"))
        try:
            with open(os.path.join(home.index_dir, "keeper.state")) as f:
                print("the keeper's state:\n" + f.read())
        except OSError:
            pass
        return 1
    finally:
        home.close()
    print(f"ok: {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
