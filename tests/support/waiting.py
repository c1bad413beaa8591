# SPDX-License-Identifier: GPL-3.0-or-later
"""Reading files another process is writing, and waiting for a condition, for the process tests."""
import time


def read(path):
    """The text of `path` so far (undecodable bytes replaced), or "" when it cannot be read yet."""
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def wait_for(predicate, timeout=60.0):
    """Calls `predicate` every 50 ms until it returns something true, which is returned; None after
    `timeout` seconds."""
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return None
