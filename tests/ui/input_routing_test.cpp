// Key bindings, toggles, mouse, scroll, characters and the gamepad routed to the current screen.
#include "app/window.h"
#include "core/config.h"
#include "ui/hud.h"
#include "ui/ui_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Window-system key codes used by the fixture's bindings.
constexpr int KEY_V = 86, KEY_M = 77, KEY_Q = 81, KEY_ENTER = 257, KEY_F5 = 294, KEY_F9 = 298, KEY_F11 = 300;

// Everything the screen and the platform saw, in order.
struct Recorder {
    std::vector<std::string> calls;
    double cursor_x = 12.7, cursor_y = 34.2;
    const char* clipboard = "pasted";
    int screenshots = 0, map_saves = 0, fullscreen_on = 0, fullscreen_off = 0;
    bool chat = false;
    std::string chat_line;
};
Recorder* rec;

void add(const std::string& s) {
    rec->calls.push_back(s);
}
std::string str(double v) {
    char b[32];
    snprintf(b, sizeof b, "%g", v);
    return b;
}

Hud test_hud = {
    .on_key =
        [](int b, int a, int c, int k) {
            add("key " + std::to_string(b) + " " + std::to_string(a) + " " + std::to_string(c) + " " +
                std::to_string(k));
        },
    .on_cursor = [](double x, double y) { add("cursor " + str(x) + " " + str(y)); },
    .on_button =
        [](double x, double y, int b, int r, int c) {
            add("button " + str(x) + " " + str(y) + " " + std::to_string(b) + " " + std::to_string(r) + " " +
                std::to_string(c));
        },
    .on_scroll = [](double dy) { add("scroll " + str(dy)); },
};

UiContext ui_context; // what the screen's UI received

class InputRouting : public ::testing::Test {
  protected:
    Recorder recorder;
    WindowPlatform saved_platform = window_platform;
    Hud* saved_hud = hud_current;

    void SetUp() override {
        rec = &recorder;
        settings_defaults(&settings);
        list_clear(&config_keys);
        // The fixture's table: V drives two actions, M toggles, the three global commands.
        config_key_register(action::sneak, KEY_V, "key_sneak", 0, "Sneak", "Movement");
        config_key_register(action::paste, KEY_V, "key_paste", 0, "Paste", "Text");
        config_key_register(action::view_map, KEY_M, "key_map", 1, "Map", "Interface");
        config_key_register(action::enter, KEY_ENTER, "key_enter", 0, "Enter", "Text");
        config_key_register(action::fullscreen, KEY_F11, "key_fullscreen", 0, "Fullscreen", "Interface");
        config_key_register(action::screenshot, KEY_F5, "key_screenshot", 0, "Screenshot", "Interface");
        config_key_register(action::save_map, KEY_F9, "key_savemap", 0, "Save map", "Interface");
        for (int& s : key_state) s = 0;
        window_platform = {
            [](double* x, double* y) { *x = rec->cursor_x, *y = rec->cursor_y; },
            []() { return rec->clipboard; },
            []() { rec->fullscreen_on++; },
            []() { rec->fullscreen_off++; },
            [](int slot) { return slot == 3 ? "pad three" : "other"; },
        };
        window_commands = {
            []() { rec->screenshots++; },
            []() { rec->map_saves++; },
            []() { return rec->chat; },
            [](uint8_t ch) { rec->chat_line += char(ch); },
            nullptr,
        };
        test_hud.ui = nullptr;
        hud_current = &test_hud;
        gamepad_present = false;
        gamepad_previous = {};
        gamepad_cursor_x = gamepad_cursor_y = 0;
    }
    void TearDown() override {
        window_platform = saved_platform;
        window_commands = {};
        hud_current = saved_hud;
        list_clear(&config_keys);
    }
    // Gives the screen a real, fresh UI context.
    void with_ui() {
        ui_init(&ui_context);
        test_hud.ui = &ui_context;
    }
};

using Calls = std::vector<std::string>;

