"""Fails and kills every system call of a save in turn, with strace's fault injection, and checks
what is left on disk: after a failure the system's message and the old file; after a kill the
old file or the new one, whole; never a stray file. The trace of a good save shows the
durability order: the new data synced before the rename, the folder synced after it.

usage: save_steps.py SAVE_FILE (the tools/save_file driver)"""

import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SAVE_FILE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/tests/save_file"
OLD = b"old\r\ncontents\r\n"
# Longer than the save's pieces (a megabyte of UTF-8), with bytes above 0x7F that become two
# or three in UTF-8.
NEW = (b"n\xe9\x80" * 200000) + b"\r\nend"
MODE = 0o640
# Calls that are the process's own housekeeping, not the save's: memory, and the second
# thread's (which converts text and calls nothing of the file system). Starting that thread
# (clone3) is the save's: without it the save goes on alone.
NOT_THE_SAVE = {"mmap", "munmap", "brk", "mremap", "mprotect", "madvise", "exit_group", "exit",
                "getrandom", "getppid", "futex", "rseq", "set_robust_list", "rt_sigprocmask",
                "sched_yield", "gettid"}
CALL = re.compile(r"^\d+ +(\w+)\((.*)")


def strace(*options, folder):
    target = os.path.join(folder, "t.dci")
    return subprocess.run(["strace", "-f", "-qq", *options, SAVE_FILE, target,
                           os.path.join(os.path.dirname(folder), "new.bin")],
                          capture_output=True)


class SaveSteps(unittest.TestCase):
    def setUp(self):
        self.outer = tempfile.mkdtemp()
        with open(os.path.join(self.outer, "new.bin"), "wb") as f:
            f.write(NEW)

    def tearDown(self):
        shutil.rmtree(self.outer)

    def fresh_folder(self, name, linked=False):
        folder = os.path.join(self.outer, name)
        os.mkdir(folder)
        path = os.path.join(folder, "t.dci")
        with open(path, "wb") as f:
            f.write(OLD)
        os.chmod(path, MODE)
        if linked:
            # A second name: the save writes in place, from a kept copy.
            os.link(path, os.path.join(folder, "other.dci"))
        return folder

    def save_calls(self, linked=False):
        """The calls of a good save, as (name, arguments, occurrence of that name overall)."""
        folder = self.fresh_folder("traced" + "-linked" * linked, linked)
        trace = os.path.join(self.outer, "trace")
        result = strace("-o", trace, folder=folder)
        self.assertEqual(result.returncode, 0, result.stdout)
        counts = collections.Counter()
        calls, saving = [], False
        with open(trace) as f:
            for line in f:
                match = CALL.match(line)
                if not match:
                    continue
                name, arguments = match.groups()
                counts[name] += 1
                if name == "getppid":
                    saving = True
                elif saving and name not in NOT_THE_SAVE:
                    calls.append((name, arguments, counts[name]))
        return calls

    def contents(self, folder):
        with open(os.path.join(folder, "t.dci"), "rb") as f:
            return f.read()

    def test_durability_order(self):
        calls = self.save_calls()
        names = [name for name, _, _ in calls]
        renamed = names.index("rename")
        self.assertIn("fsync", names[:renamed], "the new file's data synced before the rename")
        self.assertIn("fsync", names[renamed:], "the folder synced after the rename")
        folder_open = next(i for i, (name, arguments, _) in enumerate(calls)
                           if i > renamed and name == "openat" and "O_DIRECTORY" in arguments)
        self.assertIn("fsync", names[folder_open:])

    def test_every_call_failed(self):
        for linked in (False, True):
            names = ["other.dci", "t.dci"] if linked else ["t.dci"]
            for step, (name, arguments, nth) in enumerate(self.save_calls(linked)):
                with self.subTest(linked=linked, call=f"{name}({arguments[:60]}", nth=nth):
                    folder = self.fresh_folder(f"fail{step}" + "-linked" * linked, linked)
                    result = strace("-o", "/dev/null", "-e",
                                    f"inject={name}:error=EIO:when={nth}", folder=folder)
                    message = result.stdout.decode()
                    if message:
                        self.assertIn(message, {"Stream write error", "Cannot create file "
                                                + os.path.join(folder, "t.dci")})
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

    def test_every_call_killed(self):
        for step, (name, arguments, nth) in enumerate(self.save_calls()):
            with self.subTest(call=f"{name}({arguments[:60]}", nth=nth):
                folder = self.fresh_folder(f"kill{step}")
                result = strace("-o", "/dev/null", "-e", f"inject={name}:signal=SIGKILL:when={nth}",
                                folder=folder)
                self.assertNotEqual(result.returncode, 0, "killed")
                self.assertIn(self.contents(folder), (OLD, NEW), "wholly old or wholly new")
                strays = [n for n in os.listdir(folder) if n != "t.dci"]
                if name == "rename":
                    # Killed between giving the new file a name and renaming it over the old
                    # one, the one window no system call closes: the stray is the whole new file.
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
