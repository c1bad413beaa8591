// SPDX-License-Identifier: GPL-3.0-or-later
// canvas.cpp -- shape painting, lettering and PNG encoding for the generated images
#include "canvas.h"

#include "core/file.h"
#include "core/log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <lodepng.h>

// Private copy: the client's font module compiles its own, and static linkage keeps the two apart.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace {

float clamp01(float v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Straight-alpha "over": both colours are weighted by their alpha, then divided by the resulting
// alpha. White at coverage 0.5 over opaque black gives grey 0.5 at alpha 1; over a fully
// transparent pixel it gives pure white at alpha 0.5.
void blend(Rgba& dst, Rgba src, float coverage) {
    float a = src.a * coverage;
    // Leaving here keeps the stored colour of an untouched transparent pixel and avoids dividing 0
    // by 0 below.
    if (a <= 0) return;
    float out_a = a + dst.a * (1 - a);
    if (out_a <= 0) return;
    float keep = dst.a * (1 - a);
    dst.r = (src.r * a + dst.r * keep) / out_a;
    dst.g = (src.g * a + dst.g * keep) / out_a;
    dst.b = (src.b * a + dst.b * keep) / out_a;
    dst.a = out_a;
}

// Rounds to nearest, so 0.5 becomes 128 and 1.0 becomes 255. The clamp comes first because a
// larger value would not fit in a byte.
uint8_t to_byte(float v) {
    return uint8_t(clamp01(v) * 255.0f + 0.5f);
}

} // namespace

Canvas canvas_create(int width, int height, Rgba fill) {
    Canvas c;
    c.width = width;
    c.height = height;
    c.pixels.assign(size_t(width) * height, fill);
    return c;
}

void canvas_paint_fn(Canvas& c, const Sdf& shape, const std::function<Rgba(float, float)>& colour) {
    for (int y = 0; y < c.height; y++) {
        for (int x = 0; x < c.width; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            // The pixel's centre stands for the whole pixel: distance 0 gives half coverage, -0.5
            // or less gives full, 0.5 or more gives none, so an edge fades over one pixel.
            float coverage = clamp01(0.5f - shape(px, py));
            if (coverage > 0) blend(c.pixels[size_t(y) * c.width + x], colour(px, py), coverage);
        }
    }
}

// The edge rule is that of canvas_paint_fn. The fade reaches half a pixel beyond the shape, so a
// rectangle drawn too tightly cuts it off hard.
void canvas_paint_within(Canvas& c, int x0, int y0, int x1, int y1, const Sdf& shape, Rgba colour) {
    for (int y = std::max(y0, 0); y < std::min(y1, c.height); y++) {
        for (int x = std::max(x0, 0); x < std::min(x1, c.width); x++) {
            float coverage = clamp01(0.5f - shape(x + 0.5f, y + 0.5f));
            if (coverage > 0) blend(c.pixels[size_t(y) * c.width + x], colour, coverage);
        }
    }
}

void canvas_paint(Canvas& c, const Sdf& shape, Rgba colour) {
    canvas_paint_fn(c, shape, [colour](float, float) { return colour; });
}

void canvas_blit(Canvas& dst, const Canvas& src, int x, int y) {
    for (int sy = 0; sy < src.height; sy++) {
        for (int sx = 0; sx < src.width; sx++) {
            int dx = x + sx, dy = y + sy;
            // Clipping per pixel lets the source hang over any side, including at negative x or y.
            if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
            dst.pixels[size_t(dy) * dst.width + dx] = src.pixels[size_t(sy) * src.width + sx];
        }
    }
}

void canvas_fill_rect(Canvas& c, int x0, int y0, int x1, int y1, Rgba colour) {
    // A rectangle that is inverted or wholly outside the canvas ends up with x0 >= x1 or y0 >= y1,
    // and the loops do nothing.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, c.width), y1 = std::min(y1, c.height);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) c.pixels[size_t(y) * c.width + x] = colour;
}

// Coverage is fixed at 1, so the colour's own alpha sets the mix, and overlapping calls build up.
void canvas_blend_rect(Canvas& c, int x0, int y0, int x1, int y1, Rgba colour) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, c.width), y1 = std::min(y1, c.height);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) blend(c.pixels[size_t(y) * c.width + x], colour, 1);
}

