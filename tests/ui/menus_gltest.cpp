// SPDX-License-Identifier: GPL-3.0-or-later
// The settings and controls menus drawn through the real UI back end, fonts and textures, against
// reference pictures; and both menus in a window of one pixel.
//
// GRAVELWING_WRITE_REFERENCES=1 rewrites the pictures in tests/ui/reference/ instead of comparing; look
// at every one before committing it.
#include "core/clock.h"
#include "core/config.h"
#include "core/file.h"
#include "game/actions.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "render/matrix.h"
#include "support/gl_context.h"
#include "support/reference_image.h"
#include "ui/hud.h"
#include "ui/hud_controls.h"
#include "ui/hud_settings.h"
#include "ui/name_box.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr int W = 800, H = 600;
const std::string REFERENCE_DIR = std::string(GW_SOURCE_DIR) + "/tests/ui/reference/";

class MenusDraw : public ::testing::Test {
  protected:
    static inline std::string dir, path;

    static void SetUpTestSuite() {
        settings_defaults(&settings);
        ASSERT_TRUE(gl_context_open(W, H));
        font_discard_all(); // fonts another suite baked in its own, closed context
        font_init();
        texture_init();
        window_clock = [] { return 0.0; }; // the background stands still
        for (Hud* menu : {&hud_serverlist, &hud_settings, &hud_controls, &hud_name})
            if (!menu->ui) menu->ui = ui_context_create();
        char pattern[] = "/tmp/gravelwing-menus-gl-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
        path = dir + "/config.ini";
        config_path = path.c_str();
    }
    static void TearDownTestSuite() {
        config_path = "config.ini";
        window_clock = nullptr;
        list_clear(&config_keys);
        list_clear(&config_settings);
        list_clear(&config_entries);
        settings_defaults(&settings);
        font_discard_all(); // baked in this context; the next suite's context has none of them
        gl_context_close();
        ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }

    void load(const std::string& text) {
        ASSERT_TRUE(file_write(path.c_str(), text.data(), text.size()));
        settings_defaults(&settings);
        config_reload(ACTION_BINDINGS);
        settings.xres = W, settings.yres = H;
    }

    void frame() {
        glViewport(0, 0, settings.xres, settings.yres);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        matrix_set_2d_projection(float(settings.xres), float(settings.yres));
        matrix_upload();
        matrix_upload_projection();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        ui_frame(hud_current, float(settings.xres) / 800, float(settings.yres) / 600);
    }
    // The last frame's text command `text`, as the kit stored it.
    static const UiStoredCommand* find_text(const UiContext* ui, const char* text) {
        for (int i = 0; i < ui->command_count; i++) {
            const UiStoredCommand& c = ui->commands[i];
            if (c.type == UI_COMMAND_TEXT && c.text >= 0 && strcmp(ui->text_arena + c.text, text) == 0)
                return &c;
        }
        return nullptr;
    }
    // The mouse off every control, so no hover colour shows in the picture.
    void move_away() {
        ui_input_mousemove(hud_current->ui, 2, H - 2);
        frame();
        frame();
    }
    // A click on the text `text` of the current menu: the mouse arrives, then press and release.
    void click_text(const char* text) {
        UiContext* ui = hud_current->ui;
        const UiStoredCommand* c = find_text(ui, text);
        ASSERT_TRUE(c) << text;
        int x = c->rect.x + 3, y = c->rect.y + 3;
        ui_input_mousemove(ui, x, y);
        frame();
        ui_input_mousedown(ui, x, y, UI_MOUSE_LEFT);
        ui_input_mouseup(ui, x, y, UI_MOUSE_LEFT);
        frame();
        frame();
    }
};

TEST_F(MenusDraw, SettingsWithAllSettingsExpanded) {
    load("[client]\r\nname = Kestrel\r\nvsync = 144\r\nvol = 7\r\nxres = 800\r\nyres = 600\r\n"
         "mouse_sensitivity = 2.5\r\nwindowed = 1\r\nshow_fps = 1\r\n");
    hud_change(&hud_settings);
    frame();
    frame();
    click_text("All settings");
    move_away();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, "menu_settings");
}

