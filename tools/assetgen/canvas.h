// SPDX-License-Identifier: GPL-3.0-or-later
// canvas.h -- a small RGBA painter for the generated images: shapes as signed distance functions,
// anti-aliased by pixel coverage, composited "over" with straight alpha
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgba {
    float r, g, b, a;
};

/// A colour from 8-bit channels.
constexpr Rgba rgb(int r, int g, int b, int a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

struct Canvas {
    int width = 0, height = 0;
    std::vector<Rgba> pixels; // rows top to bottom
};

/// Signed distance in pixels from a point to a shape's edge, negative inside.
using Sdf = std::function<float(float x, float y)>;

struct Point {
    float x, y;
};

/// A canvas filled with one colour; transparent pixels keep their colour so linear filtering of an
/// icon's edge never darkens towards black.
Canvas canvas_create(int width, int height, Rgba fill);

/// Paints a shape in one colour over what is there.
void canvas_paint(Canvas& c, const Sdf& shape, Rgba colour);

/// Paints a shape with a colour that depends on the position (gradients, patterns).
void canvas_paint_fn(Canvas& c, const Sdf& shape, const std::function<Rgba(float x, float y)>& colour);

/// Paints a shape that lies within the pixel rectangle [x0, x1) × [y0, y1), looking at no other pixel.
void canvas_paint_within(Canvas& c, int x0, int y0, int x1, int y1, const Sdf& shape, Rgba colour);

/// Copies a canvas onto another with its top-left corner at (x, y), replacing the pixels.
void canvas_blit(Canvas& dst, const Canvas& src, int x, int y);

/// Fills the axis-aligned pixel rectangle [x0, x1) × [y0, y1) exactly, replacing what is there.
void canvas_fill_rect(Canvas& c, int x0, int y0, int x1, int y1, Rgba colour);

/// Blends a colour over the axis-aligned pixel rectangle [x0, x1) × [y0, y1).
void canvas_blend_rect(Canvas& c, int x0, int y0, int x1, int y1, Rgba colour);

/// The canvas as a PNG file (LodePNG picks the smallest colour type that holds it).
std::vector<uint8_t> canvas_encode_png(const Canvas& c);

// Shapes, and the ways to combine them. Coordinates are pixels, (0, 0) the top-left corner.
Sdf sd_circle(float cx, float cy, float r);
Sdf sd_box(float x0, float y0, float x1, float y1, float radius = 0);
Sdf sd_segment(float ax, float ay, float bx, float by, float half_width);
Sdf sd_polygon(std::vector<Point> points);
Sdf sd_ring(float cx, float cy, float r, float half_width);
Sdf sd_union(Sdf a, Sdf b);
Sdf sd_subtract(Sdf a, Sdf b);
Sdf sd_intersect(Sdf a, Sdf b);
Sdf sd_grow(Sdf a, float by); // outline or shrink by a distance
Sdf sd_star(float cx, float cy, float r_outer, float r_inner, int points, float rotation = 0);

/// A TrueType face for lettering, loaded from a file (fatal when missing, like every data file).
struct Lettering {
    std::vector<uint8_t> font_file;
    void* info = nullptr; // stbtt_fontinfo, private to canvas.cpp
};

Lettering lettering_load(const std::string& path);
void lettering_free(Lettering& l);

/// Width in pixels of a text at a pixel height.
float lettering_width(const Lettering& l, const char* text, float size);

/// Draws a text with its baseline at y, starting at x.
void canvas_text(Canvas& c, const Lettering& l, const char* text, float x, float baseline, float size,
                 Rgba colour);

/// Draws a text centred on (cx, cy) (horizontally by its advance, vertically by the cap height).
void canvas_text_centred(Canvas& c, const Lettering& l, const char* text, float cx, float cy, float size,
                         Rgba colour);
