// block_driver.cpp -- the real client with a scripted player that builds and digs, for end-to-end tests.
//
// Runs main_run unchanged and steers it through the frame hook: at the team screen it joins team 1; once
// spawned it waits a moment (the test makes noise meanwhile), then builds a block in the sky and digs
// one out of flat ground, and reports when the server's echoes have changed its own map. Lines starting
// with "DRIVER" on the log are for the test.
#include "app/main_loop.h"
#include "app/window.h"
#include "core/log.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_events.h"
#include "world/map.h"

namespace {

enum class Stage { waiting_state, joining, joined, spawned, sent, done };

Stage stage = Stage::waiting_state;
float stage_time = 0;
int build[3] = {300, 300, 0}; // the top layer is always air on the sample maps
int dig[3];

void to(Stage next) {
    stage = next;
    stage_time = window_time();
}

int surface(int x, int y) {
    int z = 0;
    while (z < 63 && !map_is_solid(x, y, z)) z++;
    return z;
}

// A column of open, flat ground: taking its top block leaves nothing without a hold on the ground.
void find_flat_ground() {
    for (int y = 320; y < 480; y++)
        for (int x = 300; x < 480; x++) {
            int z = surface(x, y);
            bool flat = z < 60;
            for (int dy = -1; dy <= 1 && flat; dy++)
                for (int dx = -1; dx <= 1 && flat; dx++) flat = surface(x + dx, y + dy) == z;
            if (flat) {
                dig[0] = x, dig[1] = y, dig[2] = z;
                return;
            }
        }
}

void frame() {
    float elapsed = window_time() - stage_time;
    switch (stage) {
    case Stage::waiting_state:
        break;
    case Stage::joining: {
        PacketExistingPlayer p = {local_player_id, 1, WEAPON_RIFLE, TOOL_GUN, 0, 30, 60, 200, "Digger"};
        network_send_packet(p);
        to(Stage::joined);
        break;
    }
    case Stage::joined:
        if (network_connection.logged_in) {
            log_info("DRIVER spawned as %d", int(local_player_id));
            to(Stage::spawned);
        }
        break;
    case Stage::spawned:
        if (elapsed > 1.5f) {
            find_flat_ground();
            network_send_packet(
                PacketBlockAction{local_player_id, BLOCK_BUILD, {build[0], build[1], build[2]}});
            network_send_packet(PacketBlockAction{local_player_id, BLOCK_DESTROY, {dig[0], dig[1], dig[2]}});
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
    game_effects.show_team_selection = [] { to(Stage::joining); };
    return main_run(argc, argv);
}
