// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts on a real context: text drawn where it belongs with the state left clean, and a window resize
// discarding what was baked.
#include "gfx/font.h"

#include "render/matrix.h"
#include "support/gl_context.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

constexpr int W = 160, H = 80;

TEST(FontGl, DrawsBelowTheTopLeftCornerAndLeavesTheStateClean) {
    ASSERT_TRUE(gl_context_open(W, H));
    font_init_from(GW_SOURCE_DIR "/resources/fonts");
    matrix_set_2d_projection(W, H);
    matrix_upload();
    matrix_upload_projection();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    // Top-left corner at (10, 70), y up: the glyphs lie between y = 70 and y = 70 − 20.
    font_render("HHHH", 10, 70, 20);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    std::vector<uint8_t> img = gl_read_image(W, H);
    int lit = 0, outside = 0;
    for (int row = 0; row < H; row++)
        for (int x = 0; x < W; x++) {
            if (img[(size_t(row) * W + x) * 4] < 128) continue;
            int y = H - 1 - row; // window y, up
            bool inside = x >= 10 && x <= 10 + int(font_width("HHHH", 20)) && y <= 70 && y >= 50;
            (inside ? lit : outside)++;
        }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(outside, 0);
    font_discard_all();
    gl_context_close();
}

TEST(FontGl, ResizingTheWindowDiscardsBakedFonts) {
    ASSERT_TRUE(gl_context_open(W, H, true));
    window_register_callbacks(window);
    font_init_from(GW_SOURCE_DIR "/resources/fonts");
    font_find(16);
    font_find(32);
    ASSERT_EQ(font_cache_size(), 2);
    glfwSetWindowSize(window, 2 * W, 2 * H);
    // The framebuffer callback reports the new size; Xvfb answers within a few polls.
    for (int i = 0; i < 500 && settings.yres != 2 * H; i++) glfwWaitEventsTimeout(0.01);
    EXPECT_EQ(settings.yres, 2 * H);
    EXPECT_EQ(font_cache_size(), 0);
    gl_context_close();
}

} // namespace
