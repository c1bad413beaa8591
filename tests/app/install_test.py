# SPDX-License-Identifier: GPL-3.0-or-later
"""The installed game: `cmake --install` into a fresh prefix (and the same files laid out as a
distribution's /usr/games with /usr/share/games/gravelwing), the launcher entry and the AppStream
metadata validated, the installed client started from an unrelated folder with a fresh HOME, keeping
its files in the user's XDG folders, and the Debian package's contents."""
import glob
import os
import re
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

    def test_layout_launcher_entry_and_metadata(self):
        for path in ("bin/gravelwing", "bin/gravelwing-server"):
            self.assertTrue(os.access(os.path.join(self.prefix, path), os.X_OK), path)
        for path in ("share/gravelwing/config.ini", "share/gravelwing/kv6/playerhead.kv6",
                     "share/gravelwing/fonts/LICENSE-DejaVu.txt", "share/icons/hicolor/256x256/apps/gravelwing.png",
                     "share/man/man6/gravelwing.6", "share/man/man6/gravelwing-server.6",
                     "share/doc/gravelwing/LICENSE", "share/doc/gravelwing/examples/gravelwing-server.service"):
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)
        desktop = os.path.join(self.prefix, "share/applications/gravelwing.desktop")
        res = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        self.assertEqual(res.returncode, 0, res.stdout + res.stderr)
        self.assertEqual(res.stdout + res.stderr, "")
        # A link handler for server addresses, and a class that matches the window's.
        with open(desktop) as f:
            entry = f.read().splitlines()
        for line in ("Exec=gravelwing %u", "StartupWMClass=gravelwing", "MimeType=x-scheme-handler/oru;"):
            self.assertIn(line, entry)
        # The installed programs answer --version (as packages and bug reports ask them).
        for program in ("gravelwing", "gravelwing-server"):
            res = subprocess.run([os.path.join(self.prefix, "bin", program), "--version"], capture_output=True,
                                 text=True, timeout=60)
            self.assertEqual(res.returncode, 0, res.stderr)
            self.assertRegex(res.stdout, r"^%s 0\.1\.5 \(commit [0-9a-f]{7}\)\n$" % program)
        metainfo = os.path.join(self.prefix, "share/metainfo/org.gravelwing.Gravelwing.metainfo.xml")
        res = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
        self.assertEqual(res.returncode, 0, res.stdout + res.stderr)

    def test_every_server_option_has_its_manual_entry(self):
        res = subprocess.run([os.path.join(self.prefix, "bin/gravelwing-server"), "--help"], capture_output=True,
                             text=True, timeout=30)
        options = set(re.findall(r"^  (--[a-z0-9-]+)", res.stdout + res.stderr, re.M))
        self.assertGreater(len(options), 10, res.stdout + res.stderr)
        page = open(os.path.join(self.prefix, "share/man/man6/gravelwing-server.6")).read().replace("\\-", "-")
        for option in options:
            self.assertIn(option, page)

    def test_a_packagers_build_needs_no_test_library(self):
        source = os.environ["GRAVELWING_SOURCE"]
        out = tempfile.mkdtemp(prefix="gravelwing-notests-")
        try:
            res = subprocess.run([CMAKE, "-S", source, "-B", out, "-G", "Ninja", "-DGRAVELWING_TESTS=OFF"],
                                 capture_output=True, text=True, timeout=300)
            self.assertEqual(res.returncode, 0, res.stdout + res.stderr)
            cache = open(os.path.join(out, "CMakeCache.txt")).read()
            self.assertIn("GRAVELWING_BENCH:BOOL=OFF", cache)
            self.assertNotIn("GTest_DIR:PATH=/", cache)
            self.assertNotIn("benchmark_DIR:PATH=/", cache)
        finally:
            shutil.rmtree(out, ignore_errors=True)

    def test_debian_package_holds_the_install(self):
        out = tempfile.mkdtemp(prefix="gravelwing-deb-")
        try:
            res = subprocess.run([os.path.join(os.path.dirname(CMAKE), "cpack"), "-G", "DEB", "-B", out],
                                 cwd=BUILD, capture_output=True, text=True, timeout=600)
            self.assertEqual(res.returncode, 0, res.stdout + res.stderr)
            debs = glob.glob(os.path.join(out, "gravelwing_*.deb"))
            self.assertEqual(len(debs), 1, os.listdir(out))
            contents = subprocess.run(["dpkg-deb", "-c", debs[0]], capture_output=True, text=True).stdout
            for path in ("./usr/bin/gravelwing", "./usr/bin/gravelwing-server", "./usr/share/gravelwing/kv6/",
                         "./usr/share/applications/gravelwing.desktop", "./usr/share/man/man6/gravelwing.6"):
                self.assertIn(path, contents)
            control = subprocess.run(["dpkg-deb", "-f", debs[0], "Package", "Depends"], capture_output=True,
                                     text=True).stdout
            self.assertIn("Package: gravelwing", control)
            self.assertIn("fonts-dejavu-core", control)
        finally:
            shutil.rmtree(out, ignore_errors=True)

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

    def run_installed(self, env_extra, program=None, home=None):
        home = home or tempfile.mkdtemp(prefix="gravelwing-home-")
        elsewhere = tempfile.mkdtemp(prefix="gravelwing-cwd-")
        env = dict(os.environ, HOME=home)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            env.pop(name, None)
        env.update(env_extra(home))
        proc = subprocess.Popen([program or os.path.join(self.prefix, "bin/gravelwing")], cwd=elsewhere, env=env,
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

    def check_folders(self, data, config, cache, state, game_data=None):
        for d in ("screenshots", "vxl"):
            self.assertTrue(os.path.isdir(os.path.join(data, d)), d)
        self.assertFalse(os.path.exists(os.path.join(data, "config.ini")))
        self.assertFalse(os.path.islink(os.path.join(config, "config.ini")))
        self.assertTrue(os.path.isfile(os.path.join(config, "config.ini")))
        self.assertEqual(os.readlink(os.path.join(data, "cache")), cache)
        self.assertEqual(os.readlink(os.path.join(data, "logs")), state)
        self.assertEqual(os.readlink(os.path.join(data, "kv6")),
                         os.path.join(game_data or os.path.join(self.prefix, "share/gravelwing"), "kv6"))
        logs = glob.glob(os.path.join(state, "*.log"))
        self.assertEqual(len(logs), 1, os.listdir(state))
        text = open(logs[0]).read()
        self.assertIn("Game started!", text)
        self.assertIn("Data folder " + data + ", settings in " + config, text)
        # The system's DejaVu when it has it, else the copies of the install.
        system_fonts = "/usr/share/fonts/truetype/dejavu"
        if os.path.isfile(os.path.join(system_fonts, "DejaVuSansMono-Bold.ttf")):
            self.assertIn("Fonts from " + system_fonts, text)
        return text

    def test_installed_client_uses_the_default_folders(self):
        home, err = self.run_installed(lambda home: {})
        self.check_folders(os.path.join(home, ".local/share/gravelwing"), os.path.join(home, ".config/gravelwing"),
                           os.path.join(home, ".cache/gravelwing"), os.path.join(home, ".local/state/gravelwing"))

    def test_installed_client_follows_the_xdg_variables(self):
        def xdg(home):
            return {name: os.path.join(home, name.lower()) for name in
                    ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME")}
        home, err = self.run_installed(xdg)
        self.check_folders(*(os.path.join(home, name, "gravelwing") for name in
                             ("xdg_data_home", "xdg_config_home", "xdg_cache_home", "xdg_state_home")))
        self.assertFalse(os.path.exists(os.path.join(home, ".local")))
        self.assertFalse(os.path.exists(os.path.join(home, ".config")))

    def test_a_data_folder_of_an_earlier_version_moves_once(self):
        home = tempfile.mkdtemp(prefix="gravelwing-home-")
        old = os.path.join(home, ".local/share/gravelwing")
        os.makedirs(os.path.join(old, "logs"))
        with open(os.path.join(old, "config.ini"), "w") as f:
            f.write(open(os.path.join(self.prefix, "share/gravelwing/config.ini")).read())
        with open(os.path.join(old, "logs", "01-01-2026.log"), "w") as f:
            f.write("an old log\n")
        self.run_installed(lambda home: {}, home=home)
        config, state = os.path.join(home, ".config/gravelwing"), os.path.join(home, ".local/state/gravelwing")
        self.assertTrue(os.path.isfile(os.path.join(config, "config.ini")))
        self.assertFalse(os.path.exists(os.path.join(old, "config.ini")))
        today = [p for p in glob.glob(os.path.join(state, "*.log")) if not p.endswith("01-01-2026.log")]
        self.assertEqual(len(today), 1, os.listdir(state))
        self.assertIn("Moved " + os.path.join(old, "config.ini"), open(today[0]).read())

    def test_a_distribution_layout_finds_its_game_data(self):
        # The same files as a Debian-style install lays them out: /usr/games, /usr/share/games/gravelwing.
        usr = tempfile.mkdtemp(prefix="gravelwing-usr-")
        try:
            os.makedirs(os.path.join(usr, "share/games"))
            shutil.copytree(os.path.join(self.prefix, "bin"), os.path.join(usr, "games"))
            shutil.copytree(os.path.join(self.prefix, "share/gravelwing"), os.path.join(usr, "share/games/gravelwing"))
            home, err = self.run_installed(lambda home: {}, program=os.path.join(usr, "games/gravelwing"))
            self.check_folders(os.path.join(home, ".local/share/gravelwing"), os.path.join(home, ".config/gravelwing"),
                               os.path.join(home, ".cache/gravelwing"), os.path.join(home, ".local/state/gravelwing"),
                               game_data=os.path.join(usr, "share/games/gravelwing"))
        finally:
            shutil.rmtree(usr, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
