// SPDX-License-Identifier: GPL-3.0-or-later
// client_driver.cpp -- the real client with a scripted player, for end-to-end tests.
//
// Runs main_run unchanged and steers it through the frame hook: after the state data it flies the free
// camera for a second, then joins team 0 with the rifle; once spawned it waits for the fall to end,
// walks forward for two seconds, and reports where it came to rest. Each stage after the join waits for
// what the simulation shows (a fall that ended, a player that stopped), never for a time, so a slow
// machine changes nothing. Lines starting with "DRIVER" on the log are for the test.
#include "app/main_loop.h"
#include "app/window.h"
#include "core/config.h"
#include "core/log.h"
#include "game/actions.h"
#include "game/camera.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_events.h"
#include "support/driver_pointer.h"

#include <cmath>
#include <cstring>

namespace {

enum class Stage { waiting_state, spectating, joined, walking, resting, reported };

Stage stage = Stage::waiting_state;
float stage_time = 0;
float spawn_height = NAN; // the local player's height when first seen spawned
bool fell = false;        // it has moved down from there

void to(Stage next) {
    stage = next;
    stage_time = window_time();
}

void send_join() {
    PacketExistingPlayer p = {};
    p.player_id = local_player.id;
    p.team = 0;
    p.weapon = WEAPON_RIFLE;
    p.tool = TOOL_GUN;
    p.blue = p.green = p.red = 111;
    snprintf(p.name, sizeof p.name, "%.*s", int(sizeof p.name - 1), settings.name);
    network_send_packet(p);
    log_info("DRIVER join sent");
}

void frame() {
    driver_ignore_pointer();
    float elapsed = window_time() - stage_time;
    const Player& me = match.players[local_player.id];
    switch (stage) {
    case Stage::waiting_state:
        break;
    case Stage::spectating:
        camera_mode = CAMERAMODE_SPECTATOR;
        key_state[action::move_forward] = 1;
        if (elapsed > 1.0f) {
            key_state[action::move_forward] = 0;
            log_info("DRIVER spectated to %.2f %.2f %.2f", camera_x, camera_y, camera_z);
            send_join();
            to(Stage::joined);
        }
        break;
    case Stage::joined:
        // Spawned and landed. The server spawns a player a little above the ground; the hook runs before
        // the next tick, so the first sight is the spawn height, and the fall has ended once the player
        // has left it and is no longer airborne.
        if (!network_connection.logged_in || camera_mode != CAMERAMODE_FPS) break;
        if (std::isnan(spawn_height)) spawn_height = me.pos[1];
        fell = fell || me.pos[1] != spawn_height;
        if (fell && !me.airborne) {
            log_info("DRIVER landed at %.3f %.3f %.3f", me.pos[0], me.pos[1], me.pos[2]);
            key_state[action::move_forward] = 1;
            to(Stage::walking);
        }
        break;
    case Stage::walking:
        if (elapsed > 2.0f) {
            key_state[action::move_forward] = 0;
            to(Stage::resting);
        }
        break;
    case Stage::resting:
        // Friction stops it within a second and a half; by then what is left to slide is far below the
        // 0.2 blocks the state sync allows.
        if (!me.airborne && std::hypot(me.velocity[0], me.velocity[2]) < 1e-3f) {
            log_info("DRIVER rest %.4f %.4f %.4f id %d", me.pos[0], me.pos[1], me.pos[2],
                     int(local_player.id));
            to(Stage::reported);
        }
        break;
    case Stage::reported:
        break;
    }
}

} // namespace

int main(int argc, char** argv) {
    main_frame_hook = frame;
    network_hooks.show_team_selection = [] { to(Stage::spectating); };
    return main_run(argc, argv);
}
