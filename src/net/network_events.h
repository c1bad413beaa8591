// SPDX-License-Identifier: GPL-3.0-or-later
// network_events.h -- what each received game message does to the players, the world and the HUD lines
#pragma once

#include <cstdint>

/// A map download starts: the round's tally is kept, the players, effects, grenades, falling blocks and
/// the tools' state start over, and the camera goes back to the team choice.
void network_game_reset();

constexpr uint32_t COLOR_RED = 0x0000FF;
constexpr uint32_t COLOR_WHITE = 0xFFFFFF;
constexpr uint32_t COLOR_YELLOW = 0x00FFFF;
constexpr uint32_t COLOR_BLACK = 0;
