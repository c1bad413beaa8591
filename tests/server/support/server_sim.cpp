// SPDX-License-Identifier: GPL-3.0-or-later
// server_sim.cpp -- a practice server inside the test process
#include "server/support/server_sim.h"

#include "world/map.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Runs a server inside the test process on a simulated clock that sim_run advances, and records
// what passes through the send tap. The clock and tap hooks carry no simulation argument, so both
// reach it through this one pointer, which sim_start sets and sim_stop clears. Adding players and
// stepping need the server that sim_start creates.
SimServer* running = nullptr;

double sim_clock() {
    return running->now;
}

void sim_tap(const Client* client, uint8_t id, const uint8_t* payload, size_t length) {
    running->sent.push_back({client->id, id, std::vector<uint8_t>(payload, payload + length)});
}

} // namespace

ServerOptions sim_options(const char* map_name) {
    ServerOptions options;
    snprintf(options.map_path, sizeof options.map_path, "%s/resources/maps/%s.vxl", GW_SOURCE_DIR, map_name);
    options.http = false;
    options.lan = false;
    options.log_level = LOG_WARN;
    return options;
}

bool sim_start(SimServer* sim, const ServerOptions& options) {
    // Set before the clock hook is installed, because sim_clock dereferences this pointer.
    running = sim;
    server_clock = sim_clock;
    server_send_tap = sim_tap;
    log_level = options.log_level;
    sim->server = new Server();
    sim->server->options = options;
    if (!server_world_load(sim->server)) return false;
    return server_bots_start(sim->server);
}

void sim_run(SimServer* sim, double seconds, double step, void (*each)(SimServer*)) {
    // Stopping half a step early absorbs rounding in the repeated additions: from 1000, 0.03
    // seconds at step 0.01 end at 1000.025, which gives exactly three updates.
    for (double end = sim->now + seconds - step / 2; sim->now < end;) {
        sim->now += step;
        server_game_update(sim->server, sim->now);
        if (each) each(sim);
    }
}

void sim_stop(SimServer* sim) {
    if (sim->server) {
        server_bots_free(sim->server);
        server_world_free(sim->server);
        delete sim->server;
        // Cleared so that a second sim_stop skips the frees.
        sim->server = nullptr;
    }
    server_clock = nullptr;
    server_send_tap = nullptr;
    running = nullptr;
}

Client* sim_add_player(SimServer* sim, int id, int8_t team, const char* name) {
    Client* c = &sim->server->clients[id];
    *c = Client{};
    c->id = uint8_t(id);
    c->stage = STAGE_PLAYING;
    c->team = team;
    snprintf(c->name, sizeof c->name, "%s", name);
    server_combat_new_life(c, sim->now);
    return c;
}

void sim_place(Client* client, const float spot[3]) {
    client->pos[0] = spot[0];
    client->pos[1] = spot[1];
    // z grows downward, so subtracting lifts the player: a spot at z 40 gives 37.75.
    client->pos[2] = spot[2] - 2.25f;
}

bool sim_body_in_block(Server* server, const float pos[3]) {
    // The box the clients' physics keeps free: 0.45 to each side, from above the head to the feet. The
    // bottom layer is the water players wade in.
    for (float dx : {-0.4f, 0.4f})
        for (float dy : {-0.4f, 0.4f})
            for (float dz = -0.4f; dz < 2.2f; dz += 0.4f) {
                // At z 37.75 the samples run from 37.35 to 39.75, cells 37 to 39, so the block at
                // 40 underfoot does not count. Steps of 0.4 are shorter than a block and skip no
                // layer.
                int z = int(std::floor(pos[2] + dz));
                if (z < 63 &&
                    server_world_solid(server, int(std::floor(pos[0] + dx)), int(std::floor(pos[1] + dy)), z))
                    return true;
            }
    return false;
}

std::string sim_write_map(const char* name, void (*build)(VoxelMap* map)) {
    VoxelMap map;
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    build(&map);
    char path[256];
    // The process id keeps test processes running side by side from overwriting each other's maps.
    snprintf(path, sizeof path, "/tmp/gravelwing-%s-%d.vxl", name, int(getpid()));
    voxelmap_write_file(&map, path);
    voxelmap_free(&map);
    return path;
}
