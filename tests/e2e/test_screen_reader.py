"""With Orca, the screen reader, running as a blind user has it: what Orca speaks against what
the window shows a sighted user. Orca's debug output tells every phrase it hands to speech."""

import os
import re
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from dciedit_driver import DcieditCase, choose_ibus_engine, wait_for

KA = "\u304b"  # what anthy composes of k, a
LINES = ["alpha line", "beta", "", "the quick brown fox jumps over the lazy dog, again and again",
         "omega"]

# How long Orca may log nothing at all before a wait on it fails. A busy machine puts Orca
# seconds behind the keys, so no wait has a fixed end: each lasts as long as Orca gets on.
ORCA_STALL = 30
# A bound on any one wait however Orca goes on, so that a wait that can never end fails.
ORCA_LIMIT = 300


def own_pid_namespace():
    """The command prefix that starts Orca in a PID namespace of its own. Orca looks for other
    Orcas of its user by their process names and, when it finds one, will not start (or with
    --replace kills it): in a namespace of its own it finds none, and the user's screen reader
    goes on untouched. An ordinary user's namespace comes with a user namespace mapping the
    user to themselves; where the system gives none, Orca can run only while the user runs
    none."""
    prefix = ["unshare", "--pid", "--mount-proc", "--kill-child"]
    if os.geteuid() != 0:
        prefix.insert(1, "--map-current-user")
    if subprocess.run([*prefix, "true"], capture_output=True).returncode == 0:
        return [*prefix, "--"]
    others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                            capture_output=True, text=True).stdout.split()
    if others:
        raise unittest.SkipTest("this user runs Orca, and this system gives no PID namespace "
                                "to start the test's own Orca beside it without touching it")
    return []


class Orca:
    """Orca, started in the test session. Its debug output goes to a terminal of its own, which
    it writes line by line (into a file it writes in blocks, read only now and then)."""

    def __init__(self):
        self.prefs = tempfile.TemporaryDirectory()
        # Held open here too: with no end of it open, reading the other end fails.
        self._master, self._slave = os.openpty()
        self._chunks = []
        threading.Thread(target=self._drain, daemon=True).start()
        self.output = tempfile.TemporaryFile()
        # The session has no speech synthesizer: no speech server is to be started for Orca,
        # which then says everything into its debug output only.
        env = dict(os.environ, SPEECHD_CMD="/bin/false")
        self.process = subprocess.Popen(
            [*own_pid_namespace(), "orca", "--user-prefs", self.prefs.name,
             f"--debug-file={os.ttyname(self._slave)}"],
            env=env, stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT)
        try:
            self.wait(lambda: "Screen reader on." in self.spoken(), "Orca to start")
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

    def wait(self, condition, what):
        """Waits until the condition holds, for as long as Orca's log keeps growing: it fails
        once Orca has logged nothing for ORCA_STALL seconds, or has ended."""
        began = last_move = time.monotonic()
        logged = -1
        while not condition():
            now = time.monotonic()
            if len(self._chunks) != logged:
                logged, last_move = len(self._chunks), now
            ended = self.process.poll() is not None
            if ended or now - last_move > ORCA_STALL or now - began > ORCA_LIMIT:
                self.output.seek(0)
                why = (f"Orca ended: {self.output.read().decode(errors='replace')[-2000:]}"
                       if ended else f"Orca logged nothing for {now - last_move:.0f} s"
                       if now - last_move > ORCA_STALL else f"{ORCA_LIMIT} s passed")
                kept = tempfile.NamedTemporaryFile(prefix="orca-", suffix=".log", delete=False)
                with kept:
                    kept.write(self.log().encode())
                what = what() if callable(what) else what
                raise AssertionError(f"waiting for {what}: {why}; it said {self.spoken()[-12:]}; "
                                     f"its log is kept in {kept.name}")
            time.sleep(0.05)

    def settle(self, quiet=1.0):
        """Waits until Orca has logged nothing for `quiet` seconds: it has taken in what it
        was given."""
        logged, since = -1, 0.0

        def quiet_for_long_enough():
            nonlocal logged, since
            now = time.monotonic()
            if len(self._chunks) != logged:
                logged, since = len(self._chunks), now
            return now - since >= quiet
        self.wait(quiet_for_long_enough, "Orca to settle")

    def wait_to_log(self, since, line):
        """Waits until Orca's log has `line` after the first `since` characters."""
        self.wait(lambda: line in self.log()[since:], f"Orca to log {line!r}")

    def wait_to_handle_keys(self, since, count):
        """Waits until Orca has handled `count` key presses logged after `since`: then it has
        also taken every event queued before them, so it has caught up with the keys. (Presses,
        not releases: a key that closes a box is released where Orca no longer hears it; and
        counted, since Orca names some keys otherwise than X does: KP_Enter is 'Return'.)"""
        self.wait(lambda: self.log()[since:].count("^^^^^ PROCESS ATSPI_KEY_PRESSED_EVENT") >= count,
                  f"Orca to handle {count} key presses")

    def mark(self):
        return len(self.spoken())

    def said_since(self, mark):
        return self.spoken()[mark:]

    def wait_to_say(self, mark, *phrases):
        """Waits until Orca has said the phrases, in this order, since the mark. A phrase
        counts with or without its closing full stop: Orca ends a line with one when it reads
        it as part of the focus (after a window comes back), and without when the caret moves
        onto it, and which it does depends on how soon the events reach it."""
        def said():
            heard = iter(phrase.rstrip(".") for phrase in self.said_since(mark))
            return all(phrase.rstrip(".") in heard for phrase in phrases)
        self.wait(said, lambda: f"Orca to say {list(phrases)} (it said {self.said_since(mark)})")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._slave)
        os.close(self._master)
        self.output.close()
        self.prefs.cleanup()


