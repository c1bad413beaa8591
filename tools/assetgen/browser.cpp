// SPDX-License-Identifier: GPL-3.0-or-later
// browser.cpp -- the server browser's own pictures: the favourite star and the practice server's
// news feed
#include "assetgen.h"
#include "canvas.h"
#include "rng.h"

#include <algorithm>

namespace {

// Both pictures are 2 : 1 (the feed's tile size) and small, since they travel Base64-encoded.
constexpr int W = 256, H = 128;

// A dusk sky over a row of block hills: the scenery both pictures share.
Canvas landscape(uint32_t seed, Rgba sky_top, Rgba sky_low) {
    Canvas c = canvas_create(W, H, sky_top);
    canvas_paint_fn(c, sd_box(0, 0, W, H), [=](float, float y) {
        float t = std::min(1.0f, y / 90.0f);
        return Rgba{sky_top.r + (sky_low.r - sky_top.r) * t, sky_top.g + (sky_low.g - sky_top.g) * t,
                    sky_top.b + (sky_low.b - sky_top.b) * t, 1};
    });
    Rng rng{seed};
    int height = 92;
    for (int x = 0; x < W; x += 16) {
        height = std::clamp(height + (int(rng.next() % 3) - 1) * 8, 76, 104);
        canvas_fill_rect(c, x, height, x + 16, H, rgb(104, 82, 58));
        canvas_fill_rect(c, x, height, x + 16, height + 6, rgb(78, 148, 64));
        for (int y = height; y < H; y += 8) canvas_blend_rect(c, x, y, x + 16, y + 1, rgb(0, 0, 0, 40));
        canvas_blend_rect(c, x, height, x + 1, H, rgb(0, 0, 0, 40));
    }
    return c;
}

// The practice world: two team flags on the hills and the invitation to play.
Canvas practice_picture(const Lettering& bold) {
    Canvas c = landscape(31, rgb(30, 50, 110), rgb(230, 150, 90));
    const struct {
        float x;
        Rgba colour;
    } flags[] = {{52, rgb(44, 117, 219)}, {204, rgb(39, 174, 76)}};
    for (const auto& flag : flags) {
        canvas_paint(c, sd_box(flag.x, 46, flag.x + 3, 86), rgb(40, 36, 30));
        canvas_paint(c, sd_polygon({{flag.x + 3, 46}, {flag.x + 27, 54}, {flag.x + 3, 62}}), flag.colour);
    }
    canvas_text_centred(c, bold, "PRACTICE", W / 2.0f + 2, 34 + 2, 30, rgb(10, 12, 30, 200));
    canvas_text_centred(c, bold, "PRACTICE", W / 2.0f, 34, 30, rgb(250, 236, 190));
    return c;
}

// Building: a half-finished tower of coloured blocks and a spade.
Canvas building_picture(const Lettering& bold) {
    Canvas c = landscape(57, rgb(70, 140, 210), rgb(200, 230, 250));
    const Rgba colours[] = {rgb(200, 70, 60), rgb(230, 190, 60), rgb(70, 130, 210), rgb(110, 180, 90)};
    Rng rng{9};
    for (int row = 0; row < 5; row++) {
        int width = 5 - row;
        for (int i = 0; i < width; i++) {
            int x = 150 + i * 14 + row * 7, y = 82 - row * 14;
            canvas_fill_rect(c, x, y, x + 14, y + 14, colours[rng.next() % 4]);
            canvas_blend_rect(c, x, y, x + 14, y + 2, rgb(255, 255, 255, 60));
            canvas_blend_rect(c, x, y + 12, x + 14, y + 14, rgb(0, 0, 0, 70));
        }
    }
    canvas_paint(c, sd_segment(70, 50, 96, 92, 2.5f), rgb(120, 84, 50));
    canvas_paint(c, sd_box(92, 88, 108, 104, 3), rgb(150, 156, 166));
    canvas_text_centred(c, bold, "BUILD", 64, 26 + 2, 26, rgb(10, 12, 30, 200));
    canvas_text_centred(c, bold, "BUILD", 64 - 2, 26, 26, rgb(255, 255, 255));
    return c;
}

// White, so the browser tints it: yellow for a favourite, grey otherwise.
Canvas star_icon() {
    Canvas c = canvas_create(32, 32, rgb(255, 255, 255, 0));
    Sdf star = sd_star(16, 17, 14, 6, 5, -1.5707964f);
    canvas_paint(c, sd_grow(star, 1.5f), rgb(0, 0, 0, 120));
    canvas_paint(c, star, rgb(255, 255, 255));
    return c;
}

} // namespace

void browser_images_generate(AssetList& out, const std::string& resources) {
    out.push_back({"png/ui/star.png", canvas_encode_png(star_icon())});
    Lettering bold = lettering_load(resources + "/fonts/DejaVuSansMono-Bold.ttf");
    out.push_back({"news/practice.png", canvas_encode_png(practice_picture(bold))});
    out.push_back({"news/building.png", canvas_encode_png(building_picture(bold))});
    lettering_free(bold);
}
