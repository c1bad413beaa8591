"""The real client binary downloads a map from the practice server and exports exactly that map."""
import ctypes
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

CLIENT = os.environ["GRAVELWING_CLIENT"]
SERVER = os.environ["GRAVELWING_SERVER"]
SOURCE = os.environ["GRAVELWING_SOURCE"]
MAP = os.path.join(SOURCE, "resources", "maps", "islands.vxl")

_x = xwindow._x
_x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                  ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                  ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                  ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]


def window_of(pid, timeout=30.0):
    """The window of this process: other tests may have client windows open on the same display."""
    dpy = _x.XOpenDisplay(None)
    try:
        atom = _x.XInternAtom(dpy, b"_NET_WM_PID", 0)
        end = time.time() + timeout
        while time.time() < end:
            for win in xwindow._children(dpy, _x.XDefaultRootWindow(dpy)):
                kind, fmt = ctypes.c_ulong(), ctypes.c_int()
                count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
                if _x.XGetWindowProperty(dpy, win, atom, 0, 1, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                         ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0:
                    continue
                if data.value:
                    found = count.value and ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] == pid
                    _x.XFree(data)
                    if found:
                        return win
            time.sleep(0.1)
        return 0
    finally:
        _x.XCloseDisplay(dpy)


def wait_for(predicate, timeout=30.0):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return None


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class ClientMap(unittest.TestCase):
    def test_exported_map_is_the_servers_map_byte_for_byte(self):
        server_dir = tempfile.mkdtemp(prefix="gravelwing-practice-")
        server_log = os.path.join(server_dir, "server.log")
        with open(server_log, "w") as out:
            server = subprocess.Popen([SERVER, "--port", "0", "--map", MAP], cwd=server_dir,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        client = None
        work = make_client_dir(SOURCE)
        err_path = os.path.join(work, "stderr.txt")
        try:
            found = wait_for(lambda: re.search(r"Listening on 127\.0\.0\.1:(\d+)\n", read(server_log)))
            self.assertTrue(found, read(server_log))
            with open(err_path, "w") as err:
                client = subprocess.Popen([CLIENT, "-oru://127.0.0.1:%s" % found.group(1)], cwd=work,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
            self.assertTrue(wait_for(lambda: "map data was" in read(err_path)), read(err_path))
            win = window_of(client.pid)
            self.assertTrue(win, read(err_path))
            # The map export key (F9 in the shipped config.ini) writes what the store holds.
            # Sent to this window, not to whichever has the focus.
            subprocess.run(["xdotool", "key", "--window", str(win), "F9"], check=True, timeout=10)
            exported = wait_for(lambda: glob.glob(os.path.join(work, "vxl", "*.vxl")))
            self.assertTrue(exported, read(err_path))
            expected = read_bytes(MAP)
            # The file is written in pieces: wait until it has its full length.
            wait_for(lambda: os.path.getsize(exported[0]) >= len(expected), 10)
            time.sleep(0.2)
            self.assertTrue(read_bytes(exported[0]) == expected, "the exported map differs")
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
