// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts without a display: baking and its cache, the bitmap's growth, measuring and the glyph arrays.
#include "gfx/font.h"

#include "../render/support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct FakeDriver {
    int max_size = 4096;
    int created = 0, deleted = 0;
    std::vector<std::pair<int, int>> sizes; // of every texture made
    std::vector<int> batches;               // glyph count of every draw call
    std::vector<int16_t> positions;         // of the last draw call
};
FakeDriver fake;

class Font : public ::testing::Test {
  protected:
    FontDriver saved = font_driver;
    void SetUp() override {
        font_init_from(GW_SOURCE_DIR "/resources/fonts");
        font_discard_all();
        fake = FakeDriver{};
        font_driver.max_texture_size = [] { return fake.max_size; };
        font_driver.create_texture = [](const uint8_t*, int w, int h) {
            fake.sizes.push_back({w, h});
            return uint32_t(++fake.created);
        };
        font_driver.delete_texture = [](uint32_t) { fake.deleted++; };
        font_driver.draw = [](const BakedFont*, const int16_t* p, const int16_t*, int count) {
            fake.batches.push_back(count);
            fake.positions.assign(p, p + count * 12);
        };
        font_face = 0;
    }
    void TearDown() override {
        font_discard_all();
        font_driver = saved;
        font_face = 0;
    }
    static float advance(char c, float size) { return font_find(size)->glyphs[c - FONT_FIRST_CHAR].advance; }
};

