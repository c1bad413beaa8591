# SPDX-License-Identifier: GPL-3.0-or-later
"""The real client plays against a practice server that damages what it sends (--hostile): for a minute
it must neither crash nor trip a sanitizer, and its memory must stay near what it held after the map
download. GW_SOAK_SECONDS sets the length (the closing note's ten-minute run used 600). With
GW_SOAK_HOSTILE=0 the server is an honest one and only the sanitizer reports count (the
ThreadSanitizer run of the test command); GW_SOAK_MEMORY=0 leaves the memory out."""
import os
import re
import shutil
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
SECONDS = float(os.environ.get("GW_SOAK_SECONDS", "60"))
SEED = os.environ.get("GW_SOAK_SEED", "1")
HOSTILE = os.environ.get("GW_SOAK_HOSTILE", "1") != "0"
MEMORY = os.environ.get("GW_SOAK_MEMORY", "1") != "0"
MAP = os.path.join(SOURCE, "resources", "maps", "islands.vxl")
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer")




def resident_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class HostileSoak(unittest.TestCase):
    def test_client_survives_a_hostile_server(self):
        server_dir = tempfile.mkdtemp(prefix="gravelwing-hostile-")
        server_log = os.path.join(server_dir, "server.log")
        with open(server_log, "w") as out:
            args = [SERVER, "--port", "0", "--no-http", "--no-lan", "--map", MAP]
            if HOSTILE:
                args += ["--hostile", SEED, "--hostile-rate", os.environ.get("GW_SOAK_RATE", "25")]
            server = subprocess.Popen(args, cwd=server_dir, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT)
        def stop_server():
            if server.poll() is None:
                server.terminate()
                server.wait(timeout=60)
        self.addCleanup(stop_server)
        work = make_client_dir(SOURCE)
        err_path = os.path.join(work, "stderr.txt")
        found = wait_for(lambda: re.search(r"Listening on 127\.0\.0\.1:(\d+)\n", read(server_log)))
        self.assertTrue(found, read(server_log))
        env = dict(os.environ)
        # The sanitizer keeps freed blocks in quarantine to catch late uses; a small one keeps the
        # memory figure about the client rather than about the sanitizer.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=16"
        with open(err_path, "w") as err:
            client = subprocess.Popen([CLIENT, "-oru://127.0.0.1:%s" % found.group(1)], cwd=work, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(lambda: client.poll() is None and client.kill())
        self.assertTrue(wait_for(lambda: "map data was" in read(err_path)), read(err_path))
        win = xwindow.wait_for_window(client.pid)
        self.assertTrue(win, read(err_path))
        # Join the first team with the rifle, so that the server has a player of ours to report on. A
        # download the server starts again may swallow the keys: they are pressed until the join.
        joined = False
        for _ in range(30):
            xwindow.press_key(win, "1")
            xwindow.press_key(win, "1")
            joined = wait_for(lambda: "Player 0 joined" in read(server_log), timeout=2.0)
            if joined:
                break
        self.assertTrue(joined, read(server_log)[-3000:])
        baseline = resident_kib(client.pid)
        self.assertIsNotNone(baseline)

        peak = baseline
        end = time.time() + SECONDS
        while time.time() < end:
            self.assertIsNone(client.poll(), "the client ended: " + read(err_path)[-3000:])
            peak = max(peak, resident_kib(client.pid) or 0)
            time.sleep(0.5)

        xwindow.close_window(win)
        client.wait(timeout=120)
        stop_server()
        log = read(server_log)
        damaged = re.findall(r"Hostile: (\d+) messages damaged, (\d+) injected in all", log)
        err = read(err_path)
        for report in SANITIZER_REPORTS:
            self.assertNotIn(report, err, err[-5000:])
        self.assertEqual(client.returncode, 0, err[-3000:])
        if MEMORY:
            self.assertLess(peak, 1.5 * baseline, "memory after the download %d KiB, peak %d KiB" % (baseline, peak))
        if HOSTILE:
            self.assertTrue(damaged and int(damaged[-1][0]) > 0, log[-3000:])
            print("soak %.0f s: %s messages damaged, %s injected" % (SECONDS, damaged[-1][0], damaged[-1][1]))
        print("memory %d KiB after the download, peak %d KiB (%.2fx)" % (baseline, peak, peak / baseline))
        # Kept when a check above fails, for a look at the logs.
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(server_dir, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
