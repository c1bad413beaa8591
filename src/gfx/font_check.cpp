// SPDX-License-Identifier: GPL-3.0-or-later
// font_check.cpp -- a TrueType file checked against every read the baker will make of it: stb_truetype
// trusts the file's offsets and counts, so a damaged font would send it outside the data or into an
// assertion.
#include "gfx/font.h"

#include "sim/text_cp437.h"

#include <stb_truetype.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    char* why;
    size_t why_size;

    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        vsnprintf(why, why_size, format, args);
        va_end(args);
        return false;
    }
    bool has(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
    uint16_t u16(size_t at) const { return uint16_t(data[at] << 8 | data[at + 1]); }
    int16_t s16(size_t at) const { return int16_t(u16(at)); }
    uint32_t u32(size_t at) const { return uint32_t(u16(at)) << 16 | u16(at + 2); }
};

// The character the baker draws for the i-th byte of its range: the bytes are code page 437.
uint32_t baked_code_point(int i) {
    return cp437_decode(uint8_t(FONT_FIRST_CHAR + i));
}

struct Table {
    uint32_t offset = 0, length = 0;
};

struct Font {
    Table cmap, head, hhea, hmtx, loca, glyf, maxp;
    uint32_t index_map = 0; // the cmap subtable stb_truetype chooses
    int num_glyphs = 0, long_metrics = 0, loca_format = 0;
};

// The first record with the tag, as stb_truetype's own search finds it.
bool find_table(Reader& r, const char* tag, Table* out) {
    uint16_t count = r.u16(4);
    for (uint32_t i = 0; i < count; i++) {
        size_t record = 12 + 16 * size_t(i);
        if (memcmp(r.data + record, tag, 4) != 0) continue;
        out->offset = r.u32(record + 8);
        out->length = r.u32(record + 12);
        if (!r.has(out->offset, out->length)) return r.fail("table '%s' lies outside the file", tag);
        return true;
    }
    return r.fail("no '%s' table", tag);
}

// The byte range of glyph `g` in the file (empty for a glyph without outline).
bool glyph_range(Reader& r, const Font& f, int g, uint32_t* start, uint32_t* end) {
    uint32_t a, b;
    if (f.loca_format == 0) {
        a = uint32_t(r.u16(f.loca.offset + 2 * size_t(g))) * 2;
        b = uint32_t(r.u16(f.loca.offset + 2 * size_t(g) + 2)) * 2;
    } else {
        a = r.u32(f.loca.offset + 4 * size_t(g));
        b = r.u32(f.loca.offset + 4 * size_t(g) + 4);
    }
    if (a > b || b > f.glyf.length) return r.fail("glyph %d lies outside the outlines", g);
    *start = f.glyf.offset + a;
    *end = f.glyf.offset + b;
    return true;
}

