// SPDX-License-Identifier: GPL-3.0-or-later
// font.cpp -- the font cache, baking with stb_truetype, line layout and measuring
#include "gfx/font.h"

#include "core/containers.h"
#include "core/file.h"
#include "core/log.h"
#include "sim/text_cp437.h"

#include <fontconfig/fontconfig.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int font_face = 0;

namespace {

struct FontKey {
    int32_t face;
    float size; // the effective pixel height the face was baked at
};
static_assert(sizeof(FontKey) == 8);

// Process lifetime: the faces' file data, the cache and the two glyph arrays of one draw call.
char* face_data[2] = {nullptr, nullptr};
HashTable<FontKey, BakedFont> font_cache;
int16_t* glyph_positions = nullptr;
int16_t* glyph_coords = nullptr;

constexpr int GLYPH_ARRAY_BYTES = 8192;
constexpr int VALUES_PER_GLYPH = 12; // six vertices of two 16-bit values
static_assert(FONT_BATCH_GLYPHS * VALUES_PER_GLYPH * 2 <= GLYPH_ARRAY_BYTES);

// A baked character may be drawn: 31 and up; text bytes 128 … 255 are code page 437 characters.
inline bool drawable(char c) {
    return static_cast<unsigned char>(c) >= FONT_FIRST_CHAR;
}

inline const BakedGlyph& glyph_of(const BakedFont* font, char c) {
    return font->glyphs[static_cast<unsigned char>(c) - FONT_FIRST_CHAR];
}

// Rasterises the glyphs of the bytes 31 … 255 as code page 437 shows them, row by row into `pixels`
// as stb_truetype's own baker places a contiguous range. Returns the first unused row, or minus the
// number of glyphs that fit when the bitmap is too small.
int bake_glyphs(const unsigned char* data, float pixel_height, unsigned char* pixels, int pw, int ph,
                stbtt_bakedchar* out) {
    stbtt_fontinfo face;
    if (!stbtt_InitFont(&face, data, stbtt_GetFontOffsetForIndex(data, 0))) return -1;
    memset(pixels, 0, size_t(pw) * size_t(ph));
    int x = 1, y = 1, bottom = 1;
    float scale = stbtt_ScaleForPixelHeight(&face, pixel_height);
    for (int i = 0; i < FONT_GLYPH_COUNT; i++) {
        int glyph = stbtt_FindGlyphIndex(&face, int(cp437_decode(uint8_t(FONT_FIRST_CHAR + i))));
        int advance, bearing, x0, y0, x1, y1;
        stbtt_GetGlyphHMetrics(&face, glyph, &advance, &bearing);
        stbtt_GetGlyphBitmapBox(&face, glyph, scale, scale, &x0, &y0, &x1, &y1);
        int gw = x1 - x0, gh = y1 - y0;
        if (x + gw + 1 >= pw) y = bottom, x = 1; // the next row
        if (y + gh + 1 >= ph) return -i;
        stbtt_MakeGlyphBitmap(&face, pixels + x + y * pw, gw, gh, pw, scale, scale, glyph);
        out[i] = {uint16_t(x), uint16_t(y), uint16_t(x + gw),      uint16_t(y + gh),
                  float(x0),   float(y0),   scale * float(advance)};
        x += gw + 1;
        if (y + gh + 1 > bottom) bottom = y + gh + 1;
    }
    return bottom;
}

// Off-screen text can reach coordinates a 16-bit vertex cannot hold; it is pinned to the edge
// instead of wrapping around onto the screen.
inline int16_t to_int16(float v) {
    if (!(v > -32768.0f)) return -32768;
    if (v > 32767.0f) return 32767;
    return int16_t(v);
}

} // namespace

namespace {

// The two faces by their real names: DejaVu Sans Mono and its bold.
const char* const FACE_FILES[2] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"};
// Where Debian's fonts-dejavu-core puts them.
constexpr const char* DEBIAN_DEJAVU = "/usr/share/fonts/truetype/dejavu";

bool has_both_faces(const std::string& dir) {
    for (const char* file : FACE_FILES)
        if (access((dir + "/" + file).c_str(), R_OK) != 0) return false;
    return true;
}

// The folder fontconfig finds DejaVu Sans Mono in, when it holds both faces; empty otherwise.
std::string fontconfig_dejavu() {
    std::string dir;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return dir;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:style=Book"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        // fontconfig always answers with some font: only the face asked for counts.
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            strcmp(reinterpret_cast<const char*>(family), "DejaVu Sans Mono") == 0) {
            std::string path = reinterpret_cast<const char*>(file);
            size_t slash = path.rfind('/');
            if (slash != std::string::npos && has_both_faces(path.substr(0, slash)))
                dir = path.substr(0, slash);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return dir;
}

} // namespace

