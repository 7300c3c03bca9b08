"""Drives the real dciedit through a real X server: keys and clicks by xdotool (XTEST events),
and what the user sees read back through the accessibility tree, as a screen reader reads it."""

import os
import subprocess
import tempfile
import time
import unittest

import pyatspi

BINARY = os.environ.get("DCIEDIT_BINARY", "build/dciedit")
CAPTION = "Edit delphi code templates."


# What the running programs show, told by a timeout so that a failure in CI can be understood
# from its log alone. A test's program adds itself while it runs.
observers = []


def wait_for(condition, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception as error:  # the tree changes under us while the program works
            value = error
        if value and not isinstance(value, Exception):
            return value
        if time.monotonic() > deadline:
            seen = "".join(f"\n  {line}" for observe in observers for line in observe())
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}; the last "
                                 f"look gave {value!r}; what was seen:{seen or ' nothing'}")
        time.sleep(0.05)


def choose_ibus_engine(engine):
    """Switches the session's ibus to an engine, as a user does, and waits until it has. (ibus
    engine exits with 1 also when it has set the engine.)"""
    subprocess.run(["ibus", "engine", engine], capture_output=True)
    wait_for(lambda: subprocess.run(["ibus", "engine"], capture_output=True,
                                    text=True).stdout.strip() == engine, f"{engine} chosen")


def walk(node, depth=0):
    yield node
    if depth > 12:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def _short(text, limit=300):
    return repr(text) if len(text) <= limit else f"{text[:limit]!r}... ({len(text)} characters)"


def _x_window_name(*command):
    window = subprocess.run(["xdotool", *command], capture_output=True, text=True).stdout.strip()
    name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                          text=True).stdout.strip() if window else ""
    return f"{window or 'none'} {name!r}"


