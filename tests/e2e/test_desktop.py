"""The real program on a desktop as users have one: a window manager, a dark colour scheme, a
second keyboard layout, an input method's dead keys, and a screen reader's view of it."""

import os
import subprocess
import tempfile
import time

import pyatspi
from dciedit_driver import DcieditCase, walk, wait_for


def luminance(rgb):
    r, g, b = rgb
    return (0.299 * r + 0.587 * g + 0.114 * b) / 255


class WindowManager(DcieditCase):
    def test_window_is_active_after_every_dialog_and_box(self):
        app = self.app
        path = self.fixture("a.dci", b"abc")
        missing = os.path.join(self.dir.name, "missing.dci")
        for round_ in range(4):
            app.open_file(path)
            wait_for(app.is_active, f"the window active after Open {round_}")
            app.open_file(missing)
            wait_for(lambda: app.message_box() is not None, "the error box")
            app.keys("Return")
            wait_for(lambda: app.message_box() is None, "the box to close")
            wait_for(app.is_active, f"the window active after the box {round_}")
        # The failed Open emptied the editor; typing reaches it.
        self.type_and_see("x", "x")

    def test_message_text_is_plain_text(self):
        app = self.app
        for name in ["<b>bold.dci", "a&lt;b&gt;.dci", "<a href=x>link.dci"]:
            missing = os.path.join(self.dir.name, name)
            app.open_file(missing)
            wait_for(lambda: app.message_box() == f"Cannot open file {missing}.",
                     f"the box naming {name} as it is spelled")
            app.keys("Return")
            wait_for(lambda: app.message_box() is None, "the box to close")

    def test_right_click_chooses_no_menu_item(self):
        app = self.app
        path = self.fixture("r.dci", b"old")
        app.open_file(path)
        wait_for(lambda: app.text() == "old", "the file in the editor")
        app.type("new ")
        app.keys("alt+f")
        wait_for(app.menu_items, "the File menu")
        save = app.find(lambda n: n.getRoleName() == "menu item" and n.name == "Save")
        app.click(save, button=3)
        app.keys("Escape", "Escape")
        self.type_and_see("z", "new zold")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"old")

    def test_ctrl_tab_reaches_the_key_down_handler(self):
        app = self.app
        app.type("a")
        self.assertEqual(app.panel("Modification"), "")
        app.keys("ctrl+Tab")
        # Only a key-down shows "Modified"; Ctrl+Tab inserts nothing and moves no focus.
        wait_for(lambda: app.panel("Modification") == "Modified", "Modified after Ctrl+Tab")
        self.type_and_see("b", "ab")


