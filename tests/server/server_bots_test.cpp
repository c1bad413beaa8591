// SPDX-License-Identifier: GPL-3.0-or-later
// server_bots_test.cpp -- the server's own players on small fixture maps (their way over steps, walls and
// gaps and along the map's edge) and in whole matches on the sample maps (captures, sight), all on a
// simulated clock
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
#include <vector>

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

// A wall across the whole plateau at x = 220, `height` blocks high.
template <int height>
void wall_map(VoxelMap* map) {
    plateau(map, 180, 260, 180, 260);
    for (int y = 180; y < 260; y++)
        for (int z = PLATEAU_TOP - height; z < PLATEAU_TOP; z++) voxelmap_set(map, 220, y, z, GROUND_COLOR);
}

void chasm_map(VoxelMap* map) { // six columns of air down to the water, too deep to drop into and climb out
    plateau(map, 180, 217, 180, 260);
    plateau(map, 223, 260, 180, 260);
}

void cliff_map(VoxelMap* map) { // the east part four blocks higher: too high to jump, no way round
    plateau(map, 180, 260, 180, 260);
    for (int y = 180; y < 260; y++)
        for (int x = 225; x < 260; x++)
            for (int z = PLATEAU_TOP - 4; z < PLATEAU_TOP; z++) voxelmap_set(map, x, y, z, GROUND_COLOR);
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

TEST(BotWalking, JumpsAWallTwoBlocksHighAndDigsThroughAHigherOne) {
    const struct {
        void (*build)(VoxelMap*);
        bool dug;
    } cases[] = {{wall_map<2>, false}, {wall_map<3>, true}, {wall_map<5>, true}};
    for (const auto& test : cases) {
        const float start[3] = {200.5f, 220.5f, PLATEAU_TOP}, goal[3] = {240.5f, 220.5f, PLATEAU_TOP};
        BotWalk walk(test.build, start, goal);
        bool through = false;
        for (int i = 0; i < 150 && !through; i++) {
            sim_run(&walk.sim, 0.1);
            through = walk.bot->pos[0] > 222 && std::fabs(feet(walk.bot) - PLATEAU_TOP) < 0.1f;
        }
        ASSERT_TRUE(through) << "at (" << walk.bot->pos[0] << ", " << walk.bot->pos[1] << ", "
                             << feet(walk.bot) << ")";
        EXPECT_EQ(walk.block_actions() > 0, test.dug);
        int y = int(walk.bot->pos[1]);
        bool opened = false;
        for (int dy = -1; dy <= 1; dy++)
            opened |= !server_world_solid(walk.sim.server, 220, y + dy, PLATEAU_TOP - 1) &&
                      !server_world_solid(walk.sim.server, 220, y + dy, PLATEAU_TOP - 2);
        EXPECT_EQ(opened, test.dug);
    }
}

TEST(BotWalking, BridgesAChasm) {
    const float start[3] = {200.5f, 220.5f, PLATEAU_TOP}, goal[3] = {240.5f, 220.5f, PLATEAU_TOP};
    BotWalk walk(chasm_map, start, goal);
    bool across = false;
    for (int i = 0; i < 200 && !across; i++) {
        sim_run(&walk.sim, 0.1);
        across = walk.bot->pos[0] > 224 && std::fabs(feet(walk.bot) - PLATEAU_TOP) < 0.1f;
    }
    ASSERT_TRUE(across) << "at (" << walk.bot->pos[0] << ", " << walk.bot->pos[1] << ", " << feet(walk.bot)
                        << ")";
    int y = int(walk.bot->pos[1]), built = 0;
    for (int dy = -2; dy <= 2; dy++)
        for (int x = 217; x < 223; x++) built += server_world_solid(walk.sim.server, x, y + dy, PLATEAU_TOP);
    EXPECT_GE(built, 6) << "a block in each column of the gap";
    EXPECT_EQ(walk.bot->bad_messages, 0);
}

TEST(BotWalking, BuildsStepsUpACliffAsAPlayerMay) {
    // Jumping and putting a block under its feet each time, within the rules every player is held to:
    // the server refuses none of its blocks.
    const float start[3] = {200.5f, 220.5f, PLATEAU_TOP}, goal[3] = {240.5f, 220.5f, PLATEAU_TOP - 4};
    BotWalk walk(cliff_map, start, goal);
    bool up = false;
    for (int i = 0; i < 200 && !up; i++) {
        sim_run(&walk.sim, 0.1);
        up = walk.bot->pos[0] > 227 && std::fabs(feet(walk.bot) - (PLATEAU_TOP - 4)) < 0.1f;
    }
    ASSERT_TRUE(up) << "at (" << walk.bot->pos[0] << ", " << walk.bot->pos[1] << ", " << feet(walk.bot)
                    << ")";
    EXPECT_EQ(walk.bot->life.blocks, 50 - 3) << "three blocks: the fourth is a step up";
    EXPECT_EQ(walk.bot->refused.total, 0);
    EXPECT_EQ(walk.bot->bad_messages, 0);
    for (int z = PLATEAU_TOP - 4; z < PLATEAU_TOP; z++) // the cliff itself is not dug into
        EXPECT_TRUE(server_world_solid(walk.sim.server, 225, int(walk.bot->pos[1]), z)) << z;
    EXPECT_FALSE(sim_body_in_block(walk.sim.server, walk.bot->pos));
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

TEST(BotMatch, EightBotsPlayTwoMinutesOnTheSampleMap) {
    SimServer sim;
    ServerOptions options = sim_options();
    options.bots = 8;
    ASSERT_TRUE(sim_start(&sim, options));
    tracks = Tracks{};
    for (const Client& c : sim.server->clients) memcpy(tracks.last[c.id], c.pos, sizeof tracks.last[c.id]);
    // Attackers wait up to half a minute for each other before they set out, then walk over.
    sim_run(&sim, 120, 0.01, follow);

    EXPECT_FALSE(tracks.outside) << tracks.why;
    int bots = 0, teams[2] = {0, 0};
    for (const Client& c : sim.server->clients) {
        if (!c.bot) continue;
        bots++;
        teams[c.team & 1]++;
        EXPECT_EQ(int(c.stage), int(STAGE_PLAYING)) << c.name;
        EXPECT_GT(tracks.walked[c.id], 20) << c.name; // defenders walk to their base and hold it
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
    // Territory control: both teams make for the territories they do not own; within two minutes the
    // balance somewhere tips far enough for a capture.
    SimServer sim;
    ServerOptions options = sim_options();
    options.bots = 8;
    options.mode = SERVER_MODE_TC;
    ASSERT_TRUE(sim_start(&sim, options));
    sim_run(&sim, 120, 0.01);
    int captures = 0;
    for (const SimMessage& m : sim.sent)
        captures += m.id == PACKET_TERRITORY_CAPTURE && m.to == sim.server->options.max_players - 1;
    EXPECT_GE(captures, 1);
    sim_stop(&sim);
}

TEST(BotMatch, ATerritoryWhoseCaptureWasPushedBackHoldsNobody) {
    // Territory control: every territory is the bot's team's but the last, and the other team's progress
    // on each of ours was pushed back to nothing. Nothing is being taken: the bot makes for the last.
    SimServer sim;
    ServerOptions options = sim_options();
    options.bots = 1;
    options.mode = SERVER_MODE_TC;
    ASSERT_TRUE(sim_start(&sim, options));
    Server* server = sim.server;
    const Client& bot = server->clients[options.max_players - 1];
    int own = bot.team, last = server->objectives.territory_count - 1;
    for (int i = 0; i < last; i++) {
        server->objectives.territory_owner[i] = int8_t(own);
        server->mode.progress_team[i] = int8_t(1 - own);
        server->mode.progress[i] = 0;
    }
    server->objectives.territory_owner[last] = int8_t(1 - own);
    const float* goal = server->objectives.territory[last];
    float before = std::hypot(goal[0] - bot.pos[0], goal[1] - bot.pos[1]);
    sim_run(&sim, 30);
    EXPECT_LT(std::hypot(goal[0] - bot.pos[0], goal[1] - bot.pos[1]), before - 100)
        << "at (" << bot.pos[0] << ", " << bot.pos[1] << ")";
    sim_stop(&sim);
}

TEST(BotMatch, OneAndSevenBotsASideCaptureOnEachSampleMap) {
    // One a side: each fetches the other's intel, and the one whose own intel is home when it gets back
    // (or who wins the fight for it) captures. Seven a side, the teams the server starts with: defenders
    // hold, fighters meet what comes near, attackers go over together, and one gets an intel home.
    for (int bots : {2, 14})
        for (const char* name : {"riverside", "islands"}) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(bots) + " bots");
            SimServer sim;
            ServerOptions options = sim_options(name);
            options.bots = bots;
            ASSERT_TRUE(sim_start(&sim, options));
            const uint8_t watcher = uint8_t(options.max_players - 1);
            int taken = 0;
            bool captured = false;
            for (int second = 0; second < 600 && !captured; second++) {
                sim_run(&sim, 1);
                for (const SimMessage& m : sim.sent) {
                    captured |= m.to == watcher && m.id == PACKET_INTEL_CAPTURE;
                    taken += m.to == watcher && m.id == PACKET_INTEL_PICKUP;
                }
                sim.sent.clear();
            }
            EXPECT_TRUE(captured) << "no capture in ten minutes; the intel was taken " << taken << " times";
            for (const Client& c : sim.server->clients) {
                if (!c.bot) continue;
                EXPECT_EQ(c.bad_messages, 0) << c.name;
            }
            sim_stop(&sim);
        }
}

// ---- Sight: every hit a bot scores had a clear line through the map ----

struct HitCheck {
    SimServer* sim;
    int hits;
    int blind; // hits with no clear line from the shooter's eye to any point of the victim's body
    char why[200];
};
HitCheck hit_check;

// Whether a straight line between two store points passes only air (the water layer is waded through),
// sampled every twentieth of a block: independent of the bots' own ray cast.
bool sampled_clear(Server* server, const float a[3], const float b[3]) {
    float d = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                        (b[2] - a[2]) * (b[2] - a[2]));
    int n = int(d * 20) + 1;
    for (int i = 0; i <= n; i++) {
        float t = float(i) / float(n);
        int x = int(std::floor(a[0] + (b[0] - a[0]) * t)), y = int(std::floor(a[1] + (b[1] - a[1]) * t));
        // A store position z lies in the cell above it: z = 62.5 is inside cell 63.
        int z = int(std::ceil(a[2] + (b[2] - a[2]) * t));
        if (z < 63 && server_world_solid(server, x, y, z)) return false;
    }
    return true;
}

