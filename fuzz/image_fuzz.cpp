// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the texture loader as a PNG file, then fits the picture to a small driver
// limit as the loader does for a driver that cannot take its size.
#include "gfx/texture.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Texture texture = {};
    if (!texture_decode_png(&texture, data, size)) {
        if (texture.pixels) abort();
        return 0;
    }
    if (texture.width < 1 || texture.height < 1 || texture.width > TEXTURE_IMAGE_MAX ||
        texture.height > TEXTURE_IMAGE_MAX)
        abort();
    texture_resize_for_driver(&texture, 0, 256, false);
    free(texture.pixels);
    return 0;
}
