"""A throw-away working directory for the real client: the resources linked in, config.ini copied."""
import os
import shutil
import tempfile


def make_client_dir(source_dir, config_text=None):
    work = tempfile.mkdtemp(prefix="gravelwing-")
    resources = os.path.join(source_dir, "resources")
    if os.path.isdir(resources):
        for entry in os.listdir(resources):
            src = os.path.join(resources, entry)
            if entry == "config.ini":
                shutil.copy(src, os.path.join(work, entry))
            else:
                os.symlink(src, os.path.join(work, entry))
    if config_text is not None:
        with open(os.path.join(work, "config.ini"), "w") as f:
            f.write(config_text)
    return work
