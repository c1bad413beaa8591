// SPDX-License-Identifier: GPL-3.0-or-later
// font_fuzz.cpp -- arbitrary bytes as a TrueType face: checked, and when accepted baked as the client
// bakes its text at two sizes.
#include "gfx/font.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char why[160];
    if (!font_check(data, size, why, sizeof why)) {
        if (!why[0]) abort(); // a refusal always says why
        return 0;
    }
    // The baker reads the face as the client keeps it: whole, in its own buffer.
    unsigned char* copy = static_cast<unsigned char*>(malloc(size));
    memcpy(copy, data, size);
    BakedGlyph glyphs[FONT_GLYPH_COUNT];
    for (float px : {12.0f, 40.0f}) {
        int width = 0, height = 0;
        unsigned char* bitmap = font_bake(copy, px, 512, glyphs, &width, &height);
        if (width <= 0 || height <= 0 || width > 512 || height > 512) abort();
        for (const BakedGlyph& g : glyphs)
            if (g.x1 > width || g.y1 > height || g.x0 > g.x1 || g.y0 > g.y1) abort();
        free(bitmap);
    }
    free(copy);
    return 0;
}
