"""Memory running out never ends the program: with its address space limited (prlimit --as on
the running program), an Open of the worst text (every byte three in the editor) and then
Select All and Copy each end in the text shown or a refusal the user reads, never a signal."""

import os
import re
import subprocess
import time

from dciedit_driver import Dciedit, DcieditCase, wait_for

# The worst text for memory: bytes that take three each in the editor, in lines of a hundred.
WORST_LINE = b"\x80" * 98 + b"\r\n"
WORST_SIZE = 40 * 2**20
REFUSALS = ("Text exceeds memo capacity.", "Out of memory.")
# Room beyond what the program takes when it starts: from too little for the text to enough
# for the text and its copy.
EXTRA_MIB = (60, 160, 300, 500, 800, 1300)


class MemoryRunsOut(DcieditCase):
    def virtual_size(self):
        with open(f"/proc/{self.app.process.pid}/status") as f:
            return int(re.search(r"^VmSize:\s+(\d+) kB", f.read(), re.M).group(1)) * 1024

    def limit(self, extra_mib):
        subprocess.run(["prlimit", "--pid", str(self.app.process.pid),
                        f"--as={self.virtual_size() + extra_mib * 2**20}"], check=True)

    def outcome(self, done):
        """Waits until the program shows a refusal or `done()` holds; returns what it showed."""
        def seen():
            self.assertIsNone(self.app.process.poll(), "the program ended")
            box = self.app.message_box()
            if box:
                return box
            return "done" if done() else None
        return wait_for(seen, "the program's answer", timeout=60)

    def test_open_and_copy_under_every_limit(self):
        path = self.fixture("worst.dci", WORST_LINE * (WORST_SIZE // len(WORST_LINE)))
        length = os.path.getsize(path)
        seen = []
        for extra in EXTRA_MIB:
            with self.subTest(extra_mib=extra):
                self.limit(extra)
                self.app.open_file(path)
                text = self.app.editor().queryText()
                opened = self.outcome(lambda: text.characterCount == length)
                copied = None
                if opened == "done":
                    # Copy shows nothing when it works: the key after it, handled after it, is
                    # the sign (Right ends the selection at the text's end).
                    self.app.keys("ctrl+a", "ctrl+c", "Right")
                    copied = self.outcome(lambda: self.app.caret() == length and
                                          self.app.selection() in (None, (length, length)))
                for answer in (opened, copied):
                    if answer not in (None, "done"):
                        self.assertIn(answer, REFUSALS)
                        self.app.keys("Return")
                        wait_for(lambda: self.app.message_box() is None, "the box to close")
                seen.append((extra, opened, copied))
                # The next limit starts from an empty editor again.
                self.app.kill()
                self.app = Dciedit(**self.env)
        # The range reaches both ends: a refusal at the lowest, the copy at the highest.
        self.assertIn(seen[0][1], REFUSALS, seen)
        self.assertEqual(seen[-1][1:], ("done", "done"), seen)
