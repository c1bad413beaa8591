"""The installed game: `cmake --install` into a fresh prefix, the launcher entry validated, and the
installed client started from an unrelated folder with a fresh HOME, keeping its files in the user's
data folder."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from xwindow import close_window, wait_for_window  # noqa: E402

BUILD = os.environ["GRAVELWING_BUILD"]
CMAKE = os.environ["GRAVELWING_CMAKE"]


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="gravelwing-prefix-")
        res = subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix], capture_output=True, text=True)
        assert res.returncode == 0, res.stdout + res.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def test_layout_and_launcher_entry(self):
        for path in ("bin/gravelwing", "bin/gravelwing-server"):
            self.assertTrue(os.access(os.path.join(self.prefix, path), os.X_OK), path)
        for path in ("share/gravelwing/config.ini", "share/gravelwing/kv6/playerhead.kv6",
                     "share/gravelwing/fonts/LICENSE-DejaVu.txt", "share/icons/hicolor/256x256/apps/gravelwing.png"):
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)
        desktop = os.path.join(self.prefix, "share/applications/gravelwing.desktop")
        res = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        self.assertEqual(res.returncode, 0, res.stdout + res.stderr)
        self.assertEqual(res.stdout + res.stderr, "")

    def test_installed_server_serves_the_installed_maps_from_anywhere(self):
        elsewhere = tempfile.mkdtemp(prefix="gravelwing-cwd-")
        proc = subprocess.Popen([os.path.join(self.prefix, "bin/gravelwing-server"), "--port", "0"], cwd=elsewhere,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            lines = []
            for line in proc.stdout:
                lines.append(line)
                if "Listening on" in line:
                    break
        finally:
            proc.terminate()
            proc.communicate(timeout=30)
        text = "".join(lines)
        self.assertIn("Listening on", text)
        self.assertIn(os.path.join(self.prefix, "share/gravelwing/maps/"), text)
        self.assertNotIn("generating one from seed", text)

    def run_installed(self, env_extra):
        home = tempfile.mkdtemp(prefix="gravelwing-home-")
        elsewhere = tempfile.mkdtemp(prefix="gravelwing-cwd-")
        env = dict(os.environ, HOME=home)
        env.pop("XDG_DATA_HOME", None)
        env.update(env_extra(home))
        proc = subprocess.Popen([os.path.join(self.prefix, "bin/gravelwing")], cwd=elsewhere, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            win = wait_for_window(proc.pid)
            self.assertTrue(win, "the installed client's window never appeared")
            close_window(win)
            out, err = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(os.listdir(elsewhere), [], "the client wrote into the folder it was started from")
        return home, err

    def check_data_dir(self, data, err):
        for d in ("logs", "cache", "screenshots", "vxl"):
            self.assertTrue(os.path.isdir(os.path.join(data, d)), d)
        self.assertFalse(os.path.islink(os.path.join(data, "config.ini")))
        self.assertTrue(os.path.isfile(os.path.join(data, "config.ini")))
        self.assertEqual(os.readlink(os.path.join(data, "kv6")), os.path.join(self.prefix, "share/gravelwing/kv6"))
        logs = glob.glob(os.path.join(data, "logs", "*.log"))
        self.assertEqual(len(logs), 1, os.listdir(os.path.join(data, "logs")))
        text = open(logs[0]).read()
        self.assertIn("Game started!", text)
        self.assertIn("Data folder " + data, text)

    def test_installed_client_uses_the_default_data_folder(self):
        home, err = self.run_installed(lambda home: {})
        self.check_data_dir(os.path.join(home, ".local/share/gravelwing"), err)

    def test_installed_client_follows_xdg_data_home(self):
        home, err = self.run_installed(lambda home: {"XDG_DATA_HOME": os.path.join(home, "xdg")})
        self.check_data_dir(os.path.join(home, "xdg/gravelwing"), err)
        self.assertFalse(os.path.exists(os.path.join(home, ".local")))


if __name__ == "__main__":
    unittest.main()