def x_window_box(window):
    """Where the X server has a window's client area on the screen: x, y, width, height."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True,
                          check=True).stdout
    field = {k.strip(): v.strip() for k, _, v in
             (line.partition(":") for line in info.splitlines()) if v}
    return (int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"]),
            int(field["Width"]), int(field["Height"]))


def _layout():
    query = subprocess.run(["setxkbmap", "-query"], capture_output=True, text=True).stdout
    return " ".join(line.split(None, 1)[1] for line in query.splitlines()
                    if line.startswith(("layout", "variant")))


def _generated_locale(name):
    """The folder in which ./scripts/test made the user's locale `name`, so that the program
    runs in that locale as a user's system has it, not in the C locale a missing one falls
    back on."""
    folder = os.environ.get("DCIEDIT_LOCALES", "")
    if not os.path.isfile(os.path.join(folder, name, "LC_CTYPE")):
        raise AssertionError(f"the locale {name} is not made in DCIEDIT_LOCALES={folder!r}: "
                             "./scripts/test makes it")
    return folder


class Dciedit:
    def __init__(self, **env_extra):
        # The C locale's code page, Windows-1252, unless a test names a user's locale.
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   LC_ALL="C.UTF-8")
        env.update(env_extra)
        if env["LC_ALL"] != "C.UTF-8":
            env["LOCPATH"] = _generated_locale(env["LC_ALL"])
        # Into a file rather than a pipe, which nobody would drain: the output can be read at
        # any moment, and a talkative program never blocks on a full pipe.
        self.output = tempfile.TemporaryFile()
        self.process = subprocess.Popen([BINARY], env=env, stdout=self.output,
                                        stderr=subprocess.STDOUT)
        self.app = None
        observers.append(self.describe)
        try:
            self.app = wait_for(self._find_app, "dciedit on the accessibility bus")
            self.window_id = wait_for(self._find_window, "the main window on the X server")
            # Keys typed before the window has the keyboard would go elsewhere; the window
            # manager gives it the focus when it maps the window, or else this asks for it.
            wait_for(self._has_keyboard, "the main window to have the keyboard")
            wait_for(lambda: self.panel("Position") is not None, "the status bar")
            time.sleep(0.2)
        except BaseException:
            self.kill()  # a program left running would take the next test's keys
            raise

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def _find_window(self):
        out = subprocess.run(["xdotool", "search", "--all", "--pid", str(self.process.pid),
                              "--name", CAPTION], capture_output=True, text=True).stdout.split()
        return out[0] if out else None

    def _has_keyboard(self):
        focus = subprocess.run(["xdotool", "getwindowfocus", "-f"], capture_output=True,
                               text=True).stdout.strip()
        if focus == self.window_id:
            return True
        subprocess.run(["xdotool", "windowfocus", self.window_id], capture_output=True)
        return False

    # What the user sees.
    def find(self, predicate, root=None):
        for node in walk(root or self.app):
            try:
                if predicate(node):
                    return node
            except Exception:
                continue
        return None

    def panel(self, description):
        label = self.find(lambda n: n.getRoleName() == "label" and n.description == description)
        return None if label is None else label.name

    def frame(self):
        return self.find(lambda n: n.getRoleName() == "frame" and n.name == CAPTION)

    def is_active(self):
        return self.frame().getState().contains(pyatspi.STATE_ACTIVE)

    def editor(self):
        return self.find(lambda n: n.getRoleName() == "text")

    def text(self):
        editor = self.editor().queryText()
        return editor.getText(0, editor.characterCount)

    def caret(self):
        return self.editor().queryText().caretOffset

    def selection(self):
        text = self.editor().queryText()
        if text.getNSelections() == 0:
            return None
        return tuple(text.getSelection(0))

    def message_box(self):
        box = self.find(lambda n: n.getRoleName() in ("alert", "dialog")
                        and n.getState().contains(pyatspi.STATE_SHOWING))
        if box is None:
            return None
        labels = [n.name for n in walk(box) if n.getRoleName() == "label" and n.name]
        return labels[0] if labels else ""

    def menu_items(self):
        """The items of the dropped-down menu, as (name, enabled) pairs."""
        menu = self.find(lambda n: n.getRoleName() in ("menu", "popup menu")
                         and n.getState().contains(pyatspi.STATE_SHOWING), root=self.app)
        if menu is None:
            return None
        return [(n.name, n.getState().contains(pyatspi.STATE_ENABLED))
                for n in walk(menu) if n.getRoleName() == "menu item"]

    def hot_button(self):
        """The menu toolbar's button that menu mode highlights, or None."""
        button = self.find(lambda n: n.getRoleName() == "push button"
                           and n.getState().contains(pyatspi.STATE_FOCUSED))
        return None if button is None else button.name

    def describe(self):
        """What the user sees now, a line a thing, for a timeout's message."""
        looks = [("program", self._state),
                 ("editor text", lambda: _short(self.text())),
                 ("caret offset", self.caret),
                 ("position panel", lambda: repr(self.panel("Position"))),
                 ("modification panel", lambda: repr(self.panel("Modification"))),
                 ("hot button", self.hot_button),
                 ("dropped menu", self.menu_items),
                 ("message box", self.message_box),
                 ("main window active", self.is_active),
                 ("floating Menu windows", lambda: self.x_windows_named("Menu")),
                 ("X keyboard focus", lambda: _x_window_name("getwindowfocus", "-f")),
                 ("active X window", lambda: _x_window_name("getactivewindow")),
                 ("keyboard layout", _layout)]
        lines = []
        for name, look in looks:
            try:
                value = look()
            except Exception as error:
                value = f"unreadable: {error.__class__.__name__}: {error}"
            lines.append(f"{name}: {value if isinstance(value, str) else repr(value)}")
        return lines

    def _state(self):
        code = self.process.poll()
        self.output.seek(0)
        said = self.output.read().decode(errors="replace").strip()
        state = "running" if code is None else f"exited with {code}"
        return f"{state}; its output: {_short(said) if said else 'none'}"

    # What the user does.
    def keys(self, *keys):
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
            time.sleep(0.05)

    def drag(self, from_xy, to_xy):
        """Presses the left button at one screen point, moves and lets go at another."""
        subprocess.run(["xdotool", "mousemove", "--sync", *map(str, from_xy), "mousedown", "1"],
                       check=True)
        time.sleep(0.1)
        mid = ((from_xy[0] + to_xy[0]) // 2, (from_xy[1] + to_xy[1]) // 2)
        for point in (mid, to_xy):
            subprocess.run(["xdotool", "mousemove", "--sync", *map(str, point)], check=True)
            time.sleep(0.1)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
        time.sleep(0.3)

    def click(self, node, button=1):
        """Clicks the middle of what the accessibility tree shows on screen."""
        x, y, width, height = self.extents(node)
        self.click_at((x + width // 2, y + height // 2), button)

    def click_at(self, point, button=1):
        subprocess.run(["xdotool", "mousemove", "--sync", *map(str, point), "click", str(button)],
                       check=True)
        time.sleep(0.3)

    def screen_pixels(self, x, y, width, height):
        """The screen's pixels in a rectangle, as rows of (r, g, b)."""
        ppm = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                              "ppm:-"], capture_output=True, check=True).stdout
        # P6 header: magic, width, height, maximum, then the bytes.
        fields, rest = ppm.split(maxsplit=4)[:4], ppm.split(maxsplit=4)[4]
        w, h = int(fields[1]), int(fields[2])
        return [[tuple(rest[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)]
                for r in range(h)]

    def extents(self, node):
        """Where a node is on the screen: x, y, width, height. The accessibility tree tells
        where the program believes its windows are, which a window manager can make wrong
        (weston's XWayland does), so a node is placed in its window by the tree and the window
        where the X server has it."""
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        top = node
        while top.parent is not None and top.parent.getRoleName() != "application":
            top = top.parent
        windows = ([self.window_id] if top.name == CAPTION else self.x_windows_named(top.name))
        if top is node or not windows:
            return box.x, box.y, box.width, box.height
        believed = top.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y, _, _ = x_window_box(windows[0])
        return box.x - believed.x + x, box.y - believed.y + y, box.width, box.height

    def client_origin(self):
        """The screen point of the window's client area, where the band container starts.
        (Under a reparenting window manager xdotool's window geometry counts the frame twice.)"""
        x, y, _, _ = self.extents(self.find(lambda n: n.getRoleName() == "panel"))
        return x, y

    def x_windows_named(self, name):
        return subprocess.run(["xdotool", "search", "--all", "--pid", str(self.process.pid),
                               "--name", f"^{name}$"], capture_output=True, text=True).stdout.split()

    # The menu toolbar's own tool window, which draws its caption and close box itself.
    def float_toolbar(self):
        """Drags the toolbar by its grip out of the window; returns the tool window's X id."""
        x, y = self.client_origin()
        self.drag((x + 5, y + 12), (x + 300, y + 250))
        return wait_for(lambda: self.x_windows_named("Menu"), "the floating window")[0]

    def tool_window_box(self):
        """Where the X server has the floating window: x, y, width, height."""
        return x_window_box(self.x_windows_named("Menu")[0])

    def _caption_box(self):
        """The tool window's x, y and width, and the height of its border and caption above
        the toolbar, once the window manager has placed the window and the toolbar is laid out
        in it: the toolbar inside the window, and two looks in a row agreeing. (A window manager
        may still move a window it has just mapped, and the toolbar's place in its new window is
        told a moment after it moved there: a point taken before either misses the caption.)"""
        def look():
            x, y, width, height = self.tool_window_box()
            bar_x, top, bar_width, bar_height = self.extents(
                self.find(lambda n: n.getRoleName() == "tool bar"))
            inside = (x <= bar_x and bar_x + bar_width <= x + width and y < top and
                      top + bar_height <= y + height)
            return (x, y, width, top - y) if inside else None
        looks = [None]

        def settled():
            looks.append(look())
            return looks[-1] if looks[-1] is not None and looks[-1] == looks[-2] else None
        return wait_for(settled, "the floating window placed, its toolbar laid out in it")

    def caption_point(self):
        """A point on the tool window's caption, left of its text."""
        x, y, _, caption = self._caption_box()
        return x + 12, y + caption // 2

    def close_box_point(self):
        x, y, width, caption = self._caption_box()
        return x + width - caption // 2, y + caption // 2

    def drag_caption(self, path):
        """Drags the tool window by its caption through the screen points of `path`."""
        points = [self.caption_point()] + path
        subprocess.run(["xdotool", "mousemove", "--sync", *map(str, points[0]), "mousedown", "1"],
                       check=True)
        for point in points[1:]:
            subprocess.run(["xdotool", "mousemove", "--sync", *map(str, point)], check=True)
            time.sleep(0.15)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)
        time.sleep(0.1)

    def open_file(self, path):
        self.keys("alt+f", "o")
        dialog = wait_for(lambda: self.find(lambda n: n.getRoleName() == "file chooser" or (
            n.getRoleName() == "dialog" and n.getState().contains(pyatspi.STATE_SHOWING))),
            "the open dialog")
        time.sleep(0.3)
        self.keys("ctrl+a")
        self.type(path)
        self.keys("Return")
        wait_for(lambda: not dialog.getState().contains(pyatspi.STATE_SHOWING)
                 or self.message_box() is not None, "the dialog to close")
        time.sleep(0.3)

    def exit_code(self, timeout=10):
        return self.process.wait(timeout)

    def kill(self):
        if self.describe in observers:
            observers.remove(self.describe)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.output.close()


class DcieditCase(unittest.TestCase):
    """A test with the program started afresh and a folder of its own for fixtures."""

    env = {}

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.app = Dciedit(**self.env)

    def tearDown(self):
        self.app.kill()
        self.dir.cleanup()

    def fixture(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def type_and_see(self, text, expected):
        """Types text and waits until the editor holds `expected`: the sign that every key
        before it has been handled too."""
        self.app.type(text)
        wait_for(lambda: self.app.text() == expected, f"the editor to hold {expected!r}")
