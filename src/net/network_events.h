// network_events.h -- what each received game message does to the players, the world and the HUD lines
#pragma once

#include <cstdint>

/// Effects that belong to the sound, particle, grenade and collapse modules. A null slot skips the
/// effect; positions are world coordinates.
struct GameEffects {
    /// A burst of block debris of `color` (red low) at `pos`.
    void (*debris)(const float pos[3], uint32_t color, float speed, float size);
    /// A grenade thrown with `fuse` seconds left.
    void (*grenade_add)(const float pos[3], const float velocity[3], float fuse, float now);
    /// Queues the solid neighbours of a removed block for the floating-structure search.
    void (*collapse_check_neighbours)(int x, int height, int z);
    /// The in-game screen opens its team choice.
    void (*show_team_selection)();
};
extern GameEffects game_effects;

/// Connects the network's hooks to the game state; the handlers come from the message table
/// (packet_handlers_init).
void network_events_install();

constexpr uint32_t COLOR_RED = 0x0000FF;
constexpr uint32_t COLOR_WHITE = 0xFFFFFF;
constexpr uint32_t COLOR_YELLOW = 0x00FFFF;
constexpr uint32_t COLOR_BLACK = 0;
