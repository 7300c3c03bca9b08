"""With Orca, the screen reader, running as a blind user has it: what Orca speaks against what
the window shows a sighted user. Orca's debug output tells every phrase it hands to speech."""

import os
import re
import subprocess
import tempfile
import threading
import unittest

from dciedit_driver import DcieditCase, wait_for

LINES = ["alpha line", "beta", "", "the quick brown fox jumps over the lazy dog, again and again",
         "omega"]


class Orca:
    """Orca, started in the test session. Its debug output goes to a terminal of its own, which
    it writes line by line (into a file it writes in blocks, read only now and then)."""

    def __init__(self):
        self.prefs = tempfile.TemporaryDirectory()
        # Held open here too: with no end of it open, reading the other end fails.
        self._master, self._slave = os.openpty()
        self._chunks = []
        threading.Thread(target=self._drain, daemon=True).start()
        # The session has no speech synthesizer: no speech server is to be started for Orca,
        # which then says everything into its debug output only.
        env = dict(os.environ, SPEECHD_CMD="/bin/false")
        self.process = subprocess.Popen(
            ["orca", "--replace", "--user-prefs", self.prefs.name,
             f"--debug-file={os.ttyname(self._slave)}"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: "Screen reader on." in self.spoken(), "Orca to start", timeout=30)
        except BaseException:
            self.stop()
            raise

    def _drain(self):
        while True:
            try:
                data = os.read(self._master, 65536)
            except OSError:
                return
            if not data:
                return
            self._chunks.append(data)

    def log(self):
        return b"".join(self._chunks).decode(errors="replace")

    def spoken(self):
        """Every phrase spoken so far, in order."""
        return [phrase.strip() for phrase in re.findall(r"SPEECH OUTPUT: '(.*?)' ?\{", self.log())]

    def wait_to_log(self, since, line):
        """Waits until Orca's log has `line` after the first `since` characters."""
        wait_for(lambda: line in self.log()[since:], f"Orca to log {line!r}", timeout=30)

    def mark(self):
        return len(self.spoken())

    def said_since(self, mark):
        return self.spoken()[mark:]

    def wait_to_say(self, mark, *phrases):
        """Waits until Orca has said the phrases, in this order, since the mark."""
        def said():
            heard = iter(self.said_since(mark))
            return all(phrase in heard for phrase in phrases)
        # Orca is slow on a busy machine, which a screen reader user's rarely is.
        wait_for(said, f"Orca to say {list(phrases)}; it said {self.said_since(mark)}",
                 timeout=30)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._slave)
        os.close(self._master)
        self.prefs.cleanup()


class ScreenReader(DcieditCase):
    @classmethod
    def setUpClass(cls):
        cls.orca = Orca()

    @classmethod
    def tearDownClass(cls):
        cls.orca.stop()

    def press(self, key):
        """Presses a key as a user does. Orca ties a caret move to the last key it heard, and
        Ctrl's release, heard before the move, would make a Ctrl move one by character: Ctrl
        is let go a moment after the key, as a hand lets go."""
        if key.startswith("ctrl+"):
            subprocess.run(["xdotool", "keydown", "Control_L", "key", key[5:], "sleep", "1.5",
                            "keyup", "Control_L"], check=True)
        else:
            self.app.keys(key)

    def say_after(self, keys, *phrases):
        mark = self.orca.mark()
        for key in keys:
            self.press(key)
        self.orca.wait_to_say(mark, *phrases)

    def open_lines(self):
        path = self.fixture("lines.dci", "\r\n".join(LINES).encode())
        self.app.open_file(path)
        wait_for(lambda: self.app.text() == "\r\n".join(LINES), "the file in the editor")
        self.orca.wait_to_say(0, "alpha line.")

    def test_lines_words_and_characters_are_read_as_shown(self):
        self.open_lines()
        # Down through every line to the last: each is read whole, the empty one as blank.
        for line in LINES[1:]:
            self.say_after(["Down"], line or "blank")
        self.say_after(["Up"], LINES[3])
        self.say_after(["ctrl+Home"], LINES[0])
        self.say_after(["Right"], LINES[0][1])
        # By words. Orca tells the words a series of word moves passes over; at the first move
        # it guesses, from words that end in a space, while Qt's words (here as in
        # QPlainTextEdit) end where the word does, and may say nothing: that move it logs.
        since = len(self.orca.log())
        self.press("ctrl+Right")
        self.orca.wait_to_log(since, "Final word at offset 6 ")
        self.say_after(["ctrl+Left"], "alpha")
        self.say_after(["ctrl+Right"], "alpha")
        self.say_after(["ctrl+Right"], "line")
        self.say_after(["ctrl+Home"], LINES[0])
        # Onto the next line by character: its first character.
        self.say_after(["End"], "blank")  # Orca's word for the end of a line
        self.say_after(["Right"], LINES[1][0])

    def test_typing_and_the_status_bar_are_heard(self):
        self.say_after(["x", "y"], "x", "y")
        wait_for(lambda: self.app.text() == "xy", "the typed text")
        wait_for(lambda: self.app.panel("Modification") == "Modified", "Modified shown")
        shown = " ".join(name for name in (self.app.panel("Position"), "Modified") if name)
        # Orca's "read the status bar": the Orca key and Enter on the keypad, twice.
        self.say_after(["KP_Insert+KP_Enter", "KP_Insert+KP_Enter"], "statusbar.",
                       f"{shown}.")

    def test_menu_mode_walks_the_menus_as_shown(self):
        self.say_after(["F10"], "Menu tool bar", "File push button.")
        self.say_after(["Right"], "Edit push button.")
        self.assertEqual(self.app.hot_button(), "Edit")
        self.say_after(["Down"], "Cut.")
        self.say_after(["Down"], "Copy.")
        self.assertEqual([name for name, _ in self.app.menu_items()], ["Cut", "Copy", "Paste"])
        self.say_after(["Escape", "Escape"], "text.")
        wait_for(lambda: self.app.hot_button() is None, "menu mode left")

    def test_the_error_box_is_read(self):
        missing = os.path.join(self.dir.name, "missing.dci")
        mark = self.orca.mark()
        self.app.open_file(missing)
        self.orca.wait_to_say(mark, f"Cannot open file {missing}.", "OK push button.")
        self.assertEqual(self.app.message_box(), f"Cannot open file {missing}.")
        self.say_after(["Return"], "text.")


if __name__ == "__main__":
    unittest.main()