TEST_F(InputRouting, KeyBoundTwiceGivesTwoCallsInTableOrder) {
    window_key_event(KEY_V, 0, WINDOW_ACTION_PRESS, 0);
    EXPECT_EQ(recorder.calls, (Calls{"key 5 1 0 86", "key 35 1 0 86"}));
    EXPECT_EQ(key_state[action::sneak], 1);
    EXPECT_EQ(key_state[action::paste], 1);
    window_key_event(KEY_V, 0, WINDOW_ACTION_RELEASE, 0);
    EXPECT_EQ(key_state[action::sneak], 0);
    EXPECT_EQ(key_state[action::paste], 0);
    EXPECT_EQ(recorder.calls.back(), "key 35 0 0 86"); // the window system's code: 0 is the release
}

TEST_F(InputRouting, RebindingInsideTheHandlerDoesNotChangeThePressBeingDelivered) {
    // The first delivery moves V's second binding to M, as a controls menu might.
    Hud rebinding = test_hud;
    rebinding.on_key = [](int b, int a, int, int) {
        add("key " + std::to_string(b) + " " + std::to_string(a));
        list_get(&config_keys, 1)->key = KEY_M;
    };
    hud_current = &rebinding;
    window_key_event(KEY_V, 0, WINDOW_ACTION_PRESS, 0);
    EXPECT_EQ(recorder.calls, (Calls{"key 5 1", "key 35 1"}));
}

TEST_F(InputRouting, UnboundKeyReachesTheScreenWithActionZero) {
    window_key_event(KEY_Q, 0, WINDOW_ACTION_REPEAT, WINDOW_MOD_CONTROL | 0x1);
    EXPECT_EQ(recorder.calls, (Calls{"key 0 2 2 81"}));
}

TEST_F(InputRouting, ToggleFlipsOnPressesHoldsThroughReleasesAndWhileChatIsOpen) {
    const struct {
        int action;
        bool chat;
        int expected;
    } steps[] = {
        {WINDOW_ACTION_PRESS, false, 1},   {WINDOW_ACTION_RELEASE, false, 1},
        {WINDOW_ACTION_REPEAT, false, 1},  {WINDOW_ACTION_PRESS, true, 1},
        {WINDOW_ACTION_RELEASE, true, 1},  {WINDOW_ACTION_PRESS, false, 0},
        {WINDOW_ACTION_RELEASE, false, 0}, {WINDOW_ACTION_PRESS, false, 1},
    };
    int i = 0;
    for (const auto& step : steps) {
        recorder.chat = step.chat;
        window_key_event(KEY_M, 0, step.action, 0);
        EXPECT_EQ(key_state[action::view_map], step.expected) << "step " << i++;
    }
}

TEST_F(InputRouting, GlobalCommandsRunOnPressOnly) {
    window_key_event(KEY_F5, 0, WINDOW_ACTION_PRESS, 0);
    window_key_event(KEY_F5, 0, WINDOW_ACTION_REPEAT, 0);
    window_key_event(KEY_F5, 0, WINDOW_ACTION_RELEASE, 0);
    window_key_event(KEY_F9, 0, WINDOW_ACTION_PRESS, 0);
    EXPECT_EQ(recorder.screenshots, 1);
    EXPECT_EQ(recorder.map_saves, 1);

    settings.fullscreen = 0;
    window_key_event(KEY_F11, 0, WINDOW_ACTION_PRESS, 0);
    EXPECT_EQ(settings.fullscreen, 1);
    EXPECT_EQ(recorder.fullscreen_on, 1);
    window_key_event(KEY_F11, 0, WINDOW_ACTION_RELEASE, 0);
    window_key_event(KEY_F11, 0, WINDOW_ACTION_PRESS, 0);
    EXPECT_EQ(settings.fullscreen, 0);
    EXPECT_EQ(recorder.fullscreen_off, 1);
}

