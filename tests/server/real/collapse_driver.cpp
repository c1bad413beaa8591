// SPDX-License-Identifier: GPL-3.0-or-later
// collapse_driver.cpp -- the real client with a scripted player that fells a tree and drops a bridge's
// span, for end-to-end tests.
//
// Runs main_run unchanged and steers it through the frame hook: joins team 0 with the rifle, then, from
// fixed spectator views on the riverside sample map, shoots away the one trunk block that holds a tree
// to the ground, and after that cuts the deck of the middle bridge across at two places. It takes a
// screenshot while each piece is falling and reports when it has broken up. Lines starting with
// "DRIVER" on the log are for the test.
#include "app/main_loop.h"
#include "app/screenshot.h"
#include "core/clock.h"
#include "core/log.h"
#include "game/camera.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_events.h"
#include "world/collapse.h"
#include "world/map.h"

#include <cmath>
#include <cstring>

namespace {

enum class Stage { waiting_state, joining, joined, spawned, dug, falling, done };

// One structure to drop: the store cells to dig, in order, and where the view stands (world x,
// height, z) looking at the point `look` (world axes).
struct Target {
    const char* name;
    int cells[10][3];
    int cell_count;
    float view[3], look[3];
};

// The lowest trunk block of a tree on open ground in riverside.vxl, seen from the west, a little above
// its crown; then the middle bridge's deck (row y = 256, store z 56) cut across its five rows at
// x = 163 and x = 175, seen from the north.
const Target TARGETS[2] = {
    {"tree", {{122, 258, 55}}, 1, {107.5f, 20, 258.5f}, {122.5f, 13, 258.5f}},
    {"bridge",
     {{163, 254, 56},
      {163, 255, 56},
      {163, 256, 56},
      {163, 257, 56},
      {163, 258, 56},
      {175, 254, 56},
      {175, 255, 56},
      {175, 256, 56},
      {175, 257, 56},
      {175, 258, 56}},
     10,
     {169.5f, 12, 244.5f},
     {169.5f, 7, 256.5f}},
};

Stage stage = Stage::waiting_state;
float stage_time = 0;
uint8_t weapon = WEAPON_RIFLE;
bool respawn_asked = false;
int target = 0;

// A piece starts to fall with its "debris" sound. On a loaded machine one long frame can step a short
// fall through to its break-up, so the piece may never be in the list when the frame hook looks: the
// sound says it came all the same.
void (*client_sound_at)(const char* name, const float pos[3]) = nullptr;
bool piece_came = false;

void note_sound(const char* name, const float pos[3]) {
    if (strcmp(name, "debris") == 0) piece_came = true;
    if (client_sound_at) client_sound_at(name, pos);
}
int frames_falling = 0;

void to(Stage next) {
    stage = next;
    stage_time = window_time();
}

// A gun's shot breaks blocks within the server's reach of the body; spawns lie up to a few hundred
// blocks apart, so a life that starts too far from a target is traded for another (a weapon change).
bool targets_in_reach() {
    constexpr float REACH = 120;                         // the server's 128, and some room
    const float* w = match.players[local_player.id].pos; // world axes
    for (const Target& t : TARGETS)
        for (int i = 0; i < t.cell_count; i++) {
            float dx = float(t.cells[i][0]) + 0.5f - w[0], dy = float(t.cells[i][1]) + 0.5f - w[2],
                  dz = 63.0f - float(t.cells[i][2]) - w[1];
            if (std::sqrt(dx * dx + dy * dy + dz * dz) > REACH) return false;
        }
    return true;
}

void look_at_target() {
    const Target& t = TARGETS[target];
    camera_mode = CAMERAMODE_SPECTATOR;
    camera_x = t.view[0], camera_y = t.view[1], camera_z = t.view[2];
    float dx = t.look[0] - t.view[0], dy = t.look[1] - t.view[1], dz = t.look[2] - t.view[2];
    camera_rot_x = atan2f(dx, dz);
    camera_rot_y = acosf(dy / sqrtf(dx * dx + dy * dy + dz * dz));
}

void frame() {
    float elapsed = window_time() - stage_time;
    if (stage >= Stage::spawned) look_at_target();
    const Target& t = TARGETS[target];
    switch (stage) {
    case Stage::waiting_state:
        if (collapse_hooks.sound_at != note_sound) {
            client_sound_at = collapse_hooks.sound_at;
            collapse_hooks.sound_at = note_sound;
        }
        break;
    case Stage::joining: {
        PacketExistingPlayer p = {local_player.id, 0, weapon, TOOL_GUN, 0, 30, 60, 200, "Feller"};
        network_send_packet(p);
        to(Stage::joined);
        break;
    }
    case Stage::joined:
        if (!network_connection.logged_in) break;
        if (!match.players[local_player.id].alive) {
            respawn_asked = false;
        } else if (targets_in_reach()) {
            log_info("DRIVER spawned as %d", int(local_player.id));
            to(Stage::spawned);
        } else if (!respawn_asked) {
            weapon = weapon == WEAPON_RIFLE ? WEAPON_SMG : WEAPON_RIFLE;
            network_send_packet(PacketChangeWeapon{local_player.id, weapon});
            respawn_asked = true;
            log_info("DRIVER too far from the targets: another life");
        }
        break;
    case Stage::spawned:
        // Until the meshes around the target are drawn.
        if (elapsed > 1.5f) {
            for (int i = 0; i < t.cell_count; i++)
                network_send_packet(PacketBlockAction{
                    local_player.id, BLOCK_DESTROY, {t.cells[i][0], t.cells[i][1], t.cells[i][2]}});
            log_info("DRIVER dug the %s", t.name);
            piece_came = false;
            to(Stage::dug);
        }
        break;
    case Stage::dug:
        if (piece_came || locked_array_size(&falling_structures) > 0) {
            log_info("DRIVER the %s is falling", t.name);
            // This frame is drawn after the hook, with the piece in flight unless its whole fall fitted
            // in this frame's steps; the picture is saved at its end. Waiting for a later frame could
            // find the piece already broken up.
            screenshot_save();
            frames_falling = 0;
            to(Stage::falling);
        }
        break;
    case Stage::falling:
        ++frames_falling;
        if (locked_array_size(&falling_structures) == 0 && channel_size(&falling_new) == 0) {
            log_info("DRIVER the %s broke up after %d frames", t.name, frames_falling);
            if (target + 1 < int(sizeof TARGETS / sizeof TARGETS[0])) {
                target++;
                to(Stage::spawned);
            } else {
                to(Stage::done);
            }
        }
        break;
    case Stage::done:
        break;
    }
}

} // namespace

int main(int argc, char** argv) {
    main_frame_hook = frame;
    network_hooks.show_team_selection = [] { to(Stage::joining); };
    return main_run(argc, argv);
}
