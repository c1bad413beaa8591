// SPDX-License-Identifier: GPL-3.0-or-later
// config_fuzz.cpp -- arbitrary bytes as config.ini: read, applied, saved and read again
#include "core/config.h"
#include "core/file.h"
#include "game/actions.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A private file, so that parallel runs and the working directory are left alone.
    static char path[] = "/tmp/gravelwing-config-fuzz-XXXXXX";
    static const bool ready = [] {
        int fd = mkstemp(path);
        if (fd < 0) return false;
        close(fd);
        atexit([] { unlink(path); });
        return true;
    }();
    if (!ready) abort();
    config_path = path;
    settings_defaults(&settings);
    if (!file_write(config_path, data, size)) abort();
    config_reload(ACTION_BINDINGS);
    // Changed values are put back into the file's own text, so change some.
    settings.camera_fov += 1;
    settings.name[0] = 'K';
    if (list_size(&config_keys) > 0) list_get(&config_keys, 0)->key += 1;
    if (!config_save()) abort();
    config_reload(ACTION_BINDINGS);
    return 0;
}
