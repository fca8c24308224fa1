"""What the index's whole-program tests share: a private home for the index
(its own XDG folders, so runs side by side never meet, nor meet the user's
own index), trawler-find run in it, a seeded tree of names of every kind, the
seeded changes made to that tree, and the comparison of an answer from the
index with a live walk's."""
import ctypes
import difflib
import os
import random
import shutil
import signal
import subprocess
import tempfile
import time

# Exit status of a test that cannot run here (ctest's SKIP_RETURN_CODE).
SKIPPED = 77
IS_ROOT = os.geteuid() == 0
# The file system's clock moves in ticks: a file's times are the coarse
# clock's (CLOCK_REALTIME_COARSE, 5).
TICK_MS = max(1, round(time.clock_getres(5) * 1000))
# How long before a build a folder's last change must lie for the index to
# vouch for its listing: by default seconds, which would leave every folder
# of a tree made a moment ago to live listings and test nothing of the
# index's own; here a few ticks, still safe from a change in the listing's
# own tick.
SETTLE_MS = 10 * TICK_MS


class Home:
    """A temporary folder holding the tree and every XDG folder the programs
    read, so the index, the keeper's lock and the settings are this run's."""

    def __init__(self, find):
        self.find = find
        self.work = tempfile.mkdtemp(prefix="trawler-index-test.")
        self.tree = os.path.join(self.work, "tree").encode()
        os.mkdir(self.tree)
        self.env = dict(os.environ, LC_ALL="C.UTF-8", TZ="Asia/Tokyo", TRAWLER_INDEX_SETTLE_MS=str(SETTLE_MS))
        for name, sub in [("HOME", "home"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"), ("XDG_STATE_HOME", "state"), ("XDG_RUNTIME_DIR", "run")]:
            path = os.path.join(self.work, sub)
            os.mkdir(path, 0o700)
            self.env[name] = path
        self.index_dir = os.path.join(self.env["XDG_CACHE_HOME"], "trawler", "index")
        self.children = []
        self.prefix = []  # what runs the program (another machine's namespace)

    def close(self):
        for child in self.children:
            stop(child)
        for top, dirs, _ in os.walk(self.work):
            for d in dirs:  # read-only folders the changes left behind
                try:
                    os.chmod(os.path.join(top, d), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.work, ignore_errors=True)

    def run(self, *args, timeout=120, env=None):
        """trawler-find ARGS (with env added to the environment): (status, stdout, stderr)."""
        done = subprocess.run([*self.prefix, self.find, *args], env={**self.env, **(env or {})},
                              capture_output=True, timeout=timeout)
        return done.returncode, done.stdout, done.stderr

    def start(self, *args, env=None):
        """trawler-find ARGS in the background, stopped by close(), or by the
        kernel when this script ends without closing (killed at a timeout)."""
        child = subprocess.Popen([*self.prefix, self.find, *args], env={**self.env, **(env or {})},
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=end_with_parent)
        self.children.append(child)
        return child

    def index_files(self):
        """(name, inode, size, mtime_ns) of each index file in the index
        folder, and of each file a writer of one leaves beside it (NAME.idx
        and NAME.idx.*; the locks, the stamps readers leave of a file checked
        whole, the list of folders and the keeper's state left out)."""
        try:
            names = sorted(n for n in os.listdir(self.index_dir)
                           if (n.endswith(".idx") or ".idx." in n) and not n.endswith((".lock", ".verified")))
        except FileNotFoundError:
            return []
        files = []
        for name in names:
            try:
                st = os.stat(os.path.join(self.index_dir, name))
            except FileNotFoundError:
                continue
            files.append((name, st.st_ino, st.st_size, st.st_mtime_ns))
        return files

    def settle(self, since_ns, limit=5.0, quiet=0.4):
        """Waits until an index file was written at or after since_ns and none
        has changed for `quiet` seconds; False when that takes over `limit`."""
        since_ns -= 20_000_000  # a file's times lag the clock by up to a tick
        end = time.monotonic() + limit
        last, last_change = None, time.monotonic()
        while time.monotonic() < end:
            files = self.index_files()
            if files != last:
                last, last_change = files, time.monotonic()
            fresh = any(f[3] >= since_ns for f in files)
            if fresh and time.monotonic() - last_change >= quiet:
                return True
            time.sleep(0.05)
        return False


def end_with_parent():
    """In a child before it runs its program: SIGTERM when its parent dies."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def stop(child, timeout=5):
    """Stops a background program (SIGTERM, then SIGKILL): (status, stderr)."""
    if child.poll() is None:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(timeout)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
    err = child.stderr.read() if child.stderr else b""
    return child.returncode, err


def options_of(find):
    """The long options trawler-find's --help names."""
    out = subprocess.run([find, "--help"], capture_output=True).stdout.decode("utf-8", "replace")
    return {word.rstrip(",") for word in out.split() if word.startswith("--")}


def text(path):
    return path.decode("utf-8", "surrogateescape") if isinstance(path, bytes) else path


def diff(expected, actual, limit=40):
    """The first lines of a diff of two outputs (bytes)."""
    lines = list(difflib.unified_diff(expected.decode("utf-8", "replace").splitlines(),
                                      actual.decode("utf-8", "replace").splitlines(),
                                      "live walk", "index", lineterm="", n=1))
    more = len(lines) - limit
    return "\n".join(lines[:limit] + ([f"... {more} more lines"] if more > 0 else []))


def compare(home, args, root):
    """Runs one query live and from the index and returns None when both give
    the same status, rows and messages, or what differs."""
    # Listing a folder may bring its access time up to date (relatime), and a
    # walk shows a folder's times as they were before it listed the folder:
    # listed once beforehand, each folder shows the same access time to both.
    for _ in os.walk(root):
        pass
    live = home.run("--no-index", *args, text(root))
    indexed = home.run("--index", *args, text(root))
    if live == indexed:
        return None
    parts = []
    if live[0] != indexed[0]:
        parts.append(f"status: live {live[0]}, index {indexed[0]}")
    if live[1] != indexed[1]:
        parts.append("stdout:\n" + diff(live[1], indexed[1]))
    if live[2] != indexed[2]:
        parts.append("stderr:\n" + diff(live[2], indexed[2]))
    return "\n".join(parts)


# Names the tree draws from: masks' cases (extensions, none, two of them,
# upper case), Japanese words a query looks for, spaces, a name that is not
# UTF-8, and dot names (never listed; dot folders never entered).
STEMS = ["main", "util", "Makefile", "README", "資料", "見積書", "データ一覧", "report 2024", "a", "x_y-z",
         "sjis\x8c\xa9", "stray\xff"]
EXTENSIONS = [".h", ".h", ".c", ".cpp", ".txt", "", "", ".tar.gz", ".H", ".md", ".見積"]
FOLDER_STEMS = ["src", "include", "docs", "資料", "build", "sub", "d", "見積", "old files", "node_modules"]
# Times drawn from 2015 to 2035: the past and the future of any run.
EARLIEST, LATEST = 1420070400, 2051222400


class Tree:
    """A seeded tree under root and the seeded changes made to it. Every
    choice comes from rng over sorted listings, so a seed replays exactly."""

    def __init__(self, root, rng):
        self.root = root
        # Beside the tree, on its file system: where folders are moved out of
        # the tree and changed unseen before they are moved back in.
        self.outside = root.rstrip(b"/") + b"-outside"
        self.rng = rng
        self.serial = 0
        self.made = 0  # entries made so far
        self.built = []  # the folders made so far
        self.log = []

    def name(self, stems, extensions=("",)):
        self.serial += 1
        stem = self.rng.choice(stems)
        name = f"{stem}{self.serial}{self.rng.choice(extensions)}".encode("utf-8", "surrogateescape")
        if stem.startswith(("sjis", "stray")):
            name = stem.encode("latin-1") + str(self.serial).encode()
        if self.rng.random() < 0.04:
            name = b"." + name
        return name

    def folders(self, visible=False):
        """Every folder of the tree, the root first, sorted."""
        found = [self.root]
        for top, dirs, _ in os.walk(self.root):
            dirs.sort()
            # A link to a folder is an entry, never a folder to make things in.
            dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(top, d))
                       and not (visible and d.startswith(b"."))]
            found.extend(os.path.join(top, d) for d in dirs)
        return found

    def files(self):
        found = []
        for top, dirs, names in os.walk(self.root):
            dirs.sort()
            found.extend(os.path.join(top, n) for n in sorted(names))
        return found

    def stamp(self, path, follow=False):
        """Random times (nanoseconds and all) for path's access and write."""
        times = tuple(self.rng.randrange(EARLIEST, LATEST) * 10**9 + self.rng.randrange(10**9) for _ in range(2))
        os.utime(path, ns=times, follow_symlinks=follow)

    def size(self):
        pick = self.rng.random()
        if pick < 0.15:
            return 0
        if pick < 0.35:  # the bounds of the size queries, and their neighbours
            return self.rng.choice([8, 64]) * 1024 + self.rng.choice([-1, 0, 1])
        return self.rng.randrange(1, 300 * 1024)

    def make_file(self, folder):
        path = os.path.join(folder, self.name(STEMS, EXTENSIONS))
        self.made += 1
        kind = self.rng.random()
        if kind < 0.02:
            os.mkfifo(path)  # a system entry
        elif kind < 0.04:
            target = self.rng.choice([b"../nowhere", b".", os.path.basename(folder)])
            os.symlink(target, path)
            return path
        else:
            with open(path, "wb") as f:
                if self.rng.random() < 0.15:  # text that a content search finds, in UTF-8 or CP932
                    f.write(self.rng.choice(["memo 見積 {}\n", "概算 {}\n"]).format(self.serial)
                            .encode(self.rng.choice(["utf-8", "cp932"])) * self.rng.randrange(1, 50))
                else:
                    f.truncate(self.size())
            if self.rng.random() < 0.1:
                os.chmod(path, 0o444)
        self.stamp(path)
        return path

    def make_folder(self, parent, files, depth):
        path = os.path.join(parent, self.name(FOLDER_STEMS))
        os.mkdir(path)
        self.made += 1
        self.built.append(path)
        for _ in range(files):
            self.make_file(path)
        if depth > 0:
            for _ in range(self.rng.randrange(0, 4)):
                self.make_folder(path, self.rng.randrange(0, files + 2), depth - 1)
        if self.rng.random() < 0.5:
            self.stamp(path)
        return path

    def build(self, entries):
        """About `entries` entries in folders up to five deep, settled (see
        settled)."""
        self.built = [self.root]
        while self.made < entries:
            parent = self.rng.choice(self.built)
            if parent.count(b"/") - self.root.count(b"/") < 4:
                self.make_folder(parent, self.rng.randrange(0, 30), self.rng.randrange(0, 3))
        settled()

    # The changes: each takes its targets from the tree as it is now and says
    # what it did in the log.
    def pick_folder(self, visible=True):
        return self.rng.choice(self.folders(visible))

    def pick_file(self):
        files = self.files()
        return self.rng.choice(files) if files else None

    def pick_subfolder(self):
        folders = self.folders()[1:]
        return self.rng.choice(folders) if folders else None

    def change(self):
        ops = [(self.create, 8), (self.create_folder, 2), (self.create_subtree, 2), (self.delete, 5),
               (self.delete_subtree, 2), (self.rename_within, 4), (self.rename_across, 4), (self.move_folder, 3),
               (self.replace_folder, 1), (self.replace_file, 2), (self.resize, 5), (self.retime, 5),
               (self.remode, 3), (self.hide, 2), (self.swap_folders, 1), (self.hard_link, 1),
               (self.move_out, 1), (self.move_in, 2), (self.folder_to_link, 1), (self.trade_kind, 1)]
        op = self.rng.choices([o for o, _ in ops], [w for _, w in ops])[0]
        what = op()
        if what:
            self.log.append(f"{op.__name__} {what}")

    def rel(self, path):
        return text(os.path.relpath(path, self.root))

    def create(self):
        path = self.make_file(self.pick_folder(visible=self.rng.random() < 0.9))
        return self.rel(path)

    def create_folder(self):
        return self.rel(self.make_folder(self.pick_folder(), 0, 0))

    def create_subtree(self):
        return self.rel(self.make_folder(self.pick_folder(), self.rng.randrange(1, 12), 2))

    def delete(self):
        path = self.pick_file()
        if path:
            os.unlink(path)
            return self.rel(path)

    def delete_subtree(self):
        path = self.pick_subfolder()
        if path:
            shutil.rmtree(path)
            return self.rel(path)

    def move(self, path, new):
        """Renames path to new unless something is there already: what it
        did, or None."""
        if os.path.lexists(new):
            return None
        os.rename(path, new)
        return f"{self.rel(path)} -> {self.rel(new)}"

    def rename_within(self):
        path = self.pick_file() if self.rng.random() < 0.7 else self.pick_subfolder()
        if path:
            return self.move(path, os.path.join(os.path.dirname(path), self.name(STEMS, EXTENSIONS)))

    def rename_across(self):
        path = self.pick_file()
        if path:
            keep = self.rng.random() < 0.5
            return self.move(path, os.path.join(self.pick_folder(),
                                                os.path.basename(path) if keep else self.name(STEMS, EXTENSIONS)))

    def move_folder(self):
        path = self.pick_subfolder()
        if path:
            parent = self.pick_folder()
            if parent == path or parent.startswith(path + b"/"):
                return None
            keep = self.rng.random() < 0.5
            return self.move(path, os.path.join(parent, os.path.basename(path) if keep else self.name(FOLDER_STEMS)))

    def replace_folder(self):
        """A folder deleted and another made under its name."""
        path = self.pick_subfolder()
        if path:
            shutil.rmtree(path)
            made = self.make_folder(os.path.dirname(path), self.rng.randrange(0, 8), 1)
            os.rename(made, path)
            return self.rel(path)

    def replace_file(self):
        """An editor's save: a dot-named file renamed over the old one."""
        path = self.pick_file()
        if path and not os.path.islink(path):
            temp = os.path.join(os.path.dirname(path), b".save-" + os.path.basename(path))
            with open(temp, "wb") as f:
                f.truncate(self.size())
            os.rename(temp, path)
            return self.rel(path)

    def resize(self):
        path = self.pick_file()
        if path and os.path.isfile(path) and not os.path.islink(path):
            size = self.size()
            if self.rng.random() < 0.5:
                os.truncate(path, size)
            else:
                with open(path, "ab") as f:
                    f.write(b"x" * (size % 5000 + 1))
            return self.rel(path)

    def retime(self):
        path = self.pick_file() if self.rng.random() < 0.7 else self.pick_subfolder()
        if path:
            self.stamp(path)
            return self.rel(path)

    def remode(self):
        path = self.pick_file() if (self.rng.random() < 0.7 or not IS_ROOT) else self.pick_subfolder()
        if path and not os.path.islink(path):
            mode = os.stat(path).st_mode & 0o7777
            os.chmod(path, mode & ~0o222 if mode & 0o200 else mode | 0o200)
            return self.rel(path)

    def hide(self):
        """A name given a leading dot, or its dot taken away."""
        path = self.pick_file() if self.rng.random() < 0.6 else self.pick_subfolder()
        if path:
            base = os.path.basename(path)
            if base != b".":
                return self.move(path, os.path.join(os.path.dirname(path),
                                                    base[1:] if base.startswith(b".") else b"." + base))

    def swap_folders(self):
        """Two sibling folders trade names."""
        parent = self.pick_folder()
        subs = sorted(d for d in os.listdir(parent) if os.path.isdir(os.path.join(parent, d))
                      and not os.path.islink(os.path.join(parent, d)))
        if len(subs) >= 2:
            a, b = (os.path.join(parent, d) for d in self.rng.sample(subs, 2))
            temp = os.path.join(parent, b".swap")
            os.rename(a, temp)
            os.rename(b, a)
            os.rename(temp, b)
            return f"{self.rel(a)} <-> {self.rel(b)}"

    def move_out(self):
        """A folder moved out of the tree (and kept beside it)."""
        path = self.pick_subfolder()
        if path:
            os.makedirs(self.outside, exist_ok=True)
            os.rename(path, os.path.join(self.outside, os.path.basename(path)))
            return self.rel(path)

    def move_in(self):
        """A folder moved into the tree from outside it: one moved out before
        and changed there, or one never seen."""
        os.makedirs(self.outside, exist_ok=True)
        away = sorted(os.listdir(self.outside))
        if away and self.rng.random() < 0.7:
            path = os.path.join(self.outside, self.rng.choice(away))
            self.make_file(path)
            inner = [os.path.join(top, d) for top, dirs, _ in os.walk(path) for d in sorted(dirs)]
            if inner:
                self.make_file(self.rng.choice(inner))
        else:
            path = self.make_folder(self.outside, self.rng.randrange(0, 10), 2)
        new = os.path.join(self.pick_folder(), os.path.basename(path))
        if not os.path.lexists(new):
            os.rename(path, new)
            return self.rel(new)

    def folder_to_link(self):
        """A folder replaced by a link to another folder (never entered)."""
        path = self.pick_subfolder()
        if path:
            shutil.rmtree(path)
            os.symlink(os.path.relpath(self.pick_folder(), os.path.dirname(path)), path)
            return self.rel(path)

    def trade_kind(self):
        """A file replaced by a folder of its name, or a folder by a file."""
        path = self.pick_file() if self.rng.random() < 0.5 else self.pick_subfolder()
        if path:
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
                with open(path, "wb") as f:
                    f.truncate(self.size())
            else:
                os.unlink(path)
                os.mkdir(path)
                self.make_file(path)
            return self.rel(path)

    def hard_link(self):
        path = self.pick_file()
        if path and os.path.isfile(path) and not os.path.islink(path):
            new = os.path.join(self.pick_folder(), self.name(STEMS, EXTENSIONS))
            os.link(path, new)
            return f"{self.rel(path)} => {self.rel(new)}"


def settled():
    """Waits until every change made so far lies far enough back for the
    index to vouch for it (SETTLE_MS)."""
    time.sleep(2 * SETTLE_MS / 1000)


def seeded(seed):
    return random.Random(seed)