void font_init() {
    // The system's own copy first, so that its updates reach the game; the shipped copies are the
    // fallback for systems without it.
    std::string dir = has_both_faces(DEBIAN_DEJAVU) ? DEBIAN_DEJAVU : fontconfig_dejavu();
    if (dir.empty()) dir = "fonts";
    log_info("Fonts from %s", dir.c_str());
    font_init_from(dir.c_str());
}

void font_init_from(const char* dir) {
    const char* const* FILES = FACE_FILES;
    if (face_data[1] != face_data[0]) free(face_data[1]);
    free(face_data[0]);
    face_data[0] = face_data[1] = nullptr;
    char paths[2][512];
    for (int face = 0; face < 2; face++) {
        snprintf(paths[face], sizeof paths[face], "%s/%s", dir, FILES[face]);
        size_t length = 0;
        char* data = file_load(paths[face], &length);
        char why[160];
        if (font_check(reinterpret_cast<const uint8_t*>(data), length, why, sizeof why)) {
            face_data[face] = data;
        } else {
            log_error("Font %s refused: %s", paths[face], why);
            free(data);
        }
    }
    // One damaged face leaves the text in the other; without either there is no text to show.
    if (!face_data[0] && !face_data[1]) {
        log_fatal("No usable font: %s and %s are damaged, exiting", paths[0], paths[1]);
        exit(1);
    }
    for (int face = 0; face < 2; face++)
        if (!face_data[face]) face_data[face] = face_data[1 - face];
    if (!glyph_positions) {
        glyph_positions = static_cast<int16_t*>(malloc(GLYPH_ARRAY_BYTES));
        glyph_coords = static_cast<int16_t*>(malloc(GLYPH_ARRAY_BYTES));
        if (!glyph_positions || !glyph_coords) log_alloc_failure(__func__, __LINE__);
    }
    if (!font_cache.buckets && !hashtable_create(&font_cache, 8)) log_alloc_failure(__func__, __LINE__);
}

BakedFont* font_find(float size) {
    // The Terminal face is always rasterised half as large again; layout keeps the caller's size.
    if (font_face == 1) size *= 1.5f;
    // A minimised window asks for size 0; nonsense sizes bake as that, never as a negative height.
    if (!(size > 0.0f) || !std::isfinite(size)) size = 0.0f;
    if (!font_cache.buckets) return nullptr; // font_init has not run
    FontKey key = {font_face, size};
    if (BakedFont* found = hashtable_get(&font_cache, key)) return found;
    if (font_face != 0 && font_face != 1) return nullptr;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(face_data[font_face]);
    if (!data) return nullptr;

    auto* glyphs = static_cast<BakedGlyph*>(calloc(FONT_GLYPH_COUNT, sizeof(BakedGlyph)));
    if (!glyphs) log_alloc_failure(__func__, __LINE__);
    int max_size = font_driver.max_texture_size ? font_driver.max_texture_size() : 0;
    int width = 0, height = 0;
    unsigned char* bitmap = font_bake(data, size, max_size, glyphs, &width, &height);
    log_info("font texsize: %i:%ipx [size %f] type: %i", width, height, double(size), font_face);

    BakedFont font = {glyphs, 0, width, height};
    if (font_driver.create_texture) font.gl_name = font_driver.create_texture(bitmap, width, height);
    free(bitmap);
    if (!hashtable_insert(&font_cache, key, font)) log_alloc_failure(__func__, __LINE__);
    return hashtable_get(&font_cache, key);
}

