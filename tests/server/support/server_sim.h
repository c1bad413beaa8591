// SPDX-License-Identifier: GPL-3.0-or-later
// server_sim.h -- a practice server inside the test process: no network, a simulated clock, and every
// message it queues seen by the test
#pragma once

#include "server.h"

#include <string>
#include <vector>

/// A message the server queued, with the slot it went to.
struct SimMessage {
    uint8_t to;
    uint8_t id;
    std::vector<uint8_t> payload;
};

/// One server at a time: it owns the clock and the send tap while it runs.
struct SimServer {
    Server* server = nullptr;
    double now = 1000; // simulated seconds; far from zero so that "never" times stay in the past
    std::vector<SimMessage> sent;
};

/// Loads the map `options` names (bots join as the options say) on the simulated clock. False when the
/// map cannot be loaded.
bool sim_start(SimServer* sim, const ServerOptions& options);
/// Runs the server's periodic work every `step` seconds for `seconds`; `each` (may be null) after each.
void sim_run(SimServer* sim, double seconds, double step = 0.01, void (*each)(SimServer*) = nullptr);
/// Frees everything and gives the clock back.
void sim_stop(SimServer* sim);
/// A stand-in player without a connection in slot `id`: joined, alive, in `team`.
Client* sim_add_player(SimServer* sim, int id, int8_t team, const char* name);
/// Puts a player with its feet on the block of `spot` (store coordinates of an object on a block).
void sim_place(Client* client, const float spot[3]);
/// Whether any cell of a standing player's body at `pos` (store) is solid, the water layer aside.
bool sim_body_in_block(Server* server, const float pos[3]);
/// The options of a server on a sample map, without web side.
ServerOptions sim_options(const char* map_name = "riverside");
/// Writes a map of air with a floor at the bottom plus what `build` adds, as a VXL file; its path.
std::string sim_write_map(const char* name, void (*build)(VoxelMap* map));
