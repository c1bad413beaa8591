// Switching screens: toggles cleared, the UI context reset, on_enter called with the new screen current.
#include "core/config.h"
#include "gfx/texture.h"
#include "ui/hud.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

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
                        // The reset also wipes the font callbacks, style pointer and colours, so
                        // they have to be in place again by the time on_enter runs.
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
    // Marks the context as used. If either mark survived until on_enter, the trace would say
    // "stale".
    menu_ui->focus = 42;
    menu_ui->header_pool[0] = {7, 1};
    hud_change(&menu);
    // Marks it a second time, so the last entry shows that the reset happens on each visit and not
    // just the first. The screen in between has no context, which hud_change has to accept.
    menu_ui->focus = 42;
    hud_change(&plain);
    hud_change(&menu);
    EXPECT_EQ(trace, "fresh plain fresh ");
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
