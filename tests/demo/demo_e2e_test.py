"""A match against the practice server with bots, recorded through the real client's window with
"Record demos" on: the file holds the map as the server sent it, the match's messages in order and the
player's own ticks, and its kills are the ones the live client showed."""
import glob
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import xwindow  # noqa: E402
from client_dir import make_client_dir  # noqa: E402
from waiting import read, wait_for  # noqa: E402

CLIENT = os.environ["GRAVELWING_CLIENT"]
SERVER = os.environ["GRAVELWING_SERVER"]
SOURCE = os.environ["GRAVELWING_SOURCE"]
MAP = os.path.join(SOURCE, "resources", "maps", "riverside.vxl")

HEADER = struct.Struct("<8s6I24s64s64s32s")
SERVER_MESSAGE, LOCAL, SENT, MAP_RECORD, STATE, END = 1, 2, 3, 4, 5, 6
KILL_LINE = re.compile(r"INFO  chat\.cpp:\d+: (.* killed .* \(.*\)|.* fell too far|.* changed teams|.* changed weapons)$",
                       re.M)


def text(field):
    return field.split(b"\0")[0].decode()


def read_demo(path):
    """The header as a tuple and the records as (kind, time, payload)."""
    with open(path, "rb") as f:
        data = f.read()
    header = HEADER.unpack_from(data)
    records, pos = [], HEADER.size
    while pos + 9 <= len(data):
        kind, time_ms, length = struct.unpack_from("<BII", data, pos)
        records.append((kind, time_ms, data[pos + 9:pos + 9 + length]))
        pos += 9 + length
    return header, records, pos == len(data)


class DemoRecording(unittest.TestCase):
    def test_a_match_with_bots_is_recorded_from_its_map_on(self):
        server_dir = tempfile.mkdtemp(prefix="gravelwing-practice-")
        server_log = os.path.join(server_dir, "server.log")
        with open(server_log, "w") as out:
            server = subprocess.Popen([SERVER, "--port", "0", "--no-http", "--no-lan", "--map", MAP, "--bots", "6",
                                       "--respawn-time", "1"], cwd=server_dir, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT)
        config = read(os.path.join(SOURCE, "resources", "config.ini"))
        config = re.sub(r"^record_demos\s*=.*$", "record_demos = 1", config, flags=re.M)
        work = make_client_dir(SOURCE, config)
        err_path = os.path.join(work, "stderr.txt")
        client = None
        try:
            found = wait_for(lambda: re.search(r"Listening on 127\.0\.0\.1:(\d+)\n", read(server_log)))
            self.assertTrue(found, read(server_log))
            with open(err_path, "w") as err:
                client = subprocess.Popen([CLIENT, "-oru://127.0.0.1:%s" % found.group(1)], cwd=work,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
            win = xwindow.wait_for_window(client.pid)
            self.assertTrue(win, read(err_path))
            self.assertTrue(wait_for(lambda: "map data was" in read(err_path)), read(err_path))
            self.assertIn("Recording demos/", read(err_path))
            # 1 then 1: the first team with the rifle; keys that reach the client before its team screen
            # are lost, so they go again until the server has seen the join.
            def joined():
                xwindow.press_key(win, "1")
                xwindow.press_key(win, "1")
                return wait_for(lambda: "joined as 'DEV_CLIENT'" in read(server_log), 2.0)
            self.assertTrue(wait_for(joined, 60), read(server_log))
            # The bots fight among themselves; two kills in the live kill feed are enough.
            self.assertTrue(wait_for(lambda: len(KILL_LINE.findall(read(err_path))) >= 2, 240), read(err_path))
            xwindow.close_window(win)
            client.wait(timeout=30)
            self.assertEqual(client.returncode, 0, read(err_path))
            live = read(err_path)
        finally:
            if client and client.poll() is None:
                client.kill()
                client.wait()
            server.send_signal(signal.SIGTERM)
            server.wait(timeout=10)

        saved = re.search(r"Demo saved as (demos/\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_riverside\.demo)", live)
        self.assertTrue(saved, live)
        self.assertEqual(glob.glob(os.path.join(work, "demos", "*.part")), [])
        header, records, whole = read_demo(os.path.join(work, saved.group(1)))
        self.assertTrue(whole, "the records fill the file exactly")
        magic, version, size, protocol, checksum = header[0:5]
        self.assertEqual((magic, version, size, protocol), (b"GWDEMO\x1a\n", 2, 216, 3))
        self.assertEqual(text(header[8]), "oru://127.0.0.1:%s" % found.group(1))
        self.assertEqual(text(header[10]), "riverside")
        with open(MAP, "rb") as f:
            self.assertEqual(checksum, zlib.crc32(f.read()))

        self.assertEqual(records[-1][0], END)
        times = [t for _, t, _ in records]
        self.assertEqual(times, sorted(times))
        server_ids = [p[0] for kind, _, p in records if kind == SERVER_MESSAGE]
        self.assertEqual(server_ids[0], 18, "the map start comes first")
        # The map as the server sent it: the chunks up to the state data inflate to the map file.
        chunks = b"".join(p[1:] for kind, _, p in records[:server_ids.index(15) + 1] if kind == SERVER_MESSAGE
                          and p[0] == 19)
        with open(MAP, "rb") as f:
            self.assertEqual(zlib.decompress(chunks), f.read())
        # Once in the game, a tick of the player's own state for each sixtieth of a second, give or take
        # the frames.
        ticks = [t for kind, t, _ in records if kind == LOCAL]
        self.assertGreater(len(ticks), 60)
        span = (ticks[-1] - ticks[0]) / 1000.0
        self.assertAlmostEqual(len(ticks) / span, 60, delta=6)
        sent = [p[0] for kind, _, p in records if kind == SENT]
        self.assertIn(9, sent, "the join request the player sent")
        # Every kill the live kill feed showed is in the file (a kill by a spectator shows no line).
        kills = [p for kind, _, p in records if kind == SERVER_MESSAGE and p[0] == 16 and p[3] <= 6]
        self.assertGreaterEqual(len(kills), len(KILL_LINE.findall(live)))


if __name__ == "__main__":
    unittest.main()
