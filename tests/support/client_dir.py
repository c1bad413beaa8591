# SPDX-License-Identifier: GPL-3.0-or-later
"""A throw-away working directory for the real client: the resources linked in, config.ini copied."""
import os
import shutil
import tempfile


TEST_PLAYER_NAME = "DEV_CLIENT"


def name_player(path, name=TEST_PLAYER_NAME):
    """Gives the shipped config.ini (which has no name) the tests' player name. This name still counts
    as unchosen, so a client started on its browser asks for one first."""
    with open(path) as f:
        lines = f.read().split("\n")
    lines = ["name = " + name if line.split("=")[0].strip() == "name" else line for line in lines]
    with open(path, "w") as f:
        f.write("\n".join(lines))


def make_client_dir(source_dir, config_text=None):
    work = tempfile.mkdtemp(prefix="gravelwing-")
    resources = os.path.join(source_dir, "resources")
    if os.path.isdir(resources):
        for entry in os.listdir(resources):
            src = os.path.join(resources, entry)
            if entry == "config.ini":
                shutil.copy(src, os.path.join(work, entry))
                name_player(os.path.join(work, entry))
            else:
                os.symlink(src, os.path.join(work, entry))
    if config_text is not None:
        with open(os.path.join(work, "config.ini"), "w") as f:
            f.write(config_text)
        # A text made from the shipped file has its empty name: the tests' player gets its name.
        if any(line.split("=")[0].strip() == "name" and not line.split("=", 1)[1].strip()
               for line in config_text.split("\n") if "=" in line):
            name_player(os.path.join(work, "config.ini"))
    return work
