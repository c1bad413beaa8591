// SPDX-License-Identifier: GPL-3.0-or-later
// Textures on a real context: PNG loading, the generated set, filtering, and the 2D helpers' state.
#include "gfx/texture.h"

#include "core/file.h"
#include "render/matrix.h"
#include "support/gl_context.h"

#include "../render/support/log_capture.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Exercises texture loading and drawing against a real context, checking results by reading pixels
// back. The suite opens one context of SIZE by SIZE pixels and shares it, so GL state set by one
// test lasts into the next. Before each test the fixture therefore resets projection, depth test
// and colour buffer. A pixel that nothing covers then reads as 0.
constexpr int SIZE = 64;

class TextureGl : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gl_context_open(SIZE, SIZE)); }
    static void TearDownTestSuite() { gl_context_close(); }
    void SetUp() override {
        matrix_set_2d_projection(SIZE, SIZE);
        matrix_upload();
        matrix_upload_projection();
        // Without this, depth values left by an earlier draw could hide a later one, since only
        // the colour buffer is cleared.
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Writes a w × h PNG whose pixels are all (r, g, b, a) and returns its path.
    static std::string write_png(const char* name, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = a;
        std::string path = std::string(testing::TempDir()) + name;
        // EXPECT and not ASSERT: a fatal assertion returns void, which a function returning a
        // string can't do. lodepng reports success as 0.
        EXPECT_EQ(lodepng_encode32_file(path.c_str(), px.data(), unsigned(w), unsigned(h)), 0u);
        return path;
    }
    // Leaves no texture bound on return. GL's default magnification filter is GL_LINEAR, so a
    // GL_NEAREST answer shows that the filter was set explicitly.
    static GLint filter_of(uint32_t name) {
        GLint filter = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
        glBindTexture(GL_TEXTURE_2D, 0);
        return filter;
    }
};

TEST_F(TextureGl, LoadsAPngAndDrawsItOverBlending) {
    Texture t = {};
    // The temporary path string lives until the end of this full expression, so the pointer holds
    // for the whole call.
    texture_load_png(&t, write_png("green.png", 300, 200, 0, 255, 0, 255).c_str());
    ASSERT_NE(t.gl_name, 0u);
    // This driver takes any size, so the image keeps its own.
    EXPECT_EQ(t.width, 300);
    EXPECT_EQ(t.height, 200);
    ASSERT_NE(t.pixels, nullptr);
    EXPECT_EQ(t.pixels[1], 255);
    EXPECT_EQ(filter_of(t.gl_name), GL_NEAREST);

    // Switched on beforehand so that the checks after the draw show it leaves blending off.
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    // The y argument is the top edge and the height runs downwards: this covers x 16 to 48 and y
    // 16 to 48.
    texture_draw(&t, 16, 48, 32, 32);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(gl_read_pixel(32, 32), 0x00FF00u);
    EXPECT_EQ(gl_read_pixel(8, 8), 0u);   // outside the rectangle
    EXPECT_EQ(gl_read_pixel(32, 52), 0u); // above its top edge at y = 48

    // The current colour multiplies the texture.
    glColor4f(1, 1, 1, 0.5f);
    texture_draw(&t, 0, 64, 64, 64);
    // Half alpha over the black background: 255 × 0.5 = 127.5, read back as 0x80. Unblended green
    // would give 0xFF.
    EXPECT_EQ(gl_read_pixel(4, 4), 0x008000u);
    glColor4f(1, 1, 1, 1);
}

TEST_F(TextureGl, UndecodableImageWarnsAndHasNoName) {
    std::string path = std::string(testing::TempDir()) + "broken.png";
    // 15 bytes is the text without its terminating zero.
    ASSERT_TRUE(file_write(path.c_str(), "\x89PNG not really", 15));
    LogCapture log;
    Texture t = {};
    texture_load_png(&t, path.c_str());
    EXPECT_EQ(t.gl_name, 0u);
    EXPECT_EQ(t.pixels, nullptr);
    EXPECT_EQ(log.count("Could not load texture ("), 1);
}

TEST_F(TextureGl, UntexturedQuadsAndRegions) {
    glColor3f(1, 0, 0);
    draw_quad(0, 64, 32, 64);
    // Red is the lowest byte of the value read back.
    EXPECT_EQ(gl_read_pixel(10, 10), 0x0000FFu);
    EXPECT_EQ(gl_read_pixel(40, 10), 0u);

    // Left half of a two-colour image shown on the whole window.
    uint8_t* px = static_cast<uint8_t*>(malloc(2 * 1 * 4));
    const uint8_t two[8] = {0, 0, 255, 255, 255, 255, 0, 255};
    memcpy(px, two, 8);
    Texture t = {};
    texture_from_pixels(&t, 2, 1, px);
    glColor3f(1, 1, 1);
    texture_draw_region(&t, 0, 64, 64, 64, 0, 0, 0.5f, 1);
    // Column 60 samples u near 0.47, still the blue first texel; the full image would show yellow
    // here.
    EXPECT_EQ(gl_read_pixel(60, 30), 0xFF0000u);
    texture_draw_rotated(&t, 32, 32, 64, 64, 3.14159265f); // half a turn: the right texel on the left
    EXPECT_EQ(gl_read_pixel(10, 30), 0x00FFFFu);
}

TEST_F(TextureGl, InitBuildsTheWholeSet) {
    texture_init();
    for (const Texture* t : {&tex_splash, &tex_gun[2], &tex_ui_alert, &tex_ui_flags, &tex_palette,
                             &tex_map_overview, &tex_fog_gradient, &tex_blank})
        EXPECT_NE(t->gl_name, 0u);
    EXPECT_EQ(tex_palette.width, 64);
    EXPECT_EQ(tex_map_overview.width, 512);
    EXPECT_EQ(tex_map_overview.pixels, nullptr);
    EXPECT_EQ(tex_blank.width, 1);
    // Byte 3 is alpha, so the single pixel is fully transparent.
    EXPECT_EQ(tex_blank.pixels[3], 0);
    EXPECT_EQ(filter_of(tex_fog_gradient.gl_name), GL_LINEAR);
    EXPECT_EQ(filter_of(tex_ui_wait.gl_name), GL_LINEAR);
    EXPECT_EQ(filter_of(tex_ui_flags.gl_name), GL_LINEAR);
    EXPECT_EQ(filter_of(tex_ui_join.gl_name), GL_NEAREST);
    EXPECT_EQ(filter_of(tex_palette.gl_name), GL_NEAREST);
    // GL keeps an error flag until it is read, so this also catches errors from earlier calls.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