// The outline of glyph `g` as the shape reader walks it; composites down to `depth` levels, and at most
// `parts` glyphs in all (the shape reader would build every one of them).
bool check_glyph(Reader& r, const Font& f, int g, int depth, int* parts) {
    if (--*parts < 0) return r.fail("glyph %d is made of too many parts", g);
    uint32_t at = 0, end = 0;
    if (!glyph_range(r, f, g, &at, &end)) return false;
    if (at == end) return true;
    if (end - at < 10) return r.fail("glyph %d is cut short", g);
    int contours = r.s16(at);
    if (r.s16(at + 2) > r.s16(at + 6) || r.s16(at + 4) > r.s16(at + 8))
        return r.fail("glyph %d has an inverted box", g);
    if (contours >= 0) {
        size_t p = at + 10;
        if (contours == 0) return true;
        if (p + 2 * size_t(contours) + 2 > end) return r.fail("glyph %d is cut short", g);
        int last = -1;
        for (int c = 0; c < contours; c++) {
            int e = r.u16(p + 2 * size_t(c));
            // The shape reader counts points by these ends; a step back would overrun its buffer.
            if (e <= last) return r.fail("glyph %d has contours out of order", g);
            last = e;
        }
        size_t points = size_t(last) + 1;
        p += 2 * size_t(contours);
        p += 2 + r.u16(p); // instructions
        // Flags with their repeats, then the x and y coordinates they announce.
        size_t x_bytes = 0, y_bytes = 0;
        for (size_t n = 0; n < points;) {
            if (p >= end) return r.fail("glyph %d is cut short", g);
            uint8_t flag = r.data[p++];
            size_t repeat = 1;
            if (flag & 8) {
                if (p >= end) return r.fail("glyph %d is cut short", g);
                repeat += r.data[p++];
            }
            if (repeat > points - n) repeat = points - n; // the reader stops at the last point
            size_t x = flag & 2 ? 1 : flag & 16 ? 0 : 2, y = flag & 4 ? 1 : flag & 32 ? 0 : 2;
            x_bytes += x * repeat;
            y_bytes += y * repeat;
            n += repeat;
        }
        if (p + x_bytes + y_bytes > end) return r.fail("glyph %d is cut short", g);
        return true;
    }
    // A composite: parts of other glyphs, each placed by offsets and an optional scale.
    if (depth >= 8) return r.fail("glyph %d nests its parts too deeply (a loop?)", g);
    size_t p = at + 10;
    for (;;) {
        if (p + 4 > end) return r.fail("glyph %d is cut short", g);
        uint16_t flags = r.u16(p);
        int part = r.u16(p + 2);
        p += 4 + (flags & 1 ? 4 : 2);
        if (flags & 8)
            p += 2;
        else if (flags & 64)
            p += 4;
        else if (flags & 128)
            p += 8;
        if (p > end) return r.fail("glyph %d is cut short", g);
        // Only offsets place a part: matched points (flag 2 clear) the shape reader does not know.
        if (!(flags & 2)) return r.fail("glyph %d places a part by points", g);
        if (part >= f.num_glyphs) return r.fail("glyph %d uses a glyph that does not exist", g);
        if (!check_glyph(r, f, part, depth + 1, parts)) return false;
        if (!(flags & 32)) return true;
    }
}

// The subtable the baker will look characters up in, and every byte such a lookup may read.
bool check_cmap(Reader& r, Font* f) {
    const Table& t = f->cmap;
    if (t.length < 4) return r.fail("the character map is cut short");
    size_t records = r.u16(t.offset + 2);
    if (4 + 8 * records > t.length) return r.fail("the character map is cut short");
    uint32_t chosen = 0;
    for (size_t i = 0; i < records; i++) {
        size_t record = t.offset + 4 + 8 * i;
        uint16_t platform = r.u16(record), encoding = r.u16(record + 2);
        // The baker's choice: the last Unicode or Microsoft Unicode record.
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) chosen = r.u32(record + 4);
    }
    if (chosen == 0) return r.fail("no Unicode character map");
    if (chosen > t.length - 4) return r.fail("the character map lies outside its table");
    size_t at = t.offset + chosen, room = t.length - chosen;
    uint16_t format = r.u16(at);
    f->index_map = uint32_t(at);
    switch (format) {
    case 0:
        if (room < 6 + 256 || r.u16(at + 2) > room) return r.fail("the character map is cut short");
        return true;
    case 6:
        if (room < 10 || 10 + 2 * size_t(r.u16(at + 8)) > room)
            return r.fail("the character map is cut short");
        return true;
    case 4: {
        if (room < 14) return r.fail("the character map is cut short");
        size_t segments = r.u16(at + 6) / 2;
        if (segments == 0 || 16 + 8 * segments > room) return r.fail("the character map is cut short");
        // The binary search steps by these: they must be what the segment count says they are.
        size_t range = 1, selector = 0;
        while (range * 2 <= segments) range *= 2, selector++;
        if (r.u16(at + 8) != 2 * range || r.u16(at + 10) != selector ||
            r.u16(at + 12) != 2 * (segments - range))
            return r.fail("the character map's search fields do not fit its segments");
        size_t ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
               ranges = deltas + 2 * segments;
        for (size_t s = 0; s < segments; s++) {
            uint16_t first = r.u16(starts + 2 * s), last = r.u16(ends + 2 * s),
                     offset = r.u16(ranges + 2 * s);
            if (offset == 0 || first > last) continue;
            // Glyph numbers of the baked characters, read through the segment's offset.
            for (int i = 0; i < FONT_GLYPH_COUNT; i++) {
                uint32_t c = baked_code_point(i);
                if (c < first || c > last) continue;
                size_t where = ranges + 2 * s + offset + 2 * size_t(c - first);
                if (where + 2 > t.offset + t.length) return r.fail("the character map points outside itself");
            }
        }
        return true;
    }
    case 12:
    case 13:
        if (room < 16 || size_t(r.u32(at + 12)) > (room - 16) / 12)
            return r.fail("the character map is cut short");
        return true;
    default:
        return r.fail("character map format %u is not read here", format);
    }
}

} // namespace

