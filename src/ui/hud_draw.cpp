// SPDX-License-Identifier: GPL-3.0-or-later
// hud_draw.cpp -- what the in-game screen draws over the world: prompts, scoreboard, status, chat, help
#include "core/clock.h"
#include "core/config.h"
#include "core/input.h"
#include "demo/demo_record.h"
#include "game/actions.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/player.h"
#include "game/round.h"
#include "game/weapons.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "net/network_events.h"
#include "render/draw_cost.h"
#include "ui/game_menu.h"
#include "ui/hud.h"
#include "ui/hud_controls.h"
#include "ui/hud_ingame.h"
#include "ui/hud_round.h"

#include "audio/sound.h"
#include <GL/glew.h>
#include <enet/enet.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

void (*hud_maps_draw)(float scale_x, float scale_y) = nullptr;
void (*hud_text_recorder)(const char* text, float x, float y, float width, float size) = nullptr;

namespace {

// The help screen's rows: what to do, and the keys and buttons in force for it.
struct HelpRow {
    const char* action;
    int keys[4];
    int key_count;
    const char* suffix; // after the key names
    bool wheel = false; // "/Wheel" follows while the wheel changes tools (no binding has taken it)
};
constexpr HelpRow HELP[] = {
    {"Movement", {action::move_forward, action::move_backward, action::move_left, action::move_right}, 4, ""},
    {"Fire", {action::fire}, 1, ""},
    {"Gunsight", {action::aim}, 1, ""},
    {"Weapons",
     {action::tool_spade, action::tool_block, action::tool_gun, action::tool_grenade},
     4,
     "",
     true},
    {"Reload", {action::reload}, 1, ""},
    {"Jump", {action::jump}, 1, ""},
    {"Crouch", {action::crouch}, 1, ""},
    {"Sneak", {action::sneak}, 1, ""},
    {"Sprint", {action::sprint}, 1, ""},
    {"View Score", {action::view_score}, 1, ""},
    {"Map", {action::view_map}, 1, ""},
    {"Change Team", {action::change_team}, 1, ""},
    {"Change Weapon", {action::change_weapon}, 1, ""},
    {"Global Chat", {action::chat_global}, 1, ""},
    {"Team Chat", {action::chat_team}, 1, ""},
    {"Color Select",
     {action::cube_color_up, action::cube_color_down, action::cube_color_left, action::cube_color_right},
     4,
     ""},
    {"Grab Color", {action::cube_color_sample}, 1, ""},
    {"Menu", {action::quit_game}, 1, ""},
};

// GLFW's codes of the arrow keys are 262 … 265 (right, left, down, up): together "Arrow Keys".
constexpr int KEY_RIGHT = 262;

// Where the scoreboard's kills, deaths and captures stand, in units right of a team column's x.
constexpr float STAT_X[3] = {80, 104, 128};

// The credit line of the download screen.
constexpr const char* CREDIT = "Gravelwing, by the Gravelwing developers";

// One frame's layout: the window in pixels and the 800 × 600 units.
struct Frame {
    // sx and sy are pixels per unit across and up. Sizes use sy in both directions, so shapes keep
    // their proportions in a wide window. now is read once per frame, so all timers in a frame
    // agree.
    float w, h, sx, sy, now;
};

// The lowest byte is red, then green, then blue: 0x32FFFF gives red 255, green 255, blue 50, a
// yellow.
void color_rgb(uint32_t c) {
    glColor3ub(GLubyte(c), GLubyte(c >> 8), GLubyte(c >> 16));
}

void white() {
    glColor3f(1, 1, 1);
}

// Only teams 0 and 1 have a colour to look up; any other value, such as a spectator's -1, gets
// `other`.
uint32_t team_color_or(int team, uint32_t other) {
    return team == 0 || team == 1 ? team_color(team) : other;
}

// A copy of `text` that draws on one line within `max_width`: control bytes (a newline would run
// into the next line's place) are left out, and whatever does not fit is cut.
void fit_text(const char* text, float size, float max_width, char* out, size_t out_size) {
    // The width is measured with the current font_face, so callers choose the face first. out_size
    // must be at least 1, because the terminator is written even for empty text. If not even one
    // character fits, the result is an empty string.
    size_t n = 0;
    for (const char* p = text; *p && n + 1 < out_size; p++)
        if (uint8_t(*p) >= 32 && *p != 127) out[n++] = *p;
    out[n] = 0;
    while (n > 0 && font_width(out, size) > max_width) out[--n] = 0;
}

double relative_luminance(uint32_t c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear((c & 255) / 255.0) + 0.7152 * linear((c >> 8 & 255) / 255.0) +
           0.0722 * linear((c >> 16 & 255) / 255.0);
}

uint32_t mix(uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        double va = a >> shift & 255, vb = b >> shift & 255;
        out |= uint32_t(std::lround(va + (vb - va) * t)) << shift;
    }
    return out;
}

// Every HUD text has a dark shadow: it is read over sky, grass and water.
void text(const char* s, float x, float y, float size) {
    if (hud_text_recorder) hud_text_recorder(s, x, y, font_width(s, size), size);
    font_render_shadowed(s, x, y, size);
}

void text_centred(const char* s, float x, float y, float size) {
    text(s, x - font_width(s, size) / 2, y, size);
}

void text_right(const char* s, float x, float y, float size) {
    text(s, x - font_width(s, size), y, size);
}

// An untextured rectangle; 2D texturing is off between the helpers' draws.
void quad(float x, float y, float w, float h) {
    draw_quad(x, y, w, h);
}

const Player* viewed() {
    if (camera_mode == CAMERAMODE_FPS) return &match.players[local_player.id];
    if (follow_player < 0 || follow_player >= PLAYERS_MAX) return nullptr;
    return &match.players[follow_player];
}

