// SPDX-License-Identifier: GPL-3.0-or-later
// The default palette, the generated images and the fitting of images to a driver's limits.
#include "gfx/texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

uint32_t rgb(int r, int g, int b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

TEST(Palette, CellColours) {
    const struct {
        int column, row;
        uint32_t expected;
    } cases[] = {
        {0, 0, rgb(15, 15, 15)},    {7, 0, rgb(239, 239, 239)}, {3, 1, rgb(223, 0, 0)},
        {4, 1, rgb(255, 31, 31)},   {2, 2, rgb(159, 79, 0)},    {5, 3, rgb(255, 255, 95)},
        {6, 4, rgb(159, 255, 159)}, {1, 5, rgb(0, 95, 95)},     {4, 6, rgb(31, 31, 255)},
        {7, 7, rgb(255, 223, 255)}, {0, 7, rgb(31, 0, 31)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(palette_color(c.column, c.row), c.expected) << c.column << "," << c.row;
}

TEST(Palette, ImageHasSquaresWithTwoPixelGaps) {
    uint8_t* img = texture_palette_image();
    auto px = [&](int x, int y) { return img + 4 * (y * TEXTURE_PALETTE_SIZE + x); };
    EXPECT_EQ(px(6, 0)[3], 0);
    EXPECT_EQ(px(0, 6)[3], 0);
    EXPECT_EQ(px(7, 7)[3], 0);
    const uint8_t grey[4] = {15, 15, 15, 255};
    EXPECT_EQ(memcmp(px(5, 5), grey, 4), 0);
    EXPECT_EQ(memcmp(px(0, 0), grey, 4), 0);
    // Cell (4, 1) starts at pixel (32, 8).
    const uint8_t light_red[4] = {255, 31, 31, 255};
    EXPECT_EQ(memcmp(px(37, 13), light_red, 4), 0);
    EXPECT_EQ(px(38, 13)[3], 0);
    int opaque = 0;
    for (int i = 0; i < TEXTURE_PALETTE_SIZE * TEXTURE_PALETTE_SIZE; i++) opaque += img[4 * i + 3] == 255;
    EXPECT_EQ(opaque, 64 * 36);
    free(img);
}

TEST(FogGradient, BlackCentreWhiteRim) {
    uint8_t* img = texture_fog_gradient_image();
    auto px = [&](int col, int row) { return img + 4 * (row * TEXTURE_FOG_SIZE + col); };
    const uint8_t black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255};
    EXPECT_EQ(memcmp(px(256, 256), black, 4), 0);
    EXPECT_EQ(memcmp(px(256, 0), white, 4), 0);
    EXPECT_EQ(memcmp(px(0, 0), white, 4), 0);
    // Radius 128 is half way: 128 / 512 × 2 × 255 = 127.5, truncated.
    EXPECT_EQ(px(256 + 128, 256)[0], 127);
    EXPECT_EQ(px(256, 256 - 128)[1], 127);
    // Radius 255 is the last grey ring.
    EXPECT_EQ(px(256 + 255, 256)[2], 254);
    for (int i = 0; i < TEXTURE_FOG_SIZE * TEXTURE_FOG_SIZE; i++) ASSERT_EQ(img[4 * i + 3], 255);
    free(img);
}

// A texture owning a w × h image whose pixel (x, y) is (x, y, x + y, 255).
Texture ramp(int w, int h) {
    Texture t = {w, h, 0, static_cast<uint8_t*>(malloc(size_t(w) * h * 4))};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = t.pixels + 4 * (y * w + x);
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y), p[3] = 255;
        }
    return t;
}

