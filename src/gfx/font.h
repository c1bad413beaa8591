// SPDX-License-Identifier: GPL-3.0-or-later
// font.h -- the two TrueType faces, baked on demand into one alpha texture per (face, pixel size)
#pragma once

#include <cstddef>
#include <cstdint>

/// One character's place in a baked bitmap and its metrics, as the baker writes them.
struct BakedGlyph {
    uint16_t x0, y0, x1, y1; // rectangle in the bitmap
    float x_offset, y_offset, advance;
};

constexpr int FONT_FIRST_CHAR = 31;    // the baked range starts here
constexpr int FONT_GLYPH_COUNT = 225;  // bytes 31 … 255, as code page 437 shows them
constexpr int FONT_BATCH_GLYPHS = 341; // glyphs per draw call: two 8192-byte arrays of 16-bit pairs

/// One face rasterised at one size; the value of the font cache.
struct BakedFont {
    BakedGlyph* glyphs; // FONT_GLYPH_COUNT records
    uint32_t gl_name;   // the alpha texture
    int32_t tex_width;
    int32_t tex_height;
};

/// The face the following text calls use: 0 DejaVu Sans Mono, 1 its bold (the system's, or the copies in
/// fonts/). Callers set it back to 0 after drawing.
extern int font_face;

/// What the fonts need of the graphics driver; the GL versions are installed by default, tests replace
/// them to run without a display.
struct FontDriver {
    int (*max_texture_size)();
    uint32_t (*create_texture)(const uint8_t* alpha, int width, int height); // returns the GL name
    void (*delete_texture)(uint32_t gl_name);
    // Draws `count` glyphs (6 vertices each) from the 16-bit arrays with the font's texture.
    void (*draw)(const BakedFont* font, const int16_t* positions, const int16_t* coords, int count);
};
extern FontDriver font_driver;

/// Whether the baker may read this TrueType file: every table, character map entry and outline of the
/// baked characters lies inside the data and is well formed. False with the reason in `why`.
bool font_check(const uint8_t* data, size_t size, char* why, size_t why_size);

/// Bakes the bytes 31 … 255, as code page 437 shows them, of a checked face at pixel height `size` into
/// a bitmap of at most `max_size` pixels a side (the caller frees it). Glyphs that do not fit stay
/// unplaced; a face whose largest glyph alone is wider than that places none.
unsigned char* font_bake(const unsigned char* data, float size, int max_size, BakedGlyph* glyphs, int* width,
                         int* height);

/// Reads both faces (a missing file is fatal; a damaged one is refused and the other face stands in for
/// it; neither usable is fatal) from the system's DejaVu folder (Debian's, else where fontconfig finds
/// DejaVu Sans Mono), else from the shipped copies in "fonts/"; allocates the glyph arrays and creates
/// the cache.
void font_init();

/// Reads the faces from `dir` (tests and tools that run elsewhere).
void font_init_from(const char* dir);

/// The baked font for (`font_face`, size), baked at the first request. Face 1 is baked at 1.5 × size.
/// Null only when `font_face` is neither 0 nor 1.
BakedFont* font_find(float size);

/// Width in pixels that font_render uses for `text` at `size`: the widest line plus size / 8; 0 when
/// no baked font is available.
float font_width(const char* text, float size);

/// The same for the first `length` bytes of `text` (no terminating zero needed).
float font_width_n(const char* text, int length, float size);

/// Draws `text` in the current colour; (x, y) is the top-left corner of the first line, y up. The first
/// baseline is 0.75 × size below y, each newline a further `size`. Bytes 31 … 255 draw, those from 128
/// as the code page 437 characters.
void font_render(const char* text, float x, float y, float size);

/// font_render over a dark copy of the text one pixel right and down (a shadow), so that the text
/// reads over any background (the HUD's texts over sky, grass and water).
void font_render_shadowed(const char* text, float x, float y, float size);

/// Fills the 16-bit arrays for at most `max_glyphs` glyphs of `text`, starting at byte `*offset` and
/// leaving it after the last byte taken, with the pen and baseline carried in `pen` (x, baseline).
/// Returns the glyph count. The pure half of font_render.
int font_layout(const BakedFont* font, const char* text, int* offset, float x, float y, float size,
                float pen[2], int16_t* positions, int16_t* coords, int max_glyphs);

/// Releases every baked font and empties the cache; the next use bakes again (the window changed size).
void font_discard_all();

/// Number of baked fonts in the cache.
int font_cache_size();