// ENet's smoothed round trip in milliseconds, or 0 while there is no connection or no peer.
int round_trip() {
    const ENetPeer* peer = network_connection.peer;
    return network_connection.connected && peer ? int(peer->roundTripTime) : 0;
}

// The bar of the map download and of a territory capture: 440 units wide, 20 high, centred, its top at
// a quarter of the window; `left` fills 0 … p, `right` p … 1.
void split_bar(const Frame& f, float p, uint32_t left, uint32_t right) {
    // The parts meet at x + width * p without overlapping: p = 0.25 gives 110 units on the left
    // and 330 on the right. Callers keep p within 0 to 1, since a value outside would make one
    // width negative. The colour is left changed, so they set their own next.
    float width = 440 * f.sy, x = (f.w - width) / 2, y = f.h / 4;
    color_rgb(right);
    texture_draw(&tex_white, x + width * p, y, width * (1 - p), 20 * f.sy);
    color_rgb(left);
    texture_draw(&tex_white, x, y, width * p, 20 * f.sy);
}

// At the right under the minimap, out of the way of the kill feed and the chat on the left.
void draw_network_graph(const Frame& f) {
    float sy = f.sy, gx = f.w - 168 * sy;
    if (map_transfer.map_loading)
        glColor3f(1, 1, 1);
    else
        glColor3f(0, 0, 0);
    // The inner square only writes depth, so that the outer one, drawn where the depth differs, is
    // left as a one-unit frame.
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    quad(gx, 420 * sy, 160 * sy, 160 * sy);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_NOTEQUAL);
    quad(gx - 1 * sy, 421 * sy, 162 * sy, 162 * sy);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);

    font_face = 1;
    const NetworkStat* stats = network_connection.stats;
    int max = 0;
    for (int i = 0; i < NETWORK_STATS_SAMPLES; i++) max = std::max(max, stats[i].outs + stats[i].ins);
    for (int i = 0; i < NETWORK_STATS_SAMPLES; i++) {
        const NetworkStat& s = stats[NETWORK_STATS_SAMPLES - 1 - i];
        float x = gx + 4 * float(i) * sy, base = 260 * sy, width = 4 * sy;
        float total = max > 0 ? float(s.outs + s.ins) / float(max) * 160 * sy : 0;
        float in = max > 0 ? float(s.ins) / float(max) * 160 * sy : 0;
        float ping = std::min(float(s.avg_ping) / 25, 160.0f) * sy;
        // Bars grow upward from the base: their top-left corner is at base + height.
        glColor3f(0, 0, 1);
        quad(x, base + total, width, total);
        glColor3f(0, 1, 0);
        quad(x, base + in, width, in);
        glColor3f(1, 0, 0);
        quad(x, base + ping, width, ping);
    }
    const NetworkStat& last = stats[1];
    char label[64];
    // The scale: the bars' top is the busiest second shown; the ping's top is 4 s (25 ms a unit).
    white();
    snprintf(label, sizeof label, "top: %i b/s", max);
    text(label, gx, 232 * sy, 8 * sy);
    text("ping top: 4000 ms", gx, 222 * sy, 8 * sy);
    glColor3f(0, 0, 1);
    snprintf(label, sizeof label, "out: %i b/s", last.outs);
    text(label, gx + 80 * sy, 252 * sy, 8 * sy);
    glColor3f(0, 1, 0);
    snprintf(label, sizeof label, "in: %i b/s", last.ins);
    text(label, gx, 252 * sy, 8 * sy);
    glColor3f(1, 0, 0);
    snprintf(label, sizeof label, "ping: %i ms", last.avg_ping);
    text(label, gx, 242 * sy, 8 * sy);
    font_face = 0;
    white();
}

// Left of the network graph: quads (yellow) and draw calls (white) per frame over the last 40 seconds,
// each scaled to its own largest second.
void draw_frame_cost_graph(const Frame& f) {
    float sy = f.sy, left = f.w - 168 * sy - 170 * sy, base = 260 * sy;
    glColor3f(0, 0, 0);
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    quad(left, 420 * sy, 160 * sy, 160 * sy);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_NOTEQUAL);
    quad(left - 1 * sy, 421 * sy, 162 * sy, 162 * sy);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);

    const DrawCostSample* samples = draw_cost.samples;
    long max_quads = 1, max_draws = 1;
    for (int i = 1; i < DRAW_COST_SAMPLES; i++) {
        max_quads = std::max(max_quads, samples[i].quads);
        max_draws = std::max(max_draws, samples[i].draw_calls);
    }
    for (int i = 1; i < DRAW_COST_SAMPLES; i++) {
        const DrawCostSample& s = samples[DRAW_COST_SAMPLES - i];
        float x = left + 4 * float(i - 1) * sy, width = 2 * sy;
        float quads = float(s.quads) / float(max_quads) * 160 * sy;
        float draws = float(s.draw_calls) / float(max_draws) * 160 * sy;
        glColor3f(1, 1, 0);
        quad(x, base + quads, width, quads);
        glColor3f(1, 1, 1);
        quad(x + width, base + draws, width, draws);
    }
    font_face = 1;
    char label[48];
    glColor3f(1, 1, 0);
    snprintf(label, sizeof label, "quads: %ld per frame", samples[1].quads);
    text(label, left, 252 * sy, 8 * sy);
    glColor3f(1, 1, 1);
    snprintf(label, sizeof label, "draw calls: %ld per frame", samples[1].draw_calls);
    text(label, left, 242 * sy, 8 * sy);
    font_face = 0;
    white();
}

