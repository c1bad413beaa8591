// collapse_driver.cpp -- the real client with a scripted player that fells a tree, for end-to-end tests.
//
// Runs main_run unchanged and steers it through the frame hook: joins team 0 with the rifle, then watches
// a tree near its base on the riverside sample map from a fixed spectator view and shoots away the one
// trunk block that holds the tree to the ground. It takes a screenshot while the tree is falling and reports
// when the falling piece has broken up. Lines starting with "DRIVER" on the log are for the test.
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

namespace {

enum class Stage { waiting_state, joining, joined, spawned, dug, falling, done };

Stage stage = Stage::waiting_state;
float stage_time = 0;
int frames_falling = 0;

// The lowest trunk block of a tree on open ground in riverside.vxl (store cell), and where the view
// stands: west of the tree, a little above its crown, looking east and down at it.
constexpr int TRUNK[3] = {122, 258, 55};
constexpr float VIEW[3] = {107.5f, 20, 258.5f}; // world x, height, z

void to(Stage next) {
    stage = next;
    stage_time = window_time();
}

void look_at_tree() {
    camera_mode = CAMERAMODE_SPECTATOR;
    camera_x = VIEW[0], camera_y = VIEW[1], camera_z = VIEW[2];
    float dx = TRUNK[0] + 0.5f - VIEW[0], dy = float(63 - TRUNK[2]) + 5 - VIEW[1],
          dz = TRUNK[1] + 0.5f - VIEW[2];
    camera_rot_x = atan2f(dx, dz);
    camera_rot_y = acosf(dy / sqrtf(dx * dx + dy * dy + dz * dz));
}

void frame() {
    float elapsed = window_time() - stage_time;
    if (stage >= Stage::spawned) look_at_tree();
    switch (stage) {
    case Stage::waiting_state:
        break;
    case Stage::joining: {
        PacketExistingPlayer p = {local_player_id, 0, WEAPON_RIFLE, TOOL_GUN, 0, 30, 60, 200, "Feller"};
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
        // Until the meshes around the tree are drawn.
        if (elapsed > 1.5f) {
            network_send_packet(
                PacketBlockAction{local_player_id, BLOCK_DESTROY, {TRUNK[0], TRUNK[1], TRUNK[2]}});
            log_info("DRIVER dug %d %d %d", TRUNK[0], TRUNK[1], TRUNK[2]);
            to(Stage::dug);
        }
        break;
    case Stage::dug:
        if (locked_array_size(&falling_structures) > 0) {
            log_info("DRIVER falling");
            to(Stage::falling);
        }
        break;
    case Stage::falling:
        // Drawn in flight from its first frame on; the frame after the next is saved.
        if (++frames_falling == 2) screenshot_save();
        if (locked_array_size(&falling_structures) == 0 && channel_size(&falling_new) == 0) {
            log_info("DRIVER broke up after %d frames", frames_falling);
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
