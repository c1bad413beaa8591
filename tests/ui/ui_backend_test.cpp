// SPDX-License-Identifier: GPL-3.0-or-later
// The UI back end without a display: style metrics, text measuring with our fonts, icon placement.
#include "gfx/font.h"
#include "gfx/texture.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(UiBackend, StyleMetricsFollowTheWindowHeight) {
    const struct {
        int height, text_size, padding, spacing, title, scrollbar, thumb;
    } cases[] = {
        {300, 8, 0, 0, 0, 6, 4},        {600, 16, 5, 4, 24, 12, 8},
        {1200, 32, 15, 12, 72, 24, 16}, {1080, 29, 13, 10, 62, 21, 14}, // 28.8 rounds up; 12.99 … truncates
        {0, 0, -5, -4, -24, 0, 0},                                      // minimised
    };
    for (const auto& c : cases) {
        UiStyle style = {};
        style.size = {64, 10};
        ui_style_metrics(&style, c.height);
        EXPECT_EQ(ui_text_size, c.text_size) << c.height;
        EXPECT_EQ(style.padding, c.padding) << c.height;
        EXPECT_EQ(style.spacing, c.spacing) << c.height;
        EXPECT_EQ(style.title_height, c.title) << c.height;
        EXPECT_EQ(style.scrollbar_size, c.scrollbar) << c.height;
        EXPECT_EQ(style.thumb_size, c.thumb) << c.height;
        EXPECT_EQ(style.size.x, 64); // the control size keeps the kit's default
    }
    // Rounded to the nearest pixel: 18 px of height give 0.48, 19 px 0.51.
    UiStyle style = {};
    ui_style_metrics(&style, 18);
    EXPECT_EQ(ui_text_size, 0);
    ui_style_metrics(&style, 19);
    EXPECT_EQ(ui_text_size, 1);
}

class UiText : public ::testing::Test {
  protected:
    FontDriver saved = font_driver;
    void SetUp() override {
        font_driver = {[] { return 4096; }, [](const uint8_t*, int, int) { return 1u; }, [](uint32_t) {},
                       [](const BakedFont*, const int16_t*, const int16_t*, int) {}};
        font_init_from(GW_SOURCE_DIR "/resources/fonts");
        UiStyle style = {};
        ui_style_metrics(&style, 600);
    }
    void TearDown() override {
        font_discard_all();
        font_driver = saved;
    }
};

TEST_F(UiText, WidthIsTheRoundedUpFontWidthAtTheUiSize) {
    EXPECT_EQ(ui_text_width(nullptr, "Refresh", -1), int(ceilf(font_width("Refresh", 16))));
    EXPECT_EQ(ui_text_width(nullptr, "Refresh", 0), ui_text_width(nullptr, "Refresh", -1)); // 0: all of it
    EXPECT_EQ(ui_text_width(nullptr, "Refresh", 3), int(ceilf(font_width("Ref", 16))));
    EXPECT_EQ(ui_text_width(nullptr, "", -1), 2); // size / 8
    EXPECT_EQ(ui_text_height(nullptr), 16);
    // The kit's texts are UTF-8: "ë" is one character wide, not its two bytes as code page signs.
    EXPECT_EQ(ui_text_width(nullptr, "Zoë", -1), int(ceilf(font_width("Zoe", 16))));
    EXPECT_EQ(ui_text_width(nullptr, "Zoë", 3), int(ceilf(font_width("Zo?", 16)))); // half of it: a mark
}