void draw_download(const Frame& f) {
    white();
    // The splash keeps a 4:3 shape at 70% of the window height, whatever the window's own
    // proportions.
    float w = float(int(f.h * 4 / 3 * 0.7f));
    texture_draw(&tex_splash, (f.w - w) / 2, 560 * f.sy, w, f.h * 0.7f);
    const MapTransfer& t = map_transfer;
    // An expected size below 1 counts as no progress, which avoids a division by zero. The cap at
    // 1 holds the bar inside its frame when more bytes arrive than were announced.
    float p =
        t.map_expected_size < 1 ? 0 : std::min(1.0f, float(t.compressed_map_size) / t.map_expected_size);
    split_bar(f, p, 0x32FFFF, 0x444444);
    glColor3ub(69, 69, 69);
    char label[64];
    snprintf(label, sizeof label, "Loading Map %iKB/%iKB", int(t.compressed_map_size / 1024),
             int(t.map_expected_size / 1024));
    text_centred(label, f.w / 2, 130 * f.sy, 27 * f.sy);
    glColor3f(1, 1, 0);
    font_face = 1;
    text(CREDIT, 0, 8 * f.sy, 8 * f.sy);
    font_face = 0;
}

void draw_prompts(const Frame& f) {
    color_rgb(COLOR_SYSTEM); // red was lost over water and grass
    float size = 18 * f.sy, y = 61 * f.sy;
    char label[64];
    if (hud_selection == HUD_SELECTION_TEAM) {
        snprintf(label, sizeof label, "Press 1 to join %s", match.team_0.name);
        text_centred(label, f.w / 4, y, size);
        snprintf(label, sizeof label, "Press 2 to join %s", match.team_1.name);
        text_centred(label, f.w * 3 / 4, y, size);
        text_centred("Press 3 to spectate", f.w / 2, y, size);
    } else {
        // Under each weapon of the preview, spaced evenly across the window: its prompt, then its name
        // and what it does (damage to the body and the head, per pellet for the shotgun, shots a
        // second), below the help table, which fills the middle.
        for (int w = 0; w < WEAPON_COUNT; w++) {
            float x = f.w * float(w + 1) / float(WEAPON_COUNT + 1);
            const WeaponInfo& info = weapon_info[w];
            glColor3f(1, 1, 1);
            text_centred(info.name, x, 40 * f.sy, 18 * f.sy);
            if (info.pellets > 1)
                snprintf(label, sizeof label, "%i x %i damage (head %i)", info.pellets,
                         info.damage[HIT_TORSO], info.damage[HIT_HEAD]);
            else
                snprintf(label, sizeof label, "%i damage (head %i)", info.damage[HIT_TORSO],
                         info.damage[HIT_HEAD]);
            text_centred(label, x, 22 * f.sy, 11 * f.sy);
            float rate = info.interval > 0 ? 1 / info.interval : 0;
            snprintf(label, sizeof label, rate >= 1.5f ? "%.0f shots a second" : "%.0f shot a second",
                     double(rate));
            text_centred(label, x, 11 * f.sy, 11 * f.sy);
            color_rgb(COLOR_SYSTEM);
            snprintf(label, sizeof label, "Press %d to select", w + 1);
            text_centred(label, x, y, size);
        }
    }
    white();
}

float help_table_right(const Frame& f);

bool carries_intel(int id) {
    for (int t = 0; t < 2; t++)
        if ((match.ctf.intel_flags >> t & 1) && match.ctf.intel[t].carrier == id) return true;
    return false;
}

void draw_scoreboard(const Frame& f) {
    float sy = f.sy;
    char label[64];
    if (network_connection.connected && network_connection.logged_in) {
        glColor3f(1, 0, 0);
        font_face = 1;
        snprintf(label, sizeof label, "PING: %ims", round_trip());
        text_centred(label, f.w / 2, 0.92f * f.h, 8 * sy);
        font_face = 0;
    }

    // Team scores with the team names in front.
    for (int t = 0; t < 2; t++) {
        int score, limit;
        if (match.gamemode == GAMEMODE_TC) {
            score = 0;
            for (int i = 0; i < std::min<int>(match.tc.territory_count, 16); i++)
                score += match.tc.territories[i].team == t;
            limit = match.tc.territory_count;
        } else {
            score = t == 0 ? match.ctf.team_0_score : match.ctf.team_1_score;
            limit = match.ctf.capture_limit;
        }
        snprintf(label, sizeof label, "%i-%i", score, limit);
        float x = t == 0 ? f.w / 4 : f.w * 3 / 4;
        const char* name = t == 0 ? match.team_0.name : match.team_1.name;
        color_rgb(team_color(t));
        text_centred(label, x, 487 * sy, 53 * sy);
        // Each name on the outer side of its score: the middle belongs to the logo of the help screen.
        float half = font_width(label, 53 * sy) / 2;
        text(name, t == 0 ? x - half - font_width(name, 18 * sy) : x + half, 460 * sy, 18 * sy);
    }

    // Players in three columns: team 0 left, team 1 right, everyone else in the middle. The team columns
    // have headings; beside the score the kills, deaths and captures this client saw this round.
    uint8_t order[PLAYERS_MAX];
    int count = hud_scoreboard_order(order);
    int rows[3] = {0, 0, 0};
    float size = 18 * sy, small = 12 * sy;
    bool ctf_round = match.gamemode == GAMEMODE_CTF;
    // On the team screen the help's logo and table fill the middle: the teams' columns keep to their
    // names, numbers and scores there (the round's tallies and the spectators show under Tab in play).
    bool help = camera_mode == CAMERAMODE_SELECTION;
    // There the team columns also stand 30 units further out, and the right one's names stop short of
    // the logo and the table's keys (the left one's run away from them).
    auto column_x = [&](int column) {
        float x = f.w * float(column + 1) / 4;
        return help && column != 1 ? x + (column == 0 ? -30 : 30) * sy : x;
    };
    float middle_right = help ? std::max(f.w / 2 + 120 * sy, help_table_right(f)) + 8 * sy : 0;
    glColor3f(0.7f, 0.7f, 0.7f);
    for (int column : {0, 2}) {
        float x = column_x(column), y = 443 * sy;
        text_right("Player", x, y, small);
        text("#", x + 8.82f * sy, y, small);
        text("Score", x + 44.1f * sy, y, small);
        if (help) continue;
        text("K", x + STAT_X[0] * sy, y, small);
        text("D", x + STAT_X[1] * sy, y, small);
        if (ctf_round) text("C", x + STAT_X[2] * sy, y, small);
    }
    for (int k = 0; k < count; k++) {
        const Player& p = match.players[order[k]];
        int column = p.team == 0 ? 0 : p.team == 1 ? 2 : 1;
        if (help && column == 1) continue;
        float x = column_x(column);
        int row = rows[column]++;
        float y = (427 - 18 * float(row)) * sy;
        if (y < size) continue; // a full server's column ends at the bottom of the window
        if (order[k] == local_player.id)
            glColor3f(1, 1, 0);
        else if (p.alive)
            glColor3f(1, 1, 1);
        else
            glColor3f(0.6f, 0.6f, 0.6f);
        // A name ends where the column to its left has put its id, score and tallies.
        char name[sizeof p.name];
        bool intel = match.gamemode == GAMEMODE_CTF && carries_intel(order[k]);
        float room = f.w / 4 - (column == 1 ? STAT_X[2] + 24 : 70) * sy;
        if (help && column == 2) room = std::min(room, x - middle_right - (intel ? 27 * sy : 0));
        fit_text(p.name, size, room, name, sizeof name);
        float name_width = font_width(name, size);
        text(name, x - name_width, y, size);
        if (intel) texture_draw(&tex_intel, x - name_width - 27 * sy, y, size, size);
        snprintf(label, sizeof label, "#%i", int(order[k]));
        text(label, x + 8.82f * sy, y, size);
        if (p.team == 0 || p.team == 1) {
            snprintf(label, sizeof label, "%i", int(p.score));
            text(label, x + 44.1f * sy, y, size);
            if (help) continue;
            const RoundTally& tally = round_tally[order[k]];
            const int stats[3] = {tally.kills, tally.deaths, tally.captures};
            for (int i = 0; i < (ctf_round ? 3 : 2); i++) {
                snprintf(label, sizeof label, "%i", stats[i]);
                text(label, x + STAT_X[i] * sy, y - (size - small) / 2, small);
            }
        }
    }
    white();
}

