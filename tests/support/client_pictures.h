// SPDX-License-Identifier: GPL-3.0-or-later
// client_pictures.h -- screenshots of the real client (F5) read back, and HUD texts found in them by
// drawing the expected text with the client's own fonts on the CPU
#pragma once

#include "gfx/font.h"
#include "server/support/server_harness.h"
#include "support/client_process.h"

#include <lodepng.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct Picture {
    std::vector<uint8_t> rgba;
    unsigned w = 0, h = 0;
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * w + size_t(x)) * 4]; }
};

/// Presses F5 and reads the screenshot the client reports; `service` runs while waiting (scripted
/// players' connections). `trouble` says why when it fails.
inline bool client_screenshot(ClientProcess& client, Picture* out, const std::function<void()>& service,
                              std::string* trouble) {
    size_t from = client.log().size();
    if (!client.running() || !client.key("F5")) {
        *trouble = "F5 could not be sent to the client's window";
        return false;
    }
    const std::string marker = "Saved screenshot as ";
    double deadline = harness_time() + 30;
    while (!client.wait_log(marker, 0.05, from)) {
        if (service) service();
        if (!client.running() || harness_time() > deadline) {
            *trouble = "no screenshot 30 s after F5";
            return false;
        }
    }
    std::string log = client.log();
    size_t at = log.find(marker, from) + marker.size();
    std::string name = log.substr(at, log.find_first_of(" \n", at) - at);
    out->rgba.clear();
    return lodepng::decode(out->rgba, out->w, out->h, client.dir + "/" + name) == 0;
}

/// Screenshots until `good` accepts one, for up to `seconds`; the last one taken stays in `out`.
template <class Good>
bool client_screenshot_until(ClientProcess& client, Picture* out, const std::function<void()>& service,
                             Good good, double seconds = 30) {
    double deadline = harness_time() + seconds;
    std::string trouble;
    while (harness_time() < deadline)
        if (client_screenshot(client, out, service, &trouble) && good(*out)) return true;
    return false;
}

/// Share of the pixels of a rectangle (fractions of the picture) that differ by more than `tolerance`
/// in a channel between two pictures of one size.
inline float picture_difference(const Picture& a, const Picture& b, float x0, float x1, float y0, float y1,
                                int tolerance = 24) {
    if (a.w != b.w || a.h != b.h || a.rgba.empty()) return 1;
    int differ = 0, all = 0;
    for (int y = int(y0 * float(a.h)); y < int(y1 * float(a.h)); y++)
        for (int x = int(x0 * float(a.w)); x < int(x1 * float(a.w)); x++, all++) {
            const uint8_t *p = a.at(x, y), *q = b.at(x, y);
            for (int c = 0; c < 3; c++)
                if (std::abs(int(p[c]) - int(q[c])) > tolerance) {
                    differ++;
                    break;
                }
        }
    return all ? float(differ) / float(all) : 1;
}

/// A text as the client draws it: its coverage per pixel, `left`/`top` the picture's pixel of the
/// text's (x, y) corner. Baked once per size with the shipped fonts.
struct TextMask {
    int w = 0, h = 0;
    std::vector<uint8_t> alpha; // row 0 at the top
};

namespace text_mask_detail {
inline std::map<uint32_t, std::vector<uint8_t>>& bitmaps() {
    static std::map<uint32_t, std::vector<uint8_t>> all;
    return all;
}
inline const BakedFont*& drawn_font() {
    static const BakedFont* font = nullptr;
    return font;
}
inline std::vector<int16_t>& drawn() {
    static std::vector<int16_t> values; // positions then coordinates, 24 values a glyph
    return values;
}
} // namespace text_mask_detail

