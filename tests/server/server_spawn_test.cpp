// SPDX-License-Identifier: GPL-3.0-or-later
// server_spawn_test.cpp -- where players start on the sample maps: every spawn point on open ground
// with the sky above, in its team's area, and the other team a short walk away
#include "server.h"
#include "server/support/server_sim.h"
#include "server_path.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float WALK_SPEED = 8.0f;  // blocks a second on land with the clients' physics
constexpr float WADE_SPEED = 5.3f;  // and in the water layer
constexpr float SIGHT = 80.0f;      // a bot of the default skill sees this far
constexpr double CONTACT_TIME = 30; // seconds

// Seconds to walk a way, and where along it (the place index) the walker first comes within `sight`
// of `enemy` (store x, y).
double walk_time(const std::vector<PathStep>& steps, const float from[3], const float enemy[3], float sight) {
    double seconds = 0;
    float x = from[0] - 0.5f, y = from[1] - 0.5f;
    for (const PathStep& s : steps) {
        if (std::hypot(x - enemy[0], y - enemy[1]) <= sight) break;
        float length = std::hypot(float(s.x) - x, float(s.y) - y);
        seconds += length / (s.z == 63 ? WADE_SPEED : WALK_SPEED);
        x = float(s.x), y = float(s.y);
    }
    return seconds;
}

TEST(Spawns, OnOpenGroundInTheTeamsAreaAndAShortWalkFromTheOtherTeam) {
    for (const char* name : {"riverside", "islands"}) {
        SCOPED_TRACE(name);
        SimServer sim;
        ASSERT_TRUE(sim_start(&sim, sim_options(name)));
        Server* server = sim.server;
        const VoxelMap* map = server_world_map(server);
        PathGrid* grid = path_grid_create(map);
        PathSearch* search = path_search_create();
        for (int team = 0; team < 2; team++) {
            SCOPED_TRACE(team);
            int count = server_world_spawn_count(server, team);
            ASSERT_GT(count, 500) << "room for a whole team to spread out";
            const float* own = server->objectives.base[team];
            const float* other = server->objectives.base[1 - team];
            for (int i = 0; i < count; i++) {
                float spot[3];
                server_world_spawn_point(server, team, i, spot);
                int x = int(spot[0]), y = int(spot[1]), z = int(spot[2]);
                ASSERT_TRUE(server_world_solid(server, x, y, z)) << x << ", " << y;
                for (int above = z - 1; above >= 0; above--)
                    ASSERT_FALSE(server_world_solid(server, x, y, above))
                        << x << ", " << y << " covered at " << above;
                // Solid down to the bottom: not a roof, a floor, a bridge or a tree top.
                for (int below = z; below < 63; below++)
                    ASSERT_TRUE(server_world_solid(server, x, y, below))
                        << x << ", " << y << " hollow at " << below;
                const float body[3] = {spot[0], spot[1], spot[2] - 2.4f};
                EXPECT_FALSE(sim_body_in_block(server, body)) << x << ", " << y;
                EXPECT_LT(std::hypot(spot[0] - own[0], spot[1] - own[1]),
                          std::hypot(spot[0] - other[0], spot[1] - other[1]));
            }
            // Walking from a spawn toward the nearest spawn of the other team, which walks this way as
            // well: they see each other within half a minute. Every 37th point, for a short test.
            for (int i = 0; i < count; i += 37) {
                float from[3], to[3] = {0, 0, 0};
                server_world_spawn_point(server, team, i, from);
                float best = 1e9f;
                for (int j = 0; j < server_world_spawn_count(server, 1 - team); j++) {
                    float candidate[3];
                    server_world_spawn_point(server, 1 - team, j, candidate);
                    float d = std::hypot(candidate[0] - from[0], candidate[1] - from[1]);
                    if (d < best) best = d, memcpy(to, candidate, sizeof to);
                }
                ASSERT_EQ(path_search_start(search, grid, from, to, 1), PATH_RUNNING);
                PathStatus status;
                do status = path_search_run(search, grid, 1 << 20);
                while (status == PATH_RUNNING);
                std::vector<PathStep> steps;
                path_search_result(search, grid, &steps);
                // A long way over water may end the search at its limit; the way to where it stopped
                // serves as long as that lies within sight of the other spawn.
                ASSERT_TRUE(status == PATH_FOUND ||
                            (status == PATH_PARTIAL && !steps.empty() &&
                             std::hypot(steps.back().x - to[0], steps.back().y - to[1]) <= SIGHT))
                    << from[0] << ", " << from[1] << " status " << int(status);
                // Both walk: they close in at twice the speed, and each walks half the way to sight.
                EXPECT_LE(walk_time(steps, from, to, SIGHT) / 2, CONTACT_TIME) << from[0] << ", " << from[1];
            }
        }
        path_search_free(search);
        path_grid_free(grid);
        sim_stop(&sim);
    }
}

} // namespace
