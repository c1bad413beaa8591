// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's Demos tab drawn through the real UI back end against reference pictures: the list,
// the question before a delete, and a rename typed into its box; clicks and typing as a person does.
//
// GRAVELWING_WRITE_REFERENCES=1 rewrites the pictures in tests/ui/reference/; look at each first.
#include "core/clock.h"
#include "core/config.h"
#include "demo_fixture.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "render/matrix.h"
#include "support/gl_context.h"
#include "support/reference_image.h"
#include "ui/hud.h"
#include "ui/hud_demo.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr int W = 800, H = 600;
const std::string REFERENCE_DIR = std::string(GW_SOURCE_DIR) + "/tests/ui/reference/";

void frame() {
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    matrix_set_2d_projection(float(W), float(H));
    matrix_upload();
    matrix_upload_projection();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    ui_frame(hud_current, float(W) / 800, float(H) / 600);
}

// The last frame's text command `text`, the n-th of that text (a row's button, counted from the top).
const UiStoredCommand* find_text(const char* text, int n = 0) {
    const UiContext* ui = hud_demos.ui;
    for (int i = 0; i < ui->command_count; i++) {
        const UiStoredCommand& c = ui->commands[i];
        if (c.type == UI_COMMAND_TEXT && c.text >= 0 && strcmp(ui->text_arena + c.text, text) == 0 &&
            n-- == 0)
            return &c;
    }
    return nullptr;
}

// A line of wrapped text that starts with `start`.
bool find_text_starting(const char* start) {
    const UiContext* ui = hud_demos.ui;
    for (int i = 0; i < ui->command_count; i++) {
        const UiStoredCommand& c = ui->commands[i];
        if (c.type == UI_COMMAND_TEXT && c.text >= 0 &&
            strncmp(ui->text_arena + c.text, start, strlen(start)) == 0)
            return true;
    }
    return false;
}

void click_text(const char* text, int n = 0) {
    const UiStoredCommand* c = find_text(text, n);
    ASSERT_TRUE(c) << text;
    int x = c->rect.x + 3, y = c->rect.y + 3;
    UiContext* ui = hud_demos.ui;
    ui_input_mousemove(ui, x, y);
    frame();
    ui_input_mousedown(ui, x, y, UI_MOUSE_LEFT);
    frame();
    ui_input_mouseup(ui, x, y, UI_MOUSE_LEFT);
    frame();
    frame(); // what the click did, drawn
}

// The mouse off every control, so no hover colour shows in the picture.
void move_away() {
    ui_input_mousemove(hud_demos.ui, 2, H - 2);
    frame();
    frame();
}

void write(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path, "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

} // namespace

TEST(DemosTab, ListsTheRecordingsAndRenamesAndDeletesThemAfterAsking) {
    settings_defaults(&settings);
    settings.xres = W, settings.yres = H;
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(gl_context_open(W, H));
    font_discard_all();
    font_init();
    texture_init();
    window_clock = [] { return 0.0; }; // the background stands still
    if (!hud_demos.ui) hud_demos.ui = ui_context_create();
    char old_dir[4096];
    ASSERT_TRUE(getcwd(old_dir, sizeof old_dir));
    char pattern[] = "/tmp/gravelwing-demos-gl-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    ASSERT_EQ(chdir(pattern), 0);
    ASSERT_EQ(mkdir("demos", 0755), 0);

    // Three recordings: two whole ones of an evening and one a crash cut short.
    struct Take {
        const char* file;
        int64_t start;
        const char* server;
        const char* map;
        uint32_t length_ms;
        bool ended;
    } takes[] = {
        {"demos/2026-01-01_20-15-04_riverside.demo", 1767298504, "Practice", "riverside", 605000, true},
        {"demos/Night fight.demo", 1767300000, "Night owls", "islands", 1263000, true},
        {"demos/2026-01-01_21-40-00_harbour.demo", 1767303600, "oru://127.0.0.1:32887", "harbour", 42000,
         false}};
    for (const Take& t : takes) {
        DemoBuilder b;
        DemoHeader h = demo_header_new(t.start);
        snprintf(h.server_name, sizeof h.server_name, "%s", t.server);
        snprintf(h.map_name, sizeof h.map_name, "%s", t.map);
        demo_header_encode(h, b.bytes.data());
        b.download(0, demo_flat_map_zlib());
        b.server(t.length_ms, PacketChatMessage{0, 0, "gg"});
        if (t.ended) b.end(t.length_ms);
        write(t.file, b.bytes);
    }

    hud_change(&hud_demos);
    frame();
    move_away();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, "demos_tab");

    // Delete on the newest (the cut one): a question first; keeping it changes nothing.
    click_text("Delete", 0);
    move_away();
    ASSERT_TRUE(find_text("Delete 2026-01-01_21-40-00_harbour.demo for good?"));
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, "demos_tab_delete");
    click_text("Keep it");
    EXPECT_FALSE(find_text("Keep it"));
    struct stat st;
    EXPECT_EQ(stat(takes[2].file, &st), 0);
    click_text("Delete", 0);
    click_text("Yes, delete");
    EXPECT_NE(stat(takes[2].file, &st), 0);
    EXPECT_TRUE(find_text("Deleted 2026-01-01_21-40-00_harbour.demo"));
    EXPECT_FALSE(find_text("harbour"));

    // Rename the oldest: the box holds its name; a name that would leave the folder is refused and
    // stays to be mended, then a good one renames it.
    click_text("Rename", 1);
    ASSERT_TRUE(find_text("New name for 2026-01-01_20-15-04_riverside.demo:"));
    UiContext* ui = hud_demos.ui;
    auto retype = [ui](const char* text) {
        for (int i = 0; i < 70; i++) {
            ui_input_keydown(ui, UI_KEY_BACKSPACE);
            frame();
        }
        ui_input_text(ui, text);
        frame();
    };
    retype("../Rooftops");
    click_text("Save name");
    ASSERT_TRUE(find_text_starting("Could not rename"));
    move_away();
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, "demos_tab_rename_refused");
    EXPECT_EQ(stat("Rooftops.demo", &st), -1);
    click_text("../Rooftops"); // back in the box
    retype("Rooftops at dusk");
    click_text("Save name");
    move_away();
    EXPECT_EQ(stat("demos/Rooftops at dusk.demo", &st), 0);
    EXPECT_NE(stat(takes[0].file, &st), 0);
    EXPECT_TRUE(find_text_starting("Renamed 2026-01-01_20-15-04_riverside.demo to"));
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, "demos_tab_renamed");

    EXPECT_EQ(chdir(old_dir), 0);
    EXPECT_EQ(system((std::string("rm -rf '") + pattern + "'").c_str()), 0);
    window_clock = nullptr;
    font_discard_all();
    gl_context_close();
}