// Rows of the chat, the kill feed and the centre: at the last blank that fits, inside a word longer
// than a row, never with control bytes, and no more than asked for.
TEST_F(UiText, HudTextWrapsAtBlanks) {
    const float size = 12;
    font_face = 1;
    auto room = [&](const char* text) { return font_width(text, size); };
    struct Case {
        const char* text;
        float max_width;
        int max_rows;
        std::vector<std::string> rows;
    } cases[] = {
        {"Osprey: gg", room("Osprey: gg"), 6, {"Osprey: gg"}},
        {"aaa bbb ccc", room("aaa bbb"), 6, {"aaa bbb", "ccc"}},
        {"aaa bbb ccc", room("aaa bbb c"), 6, {"aaa bbb", "ccc"}}, // never a word's first letters alone
        {"aaa    bbb", room("aaa "), 6, {"aaa", "bbb"}},           // the blanks at a break are not drawn
        {"abcdefghij", room("abcd"), 6, {"abcd", "efgh", "ij"}},   // a word longer than a row
        {"aaa bbb ccc ddd", room("aaa"), 2, {"aaa", "bbb"}},       // the rest is left out
        {"a\nb\tc\x01"
         "d\x7f",
         room("abcd"),
         6,
         {"abcd"}},
        {"wide", 0, 2, {"w", "i"}}, // no room at all: a character a row still
        {"", room("a"), 6, {}},
        {"   ", room("aaa"), 6, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char clean[256];
        HudTextRow rows[6];
        int n = hud_wrap_text(c.text, size, c.max_width, clean, int(sizeof clean), rows, c.max_rows);
        std::vector<std::string> got;
        for (int i = 0; i < n; i++) got.emplace_back(clean + rows[i].start, size_t(rows[i].length));
        EXPECT_EQ(got, c.rows);
        for (int i = 0; i < n; i++)
            EXPECT_LE(font_width_n(clean + rows[i].start, rows[i].length, size),
                      std::max(c.max_width, room("w")));
    }
    font_face = 0;
}

Texture join_texture, news_texture;
Texture* browser_icons(int icon, uint8_t* square) {
    if (icon == 16) {
        *square = 1;
        return &join_texture;
    }
    return icon == 32 ? &news_texture : nullptr;
}

TEST(UiIcons, FlagsMarkersNewsAndNothing) {
    const int H = 600;
    Hud browser = {.icon_texture = browser_icons};
    const float CELL_W = 0.0703125f, CELL_H = 0.046875f;

    // A flag: 3 : 2, vertically centred in the square of the smaller side.
    UiIconDraw no_country = ui_icon_draw(&browser, 63, {100, 50, 30, 24}, H);
    EXPECT_EQ(no_country.texture, &tex_ui_flags);
    EXPECT_FLOAT_EQ(no_country.u, 0);
    EXPECT_FLOAT_EQ(no_country.v, 0.9375f);
    EXPECT_FLOAT_EQ(no_country.x, 100);
    EXPECT_FLOAT_EQ(no_country.y, H - 50 - 0.167f * 24);
    EXPECT_FLOAT_EQ(no_country.w, 24);
    EXPECT_FLOAT_EQ(no_country.h, 0.667f * 24);
    EXPECT_FLOAT_EQ(no_country.du, CELL_W);
    EXPECT_FLOAT_EQ(no_country.dv, CELL_H);
    UiIconDraw flag = ui_icon_draw(&browser, 64 + 15, {0, 0, 24, 24}, H);
    EXPECT_FLOAT_EQ(flag.u, 1 * CELL_W);
    EXPECT_FLOAT_EQ(flag.v, 1 * CELL_H);
    UiIconDraw last = ui_icon_draw(&browser, 64 + 250, {0, 0, 24, 24}, H); // "ZW"
    EXPECT_FLOAT_EQ(last.u, float(250 % 14) * CELL_W);
    EXPECT_FLOAT_EQ(last.v, float(250 / 14) * CELL_H);
    // Ids past the sheet show "no country", never a region outside it.
    for (int id : {64 + 280, 100000, 2147483647}) {
        UiIconDraw beyond = ui_icon_draw(&browser, id, {0, 0, 24, 24}, H);
        EXPECT_FLOAT_EQ(beyond.u, 0) << id;
        EXPECT_FLOAT_EQ(beyond.v, 0.9375f) << id;
    }

    // The join marker is drawn square; a news picture fills its rectangle.
    UiIconDraw join = ui_icon_draw(&browser, 16, {10, 20, 40, 30}, H);
    EXPECT_EQ(join.texture, &join_texture);
    EXPECT_FLOAT_EQ(join.x, 10);
    EXPECT_FLOAT_EQ(join.y, H - 20);
    EXPECT_FLOAT_EQ(join.w, 30);
    EXPECT_FLOAT_EQ(join.h, 30);
    UiIconDraw news = ui_icon_draw(&browser, 32, {10, 20, 200, 90}, H);
    EXPECT_EQ(news.texture, &news_texture);
    EXPECT_FLOAT_EQ(news.w, 200);
    EXPECT_FLOAT_EQ(news.h, 90);

    // The close icon: none of the screens has a picture for it. Negative ids ask the screen too.
    EXPECT_EQ(ui_icon_draw(&hud_settings, 1, {0, 0, 20, 20}, H).texture, nullptr);
    EXPECT_EQ(ui_icon_draw(&browser, -7, {0, 0, 20, 20}, H).texture, nullptr);
    EXPECT_EQ(ui_icon_draw(&hud_settings, 2, {0, 0, 20, 20}, H).texture, &tex_ui_box_check);
    EXPECT_EQ(ui_icon_draw(nullptr, 2, {0, 0, 20, 20}, H).texture, nullptr);
}

} // namespace