void sound_local(const char* name) {
    sound_play_named(name, nullptr);
}

void draw_spectator(const Frame& f, const Player* p) {
    float sy = f.sy;
    if (p && p != &match.players[local_player.id]) {
        font_face = 1;
        color_rgb(team_color_or(p->team, 0xFFFFFF));
        text_centred(p->name, f.w / 2, f.h / 4, 8 * sy);
        font_face = 0;
    }
    glColor3f(1, 1, 0);
    text_centred("Click to switch players", f.w / 2, f.h, 18 * sy);
    float since = f.now - local_player.death_time;
    if (float(local_player.respawn_seconds) >= since) {
        int n = int(local_player.respawn_seconds) - int(since);
        char label[32];
        snprintf(label, sizeof label, "INSERT COIN:%i", n);
        glColor3f(1, 0, 0);
        text_centred(label, f.w / 2, (follow_first_person ? 106 : 53) * sy, 53 * sy);
        if (n != local_player.respawn_beep) {
            if (n <= 3) sound_local(n == 1 ? "beep1" : "beep2");
            local_player.respawn_beep = uint8_t(n);
        }
    }
    white();
}

// A spectator flying free: how to look through a player's eyes (the follow key is the sneak binding).
void draw_follow_hint(const Frame& f) {
    int key = -1;
    for (int i = 0; i < config_keys.count; i++)
        if (config_keys.data[i].action == action::sneak) key = config_keys.data[i].key;
    char name[32] = "the sneak key", label[96];
    if (key >= 0) controls_key_name(key, name, sizeof name);
    snprintf(label, sizeof label, "Press %s to follow a player through their eyes", name);
    glColor3f(1, 1, 0);
    font_face = 1;
    text_centred(label, f.w / 2, f.h - 24 * f.sy, 10 * f.sy);
    font_face = 0;
    white();
}

// One pass of the crosshair's shape at (cx, cy) moved by (dx, dy): the outline is four dark passes.
void crosshair_pass(int style, float cx, float cy, float size, float dx, float dy) {
    cx += dx;
    cy += dy;
    float t = std::max(2.0f, std::round(size / 8)); // stroke
    switch (style) {
    case CROSSHAIR_CROSS:
        quad(cx - size / 2, cy + t / 2, size, t);
        quad(cx - t / 2, cy + size / 2, t, size);
        break;
    case CROSSHAIR_DOT: {
        float d = std::max(2.0f, std::round(size / 4));
        quad(cx - d / 2, cy + d / 2, d, d);
        break;
    }
    case CROSSHAIR_CIRCLE: {
        constexpr int SEGMENTS = 32;
        float r = size / 2 - t / 2;
        for (int i = 0; i < SEGMENTS; i++) {
            float a = float(i) * 6.2831853f / SEGMENTS;
            quad(cx + r * std::cos(a) - t / 2, cy + r * std::sin(a) + t / 2, t, t);
        }
        break;
    }
    default:
        texture_draw(&tex_target, cx - size / 2, cy + size / 2, size, size);
        break;
    }
}

// The crosshair of the settings: a picture, cross, dot or circle of its size and colour, with a dark
// outline when asked for.
void draw_crosshair(const Frame& f) {
    int style = std::clamp(settings.crosshair_style, 0, 3);
    float size = float(std::clamp(settings.crosshair_size, CROSSHAIR_SIZE_MIN, CROSSHAIR_SIZE_MAX));
    float cx = std::floor(f.w / 2), cy = std::floor(f.h / 2);
    glDisable(GL_TEXTURE_2D);
    if (settings.crosshair_outline) {
        glColor3f(0, 0, 0);
        static constexpr float OFFSETS[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& o : OFFSETS) crosshair_pass(style, cx, cy, size, o[0], o[1]);
    }
    color_rgb(uint32_t(settings.crosshair_color));
    crosshair_pass(style, cx, cy, size, 0, 0);
    white();
}

