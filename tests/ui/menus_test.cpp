// SPDX-License-Identifier: GPL-3.0-or-later
// The settings and controls menus without a display: a config.ini in a temporary folder, the menus'
// rows built into a UI context with a fixed-width font, scripted clicks, drags and typing, and what
// reaches the window hooks, the listener and config.ini.
#include "core/config.h"
#include "core/file.h"
#include "core/input.h"
#include "game/actions.h"
#include "game/chat.h"
#include "ui/hud_controls.h"
#include "ui/hud_settings.h"
#include "ui/ui_kit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixed sizes keep the layout the same on every machine. row_controls works out a row's height
// from TEXT_H, so the two must change together.
constexpr int CHAR_W = 8, TEXT_H = 10; // every byte 8 pixels wide
constexpr int GLFW_KEY_J = 74, GLFW_KEY_SPACE = 32;

// A negative length means the whole terminated string; otherwise only the first len bytes count,
// and strlen is not called.
int fake_width(UiFont, const char* text, int len) {
    return CHAR_W * (len < 0 ? int(strlen(text)) : len);
}
int fake_height(UiFont) {
    return TEXT_H;
}

// Owns a copy of its text, so it does not depend on the UI context's storage. Pointers to these
// entries last only until the next frame() rebuilds the list.
struct Cmd {
    int type;
    UiRect rect;
    UiColor color;
    std::string text;
};

// What the menus asked of the window, the listener and the file, in order.
std::vector<std::string> calls;
// Counted by a hook that runs once for every save, so it tells one save from several where the
// file would look the same.
int saves;

std::string read_file(const std::string& path) {
    size_t length = 0;
    char* data = file_load(path.c_str(), &length);
    std::string text(data, length);
    free(data);
    return text;
}

// The value written for `key` in config.ini text, or "" when the key is not there.
std::string value_of(const std::string& text, const std::string& key) {
    size_t at = 0;
    while ((at = text.find("\n" + key + " ", at)) != std::string::npos) {
        size_t eq = text.find("= ", at), end = text.find_first_of("\r\n", eq);
        return text.substr(eq + 2, end - eq - 2);
    }
    return "";
}

class Menus : public ::testing::Test {
  protected:
    // owner has to stay declared before ui, because members are initialised in that order and ui
    // takes its pointer from it.
    std::unique_ptr<UiContext> owner = std::make_unique<UiContext>();
    UiContext* ui = owner.get();
    std::vector<Cmd> cmds;
    std::string dir, path;
    // Builds the rows of the menu under test. frame() calls it without a check, so
    // enter_settings() or enter_controls() must have set it first.
    std::function<void()> content;

    void SetUp() override {
        char pattern[] = "/tmp/gravelwing-menus-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
        path = dir + "/config.ini";
        config_path = path.c_str();
        calls.clear();
        saves = 0;
        config_hooks.release_models = [] { saves++; }; // the first step of every save
        config_hooks.volume = [](int volume) { calls.push_back("gain " + std::to_string(volume)); };
        settings_window.set_size = [](int w, int h) {
            calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
        };
        settings_window.apply_swap_interval = [] {
            calls.push_back("swap interval " + std::to_string(settings.vsync <= 1 ? settings.vsync : 0));
        };
        settings_window.enter_fullscreen = [](int w, int h) {
            calls.push_back("fullscreen " + std::to_string(w) + "x" + std::to_string(h));
        };
        settings_window.leave_fullscreen = [](int w, int h) {
            calls.push_back("window " + std::to_string(w) + "x" + std::to_string(h));
        };
        controls_system_key_name = nullptr;
        fresh_context();
    }
    // As every screen change leaves it: nothing expanded, focused or open.
    void fresh_context() {
        ui_init(ui);
        ui->text_width = fake_width;
        ui->text_height = fake_height;
    }
    void TearDown() override {
        config_path = "config.ini";
        config_hooks = {};
        settings_window = {};
        list_clear(&config_keys);
        list_clear(&config_settings);
        list_clear(&config_entries);
        settings_defaults(&settings);
        ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }

