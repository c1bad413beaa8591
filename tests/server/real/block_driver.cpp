// SPDX-License-Identifier: GPL-3.0-or-later
// block_driver.cpp -- the real client with a scripted player that builds and digs, for end-to-end tests.
//
// Runs main_run unchanged and steers it through the frame hook: at the team screen it joins team 1; once
// spawned it waits a moment (the test makes noise meanwhile), then, as a person standing there could,
// takes the block tool, builds two blocks on the ground beside it, one on the other, takes the spade,
// digs the upper one away, and reports when the server's echoes have changed its own map. Lines starting
// with "DRIVER" on the log are for the test.
#include "app/main_loop.h"
#include "app/window.h"
#include "core/log.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_events.h"
#include "support/driver_pointer.h"
#include "world/map.h"

namespace {

enum class Stage {
    waiting_state,
    joining,
    joined,
    spawned,
    holding_blocks,
    built,
    holding_spade,
    sent,
    done
};

Stage stage = Stage::waiting_state;
float stage_time = 0;
int build[3]; // the lower block; the upper one is dug away again
int dig[3];
constexpr float TOOL_SETTLE = 0.5f; // the state sync tells the server the new tool meanwhile

void to(Stage next) {
    stage = next;
    stage_time = window_time();
}

int surface(int x, int y) {
    int z = 0;
    while (z < 63 && !map_is_solid(x, y, z)) z++;
    return z;
}

// Of the columns two cells away, the one whose ground is nearest the player's feet.
void choose_site(const Player& me) {
    int px = int(me.pos[0]), py = int(me.pos[2]);
    float feet = 63 - me.pos[1] + 2.25f; // store z
    float best = 1e9f;
    const int around[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
    for (const int* d : around) {
        int x = px + d[0], y = py + d[1], z = surface(x, y);
        float off = z - feet < 0 ? feet - z : z - feet;
        if (z < 61 && off < best) {
            best = off;
            build[0] = dig[0] = x, build[1] = dig[1] = y, build[2] = z - 1, dig[2] = z - 2;
        }
    }
}

void frame() {
    driver_ignore_pointer();
    float elapsed = window_time() - stage_time;
    switch (stage) {
    case Stage::waiting_state:
        break;
    case Stage::joining: {
        // The colour chosen as the palette would: the client says it again after its spawn.
        uint8_t* color = match.players[local_player.id].block_color;
        color[0] = 200, color[1] = 60, color[2] = 30;
        PacketExistingPlayer p = {local_player.id, 1, WEAPON_RIFLE, TOOL_GUN, 0, 30, 60, 200, "Digger"};
        network_send_packet(p);
        to(Stage::joined);
        break;
    }
    case Stage::joined:
        if (network_connection.logged_in) {
            log_info("DRIVER spawned as %d", int(local_player.id));
            to(Stage::spawned);
        }
        break;
    case Stage::spawned:
        if (elapsed > 1.5f) {
            match.players[local_player.id].held_tool = TOOL_BLOCK;
            to(Stage::holding_blocks);
        }
        break;
    case Stage::holding_blocks:
        if (elapsed > TOOL_SETTLE) {
            choose_site(match.players[local_player.id]);
            network_send_packet(
                PacketBlockAction{local_player.id, BLOCK_BUILD, {build[0], build[1], build[2]}});
            network_send_packet(PacketBlockAction{local_player.id, BLOCK_BUILD, {dig[0], dig[1], dig[2]}});
            to(Stage::built);
        }
        break;
    case Stage::built:
        if (map_is_solid(dig[0], dig[1], dig[2])) {
            match.players[local_player.id].held_tool = TOOL_SPADE;
            to(Stage::holding_spade);
        }
        break;
    case Stage::holding_spade:
        if (elapsed > TOOL_SETTLE) {
            network_send_packet(PacketBlockAction{local_player.id, BLOCK_DESTROY, {dig[0], dig[1], dig[2]}});
            log_info("DRIVER sent build %d %d %d dig %d %d %d", build[0], build[1], build[2], dig[0], dig[1],
                     dig[2]);
            to(Stage::sent);
        }
        break;
    case Stage::sent:
        if (map_is_solid(build[0], build[1], build[2]) && !map_is_solid(dig[0], dig[1], dig[2])) {
            log_info("DRIVER blocks echoed");
            to(Stage::done);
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