class DarkScheme(DcieditCase):
    """qt6ct with its "darker" scheme, as a user with a dark desktop has it."""

    @classmethod
    def setUpClass(cls):
        cls.config = tempfile.TemporaryDirectory()
        os.makedirs(os.path.join(cls.config.name, "qt6ct"))
        with open(os.path.join(cls.config.name, "qt6ct", "qt6ct.conf"), "w") as f:
            f.write("[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                    "custom_palette=true\nstyle=Fusion\n")
        cls.env = {"QT_QPA_PLATFORMTHEME": "qt6ct", "XDG_CONFIG_HOME": cls.config.name}

    @classmethod
    def tearDownClass(cls):
        cls.config.cleanup()

    def test_editor_text_and_status_bar_in_the_scheme_colours(self):
        app = self.app
        self.type_and_see("MMMMMMMM", "MMMMMMMM")
        app.keys("Home")
        wait_for(lambda: app.panel("Modification") == "Modified", "Modified")
        x, y, w, h = app.extents(app.editor())
        pixels = [p for row in app.screen_pixels(x + 4, y + 4, 120, 16) for p in row]
        background = sorted(pixels, key=luminance)[len(pixels) // 2]
        self.assertLess(luminance(background), 0.35, "a dark editor background")
        self.assertGreater(max(map(luminance, pixels)), 0.75, "light text on it")
        sx, sy, sw, sh = app.extents(app.find(lambda n: n.getRoleName() == "status bar"))
        bar = [p for row in app.screen_pixels(sx + 75, sy + 2, 80, sh - 4) for p in row]
        self.assertLess(luminance(sorted(bar, key=luminance)[len(bar) // 2]), 0.35,
                        "the status bar in the scheme's colours")
        self.assertGreater(max(map(luminance, bar)), 0.75, "its text light on it")


class LayoutCase(DcieditCase):
    """The program started under a keyboard layout a user has, the plain US one back after."""

    layout = ["-layout", "us"]

    def setUp(self):
        subprocess.run(["setxkbmap", *self.layout], check=True)
        super().setUp()

    def tearDown(self):
        super().tearDown()
        subprocess.run(["setxkbmap", "-layout", "us"], check=True)


class SecondLayout(LayoutCase):
    """A Russian layout first and a US one second, as a Russian-speaking user types."""

    layout = ["-layout", "ru,us"]

    def test_access_keys_by_their_latin_meaning(self):
        app = self.app
        # The keys that are F, E, O and C in the US layout.
        f, e, o = "Cyrillic_a", "Cyrillic_u", "Cyrillic_shcha"
        app.keys(f"alt+{f}")
        items = wait_for(app.menu_items, "Alt+F under the Russian layout")
        self.assertEqual([name for name, _ in items], ["Open", "Save", "Close"])
        app.keys("Escape", "Escape")
        wait_for(lambda: app.menu_items() is None and app.hot_button() is None, "menus closed")
        app.keys(f"alt+{e}")
        items = wait_for(app.menu_items, "Alt+E under the Russian layout")
        self.assertEqual([name for name, _ in items], ["Cut", "Copy", "Paste"])
        app.keys("Escape", "Escape")
        wait_for(lambda: app.menu_items() is None and app.hot_button() is None, "menus closed")
        app.keys("F10")
        wait_for(lambda: app.hot_button() == "File", "menu mode")
        app.keys(f)
        wait_for(app.menu_items, "F in menu mode under the Russian layout")
        app.keys(o)
        wait_for(lambda: app.find(lambda n: n.getRoleName() == "file chooser" or (
            n.getRoleName() == "dialog" and n.getState().contains(pyatspi.STATE_SHOWING))),
            "Open chosen by its letter under the Russian layout")
        app.keys("Escape")
        wait_for(app.is_active, "the window back")


class LatinLayoutFirst(LayoutCase):
    """A US layout first and a Russian one second, the Russian one in use: the access keys are
    still the letters the keys are in the Latin layout, wherever it stands."""

    layout = ["-layout", "us,ru"]

    def test_access_keys_by_their_latin_meaning(self):
        app = self.app
        # The key that is F in the US layout, typed in the Russian one.
        app.keys("alt+Cyrillic_a")
        items = wait_for(app.menu_items, "Alt+F with the Russian layout second")
        self.assertEqual([name for name, _ in items], ["Open", "Save", "Close"])
        app.keys("Escape", "Escape")
        wait_for(lambda: app.menu_items() is None and app.hot_button() is None, "menus closed")


class MenuModeKeys(LayoutCase):
    """US international, whose dead keys a user types. (A key its layout lacks, xdotool binds to
    a spare keycode for the moment of the key: a program that reads the changed keymap only after
    it was bound back sees no key at all, now and then.)"""

    layout = ["-layout", "us", "-variant", "intl"]

    def test_dead_key_in_menu_mode_composes_nothing(self):
        app = self.app
        # Typed as soon as the window is up; the dead key composes outside menu mode.
        app.keys("dead_acute", "e")
        wait_for(lambda: app.text() == "\u00e9", "the composed é")
        # Menu mode has the keyboard, as a menu bar does: the dead key composes nothing there,
        # and the e after it is a letter that chooses Edit.
        app.keys("F10")
        wait_for(lambda: app.hot_button() == "File", "menu mode")
        app.keys("dead_acute", "e")
        items = wait_for(app.menu_items, "Edit chosen by its letter after the dead key")
        self.assertEqual([name for name, _ in items], ["Cut", "Copy", "Paste"])
        app.keys("Escape", "Escape")
        wait_for(lambda: app.hot_button() is None, "menu mode left")
        self.type_and_see("x", "\u00e9x")

    def test_ctrl_letter_in_menu_mode_drops_no_menu(self):
        app = self.app
        app.keys("F10")
        wait_for(lambda: app.hot_button() == "File", "menu mode")
        app.keys("ctrl+f", "ctrl+e", "Right")
        wait_for(lambda: app.hot_button() == "Edit", "Right handled after them")
        self.assertIsNone(app.menu_items())
        app.keys("Escape")


class ScreenReaderView(DcieditCase):
    def test_roles(self):
        app = self.app
        frame = app.frame()
        bar = app.find(lambda n: n.getRoleName() == "status bar")
        self.assertIsNotNone(bar, "a status bar")
        panels = [bar.getChildAtIndex(i) for i in range(bar.childCount)]
        self.assertEqual([p.description for p in panels if p.getRoleName() == "label"],
                         ["Position", "Modification", "Panel 2"])
        toolbar = app.find(lambda n: n.getRoleName() in ("tool bar", "menu bar"))
        self.assertEqual(toolbar.name, "Menu")
        nameless_frames = [n for n in walk(frame) if n is not frame
                           and n.getRoleName() == "frame" and not n.name]
        self.assertEqual(nameless_frames, [])
        # Each panel's text is its name.
        app.type("a")
        app.keys("Left")
        wait_for(lambda: app.panel("Position") == "1 : 0", "the position panel's name")
        self.assertEqual(app.panel("Modification"), "Modified")
