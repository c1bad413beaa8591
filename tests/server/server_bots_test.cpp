// server_bots_test.cpp -- the server's own players on small fixture maps (their way over steps, through
// walls and along the map's edge) and in a whole match on a sample map, all on a simulated clock
#include "server.h"
#include "server/support/server_sim.h"
#include "sim/protocol.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t GROUND_COLOR = 0x406030;
constexpr int PLATEAU_TOP = 50; // store z of the plateau's surface blocks

// A plateau of solid ground from z 50 down over the columns [x0, x1) × [y0, y1).
void plateau(VoxelMap* map, int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int z = PLATEAU_TOP; z < 63; z++) voxelmap_set(map, x, y, z, GROUND_COLOR);
}

void step_map(VoxelMap* map) {
    plateau(map, 180, 260, 180, 260);
    for (int y = 180; y < 260; y++)
        for (int x = 225; x < 260; x++) voxelmap_set(map, x, y, PLATEAU_TOP - 1, GROUND_COLOR);
}

void wall_map(VoxelMap* map) {
    plateau(map, 180, 260, 180, 260);
    for (int y = 180; y < 260; y++)
        for (int z : {PLATEAU_TOP - 1, PLATEAU_TOP - 2}) voxelmap_set(map, 220, y, z, GROUND_COLOR);
}

void edge_map(VoxelMap* map) {
    plateau(map, 0, 40, 100, 140);
}

/// One bot on a fixture map, put at `start` and sent toward `goal` (the enemy intel is moved there).
struct BotWalk {
    SimServer sim;
    std::string path;
    Client* bot = nullptr;

    BotWalk(void (*build)(VoxelMap*), const float start[3], const float goal[3]) {
        path = sim_write_map("bot-walk", build);
        ServerOptions options = sim_options();
        snprintf(options.map_path, sizeof options.map_path, "%s", path.c_str());
        options.bots = 1;
        EXPECT_TRUE(sim_start(&sim, options));
        bot = &sim.server->clients[options.max_players - 1];
        EXPECT_TRUE(bot->bot);
        memcpy(sim.server->objectives.intel[1], goal, sizeof(float) * 3);
        // A new life where the test wants it: the bot's mind follows the slot's spawns.
        sim_place(bot, start);
        bot->spawn_count++;
    }
    ~BotWalk() {
        sim_stop(&sim);
        unlink(path.c_str());
    }

    int block_actions() const {
        int n = 0;
        for (const SimMessage& m : sim.sent) n += m.id == PACKET_BLOCK_ACTION && m.to == bot->id;
        return n;
    }
};

float feet(const Client* c) {
    return c->pos[2] + 2.25f;
}

TEST(BotWalking, ClimbsAOneBlockStepWithoutDigging) {
    const float start[3] = {200.5f, 220.5f, PLATEAU_TOP}, goal[3] = {240.5f, 220.5f, PLATEAU_TOP - 1};
    BotWalk walk(step_map, start, goal);
    bool up = false;
    for (int i = 0; i < 100 && !up; i++) {
        sim_run(&walk.sim, 0.1);
        up = walk.bot->pos[0] > 228 && std::fabs(feet(walk.bot) - (PLATEAU_TOP - 1)) < 0.1f;
    }
    EXPECT_TRUE(up) << "at (" << walk.bot->pos[0] << ", " << walk.bot->pos[1] << ", " << walk.bot->pos[2]
                    << ")";
    EXPECT_EQ(walk.block_actions(), 0);
}

TEST(BotWalking, DigsThroughAWallTwoBlocksHigh) {
    const float start[3] = {200.5f, 220.5f, PLATEAU_TOP}, goal[3] = {240.5f, 220.5f, PLATEAU_TOP};
    BotWalk walk(wall_map, start, goal);
    bool through = false;
    for (int i = 0; i < 150 && !through; i++) {
        sim_run(&walk.sim, 0.1);
        through = walk.bot->pos[0] > 222;
    }
    ASSERT_TRUE(through) << "at (" << walk.bot->pos[0] << ", " << walk.bot->pos[1] << ")";
    EXPECT_GT(walk.block_actions(), 0);
    // Walked through at the plateau's height, not over the top.
    EXPECT_NEAR(feet(walk.bot), PLATEAU_TOP, 0.1f);
    int y = int(walk.bot->pos[1]);
    bool opened = false;
    for (int dy = -1; dy <= 1; dy++)
        opened |= !server_world_solid(walk.sim.server, 220, y + dy, PLATEAU_TOP - 1) &&
                  !server_world_solid(walk.sim.server, 220, y + dy, PLATEAU_TOP - 2);
    EXPECT_TRUE(opened);
}

TEST(BotWalking, StaysOnTheMapWhenTheGoalLiesBeyondItsEdge) {
    const float start[3] = {20.5f, 120.5f, PLATEAU_TOP}, goal[3] = {-30.0f, 120.5f, PLATEAU_TOP};
    BotWalk walk(edge_map, start, goal);
    float lowest_x = 512;
    for (int i = 0; i < 150; i++) {
        sim_run(&walk.sim, 0.1);
        const float* p = walk.bot->pos;
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        ASSERT_GE(p[0], 0);
        ASSERT_LT(p[2] + 2.25f, 63.5f);
        lowest_x = std::min(lowest_x, p[0]);
    }
    EXPECT_LT(lowest_x, 2) << "it went to the edge";
    // It never sent what the server would count against a client, and is still playing.
    EXPECT_EQ(walk.bot->bad_messages, 0);
    EXPECT_EQ(int(walk.bot->stage), int(STAGE_PLAYING));
    EXPECT_FALSE(sim_body_in_block(walk.sim.server, walk.bot->pos));
}

