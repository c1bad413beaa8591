# SPDX-License-Identifier: GPL-3.0-or-later
"""A match against the practice server with bots, recorded through the real client's window with
"Record demos" on, then played back through the window: the kill feed and the map exports at the end
and at a moment seeked to are those of the live match; a demo cut in half plays to the cut and says so."""
import glob
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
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
SERVER_MESSAGE, LOCAL, SENT, MAP_RECORD, STATE, END, VIEW, SHOT = 1, 2, 3, 4, 5, 6, 7, 8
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


def exported(work, log_text, before):
    """The bytes of the map export the last "Saved map as" line after `before` names."""
    found = re.findall(r"Saved map as (vxl/[\w.-]+)", log_text[before:])
    with open(os.path.join(work, found[-1]), "rb") as f:
        return f.read()


def kill_lines(text):
    return KILL_LINE.findall(text)


def click(win, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", str(win), str(x), str(y), "click", "1"], check=True)


class DemoRecording(unittest.TestCase):
    def start_client(self, work, args, err_path):
        with open(err_path, "w") as err:
            client = subprocess.Popen([CLIENT] + args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=err)
        self.addCleanup(lambda: client.poll() is None and (client.kill(), client.wait()))
        win = xwindow.wait_for_window(client.pid)
        self.assertTrue(win, read(err_path))
        return client, win

    def save_map(self, win, err_path):
        """F9, then the bytes it wrote."""
        before = len(read(err_path))
        xwindow.press_key(win, "F9")
        self.assertTrue(wait_for(lambda: "Saved map as vxl/" in read(err_path)[before:], 30), read(err_path)[before:])
        return exported(os.path.dirname(err_path), read(err_path), before)

    def test_a_match_recorded_with_bots_plays_back_as_it_was_seen(self):
        server_dir = tempfile.mkdtemp(prefix="gravelwing-practice-")
        server_log = os.path.join(server_dir, "server.log")
        with open(server_log, "w") as out:
            server = subprocess.Popen([SERVER, "--port", "0", "--no-http", "--no-lan", "--map", MAP, "--bots", "6",
                                       "--bot-skill", "3", "--respawn-time", "1"], cwd=server_dir, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT)
        self.addCleanup(lambda: server.poll() is None and (server.kill(), server.wait()))
        config = read(os.path.join(SOURCE, "resources", "config.ini"))
        config = re.sub(r"^record_demos\s*=.*$", "record_demos = 1", config, flags=re.M)
        work = make_client_dir(SOURCE, config)
        live_log = os.path.join(work, "live.txt")

        # The live match, with "Record demos" on.
        found = wait_for(lambda: re.search(r"Listening on 127\.0\.0\.1:(\d+)\n", read(server_log)))
        self.assertTrue(found, read(server_log))
        client, win = self.start_client(work, ["-oru://127.0.0.1:%s" % found.group(1)], live_log)
        self.assertTrue(wait_for(lambda: "map data was" in read(live_log)), read(live_log))
        self.assertIn("Recording demos/", read(live_log))
        # 1 then 1: the first team with the rifle; keys that reach the client before its team screen
        # are lost, so they go again until the server has seen the join.
        def joined():
            xwindow.press_key(win, "1")
            xwindow.press_key(win, "1")
            return wait_for(lambda: "joined as 'DEV_CLIENT'" in read(server_log), 2.0)
        self.assertTrue(wait_for(joined, 60), read(server_log))
        # The bots fight, dig and throw grenades; two kills in the live kill feed, then a moment with the
        # server held still, so that nothing arrives while the map is exported.
        self.assertTrue(wait_for(lambda: len(kill_lines(read(live_log))) >= 2, 240), read(live_log))
        # The player's own rifle fires (clicks until a shot reaches the file being written: a click
        # while dead or respawning fires nothing).
        def shot_recorded():
            click(win, 400, 300)
            return any(kind == SHOT for part in glob.glob(os.path.join(work, "demos", "*.demo.part-*"))
                       for kind, _, _ in read_demo(part)[1])
        self.assertTrue(wait_for(shot_recorded, 60), read(live_log))
        server.send_signal(signal.SIGSTOP)
        time.sleep(0.7)  # falling structures land, and what was sent before the stop has arrived
        kills_then = len(kill_lines(read(live_log)))
        live_middle = self.save_map(win, live_log)
        server.send_signal(signal.SIGCONT)
        self.assertTrue(wait_for(lambda: len(kill_lines(read(live_log))) > kills_then, 240), read(live_log))
        # Held still again: the map exported, then the recording stopped by hand (F8) with nothing
        # arriving in between.
        server.send_signal(signal.SIGSTOP)
        time.sleep(0.7)
        live_end = self.save_map(win, live_log)
        xwindow.press_key(win, "F8")
        self.assertTrue(wait_for(lambda: "Demo saved as" in read(live_log), 30), read(live_log))
        server.send_signal(signal.SIGCONT)
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=10)
        xwindow.close_window(win)
        client.wait(timeout=30)
        self.assertEqual(client.returncode, 0, read(live_log))
        live = read(live_log)

        saved = re.search(r"Demo saved as (demos/\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_riverside\.demo)", live)
        self.assertTrue(saved, live)
        demo_path = os.path.join(work, saved.group(1))
        self.check_file(demo_path, found.group(1))
        header, records, _ = read_demo(demo_path)
        length = records[-1][1]
        # The held moment: the longest silence of the server between the kill before it and the one after.
        server_times = [t for kind, t, _ in records if kind == SERVER_MESSAGE]
        kill_times = [t for kind, t, p in records if kind == SERVER_MESSAGE and p[0] == 16]
        after, before = kill_times[kills_then - 1], kill_times[kills_then]
        gap = max((g for g in zip(server_times, server_times[1:]) if g[0] >= after and g[1] <= before),
                  key=lambda g: g[1] - g[0])
        self.assertGreater(gap[1] - gap[0], 500, "the moment the server was held")

        # Played back from the command line at 8x to its end: the same kill feed and the same map.
        play_log = os.path.join(work, "play.txt")
        client, win = self.start_client(work, ["--demo", saved.group(1)], play_log)
        self.assertTrue(wait_for(lambda: "Playing the demo" in read(play_log), 30), read(play_log))
        for _ in range(3):
            xwindow.press_key(win, "Up")
        self.assertTrue(wait_for(lambda: "End of the demo" in read(play_log), 300), read(play_log))
        played = read(play_log)
        # What the live client showed once the recording had ended (the server let go before it stops)
        # is in no recording.
        recorded = live[:live.index("Demo saved as")]
        self.assertEqual(kill_lines(played[:played.index("End of the demo")]), kill_lines(recorded))
        # The scores: the teams' and every player's, as the recording ended and as its playback ends.
        scores = re.compile(r"Scores at the end of the (?:recording|demo): (.*)$", re.M)
        self.assertEqual(scores.findall(played)[:1], scores.findall(live)[:1])
        self.assertTrue(scores.findall(live), live)
        time.sleep(0.7)
        self.assertTrue(self.save_map(win, play_log) == live_end, "the map at the end differs")

        # Paused, back and forth with the arrow keys, then a click on the bar at the held moment.
        xwindow.press_key(win, "space")
        for key in ("Left", "Left", "Left", "Right"):
            xwindow.press_key(win, key)
        moment = (gap[0] + gap[1]) / 2
        click(win, round(12 + 776 * moment / length), 592)
        time.sleep(0.7)
        self.assertTrue(self.save_map(win, play_log) == live_middle, "the map at the held moment differs")
        # And forward again to the end.
        for _ in range(int(length / 10000) + 1):
            xwindow.press_key(win, "Right")
        time.sleep(0.7)
        self.assertTrue(self.save_map(win, play_log) == live_end, "the map at the end after seeking differs")
        xwindow.close_window(win)
        client.wait(timeout=30)
        self.assertEqual(client.returncode, 0, read(play_log))

        # Cut in half (the match after its map), it plays to the cut and says so.
        with open(demo_path, "rb") as f:
            data = f.read()
        pos = HEADER.size
        while data[pos] != SERVER_MESSAGE or data[pos + 9] != 15:  # to the end of the state data
            pos += 9 + struct.unpack_from("<I", data, pos + 5)[0]
        pos += 9 + struct.unpack_from("<I", data, pos + 5)[0]
        with open(os.path.join(work, "demos", "cut.demo"), "wb") as f:
            f.write(data[:pos + (len(data) - pos) // 2])
        cut_log = os.path.join(work, "cut.txt")
        client, win = self.start_client(work, ["--demo", "demos/cut.demo"], cut_log)
        for _ in range(3):
            xwindow.press_key(win, "Up")
        self.assertTrue(wait_for(lambda: "The demo ends early: the demo stops at " in read(cut_log), 300),
                        read(cut_log))
        # Cut between two records or inside one: either way it says the file is cut short.
        self.assertRegex(read(cut_log), r"The demo ends early: the demo stops at \d+:\d\d: (the file is cut short|"
                         r"a record is longer than the file \(cut short\))")
        xwindow.close_window(win)
        client.wait(timeout=30)

    def check_file(self, path, port):
        """The recording holds the map as the server sent it, the match in order and the player's ticks."""
        header, records, whole = read_demo(path)
        self.assertTrue(whole, "the records fill the file exactly")
        magic, version, size, protocol, checksum = header[0:5]
        self.assertEqual((magic, version, size, protocol), (b"GWDEMO\x1a\n", 3, 216, 3))
        self.assertEqual(text(header[8]), "oru://127.0.0.1:%s" % port)
        self.assertEqual(text(header[10]), "riverside")
        with open(MAP, "rb") as f:
            self.assertEqual(checksum, zlib.crc32(f.read()))
        self.assertEqual(records[-1][0], END)
        times = [t for _, t, _ in records]
        self.assertEqual(times, sorted(times))
        server_ids = [p[0] for kind, _, p in records if kind == SERVER_MESSAGE]
        self.assertEqual(server_ids[0], 18, "the map start comes first")
        chunks = b"".join(p[1:] for kind, _, p in records[:server_ids.index(15) + 1] if kind == SERVER_MESSAGE
                          and p[0] == 19)
        with open(MAP, "rb") as f:
            self.assertEqual(zlib.decompress(chunks), f.read())
        # Once in the game, a tick of the player's own state and view for each sixtieth of a second.
        ticks = [t for kind, t, _ in records if kind == LOCAL]
        self.assertGreater(len(ticks), 60)
        self.assertEqual(len(ticks), len([1 for kind, _, _ in records if kind == VIEW]))
        self.assertAlmostEqual(len(ticks) / ((ticks[-1] - ticks[0]) / 1000.0), 60, delta=6)
        self.assertIn(9, [p[0] for kind, _, p in records if kind == SENT], "the join request the player sent")
        self.assertTrue(all(len(p) == 34 for kind, _, p in records if kind == LOCAL))
        # The rifle's shots as fired: one pellet each.
        shots = [p for kind, _, p in records if kind == SHOT]
        self.assertTrue(shots)
        self.assertTrue(all(p[0] == 0 and p[62] == 1 and len(p) == 63 + 27 for p in shots), shots[0])


if __name__ == "__main__":
    unittest.main()