TEST_F(InputRouting, UiKeysAndPasteReachTheContext) {
    with_ui();
    UiContext& ui = ui_context;
    window_key_event(KEY_ENTER, 0, WINDOW_ACTION_PRESS, 0);
    EXPECT_EQ(ui.key_down, UI_KEY_RETURN);
    EXPECT_EQ(ui.key_pressed, UI_KEY_RETURN);
    ui.key_pressed = 0;
    window_key_event(KEY_ENTER, 0, WINDOW_ACTION_REPEAT, 0); // a repeat presses again
    EXPECT_EQ(ui.key_pressed, UI_KEY_RETURN);
    window_key_event(KEY_ENTER, 0, WINDOW_ACTION_RELEASE, 0);
    EXPECT_EQ(ui.key_down, 0);
    EXPECT_EQ(recorder.calls, (Calls{"key 30 1 0 257", "key 30 2 0 257", "key 30 0 0 257"}));

    recorder.calls.clear();
    window_key_event(KEY_V, 0, WINDOW_ACTION_PRESS, 0); // without control: no paste
    EXPECT_STREQ(ui.input_text, "");
    window_key_event(KEY_V, 0, WINDOW_ACTION_PRESS, WINDOW_MOD_CONTROL);
    EXPECT_STREQ(ui.input_text, "pasted");
    EXPECT_EQ(recorder.calls, (Calls{"key 5 1 0 86", "key 35 1 0 86", "key 5 1 2 86", "key 35 1 2 86"}));

    recorder.clipboard = nullptr; // an empty clipboard pastes nothing
    window_key_event(KEY_V, 0, WINDOW_ACTION_PRESS, WINDOW_MOD_CONTROL);
    EXPECT_STREQ(ui.input_text, "pasted");
    // A long paste keeps what fits in the frame's 31 bytes.
    recorder.clipboard = "0123456789012345678901234567890123456789";
    window_key_event(KEY_V, 0, WINDOW_ACTION_PRESS, WINDOW_MOD_CONTROL);
    EXPECT_STREQ(ui.input_text, "pasted0123456789012345678901234");
}

TEST_F(InputRouting, MouseButtonsScrollAndCursor) {
    with_ui();
    UiContext& ui = ui_context;
    window_button_event(1, WINDOW_ACTION_PRESS, WINDOW_MOD_CONTROL); // right
    EXPECT_EQ(ui.mouse_pos.x, 12);
    EXPECT_EQ(ui.mouse_pos.y, 34);
    EXPECT_EQ(ui.mouse_down, UI_MOUSE_RIGHT);
    EXPECT_EQ(ui.mouse_pressed, UI_MOUSE_RIGHT);
    window_button_event(2, WINDOW_ACTION_PRESS, 0);   // middle
    window_button_event(2, WINDOW_ACTION_RELEASE, 0); // and up again
    EXPECT_EQ(ui.mouse_down, UI_MOUSE_RIGHT);
    window_button_event(4, WINDOW_ACTION_PRESS, 0);  // a fifth button counts as the left one
    window_button_event(0, WINDOW_ACTION_REPEAT, 0); // neither press nor release: ignored
    EXPECT_EQ(ui.mouse_down, UI_MOUSE_RIGHT | UI_MOUSE_LEFT);
    EXPECT_EQ(ui.mouse_pressed, UI_MOUSE_RIGHT | UI_MOUSE_MIDDLE | UI_MOUSE_LEFT);
    window_scroll_event(0.5, -1.0);
    EXPECT_EQ(ui.scroll_delta.x, -25);
    EXPECT_EQ(ui.scroll_delta.y, 50);
    window_cursor_event(100.9, 7.2);
    EXPECT_EQ(ui.mouse_pos.x, 100);
    EXPECT_EQ(ui.mouse_pos.y, 7);
    EXPECT_EQ(recorder.calls,
              (Calls{"button 12.7 34.2 2 0 2", "button 12.7 34.2 1 0 0", "button 12.7 34.2 1 1 0",
                     "button 12.7 34.2 0 0 0", "scroll -1", "cursor 100.9 7.2"}));
}

