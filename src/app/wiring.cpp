// SPDX-License-Identifier: GPL-3.0-or-later
// wiring.cpp -- every hook through which a lower layer calls up, set in one place
#include "app/wiring.h"

#include "app/main_loop.h"
#include "app/menu_window.h"
#include "app/screenshot.h"
#include "app/window.h"
#include "audio/sound.h"
#include "core/config.h"
#include "demo/demo_capture.h"
#include "game/chat.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/weapons.h"
#include "net/network.h"
#include "net/network_events.h"
#include "render/falling_mesh.h"
#include "render/model.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_serverlist.h"
#include "ui/menu.h"
#include "ui/minimap.h"
#include "world/collapse.h"

#include <GLFW/glfw3.h>

#include <cstring>

namespace {

// Where the sound of a followed player is: its body, while its slot is taken.
bool followed_player_state(int id, float pos[3], float velocity[3]) {
    if (id < 0 || id >= PLAYERS_MAX || !match.players[id].connected) return false;
    memcpy(pos, match.players[id].pos, sizeof match.players[id].pos);
    memcpy(velocity, match.players[id].velocity, sizeof match.players[id].velocity);
    return true;
}

void connect_tools() {
    weapon_hooks.connected = [] { return network_connection.connected; };
    weapon_hooks.report_fire = [](uint8_t fire) {
        // The state sync then has nothing new to say about the fire bits.
        if (fire == network_connection.sync.fire) return;
        network_connection.sync.fire = fire;
        network_send_packet(PacketWeaponInput{local_player.id, uint8_t(fire & 3)});
    };
    weapon_hooks.send_orientation = [](const float direction[3]) {
        network_send_packet(PacketOrientationData{{direction[0], direction[1], direction[2]}});
    };
    weapon_hooks.send_hit = [](uint8_t victim, uint8_t hit_type) {
        network_send_packet(PacketHitReport{victim, hit_type});
    };
    weapon_hooks.send_block_action = [](uint8_t action, const int32_t cell[3]) {
        network_send_packet(PacketBlockAction{local_player.id, action, {cell[0], cell[1], cell[2]}});
    };
    weapon_hooks.send_block_line = [](const int32_t start[3], const int32_t end[3]) {
        network_send_packet(
            PacketBlockLine{local_player.id, {start[0], start[1], start[2]}, {end[0], end[1], end[2]}});
    };
    weapon_hooks.send_reload = [](uint8_t clip, uint8_t reserve) {
        network_send_packet(PacketWeaponReload{local_player.id, clip, reserve});
    };
    weapon_hooks.send_grenade = [](uint8_t player, float fuse, const float pos[3], const float velocity[3]) {
        network_send_packet(
            PacketGrenade{player, fuse, {pos[0], pos[1], pos[2]}, {velocity[0], velocity[1], velocity[2]}});
    };
}

// What the screens, the network and the tools need of the window.
void connect_window() {
    menu_quit_hook = [] { glfwSetWindowShouldClose(window, GLFW_TRUE); };
    menu_window_install();
    browser_hooks.set_title = [](const char* title) { glfwSetWindowTitle(window, title); };
    browser_hooks.release_cursor = [] { glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL); };
    network_hooks.show_server_list = [] {
        demo_capture_stop();
        hud_change(&hud_serverlist);
    };
    network_hooks.connect_wait = main_connect_wait_frame;
    // The global keys' commands and the chat line that typed characters reach.
    window_commands.screenshot = screenshot_save;
    window_commands.save_map = map_save;
    window_commands.record_demo = demo_capture_toggle;
    window_commands.chat_open = [] { return chat_input_mode != 0; };
    window_commands.chat_append = chat_input_append;
    // The chat line and the in-match menu take the mouse from the tools.
    weapon_hooks.menu_open = [] { return chat_input_mode != 0 || quit_confirm; };
    // The left button with a grenade in hand pulls its pin and throws it.
    weapon_hooks.grenade_throw = grenade_throw;
    // The in-game screen captures the cursor for looking around and pastes into its chat line.
    hud_window.cursor_mode = [] {
        int mode = glfwGetInputMode(window, GLFW_CURSOR);
        return mode == GLFW_CURSOR_DISABLED ? HUD_CURSOR_DISABLED
               : mode == GLFW_CURSOR_HIDDEN ? HUD_CURSOR_HIDDEN
                                            : HUD_CURSOR_NORMAL;
    };
    hud_window.set_cursor_mode = [](int mode) {
        glfwSetInputMode(window, GLFW_CURSOR,
                         mode == HUD_CURSOR_DISABLED ? GLFW_CURSOR_DISABLED
                         : mode == HUD_CURSOR_HIDDEN ? GLFW_CURSOR_HIDDEN
                                                     : GLFW_CURSOR_NORMAL);
    };
    hud_window.cursor_position = window_platform.cursor_position;
    hud_window.clipboard_text = window_platform.clipboard_text;
}

} // namespace

void wiring_connect_network() {
    connect_tools();
    // Tracers stop at the first block or player they meet.
    effect_raycast = weapons_effect_raycast;
}

void wiring_connect() {
    wiring_connect_network();
    config_hooks.release_models = models_release_all;
    config_hooks.volume = sound_set_volume;
    model_team_color_hook = team_color;
    // The collapse worker meshes what it finds, and falling pieces break into particles.
    collapse_hooks.mesh_build = falling_mesh_build;
    collapse_hooks.mesh_free = falling_mesh_free;
    collapse_hooks.particle = particle_cube;
    collapse_hooks.sound_at = sound_play_named;
    sound_player_state = followed_player_state;
    network_hooks.received = demo_capture_received;
    network_hooks.sent = demo_capture_sent;
    weapon_hooks.shot_fired = demo_capture_shot;
    hud_maps_draw = minimap_draw;
    // A hook a test driver set before start-up still hears of the team screen.
    static void (*earlier)() = network_hooks.show_team_selection;
    network_hooks.show_team_selection = [] {
        hud_ingame_show_team_selection();
        if (earlier) earlier();
    };
    connect_window();
}
