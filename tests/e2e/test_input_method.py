"""The real program beside a real input method: ibus with anthy in hiragana, as a Japanese user
composes. What anthy composes shows in the editor until it is committed; a committed character
the code page lacks enters as "?"."""

import os

from dciedit_driver import DcieditCase, choose_ibus_engine, wait_for

KA = "\u304b"  # what anthy composes of k, a


class InputMethod(DcieditCase):
    env = {"QT_IM_MODULE": "ibus"}

    def setUp(self):
        self.assertTrue(os.environ.get("IBUS_ADDRESS"), "ibus with anthy in the test session")
        super().setUp()
        # Chosen once the editor has the keyboard, as a user switches to it.
        choose_ibus_engine("anthy")

    def compose_ka(self, before=""):
        self.app.type("ka")
        wait_for(lambda: self.app.text() == before + KA, "か composing")

    def test_composed_and_committed_with_the_panels_following(self):
        app = self.app
        self.compose_ka()
        self.assertEqual(app.panel("Modification"), "", "nothing committed yet")
        app.keys("Return")
        wait_for(lambda: app.text() == "?", "か committed, as ? since the code page lacks it")
        self.assertEqual(app.panel("Modification"), "", "one key late, as for typed text")
        app.type("k")
        wait_for(lambda: app.panel("Modification") == "Modified",
                 "Modified at the next key, which the input method takes")

    def test_menu_mode_takes_the_keyboard_from_the_input_method(self):
        app = self.app
        # With the input method on and nothing composing: F10, then a letter chooses a menu.
        app.keys("F10")
        wait_for(lambda: app.hot_button() == "File", "menu mode")
        app.keys("f")
        items = wait_for(app.menu_items, "F choosing File, not composing")
        self.assertEqual([name for name, _ in items], ["Open", "Save", "Close"])
        app.keys("Escape", "Escape")
        wait_for(lambda: app.hot_button() is None, "menu mode left")
        self.assertEqual(app.text(), "")
        # While composing, Alt and F10 still start menu mode; the composition is committed
        # first, so nothing typed is lost, and the letters after are menu keys.
        self.compose_ka()
        app.keys("alt")
        wait_for(lambda: app.hot_button() == "File", "Alt starting menu mode while composing")
        self.assertEqual(app.text(), "?", "the composition committed")
        app.keys("e")
        items = wait_for(app.menu_items, "E choosing Edit")
        self.assertEqual([name for name, _ in items], ["Cut", "Copy", "Paste"])
        app.keys("Escape", "Escape")
        wait_for(lambda: app.hot_button() is None, "menu mode left")
        self.compose_ka(before="?")
        app.keys("F10")
        wait_for(lambda: app.hot_button() == "File", "F10 starting menu mode while composing")
        self.assertEqual(app.text(), "??")
        app.keys("Return")
        wait_for(app.menu_items, "Return dropping File")
        app.keys("Escape", "Escape")
        wait_for(lambda: app.hot_button() is None, "one Escape a level")
        # The input method has the editor again.
        self.compose_ka(before="??")
        app.keys("Return")
        wait_for(lambda: app.text() == "???", "composing into the editor again")