void draw_sight_or_crosshair(const Frame& f, const Player& p) {
    white();
    if (p.held_tool == TOOL_GUN && (p.input_fire & FIRE_SECONDARY) && p.alive && p.weapon < WEAPON_COUNT) {
        const Texture& t = tex_gun[p.weapon];
        float a = t.height > 0 ? float(t.width) / float(t.height) : 1;
        // The local player's own shot clock; for anyone else the last use the server relayed.
        float shot = &p == &match.players[local_player.id] ? weapon_state.last_shot_time : p.item_use_time;
        // The sight shrinks back within the weapon's re-fire interval after a shot.
        float s = std::max(1.0f, 1 + 0.25f * (1 - (f.now - shot) / weapon_info[p.weapon].interval));
        float w = f.h * a * s, y = f.h * (0.5f + s / 2), side = (f.w - w) / 2;
        texture_draw(&t, side, y, w, f.h * s);
        // The bands beside the sight stretch its outer texel columns.
        float texel = t.width > 0 ? 1.0f / float(t.width) : 1;
        texture_draw_region(&t, 0, y, side, f.h * s, 0, 0, texel, 1);
        texture_draw_region(&t, (f.w + w) / 2, y, side, f.h * s, 1 - texel, 0, texel, 1);
    } else {
        draw_crosshair(f);
    }
}

// The teammate under the crosshair (anyone, for a spectator): its name and the part aimed at.
void draw_aimed_player(const Frame& f) {
    if (crosshair_target.kind != RAYCAST_PLAYER || crosshair_target.hit_type >= HIT_MELEE) return;
    const Player& aimed = match.players[crosshair_target.player];
    int8_t own_team = match.players[local_player.id].team;
    if (own_team != -1 && aimed.team != own_team) return;
    char label[64];
    snprintf(label, sizeof label, "%.*s's %s", int(strnlen(aimed.name, sizeof aimed.name)), aimed.name,
             HIT_PART_NAMES[crosshair_target.hit_type]);
    font_face = 1;
    color_rgb(team_color_or(aimed.team, 0xFFFFFF));
    text_centred(label, f.w / 2, 0.2f * f.h, 8 * f.sy);
    font_face = 0;
    white();
}

void draw_status(const Frame& f, const Player& p) {
    float sy = f.sy;
    bool local = &p == &match.players[local_player.id];
    draw_sight_or_crosshair(f, p);
    if (local) hud_hit_mark_draw(f.w, f.h, f.sy, f.now);

    if (local && f.now - local_player.damage.time <= 0.5f) {
        float angle = std::atan2(p.orientation[2], p.orientation[0]) -
                      std::atan2(camera_z - local_player.damage.z, camera_x - local_player.damage.x) +
                      3.1415f;
        texture_draw_rotated(&tex_indicator, f.w / 2, f.h / 2, 200, 200, angle);
    }

    int health = !p.alive ? 0 : local ? local_player.health : 100;
    if (health > 30)
        white();
    else
        glColor3f(1, 0, 0);
    char label[32];
    snprintf(label, sizeof label, "%i", health);
    text_right(label, f.w / 2, 53 * sy, 53 * sy);
    texture_draw(&tex_health, f.w / 2, 44 * sy, 32 * sy, 32 * sy);

    const Texture* icon;
    float offset = 0;
    glColor3f(1, 1, 0);
    switch (p.held_tool) {
    case TOOL_GUN: {
        int clip = local ? local_player.ammo_clip : p.ammo_clip,
            reserve = local ? local_player.ammo_reserve : p.ammo_reserve;
        snprintf(label, sizeof label, "%i-%i", clip, reserve);
        if (clip == 0) glColor3f(1, 0, 0);
        icon = p.weapon < WEAPON_COUNT ? &tex_ammo[p.weapon] : nullptr;
        break;
    }
    case TOOL_GRENADE:
        snprintf(label, sizeof label, "%i", local ? int(local_player.grenades) : 3);
        icon = &tex_grenade;
        break;
    default:
        snprintf(label, sizeof label, "%i", local ? int(local_player.blocks) : 50);
        icon = &tex_block;
        if (p.held_tool == TOOL_BLOCK) offset = 64 * sy; // room for the palette
        break;
    }
    if (icon) texture_draw(icon, f.w - 44 * sy - offset, 44 * sy, 32 * sy, 32 * sy);
    text(label, f.w - font_width(label, 53 * sy) - 44 * sy - offset, 53 * sy, 53 * sy);
    white();

    if (p.held_tool == TOOL_BLOCK) {
        uint32_t color = p.block_color[0] | p.block_color[1] << 8 | p.block_color[2] << 16;
        for (int r = 0, found = 0; r < 8 && !found; r++) {
            for (int c = 0; c < 8 && !found; c++) {
                if (palette_color(c, r) != color) continue;
                found = 1;
                float g = int(f.now * 4) % 2 ? 1.0f : 0.0f; // blinks every quarter second
                glColor3f(g, g, g);
                quad(f.w + (8 * float(c) - 65) * sy, (65 - 8 * float(r)) * sy, 8 * sy, 8 * sy);
            }
        }
        white();
        texture_draw(&tex_palette, f.w - 64 * sy, 64 * sy, 64 * sy, 64 * sy);
    }
}

// A line stays for 10 seconds, and while the player is typing, older lines come back too. Empty
// entries stay hidden.
bool chat_shown(const MessageEntry& e, float now) {
    return e.text[0] && (now - e.time < 10 || chat_input_mode != 0);
}

