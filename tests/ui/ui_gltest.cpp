// SPDX-License-Identifier: GPL-3.0-or-later
// The UI back end on a real context: a small screen of widgets and text in both faces against a
// reference picture, and the state the command renderer leaves behind.
//
// GRAVELWING_WRITE_REFERENCES=1 rewrites the picture in tests/ui/reference/ instead of comparing; look
// at it before committing it.
#include "core/clock.h"
#include "core/config.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "render/matrix.h"
#include "support/gl_context.h"
#include "support/reference_image.h"
#include "ui/hud.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int W = 640, H = 480;
const std::string REFERENCE_DIR = std::string(GW_SOURCE_DIR) + "/tests/ui/reference/";

float slider_value = 0.35f;
int checked = 1;
char text[32] = "text box";

void widgets_screen(UiContext* ui, float, float) {
    ui_draw_background();
    if (ui_begin_window_ex(ui, "Widgets", {40, 30, 360, 250}, UI_OPT_NORESIZE)) {
        const int widths[2] = {120, -1};
        ui_layout_row(ui, 2, widths, 0);
        ui_label(ui, "A label");
        ui_button(ui, "A button");
        ui_label(ui, "Check box");
        ui_checkbox(ui, "checked", &checked);
        ui_label(ui, "Slider");
        ui_slider(ui, &slider_value, 0, 1);
        ui_label(ui, "Text box");
        ui_textbox(ui, text, int(sizeof text));
        if (ui_header(ui, "A header")) ui_label(ui, "never shown");
        ui_end_window(ui);
    }
    // A line of text in each face, outside the kit, white and yellow.
    glColor3f(1, 1, 1);
    font_render("Fixedsys face: The quick brown fox 0123", 40, 150, 20);
    font_face = 1;
    glColor3f(1, 1, 0);
    font_render("Terminal face: jumps over the lazy dog", 40, 110, 20);
    font_face = 0;
    glColor3f(1, 1, 1);
}

Texture* icons(int icon, uint8_t* square) {
    return hud_menu_icon(icon, square);
}

TEST(UiGl, WidgetScreenMatchesItsPicture) {
    settings_defaults(&settings);
    ASSERT_TRUE(gl_context_open(W, H));
    font_init();
    texture_init();
    window_clock = [] { return 0.0; }; // the background stands still
    Hud screen = {.draw_2d = widgets_screen, .icon_texture = icons};
    screen.ui = ui_context_create();

    auto frame = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        matrix_set_2d_projection(W, H);
        matrix_upload();
        matrix_upload_projection();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        ui_frame(&screen, W / 800.0f, H / 600.0f);
    };
    frame(); // the first frame places the window and measures its content
    frame();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(ui_text_size, 13); // 480 / 600 × 16 = 12.8
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, "ui_widgets");

    // A window of height 0 (minimised): text size 0, nothing drawn out of place, no failure.
    settings.yres = 0;
    ui_frame(&screen, W / 800.0f, 0);
    EXPECT_EQ(ui_text_size, 0);
    settings.yres = H;
    window_clock = nullptr;
    gl_context_close();
}

} // namespace
