// SPDX-License-Identifier: GPL-3.0-or-later
// hud_demo.cpp -- watching a demo: the game's HUD as the recording player saw it, and under it a bar
// with the time, the length and the speed; keys and clicks to pause, seek, change speed and view
#include "ui/hud_demo.h"
#include "core/config.h"
#include "core/input.h"
#include "demo/demo_play.h"
#include "game/actions.h"
#include "game/camera.h"
#include "game/player.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double SEEK_STEP_MS = 10000;

float frame_w = 800, frame_h = 600; // the last frame's size, for clicks
bool looking = false;               // the right button turns the free camera
double cursor_x, cursor_y;

int recorder_team() {
    int team = match.players[local_player.id].team;
    return team == 0 || team == 1 ? team : 0;
}

void seek_to_cursor(double x) {
    DemoBar bar = hud_demo_bar(frame_w, frame_h);
    double f = std::clamp((x - bar.x) / bar.w, 0.0, 1.0);
    demo_play_seek(f * demo_play_length());
}

bool on_bar(double x, double y_from_top) {
    DemoBar bar = hud_demo_bar(frame_w, frame_h);
    double y = frame_h - y_from_top;
    return x >= bar.x - 6 && x <= bar.x + bar.w + 6 && y >= bar.y - 8 && y <= bar.y + bar.h + 8;
}

const char* view_label(char* out, size_t size) {
    switch (demo_playback.view) {
    case DEMO_VIEW_RECORDER:
        snprintf(out, size, "Recorder's view");
        break;
    case DEMO_VIEW_FOLLOW:
        snprintf(out, size, "Following %s", match.players[demo_playback.follow].name);
        break;
    default:
        snprintf(out, size, "Free camera");
        break;
    }
    return out;
}

} // namespace

DemoBar hud_demo_bar(float w, float h) {
    float sx = w / 800, sy = h / 600;
    // At the bottom edge, under the HUD's own lines.
    return {12 * sx, 4 * sy, w - 24 * sx, 7 * sy};
}

void hud_demo_enter() {
    hud_selection = HUD_SELECTION_NONE;
    quit_confirm = false;
    looking = false;
    if (hud_window.set_cursor_mode) hud_window.set_cursor_mode(HUD_CURSOR_NORMAL);
}

void hud_demo_draw_2d(UiContext* ui, float scale_x, float scale_y) {
    hud_ingame_draw_2d(ui, scale_x, scale_y);
    float w = scale_x * 800, h = scale_y * 600;
    frame_w = w, frame_h = h;
    DemoBar bar = hud_demo_bar(w, h);
    uint32_t length = demo_play_length();
    double now = std::min(demo_playback.time_ms, double(length));
    float done = length ? float(now / length) : 1.0f;

    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // draw_quad takes the top edge.
    float top = bar.y + bar.h;
    glColor4f(0, 0, 0, 0.5f);
    draw_quad(0, top + 3 * scale_y, w, top + 3 * scale_y);
    glColor4f(0.35f, 0.35f, 0.35f, 1);
    draw_quad(bar.x, top, bar.w, bar.h);
    glColor4f(0.95f, 0.75f, 0.2f, 1);
    draw_quad(bar.x, top, bar.w * done, bar.h);
    glColor4f(1, 1, 1, 1);
    draw_quad(bar.x + bar.w * done - 2 * scale_x, top + 2 * scale_y, 4 * scale_x, bar.h + 4 * scale_y);

    // One line above the bar on the left, clear of the health and ammunition further right.
    font_face = 0;
    // Text hangs down from its y.
    float size = 14 * scale_y, y = bar.y + bar.h + 4 * scale_y + size;
    char now_text[16], length_text[16], view[64], line[160];
    demo_format_time(uint32_t(now), now_text, sizeof now_text);
    demo_format_time(length, length_text, sizeof length_text);
    char speed[16];
    if (demo_playback.paused)
        snprintf(speed, sizeof speed, "Paused");
    else
        snprintf(speed, sizeof speed, "%gx", double(demo_play_speed()));
    snprintf(line, sizeof line, "%s / %s  %s  %s", now_text, length_text, speed,
             view_label(view, sizeof view));
    glColor4f(0, 0, 0, 0.5f);
    draw_quad(bar.x - 4 * scale_x, y + 2 * scale_y, font_width(line, size) + 8 * scale_x, size + 4 * scale_y);
    glColor4f(1, 1, 1, 1);
    font_render(line, bar.x, y, size);
    if (demo_play_at_end()) {
        // The end, or the fault that ended the demo early, in the middle of the screen.
        const char* problem = demo_play_problem();
        if (problem[0]) glColor4f(1, 0.3f, 0.3f, 1);
        snprintf(line, sizeof line, "%s", problem[0] ? problem : "End of the demo");
        float big = 20 * scale_y;
        font_render(line, w / 2 - font_width(line, big) / 2, h * 0.62f, big);
    }
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
}

void hud_demo_key(int binding, int action, int, int) {
    if (action == WINDOW_ACTION_RELEASE) return;
    bool press = action == WINDOW_ACTION_PRESS;
    switch (binding) {
    case action::jump:
        if (press) demo_play_toggle_pause();
        break;
    case action::cube_color_left:
        demo_play_seek(demo_playback.time_ms - SEEK_STEP_MS);
        break;
    case action::cube_color_right:
        demo_play_seek(demo_playback.time_ms + SEEK_STEP_MS);
        break;
    case action::cube_color_up:
        if (press) demo_play_change_speed(1);
        break;
    case action::cube_color_down:
        if (press) demo_play_change_speed(-1);
        break;
    case action::choice_1:
        if (press) demo_play_set_view(DEMO_VIEW_RECORDER);
        break;
    case action::choice_2:
        if (press) demo_play_set_view(DEMO_VIEW_FOLLOW);
        break;
    case action::choice_3:
        if (press) demo_play_set_view(DEMO_VIEW_FREE);
        break;
    case action::change_team: // the recorder's team-mates
        if (press) demo_play_follow_step(1, recorder_team());
        break;
    case action::change_weapon: // the recorder's enemies
        if (press) demo_play_follow_step(1, 1 - recorder_team());
        break;
    case action::quit_game:
        if (press) hud_change(&hud_demos);
        break;
    default:
        break;
    }
}

void hud_demo_cursor(double x, double y) {
    if (looking) camera_apply_mouse(float(x - cursor_x), float(y - cursor_y));
    cursor_x = x, cursor_y = y;
}

void hud_demo_button(double x, double y, int button, int released, int) {
    if (button == MOUSE_RIGHT) {
        // The free camera turns while the right button is held; elsewhere it steps back a player.
        looking = !released && demo_playback.view == DEMO_VIEW_FREE;
        if (!released && demo_playback.view != DEMO_VIEW_FREE) demo_play_follow_step(-1, -1);
        return;
    }
    if (button != MOUSE_LEFT || released) return;
    if (on_bar(x, y))
        seek_to_cursor(x);
    else if (demo_playback.view != DEMO_VIEW_FREE)
        demo_play_follow_step(1, -1);
}
