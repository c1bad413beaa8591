// SPDX-License-Identifier: GPL-3.0-or-later
// minimap.cpp -- what the minimap and the large map show and where, from the game state (no drawing)
#include "ui/minimap.h"

#include "core/config.h"
#include "game/actions.h"
#include "game/camera.h"
#include "game/particle.h"
#include "game/player.h"
#include "gfx/texture.h"

#include <algorithm>
#include <cmath>

namespace {

// Markers point along their texture's up axis; this turns a heading into the quad's angle.
constexpr float QUARTER_TURN = 1.57075f;
constexpr float HALF_TURN = 3.1415f;

constexpr float MINIMAP_BLOCKS = 128; // side of the square the minimap shows
constexpr float ICON_SIZE = 12;       // objective and player markers, in units
constexpr float TRACER_SIZE = 15;

// Holds the current colour between items: set_color changes it and put copies it into whatever is
// emitted next, so a colour lasts until the next change. It starts white, which leaves textures
// untinted. `view` is a reference and must outlive the plan.
struct Plan {
    const MinimapView& view;
    void (*emit)(const MinimapItem& item, void* user);
    void* user;
    float color[3] = {1, 1, 1};

    void set_color(float r, float g, float b) { color[0] = r, color[1] = g, color[2] = b; }
    // A team's colour bytes as fractions times `scale`; teams other than 0 and 1 are black.
    void set_team_color(int team, float scale = 1) {
        // Red is the lowest byte, then green, then blue. A red byte of 128 at scale 0.94 becomes
        // 128 * 0.94 / 255, about 0.47.
        uint32_t c = team_color(team);
        set_color(float(c & 255) * scale / 255, float(c >> 8 & 255) * scale / 255,
                  float(c >> 16 & 255) * scale / 255);
    }
    void put(MinimapItem item) {
        std::copy_n(color, 3, item.color);
        emit(item, user);
    }
    void icon(const Texture* texture, const float at[2], float size, float angle = 0) {
        MinimapItem item{};
        item.kind = MINIMAP_ITEM_ICON;
        item.texture = texture;
        item.x = at[0], item.y = at[1];
        // Callers give sizes in layout units; at scale 2 (a window 1200 pixels high) an icon of 12
        // becomes 24 pixels.
        item.size = size * view.scale;
        item.angle = angle;
        put(item);
    }
    void text(const char* text, float x, float y, float size, int face) {
        MinimapItem item{};
        item.kind = MINIMAP_ITEM_TEXT;
        item.x = x, item.y = y;
        item.size = size * view.scale;
        item.face = face;
        // Two characters at most are taken; the third byte stays 0 from the initialisation and
        // ends the string. `text` must hold at least one character and its terminator, since
        // text[1] is read regardless.
        item.text[0] = text[0];
        item.text[1] = text[1];
        put(item);
    }
};

// Heading (1, 0), along +x, gives a quarter turn clockwise, so the up-pointing marker points
// right. Heading (0, 1), along +z, gives a half turn: down, the way z grows on both maps.
float heading_angle(float dir_x, float dir_z) {
    return -atan2f(dir_z, dir_x) - QUARTER_TURN;
}

bool intel_carried(int team) {
    // The shift binds tighter than the mask: flags of 2 (binary 10) give false for team 0 and true
    // for team 1.
    return match.ctf.intel_flags >> team & 1;
}

// A base at (0, 0) is one the server never placed.
bool base_placed(int team) {
    // One positive coordinate is enough, so a base at (0, 5) counts as placed.
    return match.ctf.base[team][0] > 0 || match.ctf.base[team][1] > 0;
}

// The large map: one unit per block, x to the right and z downward from (x0, y0).
struct LargeFrame {
    float x0, y0, s;
    void at(float x, float z, float out[2]) const {
        out[0] = x0 + x * s;
        out[1] = y0 - z * s;
    }
};

void plan_large(Plan& plan) {
    const MinimapView& v = plan.view;
    float s = v.scale;
    // Centres the map across the window. With width 800 and scale 1 the corner is (143.5, 556.5),
    // and the block (256, 256) lands at (399.5, 300.5).
    LargeFrame f{(v.width - 513 * s) / 2, 556.5f * s, s};

    MinimapItem overview{};
    overview.kind = MINIMAP_ITEM_OVERVIEW;
    overview.x = f.x0, overview.y = f.y0;
    overview.size = 512 * s;
    overview.du = overview.dv = 1;
    plan.put(overview);

    for (int k = 0; k < 8; k++) {
        const char letter[2] = {char('A' + k), 0}, digit[2] = {char('1' + k), 0};
        // Grid squares are 64 blocks wide, so a letter is centred 32 blocks into its column: B (k
        // = 1) at 96. Digits use 28 because y is the top of the text: with a height of 8 their
        // middle falls on 32.
        plan.text(letter, f.x0 + float(32 + 64 * k) * s, f.y0 + 8 * s, 8, 1);
        plan.text(digit, f.x0 - 8 * s, f.y0 - float(28 + 64 * k) * s, 8, 1);
    }

    locked_array_each(&tracers, [&](const Tracer& t) {
        float at[2];
        f.at(t.pos[0], t.pos[2], at);
        plan.icon(&tex_tracer, at, TRACER_SIZE, heading_angle(t.velocity[0], t.velocity[2]));
    });

    float at[2];
    if (match.gamemode == GAMEMODE_CTF) {
        for (int team = 0; team < 2; team++) {
            // A carried intel gets no marker for either team, so the map does not give away its
            // carrier.
            if (!intel_carried(team)) {
                plan.set_team_color(team);
                f.at(match.ctf.intel[team].pos[0], match.ctf.intel[team].pos[1], at);
                plan.icon(&tex_intel, at, ICON_SIZE);
            }
            if (base_placed(team)) {
                f.at(match.ctf.base[team][0], match.ctf.base[team][1], at);
                plan.set_team_color(team, 0.94f);
                // Items are drawn in the order they are emitted: the coloured square has to come
                // first, or it would cover the white symbol.
                plan.icon(nullptr, at, ICON_SIZE);
                plan.set_color(1, 1, 1);
                plan.icon(&tex_medical, at, ICON_SIZE);
            }
        }
    } else if (match.gamemode == GAMEMODE_TC) {
        int count = std::min<int>(match.tc.territory_count, 16);
        for (int i = 0; i < count; i++) {
            const Territory& t = match.tc.territories[i];
            plan.set_team_color(t.team, 0.94f);
            f.at(t.pos[0], t.pos[1], at);
            plan.icon(&tex_command, at, ICON_SIZE);
        }
    }

    int local_team = match.players[local_player.id].team;
    for (int i = 0; i < PLAYERS_MAX; i++) {
        const Player& p = match.players[i];
        // The local player is left out here and drawn last from the camera, on top of the others.
        if (i == local_player.id || !p.connected || !p.alive || p.team == -1) continue;
        if (!v.spectator && p.team != local_team) continue;
        plan.set_team_color(p.team);
        f.at(p.pos[0], p.pos[2], at);
        plan.icon(&tex_player, at, ICON_SIZE, heading_angle(p.orientation[0], p.orientation[2]));
    }

    plan.set_color(0, 1, 1);
    f.at(v.camera_x, v.camera_z, at);
    plan.icon(&tex_player, at, ICON_SIZE, v.camera_rot_x + HALF_TURN);
    plan.set_color(1, 1, 1);
}

void plan_minimap(Plan& plan) {
    const MinimapView& v = plan.view;
    float s = v.scale;
    // The world corner of the square, half its side before the camera: a camera at x = 256 shows
    // 192 to 320.
    float vx = v.camera_x - MINIMAP_BLOCKS / 2, vz = v.camera_z - MINIMAP_BLOCKS / 2;
    int local_team = match.players[local_player.id].team;

    char label[3];
    minimap_grid_label(v.camera_x, v.camera_z, label);
    plan.set_team_color(local_team);
    plan.text(label, v.width - 79 * s, 456 * s, 20, 0);

    // A one-unit black frame, then the overview; the texture repeats, so past the world's edge the
    // opposite edge shows.
    plan.set_color(0, 0, 0);
    MinimapItem frame{};
    frame.kind = MINIMAP_ITEM_SQUARE;
    frame.x = v.width - 144 * s, frame.y = 586 * s;
    frame.size = 130 * s;
    plan.put(frame);
    plan.set_color(1, 1, 1);
    MinimapItem overview{};
    overview.kind = MINIMAP_ITEM_OVERVIEW;
    overview.x = v.width - 143 * s, overview.y = 585 * s;
    overview.size = MINIMAP_BLOCKS * s;
    // Blocks become texture fractions of the 512-block world: vx = 192 gives u = 0.375, and 0.25
    // is 128 / 512. A camera at x = 0 gives u = -0.125, which relies on the texture repeating.
    overview.u = vx / 512, overview.v = vz / 512;
    overview.du = overview.dv = 0.25f;
    plan.put(overview);

    float at[2];
    locked_array_each(&tracers, [&](const Tracer& t) {
        // Returns from the lambda alone: this tracer is skipped and the walk goes on.
        if (!minimap_contains(v, t.pos[0], t.pos[2])) return;
        minimap_point(v, t.pos[0], t.pos[2], at);
        plan.icon(&tex_tracer, at, TRACER_SIZE, heading_angle(t.velocity[0], t.velocity[2]));
    });

    // Objectives outside the square stay visible on its border.
    auto clamped = [&](float x, float z) {
        // Writes the shared `at` and returns it, so a result holds just until the next call. With
        // the camera at x = 256, an objective at x = 500 is drawn as if at 320, on the right
        // border.
        minimap_point(v, std::clamp(x, vx, vx + MINIMAP_BLOCKS), std::clamp(z, vz, vz + MINIMAP_BLOCKS), at);
        return at;
    };
    if (match.gamemode == GAMEMODE_CTF) {
        for (int team = 0; team < 2; team++) {
            if (base_placed(team)) {
                // Called for its effect on `at`, which both icons below then use.
                clamped(match.ctf.base[team][0], match.ctf.base[team][1]);
                plan.set_team_color(team, 0.94f);
                plan.icon(nullptr, at, ICON_SIZE);
                plan.set_color(1, 1, 1);
                plan.icon(&tex_medical, at, ICON_SIZE);
            }
            if (!intel_carried(team)) {
                plan.set_team_color(team);
                plan.icon(&tex_intel, clamped(match.ctf.intel[team].pos[0], match.ctf.intel[team].pos[1]),
                          ICON_SIZE);
            }
        }
    } else if (match.gamemode == GAMEMODE_TC) {
        int count = std::min<int>(match.tc.territory_count, 16);
        for (int i = 0; i < count; i++) {
            const Territory& t = match.tc.territories[i];
            plan.set_team_color(t.team, 0.94f);
            plan.icon(&tex_command, clamped(t.pos[0], t.pos[1]), ICON_SIZE);
        }
    }

    // Players outside the square are left out, not clamped.
    for (int i = 0; i < PLAYERS_MAX; i++) {
        const Player& p = match.players[i];
        if (!p.connected || !p.alive) continue;
        // Other spectators have no place in the world to show, whichever team the viewer is in.
        bool local = i == local_player.id;
        // The local player passes in any team, even as a spectator; others need a team, and it
        // must be the viewer's own unless the viewer is spectating.
        if (!local && (p.team == -1 || (p.team != local_team && !v.spectator))) continue;
        // The local marker follows the camera, not the player's position, so it sits in the middle
        // of the square.
        float x = local ? v.camera_x : p.pos[0], z = local ? v.camera_z : p.pos[2];
        if (!minimap_contains(v, x, z)) continue;
        float angle = local ? v.camera_rot_x + HALF_TURN : heading_angle(p.orientation[0], p.orientation[2]);
        if (local)
            plan.set_color(0, 1, 1);
        else
            plan.set_team_color(p.team);
        minimap_point(v, x, z, at);
        plan.icon(&tex_player, at, ICON_SIZE, angle);
    }
    plan.set_color(1, 1, 1);
}

// The grid column or row of a coordinate, truncated, kept to where a character can name it (a free
// camera may be far outside the world, or not a number at all).
int grid_cell(float coordinate) {
    float cell = coordinate / 64;
    // Written as a negation so that a NaN, for which both comparisons are false, also gives 0. The
    // test must come before the conversion, because converting an out-of-range float to int is
    // undefined.
    if (!(cell > -64 && cell < 64)) return 0;
    return int(cell);
}

} // namespace