// Relies on pixels holding exactly width * height entries, since raw is sized from the dimensions
// but filled by the pixel count. A failure ends the program, so callers get no error to handle.
std::vector<uint8_t> canvas_encode_png(const Canvas& c) {
    std::vector<uint8_t> raw(size_t(c.width) * c.height * 4);
    for (size_t i = 0; i < c.pixels.size(); i++) {
        const Rgba& p = c.pixels[i];
        raw[4 * i + 0] = to_byte(p.r);
        raw[4 * i + 1] = to_byte(p.g);
        raw[4 * i + 2] = to_byte(p.b);
        raw[4 * i + 3] = to_byte(p.a);
    }
    unsigned char* png = nullptr;
    size_t size = 0;
    unsigned error = lodepng_encode32(&png, &size, raw.data(), unsigned(c.width), unsigned(c.height));
    if (error) {
        log_fatal("PNG encoding failed (%u): %s", error, lodepng_error_text(error));
        exit(1);
    }
    // LodePNG allocates its output with malloc, so it is copied into the vector first and then
    // released with free.
    std::vector<uint8_t> out(png, png + size);
    free(png);
    return out;
}

Sdf sd_circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Sdf sd_box(float x0, float y0, float x1, float y1, float radius) {
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // The half sizes shrink by the radius that is subtracted again at the end, so corners round
    // while the sides stay put. The radius must not exceed half the shorter side.
    float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    return [=](float x, float y) {
        float dx = std::fabs(x - cx) - hx, dy = std::fabs(y - cy) - hy;
        float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
        // The first term is the distance when outside the inner box, the second the negative depth
        // when inside it; one of them is zero.
        return outside + std::min(std::max(dx, dy), 0.0f) - radius;
    };
}

Sdf sd_segment(float ax, float ay, float bx, float by, float half_width) {
    return [=](float x, float y) {
        float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
        float len2 = dx * dx + dy * dy;
        // Clamping the projection to the two ends gives round caps. A segment of zero length uses
        // t = 0 and becomes a disc.
        float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0;
        return std::hypot(px - dx * t, py - dy * t) - half_width;
    };
}

Sdf sd_polygon(std::vector<Point> pts) {
    return [pts = std::move(pts)](float x, float y) {
        float best = 1e30f;
        bool inside = false;
        // Starting j at the last point makes the closing edge the first one tested. With no points
        // the loop is skipped and the distance stays hugely positive, so nothing is painted.
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            Point a = pts[j], b = pts[i];
            float ex = b.x - a.x, ey = b.y - a.y, wx = x - a.x, wy = y - a.y;
            float len2 = ex * ex + ey * ey;
            float t = len2 > 0 ? std::clamp((wx * ex + wy * ey) / len2, 0.0f, 1.0f) : 0;
            best = std::min(best, std::hypot(wx - ex * t, wy - ey * t));
            // Even-odd test: each edge crossed to the right of the point flips the flag, so
            // winding direction does not matter. The first condition also rules out ey == 0 before
            // the division.
            if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * ex / ey) inside = !inside;
        }
        return inside ? -best : best;
    };
}

Sdf sd_ring(float cx, float cy, float r, float half_width) {
    return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - half_width; };
}

