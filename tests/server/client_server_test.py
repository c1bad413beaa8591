# SPDX-License-Identifier: GPL-3.0-or-later
"""The real client binary under X against the real practice server: connection, version fallback, map."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import xwindow  # noqa: E402
from client_dir import make_client_dir  # noqa: E402

CLIENT = os.environ["GRAVELWING_CLIENT"]
SERVER = os.environ["GRAVELWING_SERVER"]
SOURCE = os.environ["GRAVELWING_SOURCE"]
MAP = os.path.join(SOURCE, "resources", "maps", "riverside.vxl")


def window_of(pid, timeout=60.0):
    """The client's own window: tests running side by side share one X server."""
    return xwindow.wait_for_window(pid, timeout)


def wait_for(predicate, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return None


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Server:
    def __init__(self, *args):
        self.dir = tempfile.mkdtemp(prefix="gravelwing-practice-")
        self.log_path = os.path.join(self.dir, "server.log")
        self.log_file = open(self.log_path, "w")
        self.proc = subprocess.Popen([SERVER, "--port", "0", "--no-http", "--no-lan", "--log-level", "debug", "--map", MAP,
                                      *args],
                                     cwd=self.dir, stdin=subprocess.DEVNULL, stdout=self.log_file,
                                     stderr=subprocess.STDOUT)
        found = wait_for(lambda: re.search(r"Listening on 127\.0\.0\.1:(\d+)\n", self.log()))
        if not found:
            self.stop()
            raise RuntimeError("the server did not start:\n" + self.log())
        self.port = int(found.group(1))

    def log(self):
        return read(self.log_path)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log_file.close()
        return self.proc.returncode


class Client:
    def __init__(self, port):
        self.dir = make_client_dir(SOURCE)
        self.err_path = os.path.join(self.dir, "stderr.txt")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen([CLIENT, "-oru://127.0.0.1:%d" % port], cwd=self.dir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.err)

    def log(self):
        # The console lines: the daily log file is buffered until the client ends.
        return read(self.err_path)

    def close(self):
        win = window_of(self.proc.pid) if self.proc.poll() is None else 0
        if win:
            xwindow.close_window(win)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.err.close()
        return self.proc.returncode


class ClientAgainstServer(unittest.TestCase):
    def run_session(self, server):
        client = Client(server.port)
        self.folders += [server.dir, client.dir]
        try:
            self.assertTrue(window_of(client.proc.pid), "the client's window never appeared\n" + client.log())
            sent = wait_for(lambda: re.search(r"sent map 'riverside' \((\d+) bytes compressed", server.log()))
            self.assertTrue(sent, server.log())
            size = sent.group(1)
            self.assertTrue(wait_for(lambda: "map data was %s bytes" % size in client.log()), client.log())
            self.assertTrue(wait_for(lambda: "runs client 'g' 0.1.5" in server.log()), server.log())
            # Frames go by with the connection up: a screenshot is taken by the next frame drawn.
            xwindow.press_key(window_of(client.proc.pid), "F5")
            self.assertTrue(xwindow.wait_for_text(client.err_path, "Saved screenshot as screenshots/"), client.log())
            self.assertIsNone(client.proc.poll(), client.log())
            self.assertNotIn("disconnected", server.log())
            self.assertNotIn("dropped", server.log())
        finally:
            status = client.close()
        self.assertEqual(status, 0, client.log())
        # The client leaves politely; the server frees the slot at once.
        self.assertTrue(wait_for(lambda: re.search(r"Player 0 \(127\.0\.0\.1:\d+\) disconnected", server.log()), 10),
                        server.log())
        return client

    def tearDown(self):
        # Folders stay behind only when they may explain a failure.
        failed = any(error for _, error in self._outcome.result.errors + self._outcome.result.failures)
        if not failed:
            for path in self.folders:
                shutil.rmtree(path, ignore_errors=True)

    def setUp(self):
        self.folders = []

    def test_client_connects_and_receives_the_map(self):
        server = Server()
        try:
            client = self.run_session(server)
            self.assertIn("Connection to", client.log())
        finally:
            self.assertEqual(server.stop(), 0, server.log())

    def test_client_falls_back_to_version_4_when_3_is_refused(self):
        server = Server("--versions", "4")
        try:
            self.run_session(server)
            log = server.log()
            self.assertIn("protocol version 3 is not accepted", log)
            self.assertIn("Player 0 connected from 127.0.0.1", log)
            self.assertIn("with protocol version 4", log)
        finally:
            self.assertEqual(server.stop(), 0, server.log())


if __name__ == "__main__":
    unittest.main()