MinimapView minimap_view_current(float width, float scale_y) {
    MinimapView v{};
    v.width = width;
    v.scale = scale_y;
    v.large = key_state[action::view_map] != 0;
    v.spectator = camera_mode == CAMERAMODE_SPECTATOR;
    v.camera_x = camera_x;
    v.camera_z = camera_z;
    v.camera_rot_x = camera_rot_x;
    return v;
}

void minimap_plan(const MinimapView& view, void (*emit)(const MinimapItem& item, void* user), void* user) {
    Plan plan{view, emit, user};
    if (view.large)
        plan_large(plan);
    else
        plan_minimap(plan);
}

void minimap_point(const MinimapView& view, float x, float z, float out[2]) {
    float vx = view.camera_x - MINIMAP_BLOCKS / 2, vz = view.camera_z - MINIMAP_BLOCKS / 2;
    // With width 800, scale 1 and the camera at (256, 256), the point (256, 256) gives 800 - 143 +
    // 64 = 721 across and 585 - 64 = 521 up.
    out[0] = view.width - 143 * view.scale + (x - vx) * view.scale;
    out[1] = (585 - (z - vz)) * view.scale;
}

bool minimap_contains(const MinimapView& view, float x, float z) {
    float dx = x - (view.camera_x - MINIMAP_BLOCKS / 2), dz = z - (view.camera_z - MINIMAP_BLOCKS / 2);
    // Distances do not wrap as the overview texture does: a player at the opposite edge of the
    // world is outside, even where that edge's terrain shows.
    return dx > 0 && dx < MINIMAP_BLOCKS && dz > 0 && dz < MINIMAP_BLOCKS;
}

void minimap_grid_label(float camera_x, float camera_z, char out[3]) {
    // A camera at (130, 260) gives cells 2 and 4, hence "C5".
    out[0] = char('A' + grid_cell(camera_x));
    out[1] = char('1' + grid_cell(camera_z));
    out[2] = 0;
}
