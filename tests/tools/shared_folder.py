"""A second user attacks a save through a folder both may write: replaces the file opened with
one of their own by mv, swaps it for a link, or plants a link under the name about to be saved.
The saving user is root or an ordinary user, the attacker another ordinary one (setpriv), as
the tests run as root. The save runs as the editor's: save_file opens the file first where the
editor would have opened it, and saves once the attacker is done.

usage: shared_folder.py SAVE_FILE (the tools/save_file driver)"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SAVE_FILE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/tests/save_file"
SAVERS = {"root": 0, "an ordinary user": 60010}
ATTACKER = 60011
OLD = b"private\r\n"
NEW = b"the saver's private text\r\n"


def as_user(uid, *command):
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", *command]


def protected_symlinks():
    try:
        with open("/proc/sys/fs/protected_symlinks") as f:
            return f.read().strip() == "1"
    except OSError:
        return False


@unittest.skipUnless(os.geteuid() == 0, "a second user needs root to start")
class SharedFolder(unittest.TestCase):
    def setUp(self):
        self.outer = tempfile.mkdtemp()
        os.chmod(self.outer, 0o755)
        self.new = os.path.join(self.outer, "new.bin")
        with open(self.new, "wb") as f:
            f.write(NEW)

    def tearDown(self):
        shutil.rmtree(self.outer)

    def folder(self, name, mode, owner=0):
        folder = os.path.join(self.outer, name)
        os.mkdir(folder)
        os.chown(folder, owner, owner)
        os.chmod(folder, mode)
        return folder

    def own_file(self, path, uid, mode):
        with open(path, "wb") as f:
            f.write(OLD)
        os.chown(path, uid, uid)
        os.chmod(path, mode)

    def victim_and_shared(self, saver, victim_exists=True):
        """A file of the saver's own in a folder only the saver may use (or where it would be
        made), a sticky folder all may write, and the name to save in it."""
        private = self.folder(f"private-{saver}", 0o700, saver)
        victim = os.path.join(private, "victim")
        if victim_exists:
            self.own_file(victim, saver, 0o600)
        shared = self.folder(f"sticky-{saver}", 0o1777)
        return victim, shared, os.path.join(shared, "x.dci")

    def attack(self, folder, script):
        subprocess.run(as_user(ATTACKER, "sh", "-c", script), cwd=folder, check=True)

    def save(self, saver, target, between=None):
        """Saves NEW as `saver`; with `between`, the file is opened first and `between` runs
        while it is open. Returns the message, empty for none."""
        if between is None:
            return subprocess.run(as_user(saver, SAVE_FILE, target, self.new),
                                  capture_output=True).stdout.decode()
        save = subprocess.Popen(as_user(saver, SAVE_FILE, target, self.new, "--opened"),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.assertEqual(save.stdout.readline(), b"opened\n")
        between()
        return save.communicate(b"\n", timeout=60)[0].decode()

    def assert_text_only_in(self, folder, allowed):
        """The saver's text is in no file of the folder but `allowed`."""
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if name != allowed and not os.path.islink(path):
                with open(path, "rb") as f:
                    self.assertNotEqual(f.read(), NEW, f"the text in {name}")

    def test_a_file_replaced_since_open(self):
        # The saver's 0600 file in a folder the attacker may write (no sticky bit), replaced
        # between Open and Save. Only a file of the saver's own that no more users may read
        # takes the text; one the file's removal leaves no file in its place gets the new one
        # no wider permissions than the opened file had, whatever the umask.
        cases = {
            "by the attacker's file, readable by all":
                ("printf theirs > .f && chmod 644 .f && mv -f .f x.dci", False),
            "by the attacker's file, private to them":
                ("printf theirs > .f && chmod 600 .f && mv -f .f x.dci", False),
            "by the saver's own, no wider": ("", True),
            "by the saver's own, readable by all": ("", False),
            "by nothing": ("", True),
        }
        for saver_name, saver in SAVERS.items():
            for case, (attack, saved) in cases.items():
                with self.subTest(saver=saver_name, replaced=case):
                    folder = self.folder(f"{saver}-{case.replace(' ', '-')}", 0o777)
                    target = os.path.join(folder, "x.dci")
                    self.own_file(target, saver, 0o600)

                    def between():
                        if attack:
                            self.attack(folder, attack)
                        elif case == "by nothing":
                            os.remove(target)
                        else:
                            replacement = os.path.join(folder, ".own")
                            self.own_file(replacement, saver, 0o600 if saved else 0o644)
                            os.rename(replacement, target)

                    message = self.save(saver, target, between)
                    if saved:
                        self.assertEqual(message, "")
                        with open(target, "rb") as f:
                            self.assertEqual(f.read(), NEW)
                        st = os.stat(target)
                        self.assertEqual(stat.S_IMODE(st.st_mode) & ~0o600, 0, "no wider")
                        self.assertEqual(st.st_uid, saver)
                    else:
                        self.assertEqual(message, f"Cannot create file {target}")
                        with open(target, "rb") as f:
                            self.assertNotEqual(f.read(), NEW)
                        self.assert_text_only_in(folder, None)

    def test_a_file_swapped_for_a_link(self):
        # The saver opens a file of the attacker's that the saver may write, in a sticky folder
        # all may write; the attacker swaps it for a link to a file of the saver's own
        # elsewhere. The save never reaches that file.
        for saver_name, saver in SAVERS.items():
            with self.subTest(saver=saver_name):
                victim, shared, target = self.victim_and_shared(saver)
                self.own_file(target, ATTACKER, 0o666)
                message = self.save(saver, target, lambda: self.attack(
                    shared, f"ln -s {victim} .l && mv -f .l x.dci"))
                self.assertEqual(message, f"Cannot create file {target}")
                with open(victim, "rb") as f:
                    self.assertEqual(f.read(), OLD)

    def test_a_link_planted_under_a_new_name(self):
        # The saver saves under a name where no file is; the attacker has put a link there to
        # where a file of the saver's would be made. A new name is only ever a new file.
        for saver_name, saver in SAVERS.items():
            with self.subTest(saver=saver_name):
                victim, shared, target = self.victim_and_shared(saver, victim_exists=False)
                self.attack(shared, f"ln -s {victim} x.dci")
                self.assertEqual(self.save(saver, target), f"Cannot create file {target}")
                self.assertFalse(os.path.exists(victim))
                self.assertTrue(os.path.islink(target))

    @unittest.skipUnless(protected_symlinks(), "the system follows links of other users "
                         "in sticky folders (fs.protected_symlinks is 0)")
    def test_a_link_the_system_protects_against(self):
        # A link another user planted in a sticky folder all may write, to a file of the
        # saver's: the kernel refuses to follow it for the saver, as it refuses the shell.
        for saver_name, saver in SAVERS.items():
            with self.subTest(saver=saver_name):
                victim, shared, target = self.victim_and_shared(saver)
                self.attack(shared, f"ln -s {victim} x.dci")
                self.assertEqual(self.save(saver, target), f"Cannot create file {target}")
                with open(victim, "rb") as f:
                    self.assertEqual(f.read(), OLD)


if __name__ == "__main__":
    if not shutil.which("setpriv"):
        print("setpriv is not installed")
        sys.exit(77)
    unittest.main(verbosity=2)
