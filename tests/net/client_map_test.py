# SPDX-License-Identifier: GPL-3.0-or-later
"""The real client binary downloads a map from the practice server and exports exactly that map."""
import glob
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import xwindow  # noqa: E402
from client_dir import make_client_dir  # noqa: E402
from waiting import read, wait_for  # noqa: E402

CLIENT = os.environ["GRAVELWING_CLIENT"]
SERVER = os.environ["GRAVELWING_SERVER"]
SOURCE = os.environ["GRAVELWING_SOURCE"]
MAP = os.path.join(SOURCE, "resources", "maps", "islands.vxl")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()



class ClientMap(unittest.TestCase):
    def test_exported_map_is_the_servers_map_byte_for_byte(self):
        server_dir = tempfile.mkdtemp(prefix="gravelwing-practice-")
        server_log = os.path.join(server_dir, "server.log")
        with open(server_log, "w") as out:
            server = subprocess.Popen([SERVER, "--port", "0", "--no-http", "--no-lan", "--map", MAP], cwd=server_dir,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        client = None
        work = make_client_dir(SOURCE)
        err_path = os.path.join(work, "stderr.txt")
        try:
            found = wait_for(lambda: re.search(r"Listening on 127\.0\.0\.1:(\d+)\n", read(server_log)))
            self.assertTrue(found, read(server_log))
            with open(err_path, "w") as err:
                client = subprocess.Popen([CLIENT, "oru://127.0.0.1:%s" % found.group(1)], cwd=work,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
            self.assertTrue(wait_for(lambda: "map data was" in read(err_path)), read(err_path))
            win = xwindow.wait_for_window(client.pid)
            self.assertTrue(win, read(err_path))
            # The map export key (F9 in the shipped config.ini) writes what the store holds; the chat line
            # comes once the file is complete.
            xwindow.press_key(win, "F9")
            self.assertTrue(xwindow.wait_for_text(err_path, "Saved map as vxl/"), read(err_path))
            exported = glob.glob(os.path.join(work, "vxl", "*.vxl"))
            self.assertEqual(len(exported), 1, read(err_path))
            self.assertTrue(read_bytes(exported[0]) == read_bytes(MAP), "the exported map differs")
            xwindow.close_window(win)
            client.wait(timeout=30)
            self.assertEqual(client.returncode, 0, read(err_path))
        finally:
            if client and client.poll() is None:
                client.kill()
                client.wait()
            server.send_signal(signal.SIGTERM)
            server.wait(timeout=10)


if __name__ == "__main__":
    unittest.main()