TEST_F(InputRouting, CharactersBecomeCodePageBytesAndReachChatOnlyWhenOpen) {
    with_ui();
    window_char_event('a');
    window_char_event(0x141);   // Ł: not on the page, dropped (never its low byte, 'A')
    window_char_event(0x1F662); // beyond the page entirely
    window_char_event(0x434);   // д: dropped, never "4"
    recorder.chat = true;
    window_char_event(0xE9);   // é
    window_char_event(0xDF);   // ß
    window_char_event(0x2592); // ▒
    EXPECT_STREQ(ui_context.input_text, "a\x82\xE1\xB1");
    EXPECT_EQ(recorder.chat_line, "\x82\xE1\xB1");
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(InputRouting, ScreenWithoutSlotsDropsEverything) {
    Hud empty = {};
    hud_current = &empty;
    window_key_event(KEY_V, 0, WINDOW_ACTION_PRESS, 0);
    window_button_event(0, WINDOW_ACTION_PRESS, 0);
    window_scroll_event(0, 1);
    window_cursor_event(1, 1);
    window_char_event('x');
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(key_state[action::sneak], 1); // the key state still follows the key
}

TEST_F(InputRouting, GamepadIgnoresTheMouseAndDrivesAVirtualCursor) {
    window_joystick_event(3, WINDOW_JOYSTICK_CONNECTED);
    EXPECT_TRUE(gamepad_present);
    EXPECT_EQ(gamepad_id, 3);
    window_cursor_event(5, 5);
    EXPECT_TRUE(recorder.calls.empty());

    GamepadState s = {};
    s.axes[GAMEPAD_RIGHT_X] = 1.0f;
    s.axes[GAMEPAD_RIGHT_Y] = -0.5f;
    gamepad_translate(&s);
    gamepad_previous = s;
    gamepad_translate(&s);
    EXPECT_EQ(recorder.calls, (Calls{"cursor 15 -7.5", "cursor 30 -15"}));

    window_joystick_event(3, WINDOW_JOYSTICK_DISCONNECTED);
    EXPECT_FALSE(gamepad_present);
}

TEST_F(InputRouting, GamepadStickThresholds) {
    const struct {
        float x, y;
        int forward, backward, left, right;
    } cases[] = {
        {0.0f, -0.25f, 0, 0, 0, 0}, // the threshold itself is not enough
        {0.0f, -0.26f, 1, 0, 0, 0}, {0.0f, 0.26f, 0, 1, 0, 0},  {-0.3f, 0.0f, 0, 0, 1, 0},
        {0.3f, 0.0f, 0, 0, 0, 1},   {0.25f, 0.25f, 0, 0, 0, 0}, {-1.0f, -1.0f, 1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        GamepadState s = {};
        s.axes[GAMEPAD_LEFT_X] = c.x;
        s.axes[GAMEPAD_LEFT_Y] = c.y;
        gamepad_translate(&s);
        EXPECT_EQ(key_state[action::move_forward], c.forward) << c.x << "," << c.y;
        EXPECT_EQ(key_state[action::move_backward], c.backward) << c.x << "," << c.y;
        EXPECT_EQ(key_state[action::move_left], c.left) << c.x << "," << c.y;
        EXPECT_EQ(key_state[action::move_right], c.right) << c.x << "," << c.y;
    }
}

TEST_F(InputRouting, GamepadButtonsAreActionsAndAbAreMouseButtons) {
    GamepadState down = {};
    down.buttons[GAMEPAD_DPAD_UP] = 1;
    down.buttons[GAMEPAD_A] = 1;
    down.buttons[GAMEPAD_B] = 1;
    gamepad_translate(&down);
    EXPECT_EQ(key_state[action::tool_spade], 1);
    gamepad_previous = down;
    gamepad_translate(&down); // held: no new events
    GamepadState up = {};
    gamepad_translate(&up);
    EXPECT_EQ(key_state[action::tool_spade], 0);
    // Gamepad buttons give on_key the client's event code (0 press, 1 release), ctrl and key 0.
    EXPECT_EQ(recorder.calls, (Calls{"key 18 0 0 0", "cursor 0 0", "button 12.7 34.2 0 0 0",
                                     "button 12.7 34.2 2 0 0", "cursor 0 0", "key 18 1 0 0", "cursor 0 0",
                                     "button 12.7 34.2 0 1 0", "button 12.7 34.2 2 1 0"}));
}

} // namespace
