"""The same checks under the window manager of every desktop: the floating menu toolbar's tool
window, which draws its own caption, looks and works the same under each, and never takes the
keyboard from the editor. The window manager is openbox unless DCIEDIT_WINDOW_MANAGER names
another (tests/e2e/under_window_manager.sh starts it)."""

import os
import subprocess
import time

import pyatspi
from dciedit_driver import DcieditCase, wait_for

WINDOW_MANAGER = os.environ.get("DCIEDIT_WINDOW_MANAGER", "openbox")
# The key each one's default takes for moving a window by a drag anywhere on it.
MOVE_MODIFIER = {"openbox": "alt", "mutter": "super", "kwin_x11": "super", "xfwm4": "alt",
                 "i3": "alt", "sway": "alt", "icewm": "alt", "fluxbox": "alt"}
# The Wayland compositors, whose X clients run on XWayland: their own bindings hear no XTEST
# events, which stay inside XWayland.
WAYLAND = WINDOW_MANAGER in ("weston", "sway")
# weston's X window manager moves no window that asks to be moved: the tool window stays where
# weston put it while its caption is dragged, and docks by where it was let go.
MOVES_WINDOWS = WINDOW_MANAGER != "weston"


class EveryDesktop(DcieditCase):
    def assert_no_menu(self):
        self.assertIsNone(self.app.hot_button())
        self.assertIsNone(self.app.menu_items())

    def test_comes_up_active_and_takes_typing(self):
        wait_for(self.app.is_active, "the window active")
        self.type_and_see("abc", "abc")

    def test_typing_goes_on_after_floating_and_clicking_its_buttons(self):
        app = self.app
        app.float_toolbar()
        self.type_and_see("ab", "ab")
        # A click on its caption, as a user brings a window forward, takes no keyboard either.
        app.click_at(app.caption_point())
        self.type_and_see("c", "abc")
        file_button = app.find(lambda n: n.getRoleName() == "push button" and n.name == "File")
        app.click(file_button)
        wait_for(app.menu_items, "the File menu from the floating toolbar")
        app.keys("Escape")
        wait_for(lambda: app.menu_items() is None, "the menu to close")
        self.assertIsNone(app.hot_button())
        self.type_and_see("d", "abcd")
        # The edit shortcuts reach the editor too.
        app.keys("shift+Home", "ctrl+c", "End", "ctrl+v")
        wait_for(lambda: app.text() == "abcdabcd", "Paste with the toolbar floating")

    def test_menus_drop_below_their_buttons(self):
        app = self.app
        for floating in (False, True):
            if floating:
                app.float_toolbar()
            button = app.find(lambda n: n.getRoleName() == "push button" and n.name == "Edit")
            app.click(button)
            wait_for(app.menu_items, f"the Edit menu, floating: {floating}")
            menu = app.find(lambda n: n.getRoleName() in ("menu", "popup menu"))
            # A popup is where the program put it (no window manager moves one); the button
            # is where the X server has it.
            box = menu.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            x, y, _, height = app.extents(button)
            self.assertEqual((box.x, box.y), (x, y + height), f"floating: {floating}")
            app.keys("Escape", "Escape")
            wait_for(lambda: app.menu_items() is None and app.hot_button() is None,
                     "the menu closed")

    def test_docked_back_by_its_caption_over_the_container(self):
        app = self.app
        app.float_toolbar()
        x, y = app.client_origin()
        cx, cy = app.caption_point()
        app.drag_caption([(cx + 50, cy + 50), (x + 60, y + 10)])
        wait_for(lambda: not app.x_windows_named("Menu"), "the toolbar docked back")
        self.type_and_see("abc", "abc")
        app.keys("alt+e")
        wait_for(app.menu_items, "Alt+E reaching the docked toolbar again")
        app.keys("Escape", "Escape")
        wait_for(lambda: app.hot_button() is None, "menu mode left")

    def test_dragged_past_the_container_it_stays_floating(self):
        app = self.app
        app.float_toolbar()
        x, y = app.client_origin()
        # Held over the container on the way, it does not dock before the button is let go.
        app.drag_caption([(x + 200, y + 10), (x + 400, y + 300)])
        if MOVES_WINDOWS:
            wait_for(lambda: app.caption_point()[1] > y + 250, "the tool window moved on")
        self.type_and_see("a", "a")  # handled after the drag
        self.assertTrue(app.x_windows_named("Menu"))

    def test_closed_by_its_close_box(self):
        app = self.app
        app.float_toolbar()
        app.click_at(app.close_box_point())
        wait_for(lambda: not app.x_windows_named("Menu"), "the tool window closed")
        app.keys("alt+f")
        self.type_and_see("q", "q")  # handled after Alt+F
        self.assert_no_menu()

    def modifier_drag(self, start, steps):
        """A drag with the key that the window manager takes for moving windows held down."""
        modifier = MOVE_MODIFIER[WINDOW_MANAGER]
        subprocess.run(["xdotool", "mousemove", "--sync", *map(str, start), "keydown", modifier,
                        "mousedown", "1"], check=True)
        for step in range(1, steps + 1):
            subprocess.run(["xdotool", "mousemove", "--sync", str(start[0] + 20 * step),
                            str(start[1] + 10 * step)], check=True)
            time.sleep(0.05)
        subprocess.run(["xdotool", "mouseup", "1", "keyup", modifier], check=True)

    def test_moved_by_the_window_manager_then_typing(self):
        app = self.app
        if WAYLAND:
            self.skipTest(f"{WINDOW_MANAGER}'s own bindings hear no XTEST events")
        if WINDOW_MANAGER == "i3":
            # A tiled window does not move; the floating tool window does, by i3's own drag.
            app.float_toolbar()
            box = app.tool_window_box()
            self.modifier_drag((box[0] + 20, box[1] + box[3] - 6), 5)
            wait_for(lambda: app.tool_window_box()[:2] != box[:2], "i3 to move the tool window")
        else:
            x, y = app.client_origin()
            self.modifier_drag((x + 300, y + 200), 5)
            wait_for(lambda: app.client_origin() != (x, y), f"{WINDOW_MANAGER} to move the window")
        self.type_and_see("fe", "fe")
        self.assert_no_menu()