class OrcaCase(DcieditCase):
    """A test of the program with Orca running beside it, one Orca for the class's tests."""

    @classmethod
    def setUpClass(cls):
        cls.orca = Orca()

    @classmethod
    def tearDownClass(cls):
        cls.orca.stop()

    def setUp(self):
        # A listening user starts once Orca has told them where they are: keys typed before
        # it has taken the new window in find it still presenting the last one.
        mark = self.orca.mark()
        super().setUp()
        self.orca.wait_to_say(mark, "Edit delphi code templates. frame.", "text.")

    def press(self, key):
        """Presses a key as a user does. Orca ties a caret move to the last key it heard, and
        Ctrl's release, heard before the move, would make a Ctrl move one by character: Ctrl
        is let go a moment after the key, as a hand lets go. The next key waits until Orca
        has handled this one, as a listening user waits: keys do not pile up in Orca's queue."""
        since = len(self.orca.log())
        if key.startswith("ctrl+"):
            subprocess.run(["xdotool", "keydown", "Control_L", "key", key[5:], "sleep", "1.5",
                            "keyup", "Control_L"], check=True)
        else:
            self.app.keys(key)
        self.orca.wait_to_handle_keys(since, len(key.split("+")))

    def say_after(self, keys, *phrases):
        mark = self.orca.mark()
        for key in keys:
            self.press(key)
        self.orca.wait_to_say(mark, *phrases)

    def open_lines(self, lines=LINES, codec="ascii"):
        path = self.fixture("lines.dci", "\r\n".join(lines).encode(codec))
        since = len(self.orca.log())
        self.app.open_file(path)
        wait_for(lambda: self.app.text() == "\r\n".join(lines), "the file in the editor")
        # Back in the window. What Orca says then (the window, the editor, its first line, or
        # some of these) depends on the order in which Qt's events reach it, which a busy
        # machine turns any way; the lines are read as the caret goes down them. A key pressed
        # while Orca still takes in the window is lost on it (it reads the line the caret has
        # already left, then takes the caret's move for one it has told), so the next key
        # waits until Orca has handled the loaded text's caret, after the dialog's Return, and
        # has settled.
        self.orca.wait_to_log(since, "PROCESS ATSPI_KEY_PRESSED_EVENT: 'Return'")
        returned = self.orca.log().rindex("PROCESS ATSPI_KEY_PRESSED_EVENT: 'Return'")
        self.orca.wait_to_log(returned, "^^^^^ PROCESS OBJECT EVENT object:text-caret-moved")
        self.orca.settle()


class ScreenReader(OrcaCase):
    def test_lines_words_and_characters_are_read_as_shown(self):
        self.open_lines()
        # Down through every line to the last: each is read whole, the empty one as blank.
        for line in LINES[1:]:
            self.say_after(["Down"], line or "blank")
        self.say_after(["Up"], LINES[3])
        self.say_after(["ctrl+Home"], LINES[0])
        self.say_after(["Right"], LINES[0][1])
        # By words: Orca tells the word each move passes over, the first move of a series
        # too, which it finds from the editor's word about the caret.
        self.say_after(["ctrl+Right"], "alpha")
        self.say_after(["ctrl+Left"], "alpha")
        self.say_after(["ctrl+Right"], "alpha")
        self.say_after(["ctrl+Right"], "line")
        self.say_after(["ctrl+Home"], LINES[0])
        # Onto the next line by character: its first character.
        self.say_after(["End"], "blank")  # Orca's word for the end of a line
        self.say_after(["Right"], LINES[1][0])

    def test_selections_are_heard_where_the_caret_stays(self):
        self.open_lines()
        everything = (0, len("\r\n".join(LINES)))
        # Select All leaves the caret at the start, and Left or Ctrl+Home out of it too: only
        # the selection changes, and Orca hears of it all the same. Then one letter selected.
        steps = [("ctrl+a", everything, ["entire document selected"]),
                 ("Left", None, ["Text unselected"]),
                 ("ctrl+a", everything, ["entire document selected"]),
                 ("ctrl+Home", None, ["Text unselected"]),
                 ("shift+Right", (0, 1), [LINES[0][0], "selected"])]
        for key, selection, phrases in steps:
            mark = self.orca.mark()
            self.press(key)
            wait_for(lambda: self.app.selection() == selection, f"{selection} selected")
            self.orca.wait_to_say(mark, *phrases)
        # ... and nothing of the former selection with it.
        self.orca.settle()
        self.assertNotIn("unselected", self.orca.said_since(mark))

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
        # Nothing is selected: Cut and Copy are greyed, however the menu dropped.
        self.say_after(["Down"], "Cut grayed.")
        self.say_after(["Down"], "Copy grayed.")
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