    void load(const std::string& text) {
        ASSERT_TRUE(file_write(path.c_str(), text.data(), text.size()));
        settings_defaults(&settings);
        config_reload(ACTION_BINDINGS);
    }
    std::string file() { return read_file(path); }

    // One frame of `content` in a window tall enough for every row.
    void frame() {
        // Input queued before this call takes effect during it. The commands are collected
        // afterwards, so cmds always describes the frame just built.
        ui_begin(ui);
        if (ui_begin_window_ex(ui, "W", {0, 0, 800, 2400},
                               UI_OPT_NOTITLE | UI_OPT_NOFRAME | UI_OPT_NORESIZE | UI_OPT_NOSCROLL)) {
            content();
            ui_end_window(ui);
        }
        ui_end(ui);
        cmds.clear();
        UiCommand c;
        while (ui_next_command(ui, &c)) cmds.push_back({c.type, c.rect, c.color, c.text ? c.text : ""});
    }
    // Follows a real screen change: a fresh context, the menu's enter function, then its rows.
    // Calling it again in a test stands for leaving the menu and coming back.
    void enter_settings() {
        fresh_context();
        hud_settings_enter();
        content = [this] { settings_menu_content(ui); };
        frame();
        frame();
    }
    void enter_controls() {
        fresh_context();
        hud_controls_enter();
        content = [this] { controls_menu_content(ui); };
        frame();
        frame();
    }

    const Cmd* text(const std::string& t, int nth = 0) const {
        // nth is counted down only on a matching text, because && stops at the first false part; 0
        // therefore finds the first match and 1 the second.
        for (const Cmd& c : cmds)
            if (c.type == UI_COMMAND_TEXT && c.text == t && nth-- == 0) return &c;
        return nullptr;
    }
    bool has_text(const std::string& t) const { return text(t) != nullptr; }
    // The rows' frames (control backgrounds) that start right of the label column, left to right, in
    // the row of the label `label`.
    std::vector<UiRect> row_controls(const std::string& label) const {
        std::vector<UiRect> out;
        const Cmd* t = text(label);
        if (!t) return out;
        // A row is 10 + 10 = 20 pixels high and its label is centred, so the row starts (20 - 10)
        // / 2 = 5 pixels above the text. Frames must match both numbers exactly to count as part
        // of the row.
        int top = t->rect.y - 5, row_h = TEXT_H + 10;
        for (const Cmd& c : cmds)
            if (c.type == UI_COMMAND_RECT && c.rect.y == top && c.rect.h == row_h && c.rect.x > 400 &&
                c.rect.w > 8)
                out.push_back(c.rect);
        return out;
    }
    UiRect control(const std::string& label, int index = 0) const {
        std::vector<UiRect> r = row_controls(label);
        // A missing control is reported here, but the test goes on with an empty rectangle, so
        // later failures in the same test may only follow from this one.
        EXPECT_GT(int(r.size()), index) << label;
        return int(r.size()) > index ? r[size_t(index)] : UiRect{};
    }
    static UiVec2 centre(UiRect r) { return {r.x + r.w / 2, r.y + r.h / 2}; }
    // A click: the mouse arrives, then press and release in one frame.
    void click(UiVec2 p) {
        ui_input_mousemove(ui, p.x, p.y);
        // Gives the UI one frame with the mouse over the control before the button goes down.
        frame();
        ui_input_mousedown(ui, p.x, p.y, UI_MOUSE_LEFT);
        ui_input_mouseup(ui, p.x, p.y, UI_MOUSE_LEFT);
        frame();
        frame(); // the result as the next frame shows it
    }
    void click_text(const std::string& t, int nth = 0) {
        const Cmd* c = text(t, nth);
        ASSERT_TRUE(c) << t;
        // The position is copied out before the call, which matters because click() runs frames
        // and these invalidate c.
        click({c->rect.x + 2, c->rect.y + 2});
    }
    // Shift+click on a field, Backspace over its text, then `typed` and Enter.
    void type_into(UiRect field, const std::string& typed, int backspaces) {
        // Shift is held during the press because that is what opens a slider or number for typing.
        // Return ends the entry, after which the value has been brought into range.
        UiVec2 p = centre(field);
        ui_input_mousemove(ui, p.x, p.y);
        frame();
        ui_input_keydown(ui, UI_KEY_SHIFT);
        ui_input_mousedown(ui, p.x, p.y, UI_MOUSE_LEFT);
        frame();
        ui_input_keyup(ui, UI_KEY_SHIFT);
        ui_input_mouseup(ui, p.x, p.y, UI_MOUSE_LEFT);
        frame();
        // Each Backspace is a separate press and release with a frame between, and removes one
        // character. The count must cover the text shown: 1 for "2", 2 for "70", 6 for "Tester".
        for (int i = 0; i < backspaces; i++) {
            ui_input_keydown(ui, UI_KEY_BACKSPACE);
            frame();
            ui_input_keyup(ui, UI_KEY_BACKSPACE);
        }
        ui_input_text(ui, typed.c_str());
        frame();
        ui_input_keydown(ui, UI_KEY_RETURN);
        frame();
        ui_input_keyup(ui, UI_KEY_RETURN);
        frame();
    }
    // Holds the left button on `r` at the fraction `f` of its width for one frame.
    void drag_to(UiRect r, float f) {
        // The button stays down afterwards, so several calls make one long drag; release() ends it
        // before anything else is clicked.
        int x = r.x + int(f * float(r.w)), y = r.y + r.h / 2;
        ui_input_mousemove(ui, x, y);
        ui_input_mousedown(ui, x, y, UI_MOUSE_LEFT);
        frame();
    }
    void release() {
        ui_input_mouseup(ui, ui->mouse_pos.x, ui->mouse_pos.y, UI_MOUSE_LEFT);
        frame();
    }
    void expand(const std::string& header) { click_text(header); }
};