// The chat and the kill feed: text sized by the HUD scale; the chat's six rows stay above the band of
// health, ammunition and palette at the bottom, the kill feed's left of the minimap; a line longer than
// its room wraps onto the rows below it, the oldest lines giving way. Team colours are lightened to read.
void draw_chat(const Frame& f) {
    float sy = f.sy, scale = settings_hud_scale(settings, int(f.h));
    // Both blocks share the left edge: thirteen lines and the bands at the bottom and top must fit.
    scale = std::min(scale, (f.h - 100 * sy) / (13 * 1.25f * HUD_CHAT_TEXT + 2 * HUD_CHAT_TEXT));
    float size = HUD_CHAT_TEXT * scale, line = size * 1.25f, margin = 11 * sy;
    // F12's two graphs take the right from 345 units in; the minimap the top right from 150.
    bool graphs = key_state[action::network_stats];
    float right = graphs ? f.w - 345 * sy : f.w - 175 * sy;
    float chat_width = std::min(0.6f * f.w, right) - margin, kill_width = right - margin;
    // The newest line's top: 0.15 of the height as before, or higher so that the oldest clears the
    // palette's top (64 units) with a little room.
    float top = std::max(0.15f * f.h, 70 * sy + 5 * line + size);
    const MessageEntry* chat = message_lists[MESSAGE_LIST_CHAT];
    const MessageEntry* kills = message_lists[MESSAGE_LIST_KILLS];
    constexpr int ROWS = 6;
    struct Block {
        char clean[ROWS][256]; // each shown message without control bytes
        const char* row[ROWS];
        int length[ROWS];
        uint32_t color[ROWS];
        int count = 0;
        float width = 0;
    };
    // Newest first; each message's rows follow it downwards.
    auto lay_out = [&](Block& b, const MessageEntry* list, float width, bool chat_list) {
        for (int i = 1; i <= 6 && b.count < ROWS; i++) {
            const MessageEntry& e = list[i];
            if (chat_list ? !chat_shown(e, f.now) : !e.text[0] || f.now - e.time >= 10) continue;
            HudTextRow rows[ROWS];
            char* clean = b.clean[i - 1];
            int n = hud_wrap_text(e.text, size, width, clean, 256, rows, ROWS - b.count);
            for (int k = 0; k < n; k++, b.count++) {
                b.row[b.count] = clean + rows[k].start;
                b.length[b.count] = rows[k].length;
                b.color[b.count] = hud_readable_color(e.color);
                b.width = std::max(b.width, font_width_n(b.row[b.count], rows[k].length, size));
            }
        }
    };
    font_face = 1;
    Block chat_rows, kill_rows;
    lay_out(chat_rows, chat, chat_width, true);
    lay_out(kill_rows, kills, kill_width, false);
    auto row_text = [](const Block& b, int r, char* out) {
        memcpy(out, b.row[r], size_t(b.length[r]));
        out[b.length[r]] = 0;
    };
    if (settings.chat_shadow) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0, 0, 0, HUD_CHAT_BACKGROUND_ALPHA);
        int n = chat_rows.count + (chat_input_mode != 0 ? 2 : 0);
        float w = chat_input_mode != 0 ? std::max(chat_rows.width, chat_width) : chat_rows.width;
        if (n > 0) {
            float band_top = top + (chat_input_mode != 0 ? 2 * line : 0) + 4 * sy;
            quad(3 * sy, band_top, w + 16 * sy, 6 * sy + line * float(n));
        }
        // The kill feed reads over the sky: it has the same background.
        if (kill_rows.count > 0)
            quad(3 * sy, f.h - 18 * sy, kill_rows.width + 16 * sy, 6 * sy + line * float(kill_rows.count));
        glDisable(GL_BLEND);
    }
    char fitted[256];
    if (chat_input_mode != 0) {
        white();
        text(chat_input_mode == 1 ? "Global:" : "Team:", margin, top + 2 * line, size);
        // The cursor is an underscore under the byte it stands before. The line keeps the cursor in view:
        // its start gives way when the part up to the cursor is wider than the window. Control bytes do not
        // draw, so they are left out before the cursor's place is measured.
        char shown[256];
        int n = 0, cursor = 0, at = chat_input_cursor();
        for (int i = 0; chat[0].text[i] && n + 1 < int(sizeof shown); i++) {
            if (i == at) cursor = n;
            uint8_t c = uint8_t(chat[0].text[i]);
            if (c >= 32 && c != 127) shown[n++] = char(c);
        }
        if (at >= int(strlen(chat[0].text))) cursor = n;
        shown[n] = 0;
        float mark = font_width("_", size);
        int start = 0;
        while (start < cursor && font_width_n(shown + start, cursor - start, size) + mark > chat_width)
            start++;
        fit_text(shown + start, size, chat_width, fitted, sizeof fitted);
        float x = margin, y = top + line;
        text(fitted, x, y, size);
        float pen = cursor > start ? font_width_n(shown + start, cursor - start, size) - size * 0.125f : 0;
        // Part of the line it stands in, not a text of its own beside it.
        font_render_shadowed("_", x + pen, y, size);
    }
    for (int r = 0; r < chat_rows.count; r++) {
        color_rgb(chat_rows.color[r]);
        row_text(chat_rows, r, fitted);
        text(fitted, margin, top - line * float(r), size);
    }
    for (int r = 0; r < kill_rows.count; r++) {
        color_rgb(kill_rows.color[r]);
        row_text(kill_rows, r, fitted);
        text(fitted, margin, f.h - 22 * sy - line * float(r), size);
    }
    font_face = 0;
    white();
}

// The key or mouse button the first binding of `action` is on, -1 when none is. The help is for the
// keyboard and mouse: the pad's rows are left out.
int key_code_of(int action) {
    for (int i = 0; i < list_size(&config_keys); i++) {
        const KeyBinding* b = list_get(&config_keys, i);
        if (b->action == action && !input_is_pad(b->key)) return b->key;
    }
    return -1;
}

