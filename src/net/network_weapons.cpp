// network_weapons.cpp -- the tools' messages to the server, and the weapons' sounds through the game
// effects
#include "net/network.h"
#include "net/network_events.h"

#include "game/particle.h"
#include "game/weapons.h"

void network_weapons_install() {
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
    effect_raycast = weapons_effect_raycast;
}