const char* const SHIPPED_CONFIG = "[client]\r\nname = Tester\r\nvol = 10\r\nmouse_sensitivity = 2\r\n"
                                   "windowed = 0\r\n[controls]\r\njump = 32\r\n";

TEST_F(Menus, VolumeAppliesAtOnceAndIsWritten) {
    load(SHIPPED_CONFIG);
    enter_settings();
    expand("All settings");
    UiRect slider = control("Volume");
    drag_to(slider, 0.3f + 0.5f / 10); // the middle of step 3 of 0 … 10
    release();
    EXPECT_EQ(settings_edit.volume, 3);
    // The slider changes only settings_edit, the menu's own copy. The live settings, the hooks and
    // the file change when "Apply changes" is clicked.
    EXPECT_EQ(settings.volume, 10) << "not applied yet";
    calls.clear();
    click_text("Apply changes");
    EXPECT_EQ(settings.volume, 3);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "gain 3"), calls.end());
    EXPECT_EQ(value_of(file(), "vol"), "3");
    EXPECT_EQ(saves, 1);
}

TEST_F(Menus, AFailedSaveIsToldInTheChatWithItsReason) {
    load(SHIPPED_CONFIG);
    chat_clear();
    std::string unwritable = dir + "/gone/config.ini"; // a folder that is not there
    config_path = unwritable.c_str();
    enter_settings();
    click_text("Apply changes");
    EXPECT_STREQ(message_lists[MESSAGE_LIST_CHAT][1].text,
                 ("Could not save " + unwritable + ": No such file or directory while creating").c_str());
    config_path = path.c_str();
}

