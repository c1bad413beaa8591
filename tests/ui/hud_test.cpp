// SPDX-License-Identifier: GPL-3.0-or-later
// Switching screens: toggles cleared, the UI context reset, on_enter called with the new screen current.
#include "core/config.h"
#include "game/actions.h"
#include "game/chat.h"
#include "gfx/texture.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The on_enter lambdas capture nothing, so they report through these two globals: the order of
// calls, and which screen was current during the call.
std::string trace;
Hud* seen_current_in_enter;

// Replaces the registered keys with four known ones, since hud_change decides from that list which
// key states to clear.
class HudChange : public ::testing::Test {
  protected:
    Hud* saved = hud_current;
    void SetUp() override {
        trace.clear();
        list_clear(&config_keys);
        // The fourth argument marks a toggle. These three have 1 and must be cleared on a change
        // of screen, while the movement key has 0 and must be left alone.
        config_key_register(action::view_map, 77, "key_map", 1, "Map", "Interface");
        config_key_register(action::hide_hud, 293, "key_hud", 1, "Hide HUD", "Interface");
        config_key_register(action::network_stats, 292, "key_stats", 1, "Network", "Interface");
        config_key_register(action::move_forward, 87, "key_forward", 0, "Forward", "Movement");
    }
    void TearDown() override {
        // The tests make screens on their own stack current, so the pointer has to be put back
        // once they are gone.
        hud_current = saved;
        list_clear(&config_keys);
    }
};

TEST_F(HudChange, ClearsTogglesOnlyAndEntersTheNewScreen) {
    // All four start as on, so the one that survives shows that clearing is selective.
    for (int a : {action::view_map, action::hide_hud, action::network_stats, action::move_forward})
        key_state[a] = 1;
    Hud screen = {.on_enter = [] {
        trace += "enter ";
        // Recorded inside the call, because checking hud_current afterwards could not tell whether
        // it was set before or after on_enter.
        seen_current_in_enter = hud_current;
    }};
    hud_change(&screen);
    EXPECT_EQ(key_state[action::view_map], 0);
    EXPECT_EQ(key_state[action::hide_hud], 0);
    EXPECT_EQ(key_state[action::network_stats], 0);
    EXPECT_EQ(key_state[action::move_forward], 1); // a held key stays held
    EXPECT_EQ(hud_current, &screen);
    EXPECT_EQ(seen_current_in_enter, &screen);
    EXPECT_EQ(trace, "enter ");
}

UiContext* menu_ui;

TEST_F(HudChange, ResetsTheContextBeforeEnteringEveryTime) {
    menu_ui = ui_context_create();
    Hud menu = {.on_enter =
                    [] {
                        // Entered with a context from scratch, measuring with our fonts, in the menus'
                        // colours.
                        trace += menu_ui->focus == 0 && menu_ui->header_pool[0].id == 0 ? "fresh " : "stale ";
                        EXPECT_EQ(menu_ui->text_width, ui_text_width);
                        EXPECT_EQ(menu_ui->text_height, ui_text_height);
                        EXPECT_EQ(menu_ui->style, &menu_ui->_style);
                        const UiColor* c = menu_ui->style->colors;
                        EXPECT_EQ(c[UI_COLOR_BUTTONHOVER].r, 95);
                        EXPECT_EQ(c[UI_COLOR_BUTTONHOVER].b, 70);
                        EXPECT_EQ(c[UI_COLOR_PANELBG].a, 192);
                        EXPECT_EQ(c[UI_COLOR_SCROLLTHUMB].g, 128);
                    },
                .ui = menu_ui};
    Hud plain = {.on_enter = [] { trace += "plain "; }};
    menu_ui->focus = 42;
    menu_ui->header_pool[0] = {7, 1};
    hud_change(&menu);
    menu_ui->focus = 42;
    hud_change(&plain);
    hud_change(&menu);
    EXPECT_EQ(trace, "fresh plain fresh ");
    hud_current = saved; // before the context goes
    free(menu_ui);
    menu_ui = nullptr;
}

