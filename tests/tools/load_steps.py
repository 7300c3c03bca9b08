"""Fails every read of a load in turn, with strace's fault injection, and checks
what the editor would be given: after a failed read a part of the text, from its start and
said to be a part (so that a later save cannot cut the file to it); otherwise the whole text,
said to be whole. The load reads on several threads, and strace counts each thread's calls, so
the n-th read of every thread fails at once. A load that can start no helper thread loads
whole.

usage: load_steps.py LOAD_FILE (the tools/load_file driver)"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

LOAD_FILE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/tests/load_file"
# Five pieces of a megabyte and more to measure, twenty of a quarter to convert; lines ending in CR LF
# and in LF alone, bytes above 0x7F.
LINES = b"begin\n  Caption := '\x80\xe9';\r\n"
SIZE = 5 * 2**20 + 1
# A template's size, up to a megabyte: read whole, on one thread.
SMALL = 100 * len(LINES)
READ = re.compile(r"^(\d+) +pread64\(")


class LoadSteps(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.path = os.path.join(self.folder, "large.dci")
        self.write_file(SIZE)
        self.out = os.path.join(self.folder, "out")

    def write_file(self, size):
        with open(self.path, "wb") as f:
            f.write((LINES * (size // len(LINES) + 1))[:size])

    def tearDown(self):
        shutil.rmtree(self.folder)

    def load(self, *strace_options):
        result = subprocess.run(["strace", "-f", "-qq", *strace_options, LOAD_FILE, self.path,
                                 self.out], capture_output=True)
        with open(self.out, "rb") as f:
            return result.stdout.decode(), f.read()

    def reads_per_thread(self):
        trace = os.path.join(self.folder, "trace")
        self.load("-o", trace, "-P", self.path, "-e", "trace=pread64")
        counts = {}
        with open(trace) as f:
            for line in f:
                if match := READ.match(line):
                    counts[match.group(1)] = counts.get(match.group(1), 0) + 1
        return max(counts.values())

    def test_every_read_failed(self):
        # The large file, read in pieces on several threads, and a small one, read whole.
        for size in SIZE, SMALL:
            with self.subTest(size=size):
                self.write_file(size)
                self.every_read_failed(size)

    def every_read_failed(self, size):
        said, whole = self.load()
        self.assertEqual(said, "whole")
        self.assertGreater(len(whole), size)
        parts = 0
        trace = os.path.join(self.folder, "failed-trace")
        end_check_failed = re.compile(rf"pread64\(\d+, .*, 1, {size}\) += -1 EIO", re.M)
        for nth in range(1, self.reads_per_thread() + 1):
            with self.subTest(nth=nth):
                said, text = self.load("-o", trace, "-P", self.path, "-e", "trace=pread64",
                                       "-e", f"inject=pread64:error=EIO:when={nth}")
                if said == "whole":
                    self.assertEqual(text, whole)
                else:
                    self.assertEqual(said, "part")
                    # Where the read that failed is the one past the end, which finds that the
                    # file has no more, the text may be all there is; but that is not known.
                    with open(trace) as f:
                        past_the_end = end_check_failed.search(f.read()) is not None
                    if not past_the_end:
                        self.assertLess(len(text), len(whole))
                    self.assertEqual(text, whole[:len(text)], "the text from its start")
                    parts += 1
        self.assertGreater(parts, 0, "a failed read was seen")

    def test_a_failed_read_past_the_end_is_no_end(self):
        # A small file, read whole on one thread, then the read past its size that finds it
        # has no more. Failing there, the load cannot know the file ended.
        self.write_file(SMALL)
        trace = os.path.join(self.folder, "trace")
        said, text = self.load("-o", trace, "-P", self.path, "-e", "trace=pread64", "-e",
                               "inject=pread64:error=EIO:when=2")
        with open(trace) as f:
            self.assertRegex(f.read(), rf", 1, {SMALL}\) += -1 EIO",
                             "the second read is the one past the end")
        self.assertEqual(said, "part")

    def test_every_read_interrupted(self):
        # A signal without SA_RESTART makes a read answer EINTR: it is read again, and the
        # load is whole.
        said, whole = self.load()
        for nth in range(1, self.reads_per_thread() + 1):
            with self.subTest(nth=nth):
                self.assertEqual(self.load("-o", "/dev/null", "-P", self.path, "-e",
                                           f"inject=pread64:error=EINTR:when={nth}"),
                                 ("whole", whole))

    def test_a_file_rewritten_between_the_passes_keeps_to_the_capacity(self):
        # A file of exactly the capacity, rewritten in place by another program once the
        # load has measured it: the same size, every byte a line break, so twice the capacity
        # once converted. Every read waits a while before it is made (strace delays it), so
        # that the conversion's reads, on whichever threads, come after the rewrite.
        with open(self.path, "wb") as f:
            f.write(b"x" * SIZE)
        load = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", "/dev/null", "-e",
             "inject=pread64:delay_enter=300000", LOAD_FILE, self.path, self.out, str(SIZE)],
            stdout=subprocess.PIPE)
        # The sign that the measuring is done: the process has read the whole file, and the
        # byte block where it found the middle.
        while load.poll() is None and self.bytes_read(load.pid) < SIZE + 4096:
            time.sleep(0.01)
        with open(self.path, "r+b") as f:
            f.write(b"\n" * SIZE)
        said = load.communicate(timeout=60)[0].decode()
        self.assertEqual(said, "Text exceeds memo capacity")
        self.assertEqual(load.returncode, 1)

    @staticmethod
    def bytes_read(strace_pid):
        """What the traced program has read so far (its rchar), 0 before it runs."""
        try:
            with open(f"/proc/{strace_pid}/task/{strace_pid}/children") as f:
                child = f.read().split()[0]
            with open(f"/proc/{child}/io") as f:
                return next(int(line.split()[1]) for line in f if line.startswith("rchar"))
        except (OSError, IndexError, StopIteration):
            return 0

    def test_no_second_thread(self):
        said, whole = self.load()
        self.assertEqual(self.load("-o", "/dev/null", "-e", "inject=clone3,clone:error=EAGAIN"),
                         ("whole", whole))


if __name__ == "__main__":
    if not shutil.which("strace"):
        print("strace is not installed")
        sys.exit(77)
    unittest.main(verbosity=2)