unsigned char* font_bake(const unsigned char* data, float size, int max_size, BakedGlyph* glyphs, int* width,
                         int* height) {
    if (max_size < 64) max_size = 64;
    // The baker places glyphs row by row with a pixel between them: a bitmap narrower than the widest
    // glyph is never handed to it, as a glyph wider than a row would spill into the next.
    int need_width = 0, need_height = 0;
    stbtt_fontinfo info;
    if (stbtt_InitFont(&info, data, 0)) {
        float scale = stbtt_ScaleForPixelHeight(&info, size);
        for (int i = 0; i < FONT_GLYPH_COUNT; i++) {
            int x0, y0, x1, y1;
            stbtt_GetCodepointBitmapBox(&info, int(cp437_decode(uint8_t(FONT_FIRST_CHAR + i))), scale, scale,
                                        &x0, &y0, &x1, &y1);
            need_width = std::max(need_width, x1 - x0 + 2);
            need_height = std::max(need_height, y1 - y0 + 2);
        }
    }
    stbtt_bakedchar baked[FONT_GLYPH_COUNT] = {};
    int w = 64, h = 64;
    unsigned char* bitmap = nullptr;
    bool placed = false;
    for (;;) {
        auto* grown = static_cast<unsigned char*>(realloc(bitmap, size_t(w) * size_t(h)));
        if (!grown) log_alloc_failure("font_find", __LINE__);
        bitmap = grown;
        if (w >= need_width && h >= need_height) {
            placed = true;
            if (bake_glyphs(data, size, bitmap, w, h, baked) > 0) break;
        }
        // At the driver's limit the glyphs that fit are used; the rest stay unplaced.
        if (w >= max_size && h >= max_size) break;
        if (w < h)
            w = w * 2 < max_size ? w * 2 : max_size;
        else
            h = h * 2 < max_size ? h * 2 : max_size;
    }
    if (!placed) {
        memset(bitmap, 0, size_t(w) * size_t(h));
        log_error("The font's glyphs are too large for a %ipx texture at size %f; no text at that size",
                  max_size, double(size));
    }
    for (int i = 0; i < FONT_GLYPH_COUNT; i++)
        glyphs[i] = {baked[i].x0,   baked[i].y0,   baked[i].x1,      baked[i].y1,
                     baked[i].xoff, baked[i].yoff, baked[i].xadvance};
    *width = w;
    *height = h;
    return bitmap;
}

float font_width_n(const char* text, int length, float size) {
    const BakedFont* font = font_find(size);
    if (!font) return 0.0f;
    float pen = 0.0f, widest = 0.0f;
    for (int i = 0; i < length && text[i]; i++) {
        char c = text[i];
        if (c == '\n') {
            widest = fmaxf(widest, pen);
            pen = 0.0f;
        } else if (drawable(c)) {
            pen += glyph_of(font, c).advance;
        }
    }
    return fmaxf(widest, pen) + size * 0.125f;
}

float font_width(const char* text, float size) {
    return font_width_n(text, 0x7FFFFFFF, size);
}

int font_layout(const BakedFont* font, const char* text, int* offset, float x, float y, float size,
                float pen[2], int16_t* positions, int16_t* coords, int max_glyphs) {
    int count = 0;
    float tw = float(font->tex_width), th = float(font->tex_height);
    int i = *offset;
    for (; text[i] && count < max_glyphs; i++) {
        char c = text[i];
        if (c == '\n') {
            pen[0] = x;
            pen[1] += size;
            continue;
        }
        if (!drawable(c)) continue;
        const BakedGlyph& g = glyph_of(font, c);
        float left = floorf(pen[0] + g.x_offset + 0.5f), top = floorf(pen[1] + g.y_offset + 0.5f);
        float right = left + float(g.x1 - g.x0), bottom = top + float(g.y1 - g.y0);
        pen[0] += g.advance;
        const float vx[6] = {left, right, right, left, right, left};
        const float vy[6] = {y - bottom, y - bottom, y - top, y - bottom, y - top, y - top};
        const float s0 = float(g.x0) / tw * 8192.0f, s1 = float(g.x1) / tw * 8192.0f;
        const float t0 = float(g.y0) / th * 8192.0f, t1 = float(g.y1) / th * 8192.0f;
        const float vs[6] = {s0, s1, s1, s0, s1, s0};
        const float vt[6] = {t1, t1, t0, t1, t0, t0};
        int16_t* p = positions + count * VALUES_PER_GLYPH;
        int16_t* t = coords + count * VALUES_PER_GLYPH;
        for (int v = 0; v < 6; v++) {
            p[2 * v] = to_int16(vx[v]);
            p[2 * v + 1] = to_int16(vy[v]);
            t[2 * v] = to_int16(vs[v]);
            t[2 * v + 1] = to_int16(vt[v]);
        }
        count++;
    }
    *offset = i;
    return count;
}

void font_render(const char* text, float x, float y, float size) {
    const BakedFont* font = font_find(size);
    if (!font || !glyph_positions || !font_driver.draw) return;
    float pen[2] = {x, size * 0.75f};
    int offset = 0;
    // Long texts go out in batches of what the two arrays hold.
    while (text[offset]) {
        int count = font_layout(font, text, &offset, x, y, size, pen, glyph_positions, glyph_coords,
                                FONT_BATCH_GLYPHS);
        if (count > 0) font_driver.draw(font, glyph_positions, glyph_coords, count);
    }
}

void font_discard_all() {
    if (!font_cache.buckets) return;
    hashtable_each(&font_cache, [](const FontKey&, BakedFont& font) {
        if (font_driver.delete_texture && font.gl_name) font_driver.delete_texture(font.gl_name);
        free(font.glyphs);
    });
    hashtable_clear(&font_cache);
}

int font_cache_size() {
    return font_cache.buckets ? int(font_cache.entries) : 0;
}