/// Lays `text` out at `size` with face `face` on the CPU: the alpha the client's draw would give, in a
/// picture whose (0, 0) is the text's top-left corner (y down).
inline TextMask text_mask(const char* text, float size, int face) {
    using namespace text_mask_detail;
    static bool ready = false;
    if (!ready) {
        font_driver.max_texture_size = [] { return 4096; };
        font_driver.create_texture = [](const uint8_t* alpha, int width, int height) {
            uint32_t name = uint32_t(bitmaps().size() + 1);
            bitmaps()[name].assign(alpha, alpha + size_t(width) * size_t(height));
            return name;
        };
        font_driver.delete_texture = [](uint32_t) {};
        font_driver.draw = [](const BakedFont* font, const int16_t* positions, const int16_t* coords,
                              int count) {
            drawn_font() = font;
            for (int g = 0; g < count; g++) {
                drawn().insert(drawn().end(), positions + g * 12, positions + g * 12 + 12);
                drawn().insert(drawn().end(), coords + g * 12, coords + g * 12 + 12);
            }
        };
        font_init_from(GW_SOURCE_DIR "/resources/fonts");
        ready = true;
    }
    drawn().clear();
    font_face = face;
    // Drawn at (0, 0): glyph rows then lie below y = 0, at -top.
    font_render(text, 0, 0, size);
    font_face = 0;
    TextMask mask;
    const BakedFont* font = drawn_font();
    if (!font || drawn().empty()) return mask;
    const std::vector<uint8_t>& bitmap = bitmaps()[font->gl_name];
    struct Quad {
        int left, top, right, bottom, s0, t0;
    };
    std::vector<Quad> quads;
    for (size_t g = 0; g + 24 <= drawn().size(); g += 24) {
        const int16_t* p = &drawn()[g];
        const int16_t* t = p + 12;
        // Vertex 1 is (right, y - bottom), vertex 2 (right, y - top); texture (s1, t1), (s1, t0).
        Quad q = {p[0], -p[5], p[2], -p[1], 0, 0};
        q.s0 = int(float(t[0]) / 8192.0f * float(font->tex_width) + 0.5f);
        q.t0 = int(float(t[5]) / 8192.0f * float(font->tex_height) + 0.5f);
        quads.push_back(q);
        mask.w = std::max(mask.w, q.right);
        mask.h = std::max(mask.h, q.bottom);
    }
    mask.alpha.assign(size_t(std::max(mask.w, 0)) * size_t(std::max(mask.h, 0)), 0);
    for (const Quad& q : quads)
        for (int y = std::max(q.top, 0); y < q.bottom; y++)
            for (int x = std::max(q.left, 0); x < q.right; x++) {
                int sx = q.s0 + (x - q.left), sy = q.t0 + (y - q.top);
                if (sx < 0 || sy < 0 || sx >= font->tex_width || sy >= font->tex_height) continue;
                uint8_t a = bitmap[size_t(sy) * size_t(font->tex_width) + size_t(sx)];
                uint8_t& out = mask.alpha[size_t(y) * size_t(mask.w) + size_t(x)];
                out = std::max(out, a);
            }
    return mask;
}

/// How well `mask` placed with its top-left corner near (`left`, `top`) (picture pixels, y down) matches
/// the pixels of the picture that pass `lit` inside the window [x0, x1) × [y0, y1): the best over shifts
/// of up to `slack` pixels of the overlap of the lit pixels and the mask's (alpha from 128) over their
/// union. Lit pixels the mask does not explain count against it, so a part of the text scores less
/// than the whole.
template <class Lit>
float text_match(const Picture& picture, const TextMask& mask, int left, int top, int slack, int x0, int y0,
                 int x1, int y1, Lit lit) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, int(picture.w)), y1 = std::min(y1, int(picture.h));
    float best = 0;
    for (int dy = -slack; dy <= slack; dy++)
        for (int dx = -slack; dx <= slack; dx++) {
            int both = 0, either = 0;
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++) {
                    int mx = x - left - dx, my = y - top - dy;
                    bool in_mask = mx >= 0 && my >= 0 && mx < mask.w && my < mask.h &&
                                   mask.alpha[size_t(my) * size_t(mask.w) + size_t(mx)] >= 128;
                    bool on = lit(picture.at(x, y));
                    both += in_mask && on;
                    either += in_mask || on;
                }
            if (either) best = std::max(best, float(both) / float(either));
        }
    return best;
}