class RussianScreenReader(OrcaCase):
    """A blind Russian user: Orca reads the lines of a Windows-1251 file as shown."""

    env = {"LC_ALL": "ru_RU.UTF-8"}

    def test_cyrillic_lines_are_read_as_shown(self):
        lines = ["[fori | цикл for с индексом]", "for |i| := 0 to 9 do", "// конец"]
        self.open_lines(lines, "cp1251")
        self.say_after(["Down"], lines[1])
        self.say_after(["Down"], lines[2])
        self.say_after(["ctrl+Home"], lines[0])


class FastTypist:
    """Keys typed as quickly as a fast typist types them, with Orca and an input method both
    holding keys back on their way to the window, give what the same keys typed slowly give.
    Made a test case for each input method below."""

    # The input method, the variable with its process number, what is typed to compose and
    # what the editor shows of it.
    im = pid_variable = typed = composed = None

    def setUp(self):
        self.assertTrue(os.environ.get(self.pid_variable), f"{self.im} in the test session")
        super().setUp()

    def compose(self):
        before = self.app.text()
        self.app.type(self.typed)
        wait_for(lambda: self.app.text() != before and self.app.text().endswith(self.composed),
                 f"{self.im} composing")

    def chord_while_the_input_method_is_slow(self, *xdotool):
        """Sends keys while the session's input method is stopped, as a busy machine holds it
        up: the keys it takes wait for it, the keys that start menu mode do not. It goes on
        once the program has run its loop since the keys came (it has answered a question on
        the accessibility bus)."""
        pid = int(os.environ[self.pid_variable])
        os.kill(pid, signal.SIGSTOP)
        try:
            subprocess.run(["xdotool", *xdotool], check=True)
            self.app.caret()
        finally:
            os.kill(pid, signal.SIGCONT)

    def test_alt_e_and_two_escapes_typed_quickly(self):
        app = self.app
        for _ in range(3):
            # anthy commits at Alt+E, pinyin composes on after the menu: the text is theirs.
            self.compose()
            # Alt+E as one quick chord: E pressed and let go while Alt is down, a few
            # milliseconds each.
            self.chord_while_the_input_method_is_slow("keydown", "Alt_L", "keydown", "e",
                                                      "keyup", "e", "keyup", "Alt_L")
            items = wait_for(app.menu_items, "Alt+E dropping the Edit menu")
            self.assertEqual([name for name, _ in items], ["Cut", "Copy", "Paste"])
            # Two Escapes 10 ms apart: the menu closes, then menu mode ends.
            subprocess.run(["xdotool", "key", "--delay", "10", "Escape", "Escape"], check=True)
            wait_for(lambda: app.hot_button() is None and app.menu_items() is None,
                     "menu mode left")


class FastTypistWithIbus(FastTypist, OrcaCase):
    env = {"QT_IM_MODULE": "ibus"}
    im, pid_variable, typed, composed = "ibus", "IBUS_PID", "ka", KA

    def setUp(self):
        super().setUp()
        choose_ibus_engine("anthy")


class FastTypistWithFcitx(FastTypist, OrcaCase):
    env = {"QT_IM_MODULE": "fcitx"}
    im, pid_variable, typed, composed = "fcitx5", "FCITX_PID", "ni", "ni"

    def setUp(self):
        super().setUp()
        # Pinyin on, as a user switches to it once the editor has the keyboard.
        subprocess.run(["fcitx5-remote", "-o"], check=True)
        wait_for(lambda: subprocess.run(["fcitx5-remote"], capture_output=True,
                                        text=True).stdout.strip() == "2", "pinyin on")


if __name__ == "__main__":
    unittest.main()
