# SPDX-License-Identifier: GPL-3.0-or-later
"""The real client binary under X: --help, a bad address, and a window that opens, runs and closes."""
import ctypes
import glob
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from client_dir import make_client_dir  # noqa: E402
from waiting import wait_for  # noqa: E402
from xwindow import close_window, press_key, wait_for_text, wait_for_window, window_pixels  # noqa: E402

CLIENT = os.environ["GRAVELWING_CLIENT"]
SOURCE = os.environ["GRAVELWING_SOURCE"]


def read(path):
    with open(path) as f:
        return f.read()


def crash_main_thread(pid, sig):
    """Sends `sig` to the main thread of process `pid`, as a fault there raises it. A signal sent to the
    process goes to whichever of its threads the kernel picks (a chunk worker, the sound mixer), whose
    backtrace does not pass through the main loop."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.tgkill(pid, pid, sig) != 0:
        raise OSError(ctypes.get_errno(), "tgkill")


def run(args, cwd, timeout=60):
    return subprocess.run([CLIENT] + args, cwd=cwd, capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)


class ClientWindow(unittest.TestCase):
    def setUp(self):
        self.dir = make_client_dir(SOURCE)

    def test_help_and_version_print_to_stdout_before_anything_starts(self):
        # No display at all: nothing may need one, nor write a log, before these answer.
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        for args, expected in ((["--help"], "Usage: gravelwing [OPTION]... [oru://HOST[:PORT] | MAP.vxl]\n"),
                               (["--version"], "gravelwing 0.1.5 (commit "),
                               (["-V", "oru://127.0.0.1:1"], "gravelwing 0.1.5 (commit ")):
            with self.subTest(args=args):
                res = subprocess.run([CLIENT] + args, cwd=self.dir, capture_output=True, text=True, timeout=60,
                                     stdin=subprocess.DEVNULL, env=env)
                self.assertEqual(res.returncode, 0, res.stderr)
                self.assertTrue(res.stdout.startswith(expected), res.stdout)
                self.assertEqual(res.stderr, "")
                self.assertFalse(os.path.exists(os.path.join(self.dir, "logs")))
        version = run(["--version"], self.dir).stdout
        self.assertRegex(version, r"^gravelwing 0\.1\.5 \(commit [0-9a-f]{7}\)\n$")
        res = run(["--fullscreen"], self.dir)
        self.assertEqual(res.returncode, 2)
        self.assertEqual(res.stderr, "gravelwing: unknown option --fullscreen (see --help)\n")

    def test_unreachable_address_opens_the_browser_with_the_reason(self):
        # Both address forms: the link handler's "oru://..." and the older "-oru://...".
        for arg in ("oru://127.0.0.1:1", "-oru://127.0.0.1:1"):
            with self.subTest(arg=arg):
                err_path = os.path.join(self.dir, "stderr.txt")
                with open(err_path, "w") as err_file:
                    proc = subprocess.Popen([CLIENT, arg], cwd=self.dir, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=err_file)
                self.addCleanup(lambda: proc.poll() is None and proc.kill())
                win = wait_for_window(proc.pid)
                self.assertTrue(win, read(err_path))
                self.assertTrue(wait_for_text(err_path, "Connection to oru://127.0.0.1:1 failed: No response"),
                                read(err_path))
                # Task bars match the window to the launcher by its class, which names no version.
                wm_class = subprocess.run(["xprop", "-id", str(win), "WM_CLASS"], capture_output=True,
                                          text=True).stdout
                self.assertEqual(wm_class.strip(), 'WM_CLASS(STRING) = "gravelwing", "gravelwing"')
                self.assertIsNone(proc.poll(), "the client ended instead of showing the browser")
                close_window(win)
                proc.wait(timeout=60)
                self.assertEqual(proc.returncode, 0, read(err_path))

    def test_connecting_keeps_drawing_under_its_notice_and_escape_gives_up(self):
        # A server that never answers: a socket that takes the client's datagrams and says nothing.
        silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        silent.bind(("127.0.0.1", 0))
        self.addCleanup(silent.close)
        port = silent.getsockname()[1]
        self.set_window_size(800, 600)
        proc, win = self.start(["oru://127.0.0.1:%d" % port])
        self.assertTrue(wait_for_text(self.err_path, "Connecting to 127.0.0.1 at port %d" % port), read(self.err_path))

        def notice_band():
            """The white pixels (the notice's letters) in the rows around the middle, and how bright
            the whole window is on average."""
            shot = window_pixels(win)
            if not shot:
                return None
            w, h, rows = shot
            band = b"".join(rows[h // 2 - 60:h // 2 + 10])
            white = sum(1 for i in range(0, len(band), 4) if min(band[i], band[i + 1], band[i + 2]) >= 235)
            sample = b"".join(rows[::8])
            return white, sum(sample[1::4]) / (len(sample) / 4)

        # The window redraws while the attempt waits: the screen dims under "Connecting to HOST:PORT...".
        during = wait_for(lambda: (lambda b: b if b and b[0] > 150 else None)(notice_band()), timeout=30)
        self.assertTrue(during, "no connecting notice drawn: %s\n%s" % (notice_band(), read(self.err_path)))
        silent.settimeout(30)
        self.assertTrue(silent.recv(4096))  # the attempt did reach the address
        press_key(win, "Escape")
        self.assertTrue(wait_for_text(self.err_path, "Connecting to 127.0.0.1 at port %d cancelled" % port),
                        read(self.err_path))
        # Given up, the client shows the browser again, undimmed and with no failure to tell.
        after = wait_for(lambda: (lambda b: b if b and b[0] < 20 else None)(notice_band()), timeout=30)
        self.assertTrue(after, "the notice stayed: %s" % (notice_band(),))
        self.assertGreater(after[1], during[1] * 1.5)
        self.assertIsNone(proc.poll())
        log = read(self.err_path)
        self.assertNotIn("No response", log)
        self.assertNotIn("Connection to oru://127.0.0.1:%d failed" % port, log)
        close_window(win)
        proc.wait(timeout=60)
        self.assertEqual(proc.returncode, 0, read(self.err_path))

    def test_unreachable_server_list_is_said_and_asked_for_less_and_less_often(self):
        # A port nothing listens on: refused at once, every time.
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        path = os.path.join(self.dir, "config.ini")
        text = re.sub(r"^serverlist_url\s*=.*$", "serverlist_url = http://127.0.0.1:%d/serverlist.json" % port,
                      read(path), flags=re.M)
        text = re.sub(r"^name\s*=.*$", "name = Kestrel", text, flags=re.M)  # straight to the browser
        with open(path, "w") as f:
            f.write(text)
        proc, win = self.start()
        self.assertTrue(wait_for_text(self.err_path, "asking again in 4 s"), read(self.err_path))
        delays = re.findall(r"Server list unreachable: Connection refused \(http://127\.0\.0\.1:\d+/serverlist\.json\); "
                            r"asking again in (\d+) s", read(self.err_path))
        self.assertEqual(delays[:3], ["1", "2", "4"])
        close_window(win)
        proc.wait(timeout=60)
        self.assertEqual(proc.returncode, 0, read(self.err_path))

    def test_missing_config_is_fatal(self):
        os.remove(os.path.join(self.dir, "config.ini"))
        res = run([], self.dir)
        self.assertEqual(res.returncode, 1)
        self.assertIn("ERROR: failed to open 'config.ini', exiting", res.stderr)

    def test_config_that_is_a_directory_says_so(self):
        os.remove(os.path.join(self.dir, "config.ini"))
        os.mkdir(os.path.join(self.dir, "config.ini"))
        res = run([], self.dir)
        self.assertEqual(res.returncode, 1)
        self.assertIn("ERROR: 'config.ini' is not a regular file (a directory), exiting", res.stderr)
        self.assertNotIn("memory allocation failed", res.stderr)

    def set_window_size(self, xres, yres):
        path = os.path.join(self.dir, "config.ini")
        text = read(path)
        text = re.sub(r"^xres\s*=.*$", "xres = %d" % xres, text, flags=re.M)
        text = re.sub(r"^yres\s*=.*$", "yres = %d" % yres, text, flags=re.M)
        with open(path, "w") as f:
            f.write(text)

    def start(self, args=()):
        self.err_path = os.path.join(self.dir, "stderr.txt")
        with open(self.err_path, "w") as err_file:
            proc = subprocess.Popen([CLIENT] + list(args), cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=err_file)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        win = wait_for_window(proc.pid)
        self.assertTrue(win, "the client's window never appeared: " + read(self.err_path))
        return proc, win

    def test_impossible_window_sizes_are_fitted_and_screenshots_follow_the_frame(self):
        # Screen of the test display: 1280 x 1024 (scripts/test.sh).
        for xres, yres in ((-800, 600), (2147483647, 2147483647)):
            with self.subTest(xres=xres, yres=yres):
                shots_dir = os.path.join(self.dir, "screenshots")
                shutil.rmtree(shots_dir, ignore_errors=True)
                os.mkdir(shots_dir)
                # Every name of the next minutes is taken: the screenshot must not overwrite one.
                now = int(time.time())
                for t in range(now - 1, now + 300):
                    open(os.path.join(shots_dir, "%d.png" % t), "w").close()
                self.set_window_size(xres, yres)
                proc, win = self.start()
                self.assertTrue(wait_for_text(self.err_path, "cannot be opened here; using"))
                press_key(win, "F5")
                self.assertTrue(wait_for_text(self.err_path, "-1.png"), read(self.err_path))
                close_window(win)
                proc.wait(timeout=60)
                self.assertEqual(proc.returncode, 0, read(self.err_path))
                shots = glob.glob(os.path.join(shots_dir, "*-1.png"))
                self.assertEqual(len(shots), 1, shots)
                with open(shots[0], "rb") as f:
                    width, height = struct.unpack(">II", f.read(24)[16:24])
                self.assertTrue(1 <= width <= 1280 and 1 <= height <= 1024, (width, height))
                self.assertEqual(os.path.getsize(os.path.join(shots_dir, "%d.png" % now)), 0)

    def test_signals_end_the_client_and_leave_the_log(self):
        for sig, code in ((signal.SIGTERM, 0), (signal.SIGHUP, 0), (signal.SIGSEGV, -signal.SIGSEGV)):
            with self.subTest(signal=sig.name):
                shutil.rmtree(os.path.join(self.dir, "logs"), ignore_errors=True)
                proc, win = self.start()
                self.assertTrue(wait_for_text(self.err_path, "Game started!"))
                if sig == signal.SIGSEGV:
                    crash_main_thread(proc.pid, sig)
                else:
                    proc.send_signal(sig)
                proc.wait(timeout=60)
                self.assertEqual(proc.returncode, code, read(self.err_path))
                # Every line written so far is in the daily log, even after a crash.
                logs = glob.glob(os.path.join(self.dir, "logs", "*.log"))
                self.assertEqual(len(logs), 1)
                self.assertIn("Game started!", read(logs[0]))
                reports = glob.glob(os.path.join(self.dir, "logs", "crash-*.txt"))
                if sig == signal.SIGSEGV:
                    self.assertEqual(len(reports), 1)
                    report = read(reports[0])
                    self.assertIn("Crashed with signal 11 (SIGSEGV)", report)
                    self.assertIn("main_run", report)  # the program's own frames are named
                    self.assertIn("Crashed with signal 11 (SIGSEGV)", read(logs[0]))
                else:
                    self.assertEqual(reports, [])

    def test_window_runs_frames_and_closes(self):
        err_path = os.path.join(self.dir, "stderr.txt")
        with open(err_path, "w") as err_file:
            proc = subprocess.Popen([CLIENT], cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=err_file)
        try:
            win = wait_for_window(proc.pid)
            self.assertTrue(win, "the client's window never appeared")
            # A screenshot is taken by the next frame drawn: frames run and the window takes keys.
            press_key(win, "F5")
            self.assertTrue(wait_for_text(err_path, "Saved screenshot as screenshots/"), open(err_path).read())
            # Outside a match there is no map: F9 says so and writes nothing.
            press_key(win, "F9")
            self.assertTrue(wait_for_text(err_path, "No map to save"), read(err_path))
            self.assertEqual(os.listdir(os.path.join(self.dir, "vxl")), [])
            self.assertIsNone(proc.poll(), "the client ended on its own")
            close_window(win)
            proc.wait(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
        err = open(err_path).read()
        self.assertEqual(proc.returncode, 0, err)
        for d in ("logs", "cache", "screenshots", "vxl"):
            self.assertTrue(os.path.isdir(os.path.join(self.dir, d)), d)
        logs = glob.glob(os.path.join(self.dir, "logs", "*.log"))
        self.assertEqual(len(logs), 1)
        self.assertRegex(os.path.basename(logs[0]), r"^\d\d-\d\d-\d{4}\.log$")
        text = read(logs[0])
        self.assertRegex(text, re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d INFO  main_loop\.cpp:\d+: Game started!$",
                                          re.M))


if __name__ == "__main__":
    unittest.main()
