# SPDX-License-Identifier: GPL-3.0-or-later
"""The real client's saves on a full disk and under a kill, and a config.ini that is a FIFO."""
import glob
import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from client_dir import make_client_dir  # noqa: E402
from waiting import read, wait_for  # noqa: E402
from xwindow import close_window, press_key, wait_for_text, wait_for_window  # noqa: E402

CLIENT = os.environ["GRAVELWING_CLIENT"]
SOURCE = os.environ["GRAVELWING_SOURCE"]
# Only a map on show is exported (outside a match F9 says "No map to save"): one viewed without a server.
MAP = "maps/riverside.vxl"


def can_mount_privately():
    probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=16k tmpfs /mnt"],
                           capture_output=True)
    return probe.returncode == 0


class ClientSaves(unittest.TestCase):
    def setUp(self):
        self.dir = make_client_dir(SOURCE)
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.err_path = os.path.join(self.dir, "stderr.txt")

    def start(self, command=None):
        with open(self.err_path, "w") as err_file:
            proc = subprocess.Popen(command or [CLIENT], cwd=self.dir, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=err_file)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        win = wait_for_window(proc.pid)
        self.assertTrue(win, "the client's window never appeared: " + read(self.err_path))
        return proc, win

    def finish(self, proc, win):
        close_window(win)
        proc.wait(timeout=60)
        self.assertEqual(proc.returncode, 0, read(self.err_path))

    def test_a_fifo_as_config_is_refused_at_once(self):
        path = os.path.join(self.dir, "config.ini")
        os.remove(path)
        os.mkfifo(path)
        res = subprocess.run([CLIENT], cwd=self.dir, capture_output=True, text=True, timeout=60,
                             stdin=subprocess.DEVNULL)
        self.assertEqual(res.returncode, 1, res.stderr)
        self.assertIn("ERROR: 'config.ini' is not a regular file (a FIFO, socket or device), exiting", res.stderr)

    @unittest.skipUnless(can_mount_privately(), "no private mounts here")
    def test_full_folders_keep_the_older_files_and_say_why(self):
        # The client runs in a mount namespace of its own where both save folders are 8 KiB file
        # systems, each already holding an older file.
        for d in ("vxl", "screenshots"):
            os.makedirs(os.path.join(self.dir, d), exist_ok=True)
        script = ("for d in vxl screenshots; do mount -t tmpfs -o size=8k tmpfs $d || exit 3; "
                  "printf older > $d/1.old; done; exec \"$0\" \"$1\"")
        proc, win = self.start(["unshare", "-m", "sh", "-c", script, CLIENT, MAP])
        self.assertTrue(wait_for_text(self.err_path, "offline"), read(self.err_path))
        # F9 writes the map on show (2 MB, viewed without a server); F5 the frame.
        press_key(win, "F9")
        self.assertTrue(wait_for_text(self.err_path, "Could not save map as vxl/"), read(self.err_path))
        press_key(win, "F5")
        self.assertTrue(wait_for_text(self.err_path, "Could not save screenshot as screenshots/"),
                        read(self.err_path))
        listings = [subprocess.run(["nsenter", "-t", str(proc.pid), "-m", "ls", "-A", os.path.join(self.dir, d)],
                                   capture_output=True, text=True).stdout.split() for d in ("vxl", "screenshots")]
        self.finish(proc, win)
        log = read(self.err_path)
        self.assertIn("No space left on device while writing", log)
        self.assertNotIn("Saved map as", log)
        self.assertNotIn("Saved screenshot as", log)
        # Inside the client's namespace each folder held only its older file.
        self.assertEqual(listings, [["1.old"], ["1.old"]])

    @unittest.skipUnless(can_mount_privately(), "no private mounts here")
    def test_a_settings_save_on_a_full_disk_keeps_the_earlier_config_and_says_why(self):
        # The client runs in a folder of its own on a 64 KiB file system (in a mount namespace of its own),
        # which is filled up while the name box of the first run waits; Return there saves the settings.
        # The folder's config.ini and resource links are copied in.
        entries = [os.path.join(self.dir, n) for n in os.listdir(self.dir) if n != "stderr.txt"]
        full = os.path.join(self.dir, "full")
        os.makedirs(full)
        script = 'mount -t tmpfs -o size=64k tmpfs "$1" || exit 3; cd "$1" && shift && cp -a "$@" . && exec "$0"'
        with open(os.path.join(self.dir, "config.ini"), "rb") as f:
            earlier = f.read()
        proc, win = self.start(["unshare", "-m", "sh", "-c", script, CLIENT, full, *entries])
        self.assertTrue(wait_for_text(self.err_path, "First run: asking for a player name"), read(self.err_path))

        def inside(*command):
            return subprocess.run(["nsenter", "-t", str(proc.pid), "-m", *command], capture_output=True)

        inside("dd", "if=/dev/zero", "of=" + os.path.join(full, "filler"), "bs=4k")
        press_key(win, "Return")
        self.assertTrue(wait_for_text(self.err_path, "Could not save config.ini: No space left on device while writing"),
                        read(self.err_path))
        config = inside("cat", os.path.join(full, "config.ini")).stdout
        listing = inside("ls", "-A", full).stdout.decode().split()
        self.finish(proc, win)
        self.assertTrue(config == earlier, "config.ini changed")
        self.assertEqual([n for n in listing if n.startswith("config.ini")], ["config.ini"])

    def limit_writes(self, proc, size):
        """From now on the kernel kills the client (SIGXFSZ) at its first write past `size` bytes into any
        file, as a kill at that moment would cut the save. Its log and output stay well below it."""
        written = [os.path.getsize(self.err_path)] + [os.path.getsize(p) for p in glob.glob(
            os.path.join(self.dir, "logs", "*"))]
        self.assertLess(max(written) + 16384, size, "the client's own output comes too close to the limit")
        subprocess.run(["prlimit", "--pid", str(proc.pid), "--fsize=%d" % size], check=True)

    def killed(self, proc):
        proc.wait(timeout=60)
        self.assertEqual(proc.returncode, -signal.SIGXFSZ, read(self.err_path))

    def save(self, win, key, told, folder, least):
        """Presses `key` until a file of `least` bytes or more was saved (a frame's PNG grows while the
        map is still being drawn); its path."""
        for count in range(1, 41):
            press_key(win, key)
            self.assertTrue(wait_for(lambda: read(self.err_path).count(told) >= count), read(self.err_path))
            newest = max(glob.glob(os.path.join(self.dir, folder, "*")), key=os.path.getmtime)
            if os.path.getsize(newest) >= least:
                return newest
        self.fail("no %s save of %d bytes or more" % (key, least))

    def test_a_kill_during_the_map_export_or_a_screenshot_keeps_the_earlier_files(self):
        for key, folder, told, temporary in (("F9", "vxl", "Saved map as vxl/", r"\.vxl\.part-\d+-\d+$"),
                                             ("F5", "screenshots", "Saved screenshot as screenshots/",
                                              r"\.png\.part-\d+-\d+$")):
            with self.subTest(key=key):
                proc, win = self.start([CLIENT, MAP])
                self.assertTrue(wait_for_text(self.err_path, "offline"), read(self.err_path))
                last = self.save(win, key, told, folder, 64 * 1024)
                saved = sorted(os.listdir(os.path.join(self.dir, folder)))
                earlier = {}
                for name in saved:
                    with open(os.path.join(self.dir, folder, name), "rb") as f:
                        earlier[name] = f.read()
                # Cut in the middle of a file as large as the last (2 MB of map, a frame's PNG).
                self.limit_writes(proc, os.path.getsize(last) // 2)
                press_key(win, key)
                self.killed(proc)
                left = sorted(set(os.listdir(os.path.join(self.dir, folder))) - set(saved))
                self.assertEqual(len(left), 1, left)
                self.assertRegex(left[0], temporary)
                # The next start removes what the kill left; the earlier files are untouched throughout.
                proc, win = self.start()
                self.assertTrue(wait_for_text(self.err_path, "Removed 1 unfinished file of an earlier run from "
                                              + folder), read(self.err_path))
                self.finish(proc, win)
                self.assertEqual(sorted(os.listdir(os.path.join(self.dir, folder))), saved)
                for name in saved:
                    with open(os.path.join(self.dir, folder, name), "rb") as f:
                        self.assertTrue(f.read() == earlier[name], name + " changed")

    def test_a_kill_during_a_settings_save_keeps_the_earlier_config(self):
        # Comment lines, which a save keeps as they are, make the new text 400 KB: the kill comes in
        # its middle. The name box of the first run saves the settings when Return takes the name.
        path = os.path.join(self.dir, "config.ini")
        with open(path, "a") as f:
            f.write("".join("; a note of the player's own, line %05d, kept by every save\n" % i
                            for i in range(7000)))
        with open(path, "rb") as f:
            earlier = f.read()
        self.assertGreater(len(earlier), 400000)
        proc, win = self.start()
        self.assertTrue(wait_for_text(self.err_path, "First run: asking for a player name"), read(self.err_path))
        self.limit_writes(proc, 256 * 1024)
        press_key(win, "Return")
        self.killed(proc)
        with open(path, "rb") as f:
            self.assertTrue(f.read() == earlier, "config.ini changed")
        left = [n for n in os.listdir(self.dir) if n.startswith("config.ini.")]
        self.assertEqual(len(left), 1, left)
        self.assertRegex(left[0], r"^config\.ini\.part-\d+-\d+$")
        # The next start reads the earlier settings, removes what the kill left and saves whole.
        proc, win = self.start()
        self.assertTrue(wait_for_text(self.err_path, "Removed 1 unfinished file of an earlier run from ."),
                        read(self.err_path))
        self.assertTrue(wait_for_text(self.err_path, "First run: asking for a player name"), read(self.err_path))
        press_key(win, "Return")
        self.assertTrue(wait_for_text(self.err_path, "Player name set to '"), read(self.err_path))
        self.finish(proc, win)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith("config.ini.")], [])
        with open(path) as f:
            text = f.read()
        self.assertIn("line 06999, kept by every save\n", text)
        self.assertNotIn("name = DEV_CLIENT", text)


if __name__ == "__main__":
    unittest.main()