TEST_F(Font, BakesOncePerFaceAndEffectiveSizeAndLogsIt) {
    LogCapture log;
    BakedFont* a = font_find(16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(font_find(16), a);
    EXPECT_EQ(fake.created, 1);
    EXPECT_NE(log.text().find("font texsize: 128:256px [size 16.000000] type: 0"), std::string::npos)
        << log.text();

    // The Terminal face is baked half as large again: size 20 is the key (1, 30).
    font_face = 1;
    BakedFont* b = font_find(20);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_NE(log.text().find("[size 30.000000] type: 1"), std::string::npos) << log.text();
    EXPECT_EQ(font_find(20), b);
    EXPECT_EQ(fake.created, 2);
    EXPECT_EQ(font_cache_size(), 2);

    font_face = 2;
    EXPECT_EQ(font_find(20), nullptr);
    EXPECT_EQ(font_width("abc", 20), 0.0f);
}

TEST_F(Font, BitmapGrowsWidthThenHeightUpToTheDriverLimit) {
    font_find(60);
    ASSERT_EQ(fake.sizes.size(), 1u);
    // 64 × 64, 64 × 128, 128 × 128, 128 × 256, 256 × 256, …: never wider than high.
    auto [w, h] = fake.sizes[0];
    EXPECT_TRUE(w == h || h == 2 * w) << w << "x" << h;
    EXPECT_GT(w, 64);

    // At the limit the glyphs that fit are kept; the rest stay unplaced and are still measured.
    fake.max_size = 64;
    BakedFont* cramped = font_find(100);
    ASSERT_NE(cramped, nullptr);
    EXPECT_EQ(fake.sizes.back(), std::make_pair(64, 64));
    EXPECT_GE(font_width("W@W@W@", 100), 0.0f);
    font_render("W@W@W@~", 0, 100, 100);
}

TEST_F(Font, WidthRules) {
    const float size = 16, tail = size / 8;
    struct Case {
        const char* text;
        float expected;
    } cases[] = {
        {"", tail},
        {"\n", tail},
        {"ab", advance('a', size) + advance('b', size) + tail},
        {"a\nabc", 3 * advance('a', size) + tail}, // monospaced face: the longer second line wins
        {"abc\na", 3 * advance('a', size) + tail},
        {"a\x80\xff\xe9"
         "b",
         5 * advance('a', size) + tail}, // 128 … 255 are code page 437 characters
        {"a\x01\t\x1e"
         "b",
         advance('a', size) + advance('b', size) + tail}, // control bytes skipped
        {"\x1f", advance('\x1f', size) + tail},           // 31 is baked
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(font_width(c.text, size), c.expected) << '"' << c.text << '"';
    EXPECT_FLOAT_EQ(font_width_n("abcdef", 2, size), font_width("ab", size));
    EXPECT_FLOAT_EQ(font_width_n("ab", 40, size), font_width("ab", size)); // stops at the zero byte
}

TEST_F(Font, BytesAboveAsciiAreTheCodePageCharactersOfTheFace) {
    // ü, é, ß, the box piece ╬ and the full block █ all have outlines; NBSP (255) has none.
    const BakedFont* font = font_find(24);
    for (unsigned char byte : {0x81, 0x82, 0xE1, 0xCE, 0xDB}) {
        const BakedGlyph& g = font->glyphs[byte - FONT_FIRST_CHAR];
        EXPECT_GT(g.x1, g.x0) << int(byte);
        EXPECT_GT(g.y1, g.y0) << int(byte);
    }
    const BakedGlyph& space = font->glyphs[0xFF - FONT_FIRST_CHAR];
    EXPECT_EQ(space.x1, space.x0);
    EXPECT_FLOAT_EQ(space.advance, font->glyphs[' ' - FONT_FIRST_CHAR].advance);
}

TEST_F(Font, LayoutPlacesGlyphsBelowTheTopLeftCorner) {
    const float size = 20, x = 100, y = 300;
    BakedFont* font = font_find(size);
    const BakedGlyph& g = font->glyphs['A' - FONT_FIRST_CHAR];
    int16_t p[24], t[24];
    float pen[2] = {x, size * 0.75f};
    int offset = 0;
    ASSERT_EQ(font_layout(font, "\nA", &offset, x, y, size, pen, p, t, FONT_BATCH_GLYPHS), 1);
    EXPECT_EQ(offset, 2);
    // The newline moved the baseline one size down before the glyph.
    float left = floorf(x + g.x_offset + 0.5f), top = floorf(size * 1.75f + g.y_offset + 0.5f);
    float bottom = top + float(g.y1 - g.y0);
    EXPECT_EQ(p[0], int16_t(left));
    EXPECT_EQ(p[1], int16_t(y - bottom));
    EXPECT_EQ(p[2], int16_t(left + float(g.x1 - g.x0)));
    EXPECT_EQ(p[5], int16_t(y - top));
    EXPECT_EQ(t[0], int16_t(float(g.x0) / float(font->tex_width) * 8192));
    EXPECT_EQ(t[1], int16_t(float(g.y1) / float(font->tex_height) * 8192));
    EXPECT_FLOAT_EQ(pen[0], x + g.advance);

    // Far off screen the 16-bit vertices are pinned, not wrapped around.
    pen[0] = 1e6f;
    offset = 0;
    ASSERT_EQ(font_layout(font, "A", &offset, 1e6f, -1e6f, size, pen, p, t, 1), 1);
    EXPECT_EQ(p[0], 32767);
    EXPECT_EQ(p[1], -32768);
}

TEST_F(Font, RenderDrawsOnlyGlyphsInBatchesTheArraysHold) {
    font_render("\n", 0, 100, 16);
    font_render("\x01\x1e", 0, 100, 16);
    EXPECT_TRUE(fake.batches.empty()); // nothing to draw, no draw call
    font_render("\x80\xff\x01", 0, 100, 16);
    EXPECT_EQ(fake.batches, std::vector<int>{2}); // the code page's two, not the control byte
    fake.batches.clear();

    std::string longer(1000, 'x');
    longer[500] = '\n';
    font_render(longer.c_str(), 0, 100, 16);
    EXPECT_EQ(fake.batches, (std::vector<int>{341, 341, 317}));
}

TEST_F(Font, DiscardReleasesEverythingAndBakesAgainOnUse) {
    font_find(16);
    font_find(24);
    font_discard_all();
    EXPECT_EQ(fake.deleted, 2);
    EXPECT_EQ(font_cache_size(), 0);
    EXPECT_NE(font_find(16), nullptr);
    EXPECT_EQ(fake.created, 3);
}

TEST_F(Font, MinimisedWindowSizesAreSafe) {
    // A window of height 0 or 1 gives text size 0: nothing advances, nothing is drawn out of place.
    EXPECT_EQ(font_width("text", 0), 0.0f);
    font_render("text", 0, 0, 0);
    // Sizes no caller should pass bake as size 0 instead of a negative height.
    for (float size : {-5.0f, NAN, INFINITY}) {
        EXPECT_EQ(font_find(size), font_find(0));
        font_render("text", 0, 0, size);
    }
    EXPECT_EQ(fake.created, 1);
}

// ---- Damaged faces ----

std::vector<uint8_t> shipped_face(const char* name) {
    std::string path = std::string(GW_SOURCE_DIR "/resources/fonts/") + name;
    FILE* f = fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

// Checks a face held in a buffer of exactly its size (so that a read past it is caught) and bakes it
// when it is accepted; the reason when it is refused.
std::string check_and_bake(const std::vector<uint8_t>& face) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[face.size() ? face.size() : 1]);
    if (!face.empty()) memcpy(copy.get(), face.data(), face.size());
    char why[160] = "";
    if (!font_check(copy.get(), face.size(), why, sizeof why)) return why[0] ? why : "(no reason)";
    BakedGlyph glyphs[FONT_GLYPH_COUNT];
    int w = 0, h = 0;
    free(font_bake(copy.get(), 16, 1024, glyphs, &w, &h));
    return "";
}

TEST(FontCheck, TheShippedFacesPass) {
    for (const char* name : {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"}) {
        std::vector<uint8_t> face = shipped_face(name);
        ASSERT_FALSE(face.empty()) << name;
        EXPECT_EQ(check_and_bake(face), "") << name;
    }
}

TEST(FontCheck, TruncatedAndBitFlippedFacesAreRefusedOrBakeSafely) {
    const std::vector<uint8_t> good = shipped_face("DejaVuSansMono.ttf");
    ASSERT_FALSE(good.empty());
    // Cut inside the table directory, the tables, the outlines: refused with a reason.
    struct Cut {
        size_t length;
        const char* reason;
    } cuts[] = {
        {0, "the table directory is cut short"},
        {40, "the table directory is cut short"},
        {good.size() / 2, "lies outside the file"},
    };
    for (const Cut& c : cuts) {
        std::vector<uint8_t> face(good.begin(), good.begin() + long(c.length));
        EXPECT_NE(check_and_bake(face).find(c.reason), std::string::npos)
            << c.length << ": " << check_and_bake(face);
    }
    // A flipped high bit in the offset of each table the baker reads sends it outside the file.
    size_t tables = size_t(good[4] << 8 | good[5]);
    int flipped = 0;
    for (size_t t = 0; t < tables; t++) {
        const uint8_t* record = &good[12 + 16 * t];
        std::string tag(reinterpret_cast<const char*>(record), 4);
        if (std::string("cmap head hhea hmtx loca glyf maxp").find(tag) == std::string::npos) continue;
        std::vector<uint8_t> face = good;
        face[12 + 16 * t + 8] ^= 0x80;
        EXPECT_EQ(check_and_bake(face), "table '" + tag + "' lies outside the file");
        flipped++;
    }
    EXPECT_EQ(flipped, 7);
    // Single bit flips all over the file: each face is refused or bakes without a read outside it or an
    // assertion (the sanitized build catches both). Most land in what the baker never reads (hinting,
    // other characters, names), so only some are refused.
    std::mt19937 rng(38);
    int refused = 0;
    for (int i = 0; i < 300; i++) {
        std::vector<uint8_t> face = good;
        // Half of them in the first 4 KiB, where the directory, the headers and the character map lie.
        size_t at = i % 2 ? rng() % face.size() : rng() % 4096;
        face[at] ^= uint8_t(1u << (rng() % 8));
        refused += !check_and_bake(face).empty();
    }
    EXPECT_GT(refused, 0);
}

TEST_F(Font, ADamagedFaceIsReplacedByTheOtherAndTwoAreFatal) {
    char pattern[] = "/tmp/gravelwing-fonts-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    std::string dir = pattern;
    std::vector<uint8_t> good = shipped_face("DejaVuSansMono.ttf");
    auto put = [&](const char* name, size_t length) {
        FILE* f = fopen((dir + "/" + name).c_str(), "wb");
        fwrite(good.data(), 1, length, f);
        fclose(f);
    };
    put("DejaVuSansMono.ttf", good.size());
    put("DejaVuSansMono-Bold.ttf", 1000);
    {
        LogCapture log;
        font_init_from(dir.c_str());
        EXPECT_NE(log.text().find("DejaVuSansMono-Bold.ttf refused: "), std::string::npos) << log.text();
        font_face = 1;
        EXPECT_GT(font_width("abc", 16), 16.0f / 8); // drawn in the other face
        font_face = 0;
        font_discard_all();
    }
    put("DejaVuSansMono.ttf", 1000);
    EXPECT_EXIT(font_init_from(dir.c_str()), testing::ExitedWithCode(1), "No usable font");
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    font_init_from(GW_SOURCE_DIR "/resources/fonts");
}

} // namespace