// That code by the controls menu's names; empty when there is none.
void key_of(int action, char* out, int size) {
    out[0] = 0;
    int code = key_code_of(action);
    if (code != -1) controls_key_name(code, out, size);
}

// A help row's keys as they are bound now: the arrows together as "Arrow Keys", a run of one-character
// keys one after the other as "1-4", others by name with blanks between.
void help_keys(const HelpRow& row, char* out, size_t size) {
    int codes[4] = {};
    bool run = row.key_count > 1;
    for (int i = 0; i < row.key_count; i++) {
        codes[i] = key_code_of(row.keys[i]);
        run = run && codes[i] > 32 && codes[i] < 97 && (i == 0 || codes[i] == codes[i - 1] + 1);
    }
    // Four keys that are the four arrows, in any order.
    bool arrows = row.key_count == 4;
    for (int arrow = KEY_RIGHT; arrow < KEY_RIGHT + 4; arrow++)
        arrows = arrows && std::find(codes, codes + 4, arrow) != codes + 4;
    if (arrows) {
        snprintf(out, size, "Arrow Keys%s", row.suffix);
        return;
    }
    char name[64];
    size_t n = 0;
    out[0] = 0;
    for (int i = 0; i < row.key_count; i++) {
        if (run && i > 0 && i < row.key_count - 1) continue;
        key_of(row.keys[i], name, sizeof name);
        n += size_t(snprintf(out + n, n < size ? size - n : 0, "%s%s", i == 0 ? "" : run ? "-" : " ", name));
        if (n >= size) break;
    }
    bool wheel = row.wheel;
    for (int i = 0; wheel && i < list_size(&config_keys); i++) {
        int code = list_get(&config_keys, i)->key;
        wheel = code != INPUT_WHEEL_UP && code != INPUT_WHEEL_DOWN;
    }
    if (n < size) snprintf(out + n, size - n, "%s%s", row.suffix, wheel ? "/Wheel" : "");
}

// Row k of the help table's keys as drawn: cut to the room right of the middle.
void help_row_keys(const Frame& f, int k, char* out, size_t size) {
    float text_size = 18 * f.sy;
    char keys[96];
    help_keys(HELP[k], keys, sizeof keys);
    fit_text(keys, text_size, f.w / 2 - font_width(" ", text_size) - 11 * f.sy, out, size);
}

void draw_help(const Frame& f) {
    float sy = f.sy;
    white();
    texture_draw(&tex_splash, (f.w - 240 * sy) / 2, 599 * sy, 240 * sy, 180 * sy);
    glColor3f(1, 1, 0);
    text_centred("CONTROLS", f.w / 2, 420 * sy, 27 * sy);
    float size = 18 * sy, gap = font_width(" ", size);
    for (int k = 0; k < int(std::size(HELP)); k++) {
        float y = (393 - 18 * float(k)) * sy;
        char fitted[96];
        help_row_keys(f, k, fitted, sizeof fitted);
        text_right(HELP[k].action, f.w / 2, y, size);
        text(fitted, f.w / 2 + gap, y, size);
    }
    white();
}

// Where the help table's widest keys end.
float help_table_right(const Frame& f) {
    float size = 18 * f.sy, right = f.w / 2;
    for (int k = 0; k < int(std::size(HELP)); k++) {
        char fitted[96];
        help_row_keys(f, k, fitted, sizeof fitted);
        right = std::max(right, f.w / 2 + font_width(" ", size) + font_width(fitted, size));
    }
    return right;
}

void draw_territory_progress(const Frame& f) {
    if (match.gamemode != GAMEMODE_TC || match.progress.territory >= match.tc.territory_count ||
        match.progress.territory >= 16)
        return;
    const Territory& t = match.tc.territories[match.progress.territory];
    if (match.progress.team == t.team) return;
    float p = match.progress.progress + (f.now - match.progress.start) * match.progress.rate * 0.05f;
    if (!(p > 0)) p = 0;
    if (p >= 1 || !hud_territory_near(t)) return;
    split_bar(f, p, team_color_or(match.progress.team, 0), team_color_or(t.team, 0));
    white();
}

// The centre message: in its colour made readable, on a dark band so that it reads over any ground;
// a message wider than the window wraps onto up to three rows, kept clear of the chat below.
void draw_center_message(const Frame& f) {
    if (f.now - center_message.start >= center_message.duration) return;
    float size = 53 * f.sy, line = 1.1f * size, room = f.w - 32 * f.sy;
    char clean[256];
    HudTextRow rows[3];
    int n = hud_wrap_text(center_message.text, size, room, clean, int(sizeof clean), rows, 3);
    if (n == 0) return;
    float widest = 0;
    for (int r = 0; r < n; r++)
        widest = std::max(widest, font_width_n(clean + rows[r].start, rows[r].length, size));
    float top = f.h / 2 + line * float(n - 1) / 2; // more rows grow both ways from the middle
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, HUD_CHAT_BACKGROUND_ALPHA);
    quad((f.w - widest) / 2 - 12 * f.sy, top + 0.05f * size, widest + 24 * f.sy,
         line * float(n) + 0.15f * size);
    glDisable(GL_BLEND);
    color_rgb(hud_readable_color(center_message.color));
    for (int r = 0; r < n; r++) {
        char row[256];
        memcpy(row, clean + rows[r].start, size_t(rows[r].length));
        row[rows[r].length] = 0;
        text_centred(row, f.w / 2, top - line * float(r), size);
    }
    white();
}

void draw_fps(const Frame& f) {
    font_face = 0;
    white();
    char label[32];
    // At the right, under the network graph's place: the chat and the kill feed keep the left.
    snprintf(label, sizeof label, "%i ms", round_trip());
    text_right(label, f.w - 11 * f.sy, 205 * f.sy, 20 * f.sy);
    snprintf(label, sizeof label, "%i fps", fps);
    text_right(label, f.w - 11 * f.sy, 185 * f.sy, 20 * f.sy);
}

