"""The real client binary under X: --help, a bad address, and a window that opens, runs and closes."""
import glob
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from client_dir import make_client_dir  # noqa: E402
from xwindow import close_window, press_key, wait_for_text, wait_for_window  # noqa: E402

CLIENT = os.environ["GRAVELWING_CLIENT"]
SOURCE = os.environ["GRAVELWING_SOURCE"]


def run(args, cwd, timeout=60):
    return subprocess.run([CLIENT] + args, cwd=cwd, capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)


class ClientWindow(unittest.TestCase):
    def setUp(self):
        self.dir = make_client_dir(SOURCE)

    def test_help_logs_usage_and_exits_0(self):
        res = run(["--help"], self.dir)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertIn("Usage: client                     [server browser]", res.stderr)
        self.assertIn("       client -oru://<ip>:<port>  [custom address]", res.stderr)

    def test_unreachable_address_exits_1(self):
        res = run(["-oru://127.0.0.1:1"], self.dir)
        self.assertEqual(res.returncode, 1)
        self.assertIn("Error: Connection failed (use --help for instructions)", res.stderr)

    def test_missing_config_is_fatal(self):
        os.remove(os.path.join(self.dir, "config.ini"))
        res = run([], self.dir)
        self.assertEqual(res.returncode, 1)
        self.assertIn("ERROR: failed to open 'config.ini', exiting", res.stderr)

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
        text = open(logs[0]).read()
        self.assertRegex(text, re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d INFO  main_loop\.cpp:\d+: Game started!$",
                                          re.M))


if __name__ == "__main__":
    unittest.main()
