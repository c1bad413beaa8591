// SPDX-License-Identifier: GPL-3.0-or-later
// Every image of the texture set decodes at its expected size; both fonts bake with stb_truetype.
#include <gtest/gtest.h>

#include <cstdlib>
#include <lodepng.h>
#include <string>
#include <vector>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "core/file.h"

namespace {

std::string resource(const char* path) {
    return std::string(GW_SOURCE_DIR) + "/resources/" + path;
}

struct Image {
    std::vector<unsigned char> rgba;
    unsigned width = 0, height = 0;
    unsigned error = 0;

    unsigned char alpha(unsigned x, unsigned y) const { return rgba[(size_t(y) * width + x) * 4 + 3]; }
};

Image decode(const char* path) {
    Image image;
    image.error = lodepng::decode(image.rgba, image.width, image.height, resource(path));
    return image;
}

struct ImageSize {
    const char* path;
    unsigned width, height;
};

// Every file the texture loader reads, with the size the HUD and menus were drawn for.
const ImageSize TEXTURE_SET[] = {
    {"png/splash.png", 512, 384},     {"png/health.png", 64, 64},       {"png/block.png", 64, 64},
    {"png/grenade.png", 64, 64},      {"png/semiammo.png", 64, 64},     {"png/smgammo.png", 64, 64},
    {"png/shotgunammo.png", 64, 64},  {"png/semi.png", 512, 512},       {"png/smg.png", 512, 512},
    {"png/shotgun.png", 512, 512},    {"png/white.png", 8, 8},          {"png/target.png", 16, 16},
    {"png/indicator.png", 128, 128},  {"png/player.png", 32, 32},       {"png/medical.png", 32, 32},
    {"png/intel.png", 32, 32},        {"png/command.png", 32, 32},      {"png/tracer.png", 32, 32},
    {"png/ui/wait.png", 64, 64},      {"png/ui/join.png", 64, 64},      {"png/ui/reload.png", 64, 64},
    {"png/ui/bg.png", 512, 512},      {"png/ui/input.png", 128, 32},    {"png/ui/box_empty.png", 32, 32},
    {"png/ui/box_check.png", 32, 32}, {"png/ui/collapsed.png", 32, 32}, {"png/ui/expanded.png", 32, 32},
    {"png/ui/flags.png", 512, 512},   {"png/ui/alert.png", 64, 64},
};

TEST(Images, EveryTextureDecodesAtItsSizeAndShowsSomething) {
    for (const ImageSize& expected : TEXTURE_SET) {
        SCOPED_TRACE(expected.path);
        Image image = decode(expected.path);
        ASSERT_EQ(image.error, 0u) << lodepng_error_text(image.error);
        EXPECT_EQ(image.width, expected.width);
        EXPECT_EQ(image.height, expected.height);
        size_t visible = 0;
        for (unsigned y = 0; y < image.height; y++)
            for (unsigned x = 0; x < image.width; x++) visible += image.alpha(x, y) > 0;
        EXPECT_GT(visible, 0u) << "an image with no visible pixel";
    }
}

TEST(Images, TiledAndStretchedImagesHaveTheEdgesTheirDrawingNeeds) {
    // The menu background repeats: it must be fully opaque, or the screen behind shows through.
    Image bg = decode("png/ui/bg.png");
    ASSERT_EQ(bg.error, 0u);
    for (unsigned y = 0; y < bg.height; y++)
        for (unsigned x = 0; x < bg.width; x++) ASSERT_EQ(bg.alpha(x, y), 255) << x << "," << y;
    // The sights' outer columns are stretched across the rest of the window: they must stay clear,
    // while the aim point at the centre is not covered either.
    for (const char* sight : {"png/semi.png", "png/smg.png", "png/shotgun.png"}) {
        SCOPED_TRACE(sight);
        Image image = decode(sight);
        ASSERT_EQ(image.error, 0u);
        for (unsigned y = 0; y < image.height; y++) {
            EXPECT_EQ(image.alpha(0, y), 0);
            EXPECT_EQ(image.alpha(image.width - 1, y), 0);
        }
    }
    Image semi = decode("png/semi.png");
    EXPECT_EQ(semi.alpha(256, 200), 0) << "the rifle's aperture must be open above the post";
}

TEST(Images, FlagSheetHasAFlagInEveryUsedCellAndNothingElse) {
    Image sheet = decode("png/ui/flags.png");
    ASSERT_EQ(sheet.error, 0u);
    // Cells are 9/128 of the width and 3/64 of the height: 36 × 24 pixels on a 512 × 512 sheet.
    const int country_count = 251;
    auto cell_opaque = [&](int column, int row) {
        int x0 = column * 36, y0 = row * 24;
        for (int y = y0; y < y0 + 24; y++)
            for (int x = x0; x < x0 + 36; x++)
                if (sheet.alpha(x, y) != 255) return false;
        return true;
    };
    for (int k = 0; k < country_count; k++) EXPECT_TRUE(cell_opaque(k % 14, k / 14)) << "flag " << k;
    EXPECT_TRUE(cell_opaque(0, 20)) << "the no-country flag";
    // The cell after the last flag stays empty, so a wrong index shows as a gap, not a wrong flag.
    EXPECT_EQ(sheet.alpha((country_count % 14) * 36 + 18, (country_count / 14) * 24 + 12), 0);
}

TEST(Fonts, BothFacesBakeTheDrawnCharacterRange) {
    for (const char* path : {"fonts/DejaVuSansMono.ttf", "fonts/DejaVuSansMono-Bold.ttf"}) {
        SCOPED_TRACE(path);
        size_t length = 0;
        char* data = file_try_load(resource(path).c_str(), &length);
        ASSERT_NE(data, nullptr);
        auto* bytes = reinterpret_cast<unsigned char*>(data);
        stbtt_fontinfo info;
        ASSERT_TRUE(stbtt_InitFont(&info, bytes, stbtt_GetFontOffsetForIndex(bytes, 0)));
        for (int c = 32; c < 127; c++) EXPECT_NE(stbtt_FindGlyphIndex(&info, c), 0) << "character " << c;
        // The text renderer bakes characters 31 ... 254; at the menu size they fit a 256 × 256 bitmap.
        std::vector<unsigned char> bitmap(256 * 256);
        stbtt_bakedchar glyphs[224];
        EXPECT_GT(stbtt_BakeFontBitmap(bytes, 0, 16, bitmap.data(), 256, 256, 31, 224, glyphs), 0);
        free(data);
    }
}

} // namespace