TEST_F(Menus, ApplyRunsItsStepsInOrderAndLeavingFullScreenCentresTheConfiguredSize) {
    load("[client]\r\nxres = 1024\r\nyres = 768\r\nwindowed = 0\r\nvsync = 1\r\n");
    enter_settings();
    expand("All settings");
    // The file stores the opposite of the setting: windowed = 0 loads as fullscreen 1, and
    // unchecking the box writes windowed = 1.
    ASSERT_EQ(settings_edit.fullscreen, 1);
    click(centre(control("Fullscreen"))); // unchecked
    EXPECT_EQ(settings_edit.fullscreen, 0);
    calls.clear();
    click_text("Apply changes");
    // The size and swap interval are set before full screen is left, and the volume comes last.
    // The text has no vol line, so "gain 10" is the default.
    std::vector<std::string> expected = {"size 1024x768", "swap interval 1", "window 1024x768", "gain 10"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(value_of(file(), "windowed"), "1");
}

TEST_F(Menus, VsyncSliderShowsItsSuggestionsAnd144CapsTheFrames) {
    load(SHIPPED_CONFIG);
    enter_settings();
    expand("All settings");
    ASSERT_TRUE(has_text("disabled")); // vsync 0 to start with
    UiRect slider = control("V-Sync");
    const char* labels[] = {"disabled", "enabled", "max 60 fps", "max 120 fps", "max 144 fps", "max 240 fps"};
    for (int i = 0; i < 6; i++) {
        // Each step presses anew, so it stays inside the slider (its right edge is outside).
        drag_to(slider, std::min(float(i) / 5, 0.99f));
        EXPECT_TRUE(has_text(labels[i])) << i;
    }
    drag_to(slider, 4.0f / 5);
    release();
    EXPECT_EQ(settings_edit.vsync, 144);
    calls.clear();
    click_text("Apply changes");
    EXPECT_EQ(settings.vsync, 144); // the frame cap
    EXPECT_NE(std::find(calls.begin(), calls.end(), "swap interval 0"), calls.end());
    EXPECT_EQ(value_of(file(), "vsync"), "144");
}

TEST_F(Menus, TypedNumbersAreKeptInRange) {
    load(SHIPPED_CONFIG);
    enter_settings();
    expand("All settings");
    type_into(control("Mouse sensitivity"), "-4", 1); // the field shows "2"
    // -4 is below the range and becomes 0. The field then shows a single character again, so one
    // Backspace is enough for the next entry.
    EXPECT_EQ(settings_edit.mouse_sensitivity, 0.0f);
    type_into(control("Mouse sensitivity"), "7.5", 1);
    EXPECT_EQ(settings_edit.mouse_sensitivity, 7.5f);
    type_into(control("Camera FOV"), "300", 2); // the slider shows "70"
    EXPECT_EQ(settings_edit.camera_fov, 100.0f);
    // A typed index past the suggestions stays on the last one.
    type_into(control("V-Sync"), "99", 1);
    // The number typed into this field is a position in the list of suggestions, not a frame rate,
    // so 99 ends on the last entry, 240.
    EXPECT_EQ(settings_edit.vsync, 240);
    type_into(control("Name"), "Kestrel", 6); // "Tester"
    EXPECT_STREQ(settings_edit.name, "Kestrel");
}

TEST_F(Menus, UnappliedEditsAreLostOnTheNextEntry) {
    load(SHIPPED_CONFIG);
    enter_settings();
    expand("All settings");
    click(centre(control("Fullscreen")));
    EXPECT_EQ(settings_edit.fullscreen, 0);
    // Entering again copies the live settings over the edits, so fullscreen returns to 1 without
    // anything having been saved.
    enter_settings();
    EXPECT_EQ(settings_edit.fullscreen, 1);
    EXPECT_EQ(saves, 0);
}

TEST_F(Menus, AppliedSettingsReloadTheSame) {
    load(SHIPPED_CONFIG);
    enter_settings();
    expand("All settings");
    drag_to(control("Volume"), 0.75f);
    release();
    drag_to(control("Game width"), 0.99f);
    release();
    click(centre(control("Show fps")));
    type_into(control("Mouse sensitivity"), "3.25", 1);
    click_text("Apply changes");
    Settings applied = settings;
    ASSERT_EQ(applied.xres, 3840);
    ASSERT_EQ(applied.show_fps, 1);
    settings_defaults(&settings);
    config_reload(ACTION_BINDINGS);
    EXPECT_EQ(memcmp(&settings, &applied, sizeof settings), 0);
}

TEST_F(Menus, HelpButtonsOpenTheirOwnPopup) {
    load(SHIPPED_CONFIG);
    enter_settings();
    expand("All settings");
    EXPECT_FALSE(has_text("Field of View in degrees"));
    std::vector<UiRect> fov = row_controls("Camera FOV");
    ASSERT_EQ(fov.size(), 2u); // slider and "?"
    click(centre(fov[1]));
    frame(); // a popup takes its size from the frame before
    EXPECT_TRUE(has_text("Field of View in degrees"));
    EXPECT_FALSE(has_text("Limits your game's fps"));
    // Only settings with a help text get the "?" button, so this row holds just its slider.
    EXPECT_EQ(row_controls("Volume").size(), 1u) << "no help, no button";
    // The help header's text.
    expand("Help");
    bool found = false;
    // Searches inside each text, because the help is drawn as longer lines and not as one text
    // equal to the phrase.
    for (const Cmd& c : cmds)
        found |= c.type == UI_COMMAND_TEXT && c.text.find("[SHIFT]+LMB") != std::string::npos;
    EXPECT_TRUE(found);
}

// A config.ini with values no window or display could take shows and applies its limits instead.
TEST_F(Menus, OutOfRangeValuesShowAndApplyClamped) {
    // The limits show in the results: -800 becomes 1, vsync -3 becomes 0 and 99 samples become 16.
    // Key codes are not limited, so 99999 stays and is shown by its number.
    load("[client]\r\nxres = -800\r\nyres = 0\r\nvsync = -3\r\nmultisamples = 99\r\nvol = 4\r\n"
         "mouse_sensitivity = -2\r\nwindowed = 1\r\n[controls]\r\nno_such_binding = 65\r\njump = 99999\r\n");
    enter_settings();
    expand("All settings");
    EXPECT_EQ(settings_edit.xres, 1);
    EXPECT_EQ(settings_edit.yres, 1);
    EXPECT_EQ(settings_edit.vsync, 0);
    EXPECT_EQ(settings_edit.multisamples, 16);
    EXPECT_EQ(settings_edit.mouse_sensitivity, 0.0f);
    EXPECT_TRUE(has_text("16x MSAA"));
    calls.clear();
    click_text("Apply changes");
    EXPECT_EQ(calls[0], "size 1x1");
    EXPECT_EQ(calls[1], "swap interval 0");
    std::string written = file();
    EXPECT_EQ(value_of(written, "xres"), "1");
    // Applying rewrites the file, and an entry that no binding knows must survive that with its
    // value.
    EXPECT_EQ(value_of(written, "no_such_binding"), "65") << "kept as read";
    enter_controls();
    expand("Movement");
    EXPECT_TRUE(has_text("Key 99999"));
}

// A check box shows when empty, and only its box or its label toggles it: the rest of the wide value
// cell does not.
TEST_F(Menus, CheckBoxesShowWhenEmptyAndToggleOnlyOnTheBoxOrTheLabel) {
    load(SHIPPED_CONFIG);
    enter_settings();
    expand("All settings");
    UiRect box = control("Show fps");
    ASSERT_EQ(settings_edit.show_fps, 0);
    int edges = 0;
    for (const Cmd& c : cmds)
        edges += c.type == UI_COMMAND_RECT && (c.rect.w == 1 || c.rect.h == 1) && c.rect.x >= box.x &&
                 c.rect.x < box.x + box.w && c.rect.y >= box.y && c.rect.y < box.y + box.h;
    EXPECT_GE(edges, 4) << "an empty box has a visible edge";
    const struct {
        const char* where;
        UiVec2 at;
        int state;
    } clicks[] = {
        {"beside the box", {box.x + box.w * 4, box.y + box.h / 2}, 0},
        {"the box", centre(box), 1},
        {"far right in the cell", {box.x + box.w * 7, box.y + box.h / 2}, 1},
        {"the box again", centre(box), 0},
    };
    for (const auto& c : clicks) {
        click(c.at);
        EXPECT_EQ(settings_edit.show_fps, c.state) << c.where;
    }
    click_text("Show fps");
    EXPECT_EQ(settings_edit.show_fps, 1) << "the label";
}

// A dragged value is kept as the slider shows it, and "Apply changes" does not move it.
TEST_F(Menus, ADraggedSliderKeepsTheValueItShows) {
    load(SHIPPED_CONFIG);
    enter_settings();
    expand("All settings");
    drag_to(control("Camera FOV"), 0.6843f);
    release();
    char shown[16];
    snprintf(shown, sizeof shown, "%.2f", double(settings_edit.camera_fov));
    EXPECT_TRUE(has_text(shown)) << shown;
    EXPECT_EQ(settings_edit.camera_fov, strtof(shown, nullptr));
    EXPECT_NE(settings_edit.camera_fov, 70.0f);
    click_text("Apply changes");
    EXPECT_EQ(settings.camera_fov, strtof(shown, nullptr));
    EXPECT_EQ(strtof(value_of(file(), "camera_fov").c_str(), nullptr), strtof(shown, nullptr));
}

// The name box of the settings takes what the server would: a name cleaned to its limits is written,
// one with nothing left keeps the name in use.
TEST_F(Menus, AppliedNamesFollowTheNameRules) {
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {{"  Kestrel ", "Kestrel"}, {"   ", "Osprey"}, {"Ki\x01te", "Kite"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        load("[client]\r\nname = Osprey\r\n");
        enter_settings();
        snprintf(settings_edit.name, sizeof settings_edit.name, "%s", c.typed);
        expand("All settings");
        click_text("Apply changes");
        EXPECT_STREQ(settings.name, c.written);
        EXPECT_EQ(value_of(file(), "name"), c.written);
    }
}

TEST_F(Menus, JRebindsJumpAndResetRestoresSpace) {
    load(SHIPPED_CONFIG);
    enter_controls();
    expand("Movement");
    std::vector<UiRect> jump = row_controls("Jump");
    ASSERT_EQ(jump.size(), 2u); // key and "?"
    ASSERT_TRUE(has_text("Space"));
    click(centre(jump[0]));
    ASSERT_TRUE(controls_selected);
    EXPECT_STREQ(controls_selected->name, "jump");
    const Cmd* key = text("Space");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->color.r, 255);
    EXPECT_EQ(key->color.g, 0) << "the selected binding is red";
    hud_controls_key(0, 1, 0, GLFW_KEY_J); // the first key event, a press
    EXPECT_FALSE(controls_selected);
    // Unlike the settings menu, a new binding is saved at once, without an apply step.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(value_of(file(), "jump"), "74");
    frame();
    ASSERT_TRUE(has_text("J"));
    EXPECT_EQ(text("J")->color.g, 230) << "grey once taken";
    jump = row_controls("Jump");
    // "Reset" appears only while the key differs from its default, and it is drawn leftmost. Index
    // 0 was the key before the change and is the reset button now, so the row has to be read
    // again.
    ASSERT_EQ(jump.size(), 3u); // "Reset", key, "?"
    EXPECT_TRUE(has_text("Reset"));
    click(centre(jump[0]));
    EXPECT_EQ(value_of(file(), "jump"), "32");
    EXPECT_EQ(row_controls("Jump").size(), 2u);
    EXPECT_EQ(saves, 2);
}

TEST_F(Menus, SelectingAgainClearsAndKeylessEventsDoNotRebind) {
    load(SHIPPED_CONFIG);
    enter_controls();
    expand("Movement");
    UiRect key = control("Jump");
    click(centre(key));
    ASSERT_TRUE(controls_selected);
    hud_controls_key(0, 0, 0, GLFW_KEY_J); // a release: of a key held since before the click
    hud_controls_key(0, 2, 0, GLFW_KEY_J); // a repeat
    hud_controls_key(0, 1, 0, -1);         // a key the window system could not identify
    ASSERT_TRUE(controls_selected);
    click(centre(key));
    EXPECT_FALSE(controls_selected);
    hud_controls_key(0, 1, 0, GLFW_KEY_J);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(value_of(file(), "jump"), "32");
}

TEST_F(Menus, MouseAndPadButtonsBindLikeKeysWithTheirNamesMarksAndResets) {
    load(SHIPPED_CONFIG);
    enter_controls();
    expand("Tools & Weapons");
    ASSERT_TRUE(has_text("Left Mouse"));
    ASSERT_TRUE(has_text("Right Mouse"));
    click(centre(control("Fire")));
    ASSERT_TRUE(controls_selected);
    EXPECT_STREQ(controls_selected->name, "fire");
    // The right button's press reaches the screen as the aim binding's; the button is what counts.
    hud_controls_key(action::aim, 1, 0, INPUT_MOUSE + 1);
    EXPECT_FALSE(controls_selected);
    EXPECT_EQ(value_of(file(), "fire"), "mouse:right");
    EXPECT_EQ(value_of(file(), "aim"), "mouse:right");
    frame();
    // Both on the right button now: marked, kept, and Fire offers its reset.
    EXPECT_TRUE(has_text("Fire (same button as Aim)"));
    EXPECT_TRUE(has_text("Aim (same button as Fire)"));
    EXPECT_FALSE(has_text("Left Mouse"));
    ASSERT_EQ(row_controls("Fire (same button as Aim)").size(), 3u);
    EXPECT_EQ(text("Right Mouse")->color.g, 160);
    // A pad button and a wheel notch are taken the same way.
    click(centre(control("Reload")));
    hud_controls_key(0, 1, 0, INPUT_PAD + 2);
    EXPECT_EQ(value_of(file(), "reload"), "pad:x");
    click(centre(control("Last tool")));
    hud_controls_key(0, 1, 0, INPUT_WHEEL_DOWN);
    EXPECT_EQ(value_of(file(), "last_tool"), "mouse:wheel_down");
    frame();
    EXPECT_TRUE(has_text("Wheel Down"));
    // A pad row's button is named and shared marks are within the pad's rows.
    expand("Pad");
    EXPECT_TRUE(has_text("Pad RT"));
    EXPECT_TRUE(has_text("Pad A"));
    EXPECT_FALSE(has_text("Reload (same key as Reload)"));
    click(centre(control("Fire (same button as Aim)", 0))); // its "Reset"
    EXPECT_EQ(value_of(file(), "fire"), "mouse:left");
    click_text("Reset all");
    EXPECT_EQ(value_of(file(), "reload"), "82");
    EXPECT_EQ(value_of(file(), "last_tool"), "81");
}

TEST_F(Menus, OnlyNamedBindingsAreListedUnderTheirCategories) {
    load(SHIPPED_CONFIG);
    enter_controls();
    std::vector<std::string> categories, expected_labels;
    for (int i = 0; i < list_size(&config_keys); i++) {
        const KeyBinding* b = list_get(&config_keys, i);
        if (!b->display[0]) continue;
        if (categories.empty() || categories.back() != b->category) categories.push_back(b->category);
        expected_labels.push_back(b->display);
    }
    ASSERT_EQ(categories.size(), 7u);
    for (const std::string& c : categories) expand(c);
    // Every text in the label column, top to bottom: the headers and the bindings' labels.
    std::vector<std::string> labels;
    for (const Cmd& c : cmds)
        if (c.type == UI_COMMAND_TEXT && c.rect.x < 400 &&
            std::find(categories.begin(), categories.end(), c.text) == categories.end())
            labels.push_back(c.text);
    EXPECT_EQ(labels, expected_labels);
    EXPECT_EQ(int(labels.size()), 52);
}

TEST_F(Menus, HelpPopupNamesTheBindingInConfigIni) {
    load(SHIPPED_CONFIG);
    enter_controls();
    expand("Game");
    EXPECT_FALSE(has_text("chat_command"));
    // Index 0 in this row is the key and index 1 the "?" button.
    click(centre(control("Command", 1)));
    frame();
    EXPECT_TRUE(has_text("chat_command"));
}

TEST_F(Menus, ResetAllRestoresEveryDefaultAndSavesOnce) {
    // Three bindings are changed, one of them written in hexadecimal, so the single save below
    // shows that the reset does not write once per binding.
    load("[controls]\r\njump = 74\r\ncrouch = 86\r\nreload = 0x46\r\n");
    enter_controls();
    click_text("Reset all");
    EXPECT_EQ(saves, 1);
    std::string written = file();
    EXPECT_EQ(value_of(written, "jump"), "32");
    EXPECT_EQ(value_of(written, "crouch"), "341");
    EXPECT_EQ(value_of(written, "reload"), "82");
    for (int i = 0; i < list_size(&config_keys); i++) {
        const KeyBinding* b = list_get(&config_keys, i);
        EXPECT_EQ(b->key, b->default_key) << b->name;
    }
}

TEST_F(Menus, SharedKeysAreMarkedButKept) {
    load("[controls]\r\ncrouch = 86\r\n"); // crouch on V, which sneaks too
    enter_controls();
    expand("Movement");
    ASSERT_TRUE(has_text("Crouch (same key as Sneak)"));
    ASSERT_TRUE(has_text("Sneak (same key as Crouch)"));
    const Cmd* v = text("V");
    ASSERT_TRUE(v);
    // Orange, 255 and 160, marks a shared key, in contrast to the red of a selected one and the
    // grey of an ordinary one.
    EXPECT_EQ(v->color.r, 255);
    EXPECT_EQ(v->color.g, 160);
    EXPECT_FALSE(has_text("Jump (same key as Sneak)"));
    // Another category's binding on the same key is no conflict.
    load("[controls]\r\nreload = 86\r\n");
    // Only bindings of the same category are compared, so Sneak and Reload can both sit on V and
    // keep their plain labels.
    enter_controls();
    expand("Movement");
    expand("Tools & Weapons");
    EXPECT_TRUE(has_text("Sneak"));
    EXPECT_TRUE(has_text("Reload"));
}

TEST(ControlsKeyName, NamesEveryKeyCode) {
    struct Case {
        const char* system; // what the window system answers, or null
        int key;
        const char* shown;
    };
    // A printable ASCII answer from the system wins and is shown in upper case, so "q" for key 65
    // gives "Q". A blank, a tab, a non-ASCII answer or none falls back to the built-in name, and a
    // code without one is shown as a number.
    const Case cases[] = {
        {nullptr, 32, "Space"},
        {" ", 32, "Space"},
        {"j", 74, "J"},
        {nullptr, 74, "J"},
        {"q", 65, "Q"},
        {nullptr, 340, "Left Shift"},
        {nullptr, 294, "F5"},
        {nullptr, 301, "F12"},
        {nullptr, 334, "Keypad +"},
        {"+", 334, "+"},
        {nullptr, 322, "Keypad 2"},
        {nullptr, 44, ","},
        {"\xc3\x9f", 45, "-"},
        {"\t", 258, "Tab"},
        {nullptr, 0, "Key 0"},
        {nullptr, -1, "Key -1"},
        {nullptr, 99999, "Key 99999"},
        {nullptr, 2147483647, "Key 2147483647"},
    };
    for (const Case& c : cases) {
        // Static, so that the lambda can read it without a capture.
        static const char* answer;
        answer = c.system;
        controls_system_key_name = [](int) { return answer; };
        char name[24];
        controls_key_name(c.key, name, sizeof name);
        EXPECT_STREQ(name, c.shown) << c.key;
    }
    controls_system_key_name = nullptr;
    char tiny[2];
    controls_key_name(340, tiny, sizeof tiny);
    // Two bytes leave room for one character and the terminator, so "Left Shift" is cut to "L".
    EXPECT_STREQ(tiny, "L");
}

} // namespace