void check_hit(const Client* client, uint8_t id, const uint8_t* payload, size_t length) {
    SimServer* sim = hit_check.sim;
    sim->sent.push_back({client->id, id, std::vector<uint8_t>(payload, payload + length)});
    if (id != PACKET_HIT || length < 10 || payload[1] != HIT_KIND_WEAPON) return;
    float source[2];
    memcpy(source, payload + 2, sizeof source);
    const Client* shooter = nullptr;
    for (const Client& c : sim->server->clients)
        if (c.stage == STAGE_PLAYING && c.pos[0] == source[0] && c.pos[1] == source[1]) shooter = &c;
    if (!shooter) return;
    hit_check.hits++;
    // As the clients place them: the eye 1.1 above a player's position, the body from the head 1.25
    // above it to the legs 0.9 below (store z points down).
    const float eye[3] = {shooter->pos[0], shooter->pos[1], shooter->pos[2] - 1.1f};
    bool seen = false;
    for (float down = -1.25f; down <= 0.9f && !seen; down += 0.25f)
        for (float side : {0.0f, -0.4f, 0.4f}) {
            const float body[3] = {client->pos[0] + side, client->pos[1] + side, client->pos[2] + down};
            seen |= sampled_clear(sim->server, eye, body);
        }
    if (!seen && hit_check.blind++ == 0)
        snprintf(hit_check.why, sizeof hit_check.why, "%s at (%.1f, %.1f, %.1f) hit %s at (%.1f, %.1f, %.1f)",
                 shooter->name, double(shooter->pos[0]), double(shooter->pos[1]), double(shooter->pos[2]),
                 client->name, double(client->pos[0]), double(client->pos[1]), double(client->pos[2]));
}

TEST(BotMatch, BotsHitOnlyWhatTheySee) {
    // Fights round the buildings, trees and hills of both maps, and on the water.
    for (const char* name : {"riverside", "islands"}) {
        SCOPED_TRACE(name);
        SimServer sim;
        ServerOptions options = sim_options(name);
        options.bots = 12;
        ASSERT_TRUE(sim_start(&sim, options));
        hit_check = HitCheck{&sim, 0, 0, ""};
        server_send_tap = check_hit;
        sim_run(&sim, 180, 0.01, [](SimServer* s) { s->sent.clear(); });
        EXPECT_GT(hit_check.hits, 20) << "they fight";
        EXPECT_EQ(hit_check.blind, 0) << hit_check.why;
        sim_stop(&sim);
    }
}

} // namespace
