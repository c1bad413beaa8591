// SPDX-License-Identifier: GPL-3.0-or-later
// fuzz_client.h -- the client's world, game state and handler table, up once per fuzzing process
#pragma once

#include "core/log.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_events.h"
#include "render/chunk.h"
#include "world/map.h"

/// Brings the map, chunks and handlers up on the first call; every call starts a fresh game with no
/// connection, so handlers run and nothing is sent.
inline void fuzz_client_start() {
    static bool ready = [] {
        chunk_table_init();
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
        packet_handlers_init();
        // No window here: a clock that advances a frame per call stands in for it.
        network_hooks.clock = [] {
            static float t = 0;
            return t += 1.0f / 60;
        };
        return true;
    }();
    (void)ready;
    game_reset_players();
    network_connection = NetworkConnection{};
}