Sdf sd_union(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Sdf sd_subtract(Sdf a, Sdf b) {
    // Negating b swaps its inside and outside, so max keeps what is in a and not in b.
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Sdf sd_intersect(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

Sdf sd_grow(Sdf a, float by) {
    // Positive amounts widen the shape and negative ones shrink it, which is how an outline is cut
    // from a copy of itself.
    return [=](float x, float y) { return a(x, y) - by; };
}

Sdf sd_star(float cx, float cy, float r_outer, float r_inner, int points, float rotation) {
    std::vector<Point> pts;
    for (int i = 0; i < points * 2; i++) {
        float r = i % 2 ? r_inner : r_outer;
        // Vertices alternate between outer and inner radius, 36 degrees apart for five points.
        // Because y grows downwards, the quarter turn subtracted here puts the first tip at the
        // top.
        float angle = rotation + float(M_PI) * i / points - float(M_PI) / 2;
        pts.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    return sd_polygon(std::move(pts));
}

Lettering lettering_load(const std::string& path) {
    Lettering l;
    size_t length = 0;
    char* data = file_load(path.c_str(), &length);
    l.font_file.assign(data, data + length);
    free(data);
    auto* info = new stbtt_fontinfo;
    if (!stbtt_InitFont(info, l.font_file.data(), stbtt_GetFontOffsetForIndex(l.font_file.data(), 0))) {
        log_fatal("Not a TrueType font: %s", path.c_str());
        exit(1);
    }
    // The font info points into font_file's buffer, so the two must stay together. Moving a
    // Lettering keeps that buffer; a copy would share the info and still depend on the original's
    // bytes.
    l.info = info;
    return l;
}

// Lettering has no destructor, so the owner must call this. Clearing the pointer makes a second
// call harmless, but no text can be measured or drawn afterwards.
void lettering_free(Lettering& l) {
    delete static_cast<stbtt_fontinfo*>(l.info);
    l.info = nullptr;
}

// Must advance exactly as canvas_text moves its pen, or centred text drifts. Each byte counts as
// one code point, so text is expected to be ASCII.
float lettering_width(const Lettering& l, const char* text, float size) {
    const auto* info = static_cast<const stbtt_fontinfo*>(l.info);
    float scale = stbtt_ScaleForPixelHeight(info, size);
    float width = 0;
    for (const char* p = text; *p; p++) {
        int advance, bearing;
        stbtt_GetCodepointHMetrics(info, *p, &advance, &bearing);
        width += advance * scale;
        if (p[1]) width += scale * stbtt_GetCodepointKernAdvance(info, p[0], p[1]);
    }
    return width;
}

void canvas_text(Canvas& c, const Lettering& l, const char* text, float x, float baseline, float size,
                 Rgba colour) {
    const auto* info = static_cast<const stbtt_fontinfo*>(l.info);
    float scale = stbtt_ScaleForPixelHeight(info, size);
    float pen = x;
    for (const char* p = text; *p; p++) {
        // The glyph is rasterised with the pen's fraction and placed at its whole part: a pen at
        // 10.3 gives shift 0.3 and column 10. The baseline is simply floored.
        float shift_x = pen - std::floor(pen);
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBoxSubpixel(info, *p, scale, scale, shift_x, 0, &x0, &y0, &x1, &y1);
        int w = x1 - x0, h = y1 - y0;
        // A space has an empty box, so nothing is drawn, yet the pen still advances below.
        if (w > 0 && h > 0) {
            std::vector<uint8_t> glyph(size_t(w) * h);
            stbtt_MakeCodepointBitmapSubpixel(info, glyph.data(), w, h, w, scale, scale, shift_x, 0, *p);
            int ox = int(std::floor(pen)) + x0, oy = int(std::floor(baseline)) + y0;
            for (int gy = 0; gy < h; gy++) {
                for (int gx = 0; gx < w; gx++) {
                    int cx = ox + gx, cy = oy + gy;
                    if (cx < 0 || cy < 0 || cx >= c.width || cy >= c.height) continue;
                    blend(c.pixels[size_t(cy) * c.width + cx], colour, glyph[size_t(gy) * w + gx] / 255.0f);
                }
            }
        }
        int advance, bearing;
        stbtt_GetCodepointHMetrics(info, *p, &advance, &bearing);
        pen += advance * scale;
        if (p[1]) pen += scale * stbtt_GetCodepointKernAdvance(info, p[0], p[1]);
    }
}

void canvas_text_centred(Canvas& c, const Lettering& l, const char* text, float cx, float cy, float size,
                         Rgba colour) {
    const auto* info = static_cast<const stbtt_fontinfo*>(l.info);
    float scale = stbtt_ScaleForPixelHeight(info, size);
    int x0, y0, x1, y1;
    // The capital H gives the height that centres mixed capitals and digits.
    stbtt_GetCodepointBox(info, 'H', &x0, &y0, &x1, &y1);
    // y1 is the top of the H above the baseline in font units. Moving the baseline down by half
    // the scaled height puts capitals evenly around cy.
    float cap = y1 * scale;
    canvas_text(c, l, text, cx - lettering_width(l, text, size) / 2, cy + cap / 2, size, colour);
}
