"""The program's code page tables, made from the C library's converters, held against a second
source: Python's codecs of the same numbers, which are Microsoft's tables too. Every byte and
every pair of a lead byte and another; where the two differ, the difference is named here."""

import subprocess
import sys
import unittest

DUMP = sys.argv.pop(1) if len(sys.argv) > 1 else "dump_code_page_tables"
CODECS = {874: "cp874", 1250: "cp1250", 1251: "cp1251", 1252: "cp1252", 1253: "cp1253",
          1254: "cp1254", 1255: "cp1255", 1256: "cp1256", 1257: "cp1257", 1258: "cp1258",
          932: "cp932", 936: "gbk", 949: "cp949", 950: "cp950"}


def python_table(number):
    codec, table = CODECS[number], {}
    leads = set()
    for b in range(256):
        try:
            table[f"{b:02X}"] = ord(bytes([b]).decode(codec))
        except UnicodeDecodeError as error:
            if error.reason.startswith("incomplete") or number in (932, 936, 949, 950):
                leads.add(b)
    for lead in sorted(leads):
        for trail in range(256):
            try:
                text = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                table[f"{lead:02X}{trail:02X}"] = ord(text)
    return table


def sequences(*ranges):
    """The byte sequences from first to last of each (first, last), as hex."""
    width = lambda value: 2 if value < 0x100 else 4
    return {f"{value:0{width(first)}X}" for first, last in ranges
            for value in range(first, last + 1) if value < 0x100 or value & 0xFF >= 0x40}


# Where the two sources differ, and why.
DIFFERENCES = {
    # Python has Windows' best fit for five single bytes Microsoft's table leaves undefined
    # (0x80, and 0xA0, 0xFD to 0xFF as private characters); the C library none. The program
    # keeps them as bytes it cannot show.
    932: sequences((0x80, 0x80), (0xA0, 0xA0), (0xFD, 0xFF)),
    # The euro sign, which Windows' 936 has and Python's GBK lacks.
    936: sequences((0x80, 0x80)),
    # 0x80 as the control of the same value in the C library, none in Python; and Big5's area
    # of user-defined characters, 0xC6A1 to 0xC8FE: Windows' private characters in the C
    # library, the ETEN extension's kana and symbols in Python up to 0xC7FC, none after.
    950: sequences((0x80, 0x80), (0xC6A1, 0xC6FE), (0xC740, 0xC77E), (0xC7A1, 0xC7FE),
                   (0xC840, 0xC87E), (0xC8A1, 0xC8FE)),
}


class CodePageTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ours = {number: {} for number in CODECS}
        lines = subprocess.run([DUMP], capture_output=True, text=True, check=True).stdout
        for line in lines.splitlines():
            number, sequence, character = line.split()
            cls.ours[int(number)][sequence] = int(character, 16)

    def test_every_sequence_as_the_second_source_has_it(self):
        for number in CODECS:
            with self.subTest(code_page=number):
                ours, theirs = self.ours[number], python_table(number)
                differ = {s for s in ours.keys() | theirs.keys() if ours.get(s) != theirs.get(s)}
                self.assertEqual(sorted(differ), sorted(DIFFERENCES.get(number, set())))
                self.assertGreater(len(ours), 200)

    def test_no_character_lies_where_bytes_the_code_page_lacks_are_shown(self):
        # The editor shows such a byte as a private character of its own, U+F880 + its low
        # seven bits, which no table may give any sequence.
        for number in CODECS:
            used = [s for s, ch in self.ours[number].items() if 0xF880 <= ch <= 0xF8FF]
            self.assertEqual(used, [], number)


if __name__ == "__main__":
    unittest.main()