TEST(HudScreens, Records) {
    EXPECT_TRUE(hud_ingame.shows_world);
    EXPECT_FALSE(hud_serverlist.shows_world);
    EXPECT_FALSE(hud_settings.shows_world);
    EXPECT_FALSE(hud_controls.shows_world);
    EXPECT_EQ(hud_ingame.ui, nullptr); // the in-game screen never has a context
    for (Hud* menu : {&hud_settings, &hud_controls}) {
        ASSERT_NE(menu->icon_texture, nullptr);
        // Any value other than 0 or 1 would do as a marker: it reveals a write to the flag in
        // either direction.
        uint8_t square = 7;
        EXPECT_EQ(menu->icon_texture(2, &square), &tex_ui_box_check);
        EXPECT_EQ(menu->icon_texture(3, &square), &tex_ui_collapsed);
        EXPECT_EQ(menu->icon_texture(4, &square), &tex_ui_expanded);
        // Ids 2 to 4 have a texture of their own; for others the answer is null, checked here just
        // below the range and far above it.
        EXPECT_EQ(menu->icon_texture(1, &square), nullptr);
        EXPECT_EQ(menu->icon_texture(62, &square), nullptr);
        EXPECT_EQ(square, 7); // never set
    }
}

} // namespace

namespace {

// Relative luminance of an sRGB colour (red in the low byte), as contrast ratios are defined on it.
double luminance(uint32_t c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    double r = linear((c & 255) / 255.0), g = linear((c >> 8 & 255) / 255.0),
           b = linear((c >> 16 & 255) / 255.0);
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// `c` under the chat background: black at its alpha over it.
uint32_t under_background(uint32_t c) {
    double keep = 1 - double(HUD_CHAT_BACKGROUND_ALPHA);
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) out |= uint32_t(std::lround((c >> shift & 255) * keep)) << shift;
    return out;
}

} // namespace

// The system lines keep 4.5:1 against the default sky and grass seen through the chat background, and
// the pure red they had did not (1.0:1 on grass even with it, the fault this guards against).
TEST(HudColors, SystemLinesReadOverSkyAndGrass) {
    const uint32_t SKY = 0xFFE880, GRASS = 0x3B8E4C, OLD_RED = 0x0000FF; // #80E8FF, #4C8E3B
    auto contrast = [](uint32_t a, uint32_t b) {
        double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    for (uint32_t ground : {SKY, GRASS}) {
        SCOPED_TRACE(ground);
        EXPECT_GE(contrast(COLOR_SYSTEM, under_background(ground)), 4.5);
    }
    EXPECT_LT(contrast(OLD_RED, GRASS), 1.5);
}

// Team colours and the centre's red are lightened just enough to keep 4.5:1 on the sky, grass and water
// under the chat background, keeping their hue; colours that read already are kept.
TEST(HudColors, LinesAreMadeReadableOnEveryGround) {
    auto contrast = [](uint32_t a, uint32_t b) {
        double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    auto worst = [&](uint32_t c) {
        double least = 100;
        for (uint32_t ground : HUD_GROUNDS) least = std::min(least, contrast(c, under_background(ground)));
        return least;
    };
    const uint32_t TEAM_BLUE = 0xE65A28, PURE_BLUE = 0xFF0000, GREEN = 0x3CC828, RED = 0x0000FF, BLACK = 0;
    for (uint32_t c : {TEAM_BLUE, PURE_BLUE, GREEN, RED, BLACK}) {
        SCOPED_TRACE(c);
        EXPECT_LT(worst(c), 4.5); // the fault: as the server sends them they do not read
        uint32_t shown = hud_readable_color(c);
        EXPECT_GE(worst(shown), 4.5);
        EXPECT_LT(worst(shown), 4.8); // no lighter than needed
        // The strongest channel stays the strongest: blue stays blue, red red.
        auto channel = [](uint32_t v, int k) { return int(v >> (8 * k) & 255); };
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < 3; j++)
                if (channel(c, k) > channel(c, j)) {
                    EXPECT_GE(channel(shown, k), channel(shown, j));
                }
    }
    for (uint32_t c : {0xFFFFFFu, COLOR_SYSTEM, 0x00FFFFu}) EXPECT_EQ(hud_readable_color(c), c);
}
