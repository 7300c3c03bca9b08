"""Users whose language has another code page than Windows-1252: a file in their code page
opened through the dialog reads as they wrote it, and what they type, paste or compose is
saved in it; every byte of a file comes back as it was."""

import os
import subprocess

from dciedit_driver import DcieditCase, choose_ibus_engine, wait_for

KA = "\u304b"  # what anthy composes of k, a


def save_and_read(app, path):
    """Saves as the user does, and what is on disk afterwards."""
    app.keys("alt+f", "s")
    wait_for(lambda: app.panel("Modification") == "", "the panel emptied by Save")
    with open(path, "rb") as f:
        return f.read()


class CodePageUser:
    """A user of one locale, made a test case for each below: what they have in their file,
    the keyboard layout they type with, and a word they type."""
    codec = written = layout = word = None

    def open_and_read(self, data):
        path = self.fixture("user.dci", data)
        self.app.open_file(path)
        shown = data.decode(self.codec).replace("\r\n", "\n").replace("\n", "\r\n")
        wait_for(lambda: self.app.text() == shown, f"the file read as {self.codec}")
        return path

    def type_in_own_layout(self, text, expected):
        # The user's own layout for the word, the US one again for everything else.
        subprocess.run(["setxkbmap", "-layout", self.layout], check=True)
        try:
            self.type_and_see(text, expected)
        finally:
            subprocess.run(["setxkbmap", "-layout", "us"], check=True)

    def test_typed_and_pasted_words_are_saved_in_the_code_page(self):
        app = self.app
        path = self.open_and_read(self.written.encode(self.codec))
        # The word typed at the start, then copied and pasted after the first line.
        app.keys("ctrl+Home")
        self.type_in_own_layout(self.word, self.word + app.text())
        app.keys(*["shift+Left"] * len(self.word), "ctrl+c", "End", "space", "ctrl+v")
        expected = self.word + self.written.split("\r\n")[0] + " " + self.word
        wait_for(lambda: app.text().split("\r\n")[0] == expected, "the word pasted")
        saved = save_and_read(self.app, path)
        self.assertEqual(saved.decode(self.codec).split("\r\n")[0], expected)
        self.assertEqual(saved, app.text().encode(self.codec))


class RussianUser(CodePageUser, DcieditCase):
    env = {"LC_ALL": "ru_RU.UTF-8"}
    codec, layout, word = "cp1251", "ru", "Привет"
    written = "[fori | цикл for с индексом]\r\nfor |i| := 0 to |List|.Count - 1 do\r\n"


class GreekUser(CodePageUser, DcieditCase):
    env = {"LC_ALL": "el_GR.UTF-8"}
    # A word whose every letter is a key of the Greek layout: an accented one is typed with a
    # dead key, which xdotool would have to map in for a moment.
    codec, layout, word = "cp1253", "gr", "γεια"
    written = "[fori | βρόχος for με δείκτη]\r\nbegin\r\n"

    def test_bytes_the_code_page_lacks_come_back(self):
        # 0xAA, 0xD2 and 0xFF are no Greek characters; each is shown, and saved as it was.
        data = "[fori | βρόχος]\r\n".encode("cp1253") + b"\xaa \xd2 \xff\r\n"
        path = self.fixture("undefined.dci", data)
        self.app.open_file(path)
        wait_for(lambda: self.app.text() == "[fori | βρόχος]\r\n\uf8aa \uf8d2 \uf8ff\r\n",
                 "each undefined byte shown as one of its own")
        self.app.keys("ctrl+End")
        self.type_and_see("x", self.app.text() + "x")
        self.assertEqual(save_and_read(self.app, path), data + b"x")


class JapaneseUser(DcieditCase):
    env = {"LC_ALL": "ja_JP.UTF-8"}

    def test_a_file_reads_as_written(self):
        text = "[fori | インデックス付きforループ]\r\nend;\r\n"
        path = self.fixture("kanji.dci", text.encode("cp932"))
        self.app.open_file(path)
        wait_for(lambda: self.app.text() == text, "the file read as Shift-JIS")

    def test_a_lead_byte_keeps_the_byte_after_it(self):
        # A malformed file: lead bytes before an LF and a CR. The LF stays with its lead byte;
        # the lone LF after the CR becomes CR LF, and a lone lead byte ends the file.
        data = b"ab\x83\x0acd\r\nef\x95\r\n\x83"
        path = self.fixture("lead.dci", data)
        self.app.open_file(path)
        wait_for(lambda: self.app.text().startswith("ab"), "the file read")
        self.app.keys("ctrl+End")
        self.type_and_see("x", self.app.text() + "x")
        self.assertEqual(save_and_read(self.app, path), b"ab\x83\x0acd\r\nef\x95\r\r\n\x83x")


class JapaneseUserComposing(DcieditCase):
    env = {"LC_ALL": "ja_JP.UTF-8", "QT_IM_MODULE": "ibus"}

    def test_what_anthy_commits_is_saved_as_shift_jis(self):
        self.assertTrue(os.environ.get("IBUS_ADDRESS"), "ibus with anthy in the test session")
        path = self.fixture("kana.dci", b"")
        # The file's name typed in the dialog as it is, then anthy for the text.
        choose_ibus_engine("xkb:us::eng")
        self.app.open_file(path)
        choose_ibus_engine("anthy")
        self.app.type("ka")
        wait_for(lambda: self.app.text() == KA, "か composing")
        self.app.keys("Return")
        self.type_and_see("a", KA + "\u3042")  # the next key shows the commit held
        self.app.keys("Return")
        wait_for(lambda: self.app.text() == KA + "\u3042", "あ committed")
        self.assertEqual(save_and_read(self.app, path), (KA + "\u3042").encode("cp932"))
