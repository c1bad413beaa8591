// SPDX-License-Identifier: GPL-3.0-or-later
// Key bindings, toggles, mouse, scroll, characters and the gamepad routed to the current screen.
#include "app/window.h"
#include "core/config.h"
#include "core/log.h"
#include "game/actions.h"
#include "game/camera.h"
#include "ui/hud.h"
#include "ui/hud_controls.h"
#include "ui/hud_ingame.h"
#include "ui/ui_kit.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Window-system key codes used by the fixture's bindings.
constexpr int KEY_V = 86, KEY_M = 77, KEY_Q = 81, KEY_ENTER = 257, KEY_F5 = 294, KEY_F9 = 298, KEY_F11 = 300;

// Everything the screen and the platform saw, in order.
struct Recorder {
    // Every call is written as one line of text, so comparing the whole list checks the arguments,
    // the order and the absence of extra calls at once.
    std::vector<std::string> calls;
    // The fractions matter: the screen is expected to get 12.7 and 34.2, while the UI context gets
    // the whole pixels 12 and 34.
    double cursor_x = 12.7, cursor_y = 34.2;
    const char* clipboard = "pasted";
    int screenshots = 0, map_saves = 0, fullscreen_on = 0, fullscreen_off = 0;
    bool chat = false;
    std::string chat_line;
};
// The callbacks below capture nothing, so they find the running test's recorder through this
// pointer. SetUp sets it, and it must not be used once that test object is gone.
Recorder* rec;

void add(const std::string& s) {
    rec->calls.push_back(s);
}
// %g drops trailing zeros and keeps six significant digits, so 5.0 becomes "5" and -7.5 stays
// "-7.5"; the expected strings depend on that form.
std::string str(double v) {
    char b[32];
    snprintf(b, sizeof b, "%g", v);
    return b;
}

// A screen whose slots only record. A key line reads binding, event, control, key, so "key 5 1 2
// 86" is binding 5 pressed with control held on key 86. A button line reads x, y, button, release
// flag, control.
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
    // Member initialisers run when the test object is built, before SetUp, so these two still hold
    // the values that SetUp is about to replace and TearDown puts back.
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
            nullptr,
            nullptr,
            [](double x, double y) { rec->cursor_x = x, rec->cursor_y = y; },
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
        window_input_reset();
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

// A pad reading with the sticks where given and the triggers at rest.
GamepadState pad(float lx = 0, float ly = 0, float rx = 0, float ry = 0) {
    GamepadState s = {};
    s.axes[GAMEPAD_LEFT_X] = lx;
    s.axes[GAMEPAD_LEFT_Y] = ly;
    s.axes[GAMEPAD_RIGHT_X] = rx;
    s.axes[GAMEPAD_RIGHT_Y] = ry;
    s.axes[GAMEPAD_LEFT_TRIGGER] = s.axes[GAMEPAD_RIGHT_TRIGGER] = -1;
    return s;
}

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
    // The handler edits the table while window_key_event is still delivering from it. Index 1 is
    // the paste binding, the second one on V.
    rebinding.on_key = [](int b, int a, int, int) {
        add("key " + std::to_string(b) + " " + std::to_string(a));
        list_get(&config_keys, 1)->key = KEY_M;
    };
    hud_current = &rebinding;
    window_key_event(KEY_V, 0, WINDOW_ACTION_PRESS, 0);
    // If matching bindings were looked up again after each handler call, paste would no longer be
    // on V and the second line would be missing.
    EXPECT_EQ(recorder.calls, (Calls{"key 5 1", "key 35 1"}));
}

TEST_F(InputRouting, UnboundKeyReachesTheScreenWithActionZero) {
    window_key_event(KEY_Q, 0, WINDOW_ACTION_REPEAT, WINDOW_MOD_CONTROL | 0x1);
    // The modifiers were 0x1 and control together, but only the control bit, 2, is passed on. The
    // other 2 is the repeat event.
    EXPECT_EQ(recorder.calls, (Calls{"key 0 2 2 81"}));
}

