"""Fails and kills every system call of a save in turn, with strace's fault injection, and checks
what is left on disk: after a failure the system's message and the old file; after a kill the
old file or the new one, whole; never a stray file. The trace of a good save shows the
durability order: the new data synced before the rename, the folder synced after it.

usage: save_steps.py SAVE_FILE LOAD_FILE (the tools/save_file and load_file drivers)"""

import collections
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SAVE_FILE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/tests/save_file"
LOAD_FILE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/tests/load_file"
OLD = b"old\r\ncontents\r\n"
# Longer than the save's pieces (a megabyte of UTF-8), with bytes above 0x7F that become two
# or three in UTF-8.
NEW = (b"n\xe9\x80" * 200000) + b"\r\nend"
MODE = 0o640
# Calls that are the process's own housekeeping, not the save's: memory, and the helper
# threads' (which convert text and call nothing of the file system). Starting them (clone3) is
# the save's: without them the save goes on alone. geteuid cannot fail: a failure
# injected there is none a system gives.
NOT_THE_SAVE = {"mmap", "munmap", "brk", "mremap", "mprotect", "madvise", "exit_group", "exit",
                "getrandom", "getppid", "futex", "rseq", "set_robust_list", "rt_sigprocmask",
                "sched_yield", "gettid", "geteuid"}
CALL = re.compile(r"^\d+ +(\w+)\((.*)")


def state_of(folder):
    """The saving user's state folder (XDG_STATE_HOME) for a save in `folder`, where a save in
    place keeps its copy of the old contents."""
    return folder + "-state"


def no_copy_folder(target):
    """What a save in place says where it has no private folder for the copy."""
    return (f"Cannot create file {target}: it must be written in place, and there is no private"
            " folder of yours to keep its old contents in meanwhile")


def copies(folder):
    """The copies of old contents a save in `folder` has left, as their bytes."""
    kept = os.path.join(state_of(folder), "dciedit")
    if not os.path.isdir(kept):
        return []
    result = []
    for name in os.listdir(kept):
        with open(os.path.join(kept, name), "rb") as f:
            result.append(f.read())
    return result


# The ways a save goes: replacing the file; in place, since the file has a second name; in place,
# since the saving user (nobody, when the tests run as root) cannot write the file's folder; in
# place, since the file is a bind mount of another (in a mount namespace of its own, as root).
WAYS = ["replace", "linked"] + (["unwritable", "bind"] if os.geteuid() == 0 else [])
USER = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def bound_source(folder):
    """The file a bind-mounted t.dci in `folder` shows, and which its save writes."""
    return folder + "-source.dci"


def strace(*options, folder, way="replace", state=None):
    target = os.path.join(folder, "t.dci")
    env = dict(os.environ, XDG_STATE_HOME=state or state_of(folder))
    user = USER if way == "unwritable" else []
    command = ["strace", "-f", "-qq", *options, *user, SAVE_FILE, target,
               os.path.join(os.path.dirname(folder), "new.bin")]
    if way == "bind":
        command = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                   'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh", bound_source(folder),
                   target] + command
    return subprocess.run(command, capture_output=True, env=env)


