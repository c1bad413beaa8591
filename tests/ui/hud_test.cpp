// Switching screens: toggles cleared, the UI context reset, on_enter called with the new screen current.
#include "core/config.h"
#include "gfx/texture.h"
#include "ui/hud.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string trace;
Hud* seen_current_in_enter;

class HudChange : public ::testing::Test {
  protected:
    Hud* saved = hud_current;
    void SetUp() override {
        trace.clear();
        list_clear(&config_keys);
        config_key_register(action::view_map, 77, "key_map", 1, "Map", "Interface");
        config_key_register(action::hide_hud, 293, "key_hud", 1, "Hide HUD", "Interface");
        config_key_register(action::network_stats, 292, "key_stats", 1, "Network", "Interface");
        config_key_register(action::move_forward, 87, "key_forward", 0, "Forward", "Movement");
        hud_ui_backend = {};
    }
    void TearDown() override {
        hud_current = saved;
        hud_ui_backend = {};
        list_clear(&config_keys);
    }
};

TEST_F(HudChange, ClearsTogglesOnlyAndEntersTheNewScreen) {
    for (int a : {action::view_map, action::hide_hud, action::network_stats, action::move_forward})
        key_state[a] = 1;
    Hud screen = {.on_enter = [] {
        trace += "enter ";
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

TEST_F(HudChange, ResetsTheContextBeforeEnteringEveryTime) {
    hud_ui_backend.reset = [](mu_Context*) { trace += "reset "; };
    Hud menu = {.on_enter = [] { trace += "enter "; }, .ui = reinterpret_cast<mu_Context*>(0x10)};
    Hud plain = {.on_enter = [] { trace += "plain "; }};
    hud_change(&menu);
    hud_change(&plain);
    hud_change(&menu);
    EXPECT_EQ(trace, "reset enter plain reset enter ");
}

TEST(HudScreens, Records) {
    EXPECT_TRUE(hud_ingame.shows_world);
    EXPECT_FALSE(hud_serverlist.shows_world);
    EXPECT_FALSE(hud_settings.shows_world);
    EXPECT_FALSE(hud_controls.shows_world);
    EXPECT_EQ(hud_ingame.ui, nullptr); // the in-game screen never has a context
    for (Hud* menu : {&hud_settings, &hud_controls}) {
        ASSERT_NE(menu->icon_texture, nullptr);
        uint8_t square = 7;
        EXPECT_EQ(menu->icon_texture(2, &square), &tex_ui_box_check);
        EXPECT_EQ(menu->icon_texture(3, &square), &tex_ui_collapsed);
        EXPECT_EQ(menu->icon_texture(4, &square), &tex_ui_expanded);
        EXPECT_EQ(menu->icon_texture(1, &square), nullptr);
        EXPECT_EQ(menu->icon_texture(62, &square), nullptr);
        EXPECT_EQ(square, 7); // never set
    }
}

} // namespace