TEST_F(MenusDraw, ControlsWithASelectedAndAChangedBinding) {
    load("[controls]\r\njump = 74\r\ncrouch = 86\r\n"); // jump on J; crouch shares V with sneak
    hud_change(&hud_controls);
    frame();
    frame();
    click_text("Movement");
    click_text("W"); // forward, waiting for its key
    ASSERT_TRUE(controls_selected);
    EXPECT_STREQ(controls_selected->name, "move_forward");
    move_away();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, "menu_controls");
}

// Mouse and pad buttons by name: fire moved to the right button (shared with aim, so both are marked),
// reload on the pad, the last tool on the wheel; the answers to the game menu bound to keys of their own.
TEST_F(MenusDraw, ControlsWithMouseAndPadButtons) {
    load("[controls]\r\nfire = mouse:right\r\nreload = pad:x\r\nlast_tool = mouse:wheel_up\r\n"
         "confirm_yes = 76\r\n");
    hud_change(&hud_controls);
    frame();
    frame();
    click_text("Game menu");
    click_text("Tools & Weapons");
    move_away();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, "menu_controls_buttons");
}

// A window of one pixel (and none at all) still lays out and draws both menus, every header open.
// The first run's name box, offered the login name; a name with nothing left of it is refused with
// the reason under the box, and the box stays.
TEST_F(MenusDraw, FirstRunNameBox) {
    load("[client]\r\nname = DEV_CLIENT\r\n");
    setenv("USER", "kestrel", 1);
    hud_change(&hud_name);
    frame();
    frame();
    move_away();
    EXPECT_STREQ(name_box_text(), "kestrel");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, "name_box");
    strcpy(name_box_text(), "   ");
    EXPECT_FALSE(name_box_accept());
    frame();
    EXPECT_NE(find_text(hud_name.ui, "A name needs at least one letter."), nullptr);
    EXPECT_EQ(hud_current, &hud_name);
}

// Enter released in the same frame as the last letters typed takes the name with them.
TEST_F(MenusDraw, EnterWithTheLastLettersTakesThemToo) {
    load("[client]\r\nname = DEV_CLIENT\r\n");
    hud_change(&hud_name);
    frame();
    frame();
    strcpy(name_box_text(), "Wei");
    ui_input_text(hud_name.ui, "\xC3\x9F"); // the ß comes with the key
    name_box_key(action::enter, WINDOW_ACTION_RELEASE, 0, 0);
    EXPECT_EQ(hud_current, &hud_name) << "taken before the frame took the letter";
    frame();
    EXPECT_STREQ(settings.name, "Wei\xC3\x9F");
    EXPECT_EQ(hud_current, &hud_serverlist);
}

// A name typed with letters beyond ASCII (UTF-8 in the box) shows as those letters: not as a '?', not
// without its marks, not as the two signs its UTF-8 bytes would be as code page bytes.
TEST_F(MenusDraw, NameBoxShowsLettersBeyondAscii) {
    load("[client]\r\nname = DEV_CLIENT\r\n");
    hud_change(&hud_name);
    auto shown = [&](const char* text) {
        strcpy(name_box_text(), text);
        move_away();
        return gl_read_image(W, H);
    };
    std::vector<uint8_t> letters = shown("Zoë Weiß");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expect_matches_reference(letters, W, H, REFERENCE_DIR, "name_box_letters");
    for (const char* wrong : {"Zo? Wei?", "Zoe Wei", "Zo\xE2\x94\x9C\xC2\xBD Wei\xE2\x94\x9C\xC6\x92"}) {
        std::vector<uint8_t> other = shown(wrong);
        size_t differing = 0;
        for (size_t i = 0; i < letters.size(); i += 4) differing += memcmp(&letters[i], &other[i], 3) != 0;
        EXPECT_GT(differing, 20u) << wrong;
    }
}

TEST_F(MenusDraw, TinyWindowsDrawBothMenus) {
    load("[client]\r\nvol = 5\r\n");
    for (Hud* menu : {&hud_settings, &hud_controls}) {
        hud_change(menu);
        frame();
        for (const char* header : {"All settings", "Help", "Block", "Game", "Movement"})
            if (find_text(menu->ui, header)) click_text(header);
        for (int size : {1, 0}) {
            settings.xres = settings.yres = size;
            frame();
            frame();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << size;
        }
        settings.xres = W, settings.yres = H;
    }
    glViewport(0, 0, W, H);
}

} // namespace