TEST(ResizeForDriver, SizeRules) {
    const struct {
        int w, h, min_limit, driver_max;
        bool npot;
        int expected_w, expected_h;
    } cases[] = {
        {300, 200, 0, 16384, true, 300, 200},  // any size allowed
        {300, 200, 0, 16384, false, 512, 256}, // powers of two
        {300, 200, 0, 256, false, 256, 256},   // powers of two held to the driver maximum
        {300, 200, 0, 128, true, 128, 128},    // a file image larger than the maximum shrinks
        {300, 200, 300, 128, true, 300, 200},  // an image made in memory keeps its own size
        {300, 200, 300, 128, false, 300, 256}, // ... as the limit of its power-of-two sides
        {1, 1, 0, 16384, false, 1, 1},         {64, 64, 0, 16384, false, 64, 64},
        {1, 3, 0, 16384, false, 1, 4},
    };
    for (const auto& c : cases) {
        Texture t = ramp(c.w, c.h);
        bool resized = texture_resize_for_driver(&t, c.min_limit, c.driver_max, c.npot);
        EXPECT_EQ(t.width, c.expected_w) << c.w << "x" << c.h << " max " << c.driver_max;
        EXPECT_EQ(t.height, c.expected_h) << c.w << "x" << c.h << " max " << c.driver_max;
        EXPECT_EQ(resized, c.expected_w != c.w || c.expected_h != c.h);
        free(t.pixels);
    }
}

TEST(ResizeForDriver, NoPixelsIsNeverResized) {
    Texture t = {300, 200, 0, nullptr};
    EXPECT_FALSE(texture_resize_for_driver(&t, 0, 64, false));
    EXPECT_EQ(t.width, 300);
    EXPECT_EQ(t.height, 200);
}

TEST(Resample, BilinearWithoutHalfTexelOffset) {
    // 2 × 1 → 4 × 1: source x = 0, 0.5, 1, 1.5; the last column's right neighbour is past the image and
    // reads the last pixel.
    uint8_t src[8] = {0, 100, 200, 255, 100, 0, 50, 255};
    uint8_t dst[16];
    texture_resample(src, 2, 1, dst, 4, 1);
    const uint8_t expected[16] = {0, 100, 200, 255, 50, 50, 125, 255, 100, 0, 50, 255, 100, 0, 50, 255};
    EXPECT_EQ(memcmp(dst, expected, 16), 0);

    // 2 × 2 → 3 × 3 in one channel, pixels 0, 90 / 30, 120: the right neighbour of a row's last pixel
    // is the next row's first (linear addressing).
    uint8_t sq[16] = {0, 0, 0, 0, 90, 0, 0, 0, 30, 0, 0, 0, 120, 0, 0, 0};
    uint8_t out[36];
    texture_resample(sq, 2, 2, out, 3, 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_NEAR(out[4], 60, 1); // 2/3 of the way to 90
    EXPECT_EQ(out[8], 70);      // x = 4/3: 90 + 1/3 × (30 − 90), the wrapped neighbour
    EXPECT_EQ(out[12], 20);     // row 2/3: 2/3 × 30
}

TEST(QuadVertices, CornerOrderAndCoordinates) {
    float p[12], t[12];
    texture_quad_vertices(10, 50, 20, 30, 0.25f, 0.5f, 0.5f, 0.25f, p, t);
    const float ep[12] = {10, 50, 10, 20, 30, 20, 10, 50, 30, 20, 30, 50};
    const float et[12] = {0.25f, 0.5f, 0.25f, 0.75f, 0.75f, 0.75f, 0.25f, 0.5f, 0.75f, 0.75f, 0.75f, 0.5f};
    for (int i = 0; i < 12; i++) {
        EXPECT_FLOAT_EQ(p[i], ep[i]) << i;
        EXPECT_FLOAT_EQ(t[i], et[i]) << i;
    }
    // A quarter turn counter-clockwise moves the top-left corner (−w/2, +h/2) to (−h/2, −w/2).
    texture_rotated_vertices(100, 100, 20, 10, 3.14159265f / 2, p, t);
    EXPECT_NEAR(p[0], 95, 1e-4);
    EXPECT_NEAR(p[1], 90, 1e-4);
    EXPECT_NEAR(p[10], 95, 1e-4); // top-right (+w/2, +h/2) → (−h/2, +w/2)
    EXPECT_NEAR(p[11], 110, 1e-4);
    EXPECT_FLOAT_EQ(t[3], 1); // bottom-left shows (0, 1)
}

} // namespace
