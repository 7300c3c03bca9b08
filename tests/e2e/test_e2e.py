"""The real program under a real X server, driven as a user drives it."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import pyatspi  # noqa: E402
from dciedit_driver import DcieditCase, wait_for  # noqa: E402
from gi.repository import GLib  # noqa: E402


class Road(DcieditCase):
    def test_open_move_type_save_close(self):
        path = self.fixture("road.dci", b"abc\nde\r\n\x80")
        app = self.app
        app.open_file(path)
        wait_for(lambda: app.text() == "abc\r\nde\r\n\u20ac", "the file in the editor")
        self.assertEqual(app.panel("Modification"), "")
        # Each navigation key shows the position from before it moved the caret.
        for key, shown in [("Down", "0 : 0"), ("Right", "0 : 1"), ("Right", "1 : 1"),
                           ("End", "1 : 1"), ("Up", "2 : 1"), ("shift+Left", "2 : 0"),
                           ("Left", "2 : 0")]:
            app.keys(key)
            wait_for(lambda: app.panel("Position") == shown, f"{shown} after {key}")
        # A screen reader finds the caret where the keys left it: row 0, column 1.
        wait_for(lambda: app.caret() == 1, "the caret at offset 1")
        app.type("X")
        wait_for(lambda: app.text() == "aXbc\r\nde\r\n\u20ac", "the typed X")
        self.assertEqual(app.panel("Modification"), "", "one key late")
        app.keys("Home")
        wait_for(lambda: app.panel("Modification") == "Modified", "Modified")
        self.assertEqual(app.panel("Position"), "2 : 0", "Home is no navigation key")

        app.keys("alt+f", "s")
        wait_for(lambda: app.panel("Modification") == "", "the panel emptied by Save")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"aXbc\r\nde\r\n\x80")
        app.keys("alt+f", "c")
        self.assertEqual(app.exit_code(), 0)

    def test_large_file_round_trip(self):
        # Several megabytes, so that the file is measured in pieces and converted in pieces
        # on two threads: every kind of break and bytes above 0x7F, ending in a short line.
        lines = [b"begin\r\n", b"  Caption := '\x80\xe9';\n", b"end;\r", b"{ \xfc }\r\n"]
        data = b"".join(lines[n % 4] for n in range(400000)) + b"end;"
        path = self.fixture("large.dci", data)
        breaks = data.count(b"\r\n") + data.replace(b"\r\n", b"").count(b"\r") + \
            data.replace(b"\r\n", b"").count(b"\n")
        app = self.app
        app.open_file(path)
        # The panel shows where the caret was before an arrow key: Ctrl+End, then Right (which
        # moves nowhere there), shows the end.
        app.keys("ctrl+End", "Right")
        wait_for(lambda: app.panel("Position") == f"4 : {breaks}", "the caret at the text's end")
        app.type("Z")
        app.keys("End")
        wait_for(lambda: app.panel("Modification") == "Modified", "Modified")
        app.keys("alt+f", "s")
        wait_for(lambda: app.panel("Modification") == "", "the panel emptied by Save")
        with open(path, "rb") as f:
            saved = f.read()
        expected = data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").replace(b"\n", b"\r\n")
        self.assertEqual(len(saved), len(expected) + 1)
        self.assertTrue(saved == expected + b"Z", "every line break CR LF, every byte kept")

    def test_error_box_and_save_before_open(self):
        app = self.app
        missing = os.path.join(self.dir.name, "missing.dci")
        app.open_file(missing)
        wait_for(lambda: app.message_box() == f"Cannot open file {missing}.", "the error box")
        app.keys("Return")
        wait_for(lambda: app.message_box() is None, "the box to close")
        app.type("new")
        app.keys("alt+f", "s")
        wait_for(lambda: os.path.exists(missing), "Save to create the new name")
        with open(missing, "rb") as f:
            self.assertEqual(f.read(), b"new")

    def test_failed_save_keeps_the_file_and_the_edits(self):
        path = self.fixture("kept.dci", b"old\r\n")
        app = self.app
        app.open_file(path)
        wait_for(lambda: app.text() == "old\r\n", "the file in the editor")
        app.type("new ")
        app.keys("Home")
        wait_for(lambda: app.panel("Modification") == "Modified", "Modified")
        os.chmod(path, 0o444)  # read-only behind the editor's back
        app.keys("alt+f", "s")
        wait_for(lambda: app.message_box() == f"Cannot create file {path}.", "the error box")
        app.keys("Return")
        wait_for(lambda: app.message_box() is None, "the box to close")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"old\r\n")
        self.assertEqual(app.text(), "new old\r\n")
        self.assertEqual(app.panel("Modification"), "Modified")
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["kept.dci"])

    def test_out_of_memory_is_a_refusal(self):
        app = self.app
        # A file of bytes above 0x7F, each two bytes inside the editor, against an address-space
        # limit some 300 MiB above what the program holds when idle: less than the 400 MiB the
        # text takes inside the editor.
        path = self.fixture("wide.dci", b"\xe9" * (200 << 20))
        with open(f"/proc/{app.process.pid}/status") as f:
            idle = next(int(line.split()[1]) for line in f if line.startswith("VmSize:")) * 1024
        limit = idle + (300 << 20)
        subprocess.run(["prlimit", f"--pid={app.process.pid}", f"--as={limit}:{limit}"],
                       check=True)
        app.open_file(path)
        wait_for(lambda: app.message_box() == "Text exceeds memo capacity.", "the refusal")
        app.keys("Return")
        wait_for(lambda: app.message_box() is None, "the box to close")
        # The editor is empty and working: typing shows, and marks the text modified.
        self.type_and_see("ok", "ok")
        app.keys("Left")
        wait_for(lambda: app.panel("Modification") == "Modified", "Modified")
        self.assertIsNone(app.process.poll())

    def test_floating_menu_toolbar(self):
        app = self.app
        x, y = app.client_origin()
        # Dragged by its grip out of the band, the toolbar floats in a window of its own.
        app.drag((x + 5, y + 12), (x + 300, y + 250))
        wait_for(lambda: app.x_windows_named("Menu"), "the floating window captioned Menu")
        # Alt+F in the main window no longer reaches it; a click on its button still drops File.
        subprocess.run(["xdotool", "windowfocus", "--sync", app.window_id], check=True)
        app.keys("alt+f")
        self.type_and_see("q", "q")  # handled after Alt+F
        self.assertIsNone(app.menu_items())
        file_button = app.find(lambda n: n.getRoleName() == "push button" and n.name == "File")
        app.click(file_button)
        items = wait_for(app.menu_items, "the File menu from the floating toolbar")
        self.assertEqual([name for name, _ in items], ["Open", "Save", "Close"])
        app.keys("Escape", "Escape")

    def test_position_is_the_selections_end(self):
        app = self.app
        app.type("abc")
        app.keys("Return")
        app.type("de")
        # Ctrl+Shift+Home selects all and moves no panel; Right then shows the row of the
        # selection's end and a column counted from the caret row's start.
        app.keys("ctrl+shift+Home")
        wait_for(lambda: app.selection() == (0, 7), "the whole text selected, as a reader sees it")
        self.assertEqual(app.panel("Position"), "")
        app.keys("Right")
        wait_for(lambda: app.panel("Position") == "7 : 1", "7 : 1")
        # Shift+Left from column 2 of row 1: the selection's end stays where it started.
        app.keys("End", "shift+Left", "shift+Left", "shift+Left")
        wait_for(lambda: app.panel("Position") == "2 : 1", "2 : 1, the selection's end")
        app.keys("Tab", "shift+Tab", "ctrl+End")
        self.type_and_see("!", "abc\r\nde!")  # Tab and Shift+Tab inserted nothing
        self.assertEqual(app.panel("Modification"), "Modified")

    def test_shortcuts_and_menus(self):
        app = self.app
        app.type("abc")
        # Nothing selected: the first Ctrl+C is taken and greys Copy; the Edit menu shows it.
        app.keys("ctrl+c")
        app.keys("alt+e")
        items = wait_for(app.menu_items, "the Edit menu")
        self.assertEqual([name for name, _ in items], ["Cut", "Copy", "Paste"])
        self.assertEqual([enabled for _, enabled in items], [False, False, False])
        app.keys("Escape", "Escape")
        app.keys("shift+Home", "ctrl+x")
        wait_for(lambda: app.text() == "", "Cut through its shortcut")
        app.keys("ctrl+v", "ctrl+v")
        wait_for(lambda: app.text() == "abcabc", "Paste twice")
        # Menu mode: F10 highlights File, Right moves to Edit, Down drops Edit; typing in menu
        # mode reaches no editor.
        app.keys("F10")
        wait_for(lambda: app.hot_button() == "File", "File highlighted")
        app.keys("Right")
        wait_for(lambda: app.hot_button() == "Edit", "Edit highlighted")
        app.keys("Down")
        wait_for(lambda: app.menu_items() is not None, "Edit dropped from menu mode")
        app.keys("Escape", "q", "Escape")
        app.keys("Tab")
        self.type_and_see("!", "abcabc!")  # q and Tab reached no editor


class EditsOnTheBus(DcieditCase):
    """What the accessibility bus carries of each edit: where it happened and what it put in or
    took out, in the order the edits made them, as a screen reader hears them."""

    def setUp(self):
        super().setUp()
        self.heard = []
        self.listener = lambda event: self.heard.append(
            (event.type.split(":")[-1], event.detail1, event.any_data))
        pyatspi.Registry.registerEventListener(self.listener, "object:text-changed")

    def tearDown(self):
        pyatspi.Registry.deregisterEventListener(self.listener, "object:text-changed")
        super().tearDown()

    def hear(self, expected):
        def heard_all():
            context = GLib.MainContext.default()
            while context.pending():
                context.iteration(False)
            return self.heard == expected
        try:
            wait_for(heard_all, f"the bus to carry {expected!r}")
        except AssertionError as error:
            raise AssertionError(f"the bus carried {self.heard!r}") from error
        self.heard.clear()

    def test_each_edit_is_heard_where_it_happened(self):
        app = self.app
        app.open_file(self.fixture("heard.dci", b"ab\r\n\x80d"))
        wait_for(lambda: app.text() == "ab\r\n\u20acd", "the file in the editor")
        app.keys("ctrl+End")
        wait_for(lambda: app.caret() == 6, "the caret at the end")
        self.heard.clear()
        # Offsets count characters, CR LF as two; the euro sign is one (three bytes inside).
        app.type("x")
        self.hear([("insert", 6, "x")])
        app.keys("Return")
        self.hear([("insert", 7, "\r\n")])
        app.keys("BackSpace")
        self.hear([("delete", 7, "\r\n")])
        # Typing over a selection: what goes, then what comes.
        app.keys(*["shift+Left"] * 5)  # the line break is one step
        wait_for(lambda: app.selection() == (1, 7), "b to x selected")
        app.type("y")
        self.hear([("delete", 1, "b\r\n\u20acdx"), ("insert", 1, "y")])
        app.keys("ctrl+z")
        self.hear([("delete", 1, "y"), ("insert", 1, "b\r\n\u20acdx")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