TEST_F(InputRouting, ToggleFlipsOnPressesHoldsThroughReleasesAndWhileChatIsOpen) {
    // The steps share one key state and so must run in order. The first press gives 1, which
    // survives the release, the repeat and a press during chat; the next press without chat gives
    // 0, and the last gives 1 again.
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

// Screenshot and map save each count once although F5 also sends a repeat and a release, so
// holding the key does not run the command again.
TEST_F(InputRouting, GlobalCommandsRunOnPressOnly) {
    window_key_event(KEY_F5, 0, WINDOW_ACTION_PRESS, 0);
    window_key_event(KEY_F5, 0, WINDOW_ACTION_REPEAT, 0);
    window_key_event(KEY_F5, 0, WINDOW_ACTION_RELEASE, 0);
    window_key_event(KEY_F9, 0, WINDOW_ACTION_PRESS, 0);
    EXPECT_EQ(recorder.screenshots, 1);
    EXPECT_EQ(recorder.map_saves, 1);

    // Sets a known start, because the command flips the value: 0 to 1 calls the enter hook, and
    // the second press, 1 to 0, calls the leave hook.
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
    // No UI frame runs in this test, so nothing else clears the pressed bits. Clearing them by
    // hand shows that the repeat sets them again.
    ui.key_pressed = 0;
    window_key_event(KEY_ENTER, 0, WINDOW_ACTION_REPEAT, 0); // a repeat presses again
    EXPECT_EQ(ui.key_pressed, UI_KEY_RETURN);
    window_key_event(KEY_ENTER, 0, WINDOW_ACTION_RELEASE, 0);
    EXPECT_EQ(ui.key_down, 0);
    EXPECT_EQ(recorder.calls, (Calls{"key 30 1 0 257", "key 30 2 0 257", "key 30 0 0 257"}));

    recorder.calls.clear();
    window_key_event(KEY_V, 0, WINDOW_ACTION_PRESS, 0); // without control: no paste
    // Both bindings on V still reach the screen without control; only the insertion of the
    // clipboard text depends on the modifier.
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
    // "pasted" takes 6 bytes, so 25 of the 40 new ones fit: 6 + 25 = 31. The paste is cut rather
    // than refused, and earlier text stays.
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
    // Each button and wheel notch is first a binding code for the screen's on_key (none bound here).
    EXPECT_EQ(recorder.calls,
              (Calls{"key 0 1 2 4097", "button 12.7 34.2 2 0 2", "key 0 1 0 4098", "button 12.7 34.2 1 0 0",
                     "key 0 0 0 4098", "button 12.7 34.2 1 1 0", "key 0 1 0 4100", "button 12.7 34.2 0 0 0",
                     "key 0 1 0 4113", "key 0 0 0 4113", "scroll -1", "cursor 100.9 7.2"}));
}

TEST_F(InputRouting, MouseWheelAndPadButtonsDriveTheActionsBoundToThem) {
    with_ui();
    config_key_register(action::fire, INPUT_MOUSE + WINDOW_MOUSE_RIGHT, "fire", 0, "Fire", "Tools");
    config_key_register(action::jump, INPUT_WHEEL_UP, "jump", 0, "Jump", "Movement");
    config_key_register(action::reload, INPUT_PAD + GAMEPAD_X, "pad_reload", 0, "Reload", "Pad");
    config_key_register(action::aim, INPUT_PAD_LEFT_TRIGGER, "pad_aim", 0, "Aim", "Pad");
    window_button_event(WINDOW_MOUSE_RIGHT, WINDOW_ACTION_PRESS, 0);
    EXPECT_EQ(key_state[action::fire], 1);
    window_button_event(WINDOW_MOUSE_RIGHT, WINDOW_ACTION_RELEASE, 0);
    EXPECT_EQ(key_state[action::fire], 0);
    // A bound wheel direction is a tap of its action and no longer the screen's scroll; lists still
    // scroll, and the other direction keeps its meaning.
    window_scroll_event(0, 1);
    window_scroll_event(0, -1);
    EXPECT_EQ(ui_context.scroll_delta.y, 0);
    GamepadState s = pad();
    s.buttons[GAMEPAD_X] = 1;
    s.axes[GAMEPAD_LEFT_TRIGGER] = 0.6f;
    gamepad_translate(&s, 0.016f);
    EXPECT_EQ(key_state[action::reload], 1);
    EXPECT_EQ(key_state[action::aim], 1);
    gamepad_previous = s;
    GamepadState rest = pad();
    gamepad_translate(&rest, 0.016f);
    EXPECT_EQ(key_state[action::reload], 0);
    EXPECT_EQ(key_state[action::aim], 0);
    EXPECT_EQ(recorder.calls,
              (Calls{"key 48 1 0 4097", "button 12.7 34.2 2 0 0", "key 48 0 0 4097", "button 12.7 34.2 2 1 0",
                     "key 8 1 0 4112", "key 8 0 0 4112", "key 0 1 0 4113", "key 0 0 0 4113", "scroll -1",
                     "key 17 1 0 8194", "key 49 1 0 8207", "key 17 0 0 8194", "key 49 0 0 8207"}));
}

TEST_F(InputRouting, ThePressAWaitingBindingTakesClicksNothing) {
    with_ui();
    config_key_register(action::fire, INPUT_MOUSE + 0, "fire", 0, "Fire", "Tools");
    static KeyBinding* waiting;
    waiting = list_get(&config_keys, list_size(&config_keys) - 1);
    auto recording = test_hud.on_key;
    // The screen takes the first press as the new binding, as the controls menu does.
    test_hud.on_key = [](int b, int a, int, int k) {
        add("key " + std::to_string(b) + " " + std::to_string(a) + " " + std::to_string(k));
        if (controls_selected && a == WINDOW_ACTION_PRESS) {
            controls_selected->key = k;
            controls_selected = nullptr;
        }
    };
    const struct {
        const char* name;
        std::function<void()> press, release;
        int code;
    } inputs[] = {
        {"the right button", [] { window_button_event(WINDOW_MOUSE_RIGHT, WINDOW_ACTION_PRESS, 0); },
         [] { window_button_event(WINDOW_MOUSE_RIGHT, WINDOW_ACTION_RELEASE, 0); }, INPUT_MOUSE + 1},
        {"the pad's A, which clicks in menus",
         [] {
             GamepadState a = pad();
             a.buttons[GAMEPAD_A] = 1;
             gamepad_translate(&a, 0.016f);
             gamepad_previous = a;
         },
         [] {
             GamepadState rest = pad();
             gamepad_translate(&rest, 0.016f);
             gamepad_previous = rest;
         },
         INPUT_PAD + GAMEPAD_A},
        {"a wheel notch", [] { window_scroll_event(0, -1); }, [] {}, INPUT_WHEEL_DOWN},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        recorder.calls.clear();
        ui_init(&ui_context);
        controls_selected = waiting;
        input.press();
        input.release();
        EXPECT_EQ(waiting->key, input.code);
        EXPECT_EQ(ui_context.mouse_pressed, 0);
        EXPECT_EQ(ui_context.scroll_delta.y, 0);
        for (const std::string& call : recorder.calls)
            EXPECT_EQ(call.rfind("key ", 0), 0u) << call << ": no click and no scroll reach the screen";
        // The next press is a click again.
        recorder.calls.clear();
        input.press();
        input.release();
        EXPECT_NE(recorder.calls.size(), 0u);
    }
    controls_selected = nullptr;
    test_hud.on_key = recording;
}

TEST_F(InputRouting, CharactersReachTheMenusAsUtf8AndTheOpenChatAsCodePageBytes) {
    with_ui();
    window_char_event('a');
    window_char_event(0x141);   // Ł
    window_char_event(0xD800);  // half of a UTF-16 pair: no character at all
    window_char_event(0x1F662); // four bytes of UTF-8
    recorder.chat = true;
    window_char_event(0xE9);   // é
    window_char_event(0x434);  // д: not on the page, so not in the chat (never its low byte, "4")
    window_char_event(0xDF);   // ß
    window_char_event(0x2592); // ▒
    EXPECT_STREQ(ui_context.input_text, "aŁ\U0001F662éдß▒");
    EXPECT_EQ(recorder.chat_line, "\x82\xE1\xB1");
    EXPECT_TRUE(recorder.calls.empty());
}

// With every slot and the UI pointer null, each kind of event must return without a call through
// them.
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

TEST_F(InputRouting, ToggleCrouchAndSprintSwitchOnAPressAndHoldOtherwise) {
    constexpr int KEY_CTRL = 341, KEY_SHIFT = 340;
    config_key_register(action::crouch, KEY_CTRL, "crouch", 0, "Crouch", "Movement");
    config_key_register(action::sprint, KEY_SHIFT, "sprint", 0, "Sprint", "Movement");
    config_key_register(action::crouch, INPUT_PAD + GAMEPAD_LEFT_THUMB, "pad_crouch", 0, "Crouch", "Pad");
    const struct {
        int toggle_crouch, toggle_sprint;
        int crouch_after_tap, sprint_after_tap, crouch_after_two, sprint_after_two;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {1, 0, 1, 0, 0, 0},
        {0, 1, 0, 1, 0, 0},
        {1, 1, 1, 1, 0, 0},
    };
    auto tap = [](int key) {
        window_key_event(key, 0, WINDOW_ACTION_PRESS, 0);
        window_key_event(key, 0, WINDOW_ACTION_RELEASE, 0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.toggle_crouch << c.toggle_sprint);
        key_state[action::crouch] = key_state[action::sprint] = 0;
        settings.toggle_crouch = c.toggle_crouch;
        settings.toggle_sprint = c.toggle_sprint;
        // Held: on while down, whatever the setting.
        window_key_event(KEY_CTRL, 0, WINDOW_ACTION_PRESS, 0);
        window_key_event(KEY_SHIFT, 0, WINDOW_ACTION_PRESS, 0);
        EXPECT_EQ(key_state[action::crouch], 1);
        EXPECT_EQ(key_state[action::sprint], 1);
        window_key_event(KEY_CTRL, 0, WINDOW_ACTION_RELEASE, 0);
        window_key_event(KEY_SHIFT, 0, WINDOW_ACTION_RELEASE, 0);
        EXPECT_EQ(key_state[action::crouch], c.crouch_after_tap);
        EXPECT_EQ(key_state[action::sprint], c.sprint_after_tap);
        tap(KEY_CTRL);
        tap(KEY_SHIFT);
        EXPECT_EQ(key_state[action::crouch], c.crouch_after_two);
        EXPECT_EQ(key_state[action::sprint], c.sprint_after_two);
    }
    // The pad's crouch button toggles as the key does, and a screen change stands the player up.
    settings.toggle_crouch = 1;
    GamepadState s = {};
    s.buttons[GAMEPAD_LEFT_THUMB] = 1;
    gamepad_translate(&s, 0.016f);
    gamepad_previous = s;
    s.buttons[GAMEPAD_LEFT_THUMB] = 0;
    gamepad_translate(&s, 0.016f);
    EXPECT_EQ(key_state[action::crouch], 1);
    hud_change(&test_hud);
    EXPECT_EQ(key_state[action::crouch], 0);
}

// A pad's slots as a scripted platform reports them: slot 1 a joystick without a mapping, slot 3 a pad.
bool scripted_present[JOYSTICK_SLOTS];
bool scripted_gamepad[JOYSTICK_SLOTS];

TEST_F(InputRouting, APadPluggedInBeforeTheStartIsSeen) {
    window_platform.joystick_present = [](int slot) { return scripted_present[slot]; };
    window_platform.joystick_is_gamepad = [](int slot) { return scripted_gamepad[slot]; };
    const struct {
        const char* name;
        std::vector<int> joysticks, pads;
        bool present;
        int slot;
    } cases[] = {
        {"a pad is taken before a plain joystick", {1}, {3}, true, 3},
        {"a plain joystick when there is no pad", {1, 5}, {}, true, 1},
        {"nothing plugged in", {}, {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gamepad_present = false;
        gamepad_id = 0;
        for (int i = 0; i < JOYSTICK_SLOTS; i++) scripted_present[i] = scripted_gamepad[i] = false;
        for (int slot : c.joysticks) scripted_present[slot] = true;
        for (int slot : c.pads) scripted_present[slot] = scripted_gamepad[slot] = true;
        std::string log = log_captured(window_scan_joysticks);
        EXPECT_EQ(gamepad_present, c.present);
        EXPECT_EQ(gamepad_id, c.slot);
        EXPECT_EQ(log.find("Joystick detected: ") != std::string::npos, c.present) << log;
    }
    // The line a connection while running gives, too; only the pad in use going away counts.
    window_scan_joysticks(); // nothing
    std::string log = log_captured([] {
        window_joystick_event(3, WINDOW_JOYSTICK_CONNECTED);
        window_joystick_event(1, WINDOW_JOYSTICK_DISCONNECTED);
    });
    EXPECT_NE(log.find("Joystick detected: pad three"), std::string::npos) << log;
    EXPECT_TRUE(gamepad_present);
    window_joystick_event(3, WINDOW_JOYSTICK_DISCONNECTED);
    EXPECT_FALSE(gamepad_present);
}

// Feeds `s` for `seconds` at `fps` frames a second, as the main loop polls.
void hold(const GamepadState& s, double seconds, int fps) {
    for (int i = 0; i < int(seconds * fps + 0.5); i++) {
        gamepad_translate(&s, 1.0f / float(fps));
        gamepad_previous = s;
    }
}

// The view's turn to the right in degrees since `yaw0`, wrapped into −180 … 180.
double turned_right(float yaw0) {
    double d = (yaw0 - camera_rot_x) * 180 / M_PI;
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    return d;
}

class PadLook : public InputRouting {
  protected:
    void SetUp() override {
        InputRouting::SetUp();
        hud_current = &hud_ingame;
        quit_confirm = false;
        camera_mode = CAMERAMODE_FPS;
        camera_rot_x = 3.0f; // far from the wrap at 0, whose constant is a rounded 2π
        camera_rot_y = 0.0f;
        settings.pad_look_speed = 120;
        gamepad_present = true;
    }
};

TEST_F(PadLook, TheRightStickTurnsAtItsRateWhateverTheFrameRate) {
    // Full deflection: the set rate exactly, at 30 and at 240 frames a second.
    for (int fps : {30, 240}) {
        camera_rot_x = 3.0f;
        hold(pad(0, 0, 1, 0), 1.0, fps);
        EXPECT_NEAR(turned_right(3.0f), 120.0, 1.2) << fps;
    }
    // Part way, along the curve: the same angle at both rates, and less than at full deflection.
    double angle[2];
    for (int i : {0, 1}) {
        camera_rot_x = 3.0f;
        hold(pad(0, 0, 0.6f, 0), 1.0, i ? 240 : 30);
        angle[i] = turned_right(3.0f);
    }
    EXPECT_GT(angle[0], 5.0);
    EXPECT_LT(angle[0], 120.0 * 0.6);
    EXPECT_NEAR(angle[1], angle[0], angle[0] * 0.01);
    // Down on the stick looks down, as the mouse does.
    hold(pad(0, 0, 0, 1), 0.1, 60);
    EXPECT_GT(camera_rot_y, 0.0f);
    // While the exit question is shown the stick points instead of turning.
    quit_confirm = true;
    camera_rot_x = 3.0f;
    hold(pad(0, 0, 1, 0), 0.5, 60);
    EXPECT_FLOAT_EQ(camera_rot_x, 3.0f);
    EXPECT_GT(gamepad_cursor_x, 0.0f);
}

TEST_F(PadLook, NothingMovesInsideTheDeadZoneAndTheLeftStickMovesInEighths) {
    const struct {
        float dead_zone, x, y;
        int forward, backward, left, right;
    } cases[] = {
        {0.15f, 0.1f, 0.1f, 0, 0, 0, 0}, // 0.14 from the centre
        {0.15f, 0.0f, -0.15f, 0, 0, 0, 0}, {0.3f, 0.0f, -0.29f, 0, 0, 0, 0},
        {0.15f, 0.0f, -0.2f, 1, 0, 0, 0},  {0.15f, 0.0f, 1.0f, 0, 1, 0, 0},
        {0.15f, -0.5f, 0.0f, 0, 0, 1, 0},  {0.15f, 0.9f, -0.2f, 0, 0, 0, 1}, // mostly right: right alone
        {0.15f, -0.7f, -0.7f, 1, 0, 1, 0}, {0.15f, 0.7f, 0.7f, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dead_zone << " " << c.x << "," << c.y);
        SetUp();
        settings.pad_dead_zone = c.dead_zone;
        // The same position on both sticks: the right one turns only where the left one moves.
        hold(pad(c.x, c.y, c.x, c.y), 0.5, 60);
        EXPECT_EQ(key_state[action::move_forward], c.forward);
        EXPECT_EQ(key_state[action::move_backward], c.backward);
        EXPECT_EQ(key_state[action::move_left], c.left);
        EXPECT_EQ(key_state[action::move_right], c.right);
        bool moves = c.forward || c.backward || c.left || c.right;
        EXPECT_EQ(camera_rot_x != 3.0f || camera_rot_y != 0.0f, moves);
        // Back to the centre lets go of what the stick held.
        hold(pad(), 0.1, 60);
        EXPECT_EQ(key_state[action::move_forward] + key_state[action::move_backward] +
                      key_state[action::move_left] + key_state[action::move_right],
                  0);
    }
    // A key of the keyboard is not let go by a stick at rest.
    SetUp();
    key_state[action::move_forward] = 1; // W held

    hold(pad(0.05f, 0.05f), 0.5, 60);
    EXPECT_EQ(key_state[action::move_forward], 1);
}

TEST_F(PadLook, TheMouseStillTurnsTheViewBesideAPad) {
    settings.mouse_sensitivity = 5; // 0.002 rad a pixel
    window_cursor_event(400, 300);
    camera_rot_x = 3.0f;
    float yaw0 = camera_rot_x;
    window_cursor_event(500, 300);
    EXPECT_NEAR(turned_right(yaw0), 100 * 0.002 * 180 / M_PI, 1e-3);
    // Both at once add up.
    yaw0 = camera_rot_x;
    hold(pad(0, 0, 1, 0), 0.5, 60);
    window_cursor_event(600, 300);
    EXPECT_NEAR(turned_right(yaw0), 60 + 100 * 0.002 * 180 / M_PI, 0.6);
}

TEST_F(InputRouting, TheRightStickPointsOnAScreenThatDoesNotTurn) {
    settings.xres = 800;
    settings.yres = 600;
    gamepad_present = true;
    window_cursor_event(100, 100); // the pad's cursor starts where the mouse is
    recorder.calls.clear();
    hold(pad(0, 0, 1, 0), 0.2, 30); // 0.2 s of 900 px/s
    EXPECT_NEAR(gamepad_cursor_x, 100 + 180, 0.5);
    hold(pad(0, 0, 0, -1), 0.2, 30);
    EXPECT_NEAR(gamepad_cursor_y, 0, 0.5); // kept inside the window
    EXPECT_EQ(recorder.calls.size(), 12u);
    EXPECT_EQ(recorder.calls.back(), "cursor " + str(gamepad_cursor_x) + " 0");
    // The window system's pointer is moved along, so the player sees it.
    EXPECT_EQ(recorder.cursor_x, gamepad_cursor_x);
    EXPECT_EQ(recorder.cursor_y, 0);
    recorder.calls.clear();
    hold(pad(0, 0, 0.1f, 0.1f), 0.2, 30); // resting stick: no cursor events
    EXPECT_TRUE(recorder.calls.empty());
    // A clicks where the pad points, even when the window system has not caught up with the pointer.
    window_platform.set_cursor_position = nullptr;
    with_ui();
    GamepadState a = pad();
    a.buttons[GAMEPAD_A] = 1;
    gamepad_translate(&a, 0.016f);
    EXPECT_EQ(recorder.calls.back(), "button " + str(gamepad_cursor_x) + " 0 0 0 0");
    EXPECT_EQ(ui_context.mouse_pos.x, int(gamepad_cursor_x));
    EXPECT_EQ(ui_context.mouse_pos.y, 0);
}

TEST_F(InputRouting, PadButtonsAndTriggersAreBindingsAndAbAlsoClick) {
    config_key_register(action::tool_spade, INPUT_PAD + GAMEPAD_DPAD_UP, "pad_tool_spade", 0, "Spade", "Pad");
    config_key_register(action::fire, INPUT_PAD_RIGHT_TRIGGER, "pad_fire", 0, "Fire", "Pad");
    GamepadState down = pad();
    down.buttons[GAMEPAD_DPAD_UP] = 1;
    down.buttons[GAMEPAD_A] = 1;
    down.buttons[GAMEPAD_B] = 1;
    gamepad_translate(&down, 0.016f);
    EXPECT_EQ(key_state[action::tool_spade], 1);
    gamepad_previous = down;
    gamepad_translate(&down, 0.016f); // held: no new events
    GamepadState up = pad();
    gamepad_translate(&up, 0.016f);
    EXPECT_EQ(key_state[action::tool_spade], 0);
    // In the pad's button order, with the window system's actions (1 press, 0 release) and the code.
    EXPECT_EQ(recorder.calls,
              (Calls{"key 0 1 0 8192", "button 12.7 34.2 0 0 0", "key 0 1 0 8193", "button 12.7 34.2 2 0 0",
                     "key 18 1 0 8203", "key 0 0 0 8192", "button 12.7 34.2 0 1 0", "key 0 0 0 8193",
                     "button 12.7 34.2 2 1 0", "key 18 0 0 8203"}));
    // A trigger is pressed from half way. With fire on A as well, held by both, it is pressed once and
    // let go with the last of them.
    recorder.calls.clear();
    gamepad_previous = up;
    config_key_register(action::fire, INPUT_PAD + GAMEPAD_A, "pad_fire_2", 0, "Fire (second)", "Pad");
    const struct {
        float right;
        bool a;
        int fire;
        Calls calls;
    } steps[] = {
        {-0.1f, false, 0, {}},
        {0.5f, false, 1, {"key 48 1 0 8208"}},
        {1.0f, false, 1, {}},
        {1.0f, true, 1, {"button 12.7 34.2 0 0 0"}},
        {-1, true, 1, {}},
        {-1, false, 0, {"key 48 0 0 8192", "button 12.7 34.2 0 1 0"}},
        {0.5f, false, 1, {"key 48 1 0 8208"}},
        {-1, false, 0, {"key 48 0 0 8208"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.right << " " << step.a);
        GamepadState s = pad();
        s.axes[GAMEPAD_RIGHT_TRIGGER] = step.right;
        s.buttons[GAMEPAD_A] = step.a;
        gamepad_translate(&s, 0.016f);
        gamepad_previous = s;
        EXPECT_EQ(key_state[action::fire], step.fire);
        EXPECT_EQ(recorder.calls, step.calls);
        recorder.calls.clear();
    }
    // A pad pulled out while held lets go.
    gamepad_present = true;
    gamepad_id = 3;
    GamepadState held = pad(0, -1);
    held.axes[GAMEPAD_RIGHT_TRIGGER] = 1;
    gamepad_translate(&held, 0.016f);
    gamepad_previous = held;
    EXPECT_EQ(key_state[action::move_forward], 1);
    recorder.calls.clear();
    window_joystick_event(3, WINDOW_JOYSTICK_DISCONNECTED);
    EXPECT_EQ(key_state[action::move_forward], 0);
    EXPECT_EQ(key_state[action::fire], 0);
    EXPECT_EQ(recorder.calls, (Calls{"key 48 0 0 8208"}));
}

} // namespace