bool font_check(const uint8_t* data, size_t size, char* why, size_t why_size) {
    Reader r = {data, size, why, why_size};
    if (why_size) why[0] = 0;
    if (size < 12 || 12 + 16 * size_t(r.u16(4)) > size) return r.fail("the table directory is cut short");
    uint32_t tag = r.u32(0);
    // TrueType outlines only: the other kind's reader takes its sizes on trust from the file.
    if (tag != 0x00010000 && tag != 0x74727565) return r.fail("not a TrueType font");
    Font f;
    if (!find_table(r, "cmap", &f.cmap) || !find_table(r, "head", &f.head) ||
        !find_table(r, "hhea", &f.hhea) || !find_table(r, "hmtx", &f.hmtx) ||
        !find_table(r, "loca", &f.loca) || !find_table(r, "glyf", &f.glyf) || !find_table(r, "maxp", &f.maxp))
        return false;
    if (f.head.length < 54 || f.hhea.length < 36 || f.maxp.length < 6)
        return r.fail("a header table is cut short");
    int units = r.u16(f.head.offset + 18);
    f.loca_format = r.u16(f.head.offset + 50);
    if (units < 16 || units > 16384) return r.fail("%d units per em", units);
    if (f.loca_format > 1) return r.fail("glyph location format %d", f.loca_format);
    f.num_glyphs = r.u16(f.maxp.offset + 4);
    f.long_metrics = r.u16(f.hhea.offset + 34);
    if (f.num_glyphs == 0 || f.long_metrics == 0 || f.long_metrics > f.num_glyphs)
        return r.fail("%d glyphs with %d metrics", f.num_glyphs, f.long_metrics);
    // The pixel scale is the size over ascent minus descent: bounded, so that glyph boxes stay sane.
    int height = r.s16(f.hhea.offset + 4) - r.s16(f.hhea.offset + 6);
    if (height < units / 16) return r.fail("a line height of %d units", height);
    if (4 * size_t(f.long_metrics) + 2 * size_t(f.num_glyphs - f.long_metrics) > f.hmtx.length)
        return r.fail("the metrics are cut short");
    if (size_t(f.num_glyphs + 1) * (f.loca_format ? 4 : 2) > f.loca.length)
        return r.fail("the glyph locations are cut short");
    if (!check_cmap(r, &f)) return false;

    // Now the library may look the characters up; every glyph they name must hold.
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, data, 0)) return r.fail("the font library refuses it");
    for (int i = 0; i < FONT_GLYPH_COUNT; i++) {
        int c = int(baked_code_point(i));
        int g = stbtt_FindGlyphIndex(&info, c);
        if (g < 0 || g >= f.num_glyphs)
            return r.fail("character U+%04X maps to glyph %d of %d", c, g, f.num_glyphs);
        int parts = 256;
        if (!check_glyph(r, f, g, 0, &parts)) return false;
        // Every point, and every point a part is moved to, inside the glyph's box: the rasteriser
        // draws into a bitmap of the box's size.
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_vertex* vertices = nullptr;
        int count = stbtt_GetGlyphShape(&info, g, &vertices);
        bool inside = true;
        if (count > 0 && stbtt_GetGlyphBox(&info, g, &x0, &y0, &x1, &y1))
            for (int v = 0; v < count && inside; v++) {
                const stbtt_vertex& p = vertices[v];
                inside = p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1 &&
                         (p.type != STBTT_vcurve || (p.cx >= x0 && p.cx <= x1 && p.cy >= y0 && p.cy <= y1));
            }
        else if (count > 0)
            inside = false;
        stbtt_FreeShape(&info, vertices);
        if (!inside) return r.fail("glyph %d reaches outside its box", g);
    }
    return true;
}