class SaveSteps(unittest.TestCase):
    def setUp(self):
        self.outer = tempfile.mkdtemp()
        os.chmod(self.outer, 0o755)  # for the saving user of an unwritable folder
        with open(os.path.join(self.outer, "new.bin"), "wb") as f:
            f.write(NEW)

    def tearDown(self):
        shutil.rmtree(self.outer)

    def fresh_folder(self, name, way="replace"):
        folder = os.path.join(self.outer, name)
        os.mkdir(folder)
        path = os.path.join(folder, "t.dci")
        with open(path, "wb") as f:
            f.write(OLD)
        os.chmod(path, MODE)
        if way == "linked":
            # A second name: the save writes in place, from a kept copy.
            os.link(path, os.path.join(folder, "other.dci"))
        if way == "bind":
            # t.dci shows another file, whose mode and contents are the ones that count.
            os.rename(path, bound_source(folder))
            with open(path, "wb"):
                pass
            os.chmod(path, MODE)
        if way == "unwritable":
            # The saving user's file in root's folder: written in place, the copy in the
            # user's own state folder.
            os.makedirs(state_of(folder))
            nobody = pwd.getpwnam("nobody")
            for owned in (path, state_of(folder)):
                os.chown(owned, nobody.pw_uid, nobody.pw_gid)
        return folder

    def save_calls(self, way="replace"):
        """The calls of a good save's own thread, as (name, arguments, occurrence of that name
        there). strace counts an injection's occurrences thread by thread, so another thread's
        call cannot be picked out so: the only file call made elsewhere is the close of the
        file replaced, once the save is done and the new file whole."""
        folder = self.fresh_folder(f"traced-{way}", way)
        trace = os.path.join(self.outer, "trace")
        result = strace("-o", trace, folder=folder, way=way)
        self.assertEqual(result.returncode, 0, result.stdout)
        counts = collections.Counter()
        calls, saving, main = [], False, None
        with open(trace) as f:
            for line in f:
                match = CALL.match(line)
                if not match:
                    continue
                thread = line.split()[0]
                main = main or thread
                if thread != main:
                    continue
                name, arguments = match.groups()
                counts[name] += 1
                if name == "getppid":
                    saving = True
                elif saving and name not in NOT_THE_SAVE:
                    calls.append((name, arguments, counts[name]))
        return calls

    def new_name_calls(self):
        """The calls of a good save under a new name, as in save_calls."""
        folder = os.path.join(self.outer, "traced-new")
        os.mkdir(folder)
        trace = os.path.join(self.outer, "trace-new")
        result = strace("-o", trace, folder=folder)
        self.assertEqual(result.returncode, 0, result.stdout)
        counts = collections.Counter()
        calls = []
        with open(trace) as f:
            for line in f:
                if match := CALL.match(line):
                    counts[match.group(1)] += 1
                    calls.append((match.group(1), match.group(2), counts[match.group(1)]))
        return calls

    def test_a_new_name_never_replaces_a_file_made_meanwhile(self):
        # Where the file system makes no unnamed file (FUSE's), the new file has a hidden name
        # until the save names it; another program makes a file under the name meanwhile.
        tmpfile = next(nth for name, arguments, nth in self.new_name_calls()
                       if name == "openat" and "O_TMPFILE" in arguments)
        no_tmpfile = f"inject=openat:error=EOPNOTSUPP:when={tmpfile}"
        hold = "delay_enter=1500000"
        cases = {
            "rename without replacing": [f"inject=renameat2:{hold}"],
            "no such rename: a second link": ["inject=renameat2:error=EINVAL",
                                              f"inject=linkat:{hold}"],
            "nor links: the name claimed": ["inject=renameat2:error=EINVAL",
                                            f"inject=linkat:error=EPERM:{hold}"],
        }
        for case, injections in cases.items():
            with self.subTest(case):
                folder = os.path.join(self.outer, case.replace(" ", "-").replace(":", ""))
                os.mkdir(folder)
                options = ["-o", "/dev/null", "-e", no_tmpfile]
                for injection in injections:
                    options += ["-e", injection]
                target = os.path.join(folder, "t.dci")
                save = subprocess.Popen(["strace", "-f", "-qq", *options, SAVE_FILE, target,
                                         os.path.join(self.outer, "new.bin")],
                                        stdout=subprocess.PIPE)
                # The sign that the save is under way: its file with the hidden name.
                while not os.listdir(folder) and save.poll() is None:
                    time.sleep(0.01)
                with open(target, "xb") as f:
                    f.write(b"theirs")
                message = save.communicate(timeout=60)[0].decode()
                self.assertEqual(message, f"Cannot create file {target}")
                self.assertEqual(self.contents(folder), b"theirs")
                self.assertEqual(os.listdir(folder), ["t.dci"], "no stray file")

    @unittest.skipUnless(os.geteuid() == 0, "unmounting /proc in a namespace needs root")
    def test_saves_without_proc(self):
        # In a mount namespace of its own without /proc, as a chroot or a container may be: a
        # save makes its new file under a hidden name, and replaces the old or names a new one.
        for way, existing in [("replace", True), ("new", False)]:
            with self.subTest(way):
                folder = self.fresh_folder(f"no-proc-{way}")
                target = os.path.join(folder, "t.dci")
                if not existing:
                    os.remove(target)
                result = subprocess.run(
                    ["unshare", "-m", "--propagation", "private", "sh", "-c",
                     'umount -l /proc && exec "$@"', "sh", SAVE_FILE, target,
                     os.path.join(self.outer, "new.bin")], capture_output=True)
                self.assertEqual((result.returncode, result.stdout.decode()), (0, ""),
                                 result.stderr.decode())
                self.assertEqual(self.contents(folder), NEW)
                self.assertEqual(os.listdir(folder), ["t.dci"], "no stray file")

    def test_a_new_name_without_renameat2(self):
        # Where the file system makes no unnamed file and refuses RENAME_NOREPLACE (FUSE's),
        # the new file is linked to its name, or the name claimed first: the save goes through
        # and its hidden name is gone.
        tmpfile = next(nth for name, arguments, nth in self.new_name_calls()
                       if name == "openat" and "O_TMPFILE" in arguments)
        cases = {
            "a second link": ["inject=renameat2:error=EINVAL"],
            "the name claimed": ["inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM"],
        }
        for case, injections in cases.items():
            with self.subTest(case):
                folder = os.path.join(self.outer, case.replace(" ", "-"))
                os.mkdir(folder)
                options = ["-o", "/dev/null", "-e",
                           f"inject=openat:error=EOPNOTSUPP:when={tmpfile}"]
                for injection in injections:
                    options += ["-e", injection]
                target = os.path.join(folder, "t.dci")
                result = subprocess.run(["strace", "-f", "-qq", *options, SAVE_FILE, target,
                                         os.path.join(self.outer, "new.bin")],
                                        capture_output=True)
                self.assertEqual((result.returncode, result.stdout.decode()), (0, ""))
                self.assertEqual(self.contents(folder), NEW)
                self.assertEqual(os.listdir(folder), ["t.dci"], "no stray file")

    def contents(self, folder):
        source = bound_source(folder)
        with open(source if os.path.exists(source) else os.path.join(folder, "t.dci"), "rb") as f:
            return f.read()

    def test_durability_order(self):
        calls = self.save_calls()
        names = [name for name, _, _ in calls]
        renamed = names.index("renameat")
        self.assertIn("fsync", names[:renamed], "the new file's data synced before the rename")
        # The folder the rename named the file in, by its descriptor.
        folder = calls[renamed][1].split(",")[0]
        self.assertIn(("fsync", folder + ")"),
                      [(name, arguments.split()[0]) for name, arguments, _ in calls[renamed:]],
                      "the folder synced after the rename")

    def test_in_place_durability_order(self):
        # Written in place, what a power loss may leave is the file torn and the copy of its
        # old contents: so the copy is on disk, named, and its folder synced before the
        # first byte of the file is overwritten, and the file synced before the copy goes.
        folder = self.fresh_folder("traced-order", "linked")
        trace = os.path.join(self.outer, "trace-order")
        result = strace("-o", trace, "-y", folder=folder, way="linked")
        self.assertEqual(result.returncode, 0, result.stdout)
        calls = []
        with open(trace) as f:
            for line in f:
                if match := CALL.match(line):
                    calls.append(match.groups())
        target = os.path.join(folder, "t.dci") + ">"
        copies_folder = os.path.join(state_of(folder), "dciedit")

        def first(names, *within):
            found = next((i for i, (n, arguments) in enumerate(calls)
                          if n in names.split() and all(w in arguments for w in within)), None)
            if found is None:
                self.fail(f"no {names} of {within} in the save")
            return found

        first_write = first("pwrite64", target)
        copy_synced = first("fsync", copies_folder + "/")
        copy_named = first("linkat link openat", ".old")
        folder_synced = first("fsync", copies_folder + ">")
        self.assertLess(copy_synced, first_write, "the copy synced before the file is written")
        self.assertLess(copy_named, first_write, "the copy named before the file is written")
        self.assertLess(copy_named, folder_synced, "its folder synced after it is named")
        self.assertLess(folder_synced, first_write, "and before the file is written")
        self.assertLess(first("fsync", target), first("unlink", ".old"),
                        "the file synced before the copy goes")

    def for_each_call_injected(self, injection, check):
        """Saves once for every call of a good save, each way a save goes (WAYS), with
        `injection` (error=..., signal=...) at that call, and checks each in a subtest:
        check(in place, names the folder must hold, the call's name, its arguments, the folder,
        strace's result)."""
        for way in WAYS:
            names = ["other.dci", "t.dci"] if way == "linked" else ["t.dci"]
            for step, (name, arguments, nth) in enumerate(self.save_calls(way)):
                with self.subTest(way=way, call=f"{name}({arguments[:60]}", nth=nth):
                    folder = self.fresh_folder(f"step{step}-{way}", way)
                    result = strace("-o", "/dev/null", "-e",
                                    f"inject={name}:{injection}:when={nth}", folder=folder,
                                    way=way)
                    check(way != "replace", names, name, arguments, folder, result)

    def test_every_call_failed(self):
        self.for_each_call_injected("error=EIO", self.check_failed_save)

    def check_failed_save(self, linked, names, name, arguments, folder, result):
        message = result.stdout.decode()
        if message:
            target = os.path.join(folder, "t.dci")
            self.assertIn(message, {"Stream write error", f"Cannot create file {target}",
                                    no_copy_folder(target)})
            self.assertEqual(self.contents(folder), OLD, "the old file untouched")
        else:
            # Some calls may fail without harm (a folder that cannot be synced, an
            # unnamed file the file system refuses): the save goes another way.
            self.assertEqual(result.returncode, 0)
            self.assertEqual(self.contents(folder), NEW)
        if name == "pwrite64" and not linked:
            self.assertEqual(message, "Stream write error")
        mode = os.stat(os.path.join(folder, "t.dci")).st_mode & 0o7777
        self.assertEqual(mode, MODE)
        self.assertEqual(sorted(os.listdir(folder)), names, "no stray file")
        # Also where the copy could not be removed at once: a save that leaves the file whole
        # removes every copy of its old contents.
        self.assertEqual(copies(folder), [], "no copy of the old contents left")

    def test_every_call_interrupted(self):
        # A signal without SA_RESTART makes any slow call answer EINTR: each is asked again
        # (close, whose file is closed all the same, is done), and the save goes through.
        self.for_each_call_injected("error=EINTR", self.check_interrupted_save)

    def check_interrupted_save(self, linked, names, name, arguments, folder, result):
        self.assertEqual(result.stdout.decode(), "", "no failure")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.contents(folder), NEW)
        self.assertEqual(sorted(os.listdir(folder)), names, "no stray file")
        self.assertEqual(copies(folder), [], "no copy of the old contents left")

    @unittest.skipUnless(os.geteuid() == 0, "another user's folder needs root")
    def test_no_copy_in_another_users_state_folder(self):
        # Root saving in place with a user's environment (su, sudo -E), XDG_STATE_HOME the
        # user's: the copy goes to root's own home, and nothing of root's into the user's.
        # And a state folder of root's own that others may write is not used for a copy.
        folder = self.fresh_folder("theirs", "linked")
        users_state = os.path.join(self.outer, "users-state")
        os.mkdir(users_state)
        nobody = pwd.getpwnam("nobody")
        os.chown(users_state, nobody.pw_uid, nobody.pw_gid)
        home = os.path.join(self.outer, "root-home")
        os.mkdir(home, 0o700)
        target = os.path.join(folder, "t.dci")
        traced = os.path.join(self.outer, "trace-theirs")
        result = subprocess.run(
            ["strace", "-f", "-qq", "-o", traced, "-e", "trace=linkat,openat", SAVE_FILE, target,
             os.path.join(self.outer, "new.bin")],
            capture_output=True, env=dict(os.environ, XDG_STATE_HOME=users_state, HOME=home))
        self.assertEqual((result.returncode, result.stdout.decode()), (0, ""))
        self.assertEqual(self.contents(folder), NEW)
        self.assertEqual(os.listdir(users_state), [], "nothing made in the user's folder")
        with open(traced) as f:
            self.assertIn(os.path.join(home, ".local/state/dciedit"), f.read(),
                          "the copy made in root's own")
        # Root's own folder writable by others: no copy there, and the save refused.
        open_state = os.path.join(self.outer, "open-state")
        os.makedirs(os.path.join(open_state, "dciedit"))
        os.chmod(os.path.join(open_state, "dciedit"), 0o777)
        folder = self.fresh_folder("open", "linked")
        result = strace("-o", "/dev/null", folder=folder, way="linked",
                        state=open_state)
        self.assertEqual(result.stdout.decode(), no_copy_folder(os.path.join(folder, "t.dci")))
        self.assertEqual(self.contents(folder), OLD)
        self.assertEqual(os.listdir(os.path.join(open_state, "dciedit")), [])

    def test_a_failed_write_back_keeps_the_copy(self):
        # Written in place, the write fails, and then so does writing the old contents back:
        # the file may be torn, and the copy is the only whole old contents left; it stays.
        folder = self.fresh_folder("write-back", "linked")
        result = strace("-o", "/dev/null", "-e", "inject=pwrite64:error=EIO:when=1", "-e",
                        "inject=copy_file_range:error=EIO:when=2", folder=folder, way="linked")
        self.assertEqual(copies(folder), [OLD], "the copy of the old contents kept")
        kept = os.path.join(state_of(folder), "dciedit")
        target = os.path.join(folder, "t.dci")
        # Named after the file's whole path, so that the user can tell whose it is.
        copy = os.path.join(kept, os.listdir(kept)[0])
        self.assertRegex(os.path.basename(copy),
                         re.escape(target.replace("/", "%")) + r"\.[A-Za-z0-9]{6}\.old$")
        self.assertEqual(result.stdout.decode(), f"Stream write error. {target} may be damaged;"
                         f" its old contents are kept whole in {copy}")

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("chattr"),
                         "chattr +a needs root and e2fsprogs")
    def test_an_append_only_folder(self):
        # A folder where files may be made but none renamed or removed (chattr +a): the save
        # goes in place, and leaves no file behind.
        folder = self.fresh_folder("append-only")
        if subprocess.run(["chattr", "+a", folder], capture_output=True).returncode != 0:
            self.skipTest("this file system has no append-only folders")
        try:
            for save in range(2):
                with self.subTest(save=save):
                    result = strace("-o", "/dev/null", folder=folder)
                    self.assertEqual((result.returncode, result.stdout.decode()), (0, ""))
                    self.assertEqual(self.contents(folder), NEW)
                    self.assertEqual(os.listdir(folder), ["t.dci"], "no stray file")
                    self.assertEqual(copies(folder), [])
        finally:
            subprocess.run(["chattr", "-a", folder], check=True)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("mkfs.exfat") and
                         shutil.which("mount.exfat-fuse"), "exFAT needs root and exfat-fuse")
    def test_a_copy_the_state_folder_makes_readable_by_all(self):
        # The state folder on exFAT, which gives every file the mode its mount says (0777
        # here) whatever was asked: a copy there would let anyone read the old contents while
        # the save runs. The save is refused, the file left as it was.
        folder = self.fresh_folder("exfat", "linked")
        image = os.path.join(self.outer, "exfat.img")
        state = os.path.join(self.outer, "exfat-state")
        os.mkdir(state)
        with open(image, "wb") as f:
            f.truncate(8 * 2**20)
        subprocess.run(["mkfs.exfat", image], check=True, capture_output=True)
        # The mount's own umask, so that the folder is the user's alone and the files all may
        # read and write.
        result = subprocess.run(
            ["unshare", "-m", "--propagation", "private", "sh", "-c",
             'loop=$(losetup -f --show "$1") || exit 77;'
             ' mount.exfat-fuse -o dmask=022,fmask=000 "$loop" "$2" || { losetup -d "$loop";'
             ' exit 77; }; shift 2; "$@"; status=$?; umount "$0"; losetup -d "$loop";'
             ' exit $status', state, image, state, SAVE_FILE,
             os.path.join(folder, "t.dci"), os.path.join(self.outer, "new.bin")],
            capture_output=True, env=dict(os.environ, XDG_STATE_HOME=state))
        if result.returncode == 77:
            self.skipTest("no exFAT mount here: " + result.stderr.decode())
        self.assertEqual(result.stdout.decode(), no_copy_folder(os.path.join(folder, "t.dci")))
        self.assertEqual(self.contents(folder), OLD)

    def test_a_killed_save_is_told_until_the_file_is_saved_whole(self):
        # Killed as it starts to write the file in place: the copy of the old contents stays,
        # and the next run that opens the file is told where; a save that leaves the file whole
        # removes it.
        folder = self.fresh_folder("killed", "linked")
        target = os.path.join(folder, "t.dci")
        env = dict(os.environ, XDG_STATE_HOME=state_of(folder))
        killed = strace("-o", "/dev/null", "-e", "inject=pwrite64:signal=SIGKILL:when=1",
                        folder=folder, way="linked")
        self.assertNotEqual(killed.returncode, 0)
        self.assertEqual(copies(folder), [OLD])
        kept = os.path.join(state_of(folder), "dciedit")
        copy = os.path.join(kept, os.listdir(kept)[0])
        out = os.path.join(self.outer, "loaded")
        opened = subprocess.run([LOAD_FILE, target, out], capture_output=True, env=env)
        self.assertEqual(opened.stdout.decode(), f"whole\nkept {copy}")
        saved = subprocess.run([SAVE_FILE, target, os.path.join(self.outer, "new.bin")],
                               capture_output=True, env=env)
        self.assertEqual((saved.returncode, saved.stdout.decode()), (0, ""))
        self.assertEqual(copies(folder), [])
        opened = subprocess.run([LOAD_FILE, target, out], capture_output=True, env=env)
        self.assertEqual(opened.stdout.decode(), "whole")

    def test_every_call_killed(self):
        self.for_each_call_injected("signal=SIGKILL", self.check_killed_save)

    def check_killed_save(self, linked, names, name, _, folder, result):
        self.assertNotEqual(result.returncode, 0, "killed")
        if linked:
            self.assert_in_place_kill_leaves_it_whole(folder, names)
        else:
            self.assert_replace_kill_leaves_it_whole(folder, name)

    def assert_in_place_kill_leaves_it_whole(self, folder, names):
        """Written in place: the file is old or new, or else the copy of the old contents made
        before the first byte was overwritten is there, whole."""
        kept = copies(folder)
        if self.contents(folder) not in (OLD, NEW):
            self.assertEqual(kept, [OLD], "a torn file has its old contents whole on disk")
        else:
            self.assertIn(kept, ([], [OLD]), "a copy, if any, of the old contents whole")
        self.assertEqual(sorted(os.listdir(folder)), names, "no stray file")

    def assert_replace_kill_leaves_it_whole(self, folder, name):
        self.assertIn(self.contents(folder), (OLD, NEW), "wholly old or wholly new")
        strays = [n for n in os.listdir(folder) if n != "t.dci"]
        if name == "renameat":
            # Killed between giving the new file a name and renaming it over the old one, the
            # one window no system call closes: the stray is the whole new file.
            for stray in strays:
                with open(os.path.join(folder, stray), "rb") as f:
                    self.assertEqual(f.read(), NEW)
        else:
            self.assertEqual(strays, [], "no stray file")


if __name__ == "__main__":
    if not shutil.which("strace"):
        print("strace is not installed")
        sys.exit(77)
    unittest.main(verbosity=2)