// A small red mark at the top while a demo is recording; it stays when the HUD is hidden, as the
// recording does.
void draw_recording(const Frame& f) {
    font_face = 0;
    glColor3ub(230, 30, 30);
    float size = 18 * f.sy, y = f.h - 24 * f.sy;
    float w = font_width("REC", size);
    float x = f.w / 2 - (w + 14 * f.sy) / 2;
    quad(x, y + f.sy, 10 * f.sy, 10 * f.sy);
    text("REC", x + 14 * f.sy, y, size);
    white();
}

} // namespace

bool hud_territory_near(const Territory& t) {
    const float* pos = match.players[local_player.id].pos;
    float dx = t.pos[0] - pos[0], dy = 63 - t.pos[2] - pos[1], dz = t.pos[1] - pos[2];
    return dx * dx + dy * dy + dz * dz < 400;
}

void hud_ingame_draw_2d(UiContext* ui, float scale_x, float scale_y) {
    Frame f = {scale_x * 800, scale_y * 600, scale_x, scale_y, window_time()};
    const Player& me = match.players[local_player.id];
    glDisable(GL_TEXTURE_2D);
    white();
    // In drawing order: what comes later covers what came before.

    // Read by the next frame's 3D pass.
    hud_ingame.draws_local_player =
        me.team != -1 && (hud_selection == HUD_SELECTION_NONE || camera_mode != CAMERAMODE_FPS);

    if (key_state[action::network_stats]) {
        draw_network_graph(f);
        draw_frame_cost_graph(f);
    }

    bool loading = map_transfer.map_loading;
    if (loading) draw_download(f);

    if (!loading && !key_state[action::hide_hud]) {
        if (hud_selection != HUD_SELECTION_NONE) draw_prompts(f);
        if (key_state[action::view_score] || camera_mode == CAMERAMODE_SELECTION) draw_scoreboard(f);
        bool follows = camera_mode == CAMERAMODE_BODYVIEW ||
                       (camera_mode == CAMERAMODE_SPECTATOR && follow_first_person);
        const Player* p = viewed();
        if (follows) draw_spectator(f, p);
        if (camera_mode == CAMERAMODE_SPECTATOR && !follow_first_person) draw_follow_hint(f);
        bool first_person = camera_mode == CAMERAMODE_FPS ||
                            ((camera_mode == CAMERAMODE_SPECTATOR || camera_mode == CAMERAMODE_BODYVIEW) &&
                             follow_first_person);
        if (first_person && p) {
            draw_status(f, *p);
            draw_chat(f);
        } else if (camera_mode == CAMERAMODE_SELECTION) {
            draw_help(f);
        } else {
            draw_chat(f);
        }
        white();
        draw_territory_progress(f);
        if (camera_mode != CAMERAMODE_SELECTION && hud_maps_draw) hud_maps_draw(scale_x, scale_y);
        draw_aimed_player(f);
        // The in-match menu comes last, over everything (below).
        draw_center_message(f);
        // Below the spectator's "Click to switch players" when that is written at the top.
        if (camera_mode != CAMERAMODE_SELECTION) hud_team_progress_draw(f.w, f.h, f.sy, follows);
    }
    // Over everything, the download of the next round's map too.
    if (!key_state[action::hide_hud] || loading) hud_round_summary_draw(f.w, f.h, f.sy, f.now);
    if (settings.show_fps && !(key_state[action::hide_hud] && !loading)) draw_fps(f);
    if (demo_record_active()) draw_recording(f);
    white();
    // Whatever else shows, even a hidden HUD or a download, the open menu is in front.
    if (quit_confirm) game_menu_draw(ui, scale_x, scale_y);
}

uint32_t hud_readable_color(uint32_t color) {
    // The grounds as the chat background darkens them; text is light on them, so only the brightest
    // ground limits how light a line must be, but all are checked.
    auto readable = [](uint32_t c) {
        double text = relative_luminance(c);
        for (uint32_t ground : HUD_GROUNDS) {
            double under = relative_luminance(mix(ground, 0, HUD_CHAT_BACKGROUND_ALPHA));
            if ((std::max(text, under) + 0.05) / (std::min(text, under) + 0.05) < 4.5) return false;
        }
        return true;
    };
    if (readable(color)) return color;
    // The least mixing towards white that reads: luminance grows with it, so halving finds it.
    double low = 0, high = 1;
    for (int i = 0; i < 12; i++) {
        double t = (low + high) / 2;
        (readable(mix(color, 0xFFFFFF, t)) ? high : low) = t;
    }
    return mix(color, 0xFFFFFF, high);
}

int hud_wrap_text(const char* text, float size, float max_width, char* clean, int clean_size,
                  HudTextRow* rows, int max_rows) {
    if (clean_size <= 0) return 0;
    int n = 0;
    for (const char* p = text; *p && n + 1 < clean_size; p++)
        if (uint8_t(*p) >= 32 && *p != 127) clean[n++] = *p;
    clean[n] = 0;
    int count = 0, pos = 0;
    while (pos < n && count < max_rows) {
        if (count > 0)
            while (pos < n && clean[pos] == ' ') pos++; // a row does not start with the blank it broke at
        if (pos >= n) break;
        // The longest run from pos that fits (at least one character): widths grow with the length.
        int low = 1, high = n - pos;
        while (low < high) {
            int mid = (low + high + 1) / 2;
            if (font_width_n(clean + pos, mid, size) <= max_width)
                low = mid;
            else
                high = mid - 1;
        }
        int end = pos + low;
        if (end < n && clean[end] != ' ') {
            int blank = end - 1;
            while (blank > pos && clean[blank] != ' ') blank--;
            if (blank > pos) end = blank; // else a word longer than the row breaks inside
        }
        int length = end - pos;
        while (length > 0 && clean[pos + length - 1] == ' ') length--;
        rows[count++] = {pos, length};
        pos = end;
    }
    return count;
}