TEST(BotWalking, AStalledServerLoopDoesNotReplayTheTimeItMissed) {
    // Walking 40 blocks to its goal; the server then stops for ten minutes (a suspended process, a
    // debugger) and runs one update.
    const float start[3] = {200.5f, 220.5f, PLATEAU_TOP}, goal[3] = {240.5f, 220.5f, PLATEAU_TOP - 1};
    BotWalk walk(step_map, start, goal);
    sim_run(&walk.sim, 0.5);
    float before = walk.bot->pos[0];
    ASSERT_GT(before, start[0]) << "it walks";
    walk.sim.now += 600;
    server_game_update(walk.sim.server, walk.sim.now);
    EXPECT_LT(walk.bot->pos[0] - before, 3) << "a quarter of a second of steps at most";
}

TEST(BotWalking, ACarrierRunsHomeAndCaptures) {
    // The bot holds the other team's intel; its own base lies 30 blocks off across the plateau, away
    // from where that intel lay.
    const float start[3] = {200.5f, 220.5f, PLATEAU_TOP}, base[3] = {230.5f, 235.5f, PLATEAU_TOP},
                intel[3] = {200.5f, 190.5f, PLATEAU_TOP};
    BotWalk walk(step_map, start, intel);
    Server* server = walk.sim.server;
    int own = walk.bot->team, enemy = 1 - own;
    server->mode.carrier[enemy] = int8_t(walk.bot->id);
    memcpy(server->objectives.base[own], base, sizeof base);
    bool captured = false;
    for (int i = 0; i < 200 && !captured; i++) {
        sim_run(&walk.sim, 0.1);
        captured = server->mode.score[own] == 1;
    }
    EXPECT_TRUE(captured) << "at (" << walk.bot->pos[0] << ", " << walk.bot->pos[1] << ")";
    EXPECT_EQ(server->mode.carrier[enemy], -1);
}

// ---- A match of eight bots ----

struct Tracks {
    float last[SERVER_PLAYER_LIMIT][2];
    float walked[SERVER_PLAYER_LIMIT];
    bool outside;
    char why[160];
};
Tracks tracks;

void follow(SimServer* sim) {
    for (const Client& c : sim->server->clients) {
        if (!c.bot || c.stage != STAGE_PLAYING) continue;
        const float* p = c.pos;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || p[0] < 0 || p[0] >= 512 ||
            p[1] < 0 || p[1] >= 512 || p[2] < -16 || p[2] > 63) {
            if (!tracks.outside)
                snprintf(tracks.why, sizeof tracks.why, "bot %u at (%g, %g, %g)", c.id, double(p[0]),
                         double(p[1]), double(p[2]));
            tracks.outside = true;
        }
        float dx = p[0] - tracks.last[c.id][0], dy = p[1] - tracks.last[c.id][1];
        float step = std::hypot(dx, dy);
        if (step < 2) tracks.walked[c.id] += step; // a respawn is no walk
        tracks.last[c.id][0] = p[0];
        tracks.last[c.id][1] = p[1];
    }
}

TEST(BotMatch, EightBotsPlayAMinuteOnTheSampleMap) {
    SimServer sim;
    ServerOptions options = sim_options();
    options.bots = 8;
    ASSERT_TRUE(sim_start(&sim, options));
    tracks = Tracks{};
    for (const Client& c : sim.server->clients) memcpy(tracks.last[c.id], c.pos, sizeof tracks.last[c.id]);
    sim_run(&sim, 60, 0.01, follow);

    EXPECT_FALSE(tracks.outside) << tracks.why;
    int bots = 0, teams[2] = {0, 0};
    for (const Client& c : sim.server->clients) {
        if (!c.bot) continue;
        bots++;
        teams[c.team & 1]++;
        EXPECT_EQ(int(c.stage), int(STAGE_PLAYING)) << c.name;
        EXPECT_GT(tracks.walked[c.id], 50) << c.name;
        EXPECT_EQ(c.bad_messages, 0) << c.name;
        if (c.life.alive) {
            EXPECT_FALSE(sim_body_in_block(sim.server, c.pos))
                << c.name << " at (" << c.pos[0] << ", " << c.pos[1] << ", " << c.pos[2] << ")";
        }
        EXPECT_EQ(std::string(c.name).rfind("Bot ", 0), 0u) << c.name;
    }
    EXPECT_EQ(bots, 8);
    EXPECT_EQ(teams[0], 4);
    EXPECT_EQ(teams[1], 4);
    int kills = 0;
    for (const SimMessage& m : sim.sent)
        if (m.id == PACKET_KILL_ACTION && m.to == sim.server->options.max_players - 1 &&
            m.payload[0] != m.payload[1])
            kills++;
    EXPECT_GE(kills, 1);
    sim_stop(&sim);
}

TEST(BotMatch, EightBotsCaptureTerritories) {
    // Territory control: both teams make for the territories they do not own; within a minute the
    // balance somewhere tips far enough for a capture.
    SimServer sim;
    ServerOptions options = sim_options();
    options.bots = 8;
    options.mode = SERVER_MODE_TC;
    ASSERT_TRUE(sim_start(&sim, options));
    sim_run(&sim, 60, 0.01);
    int captures = 0;
    for (const SimMessage& m : sim.sent)
        captures += m.id == PACKET_TERRITORY_CAPTURE && m.to == sim.server->options.max_players - 1;
    EXPECT_GE(captures, 1);
    sim_stop(&sim);
}

} // namespace
