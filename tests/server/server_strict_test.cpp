// SPDX-License-Identifier: GPL-3.0-or-later
// What the practice server refuses of hits that a strict server refuses: a hit the shooter's eye
// cannot see, and shots beyond the rounds in the clip (reloads counted as the clients run them).
#include "server.h"
#include "server/support/server_sim.h"
#include "sim/protocol.h"
#include "world/map.h"

#include "../render/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr int GROUND = 50; // store z of the ground's top blocks

// Flat ground with a wall three blocks high across x = 210, from y 200 to 209.
void walled_field(VoxelMap* map) {
    for (int y = 150; y < 260; y++)
        for (int x = 150; x < 260; x++)
            for (int z = GROUND; z < 63; z++) voxelmap_set(map, x, y, z, 0x406030);
    for (int y = 200; y < 210; y++)
        for (int z = GROUND - 3; z < GROUND; z++) voxelmap_set(map, 210, y, z, 0x808080);
}

struct Strict : ::testing::Test {
    SimServer sim;
    std::string path;
    Client *shooter = nullptr, *victim = nullptr;
    LogCapture log;

    void SetUp() override {
        path = sim_write_map("strict-field", walled_field);
        ServerOptions options = sim_options();
        snprintf(options.map_path, sizeof options.map_path, "%s", path.c_str());
        options.log_level = LOG_INFO; // refusals are INFO lines
        ASSERT_TRUE(sim_start(&sim, options));
        shooter = sim_add_player(&sim, 0, 0, "Shooter");
        victim = sim_add_player(&sim, 1, 1, "Target");
        shooter->tool = 2;
        // Standing on the ground (positions are 2.25 above the feet), eight blocks apart.
        place(shooter, 205.5f, 195.5f);
        place(victim, 213.5f, 195.5f);
    }
    void TearDown() override {
        sim_stop(&sim);
        unlink(path.c_str());
    }
    void place(Client* c, float x, float y) {
        c->pos[0] = x, c->pos[1] = y, c->pos[2] = GROUND - 2.25f;
        c->life.position_time = sim.now;
    }
    // One hit report after `wait` seconds; whether it hurt (the victim is healed again after it).
    bool hit(uint8_t type = HIT_TORSO, double wait = 0.5) {
        sim_run(&sim, wait);
        victim->life.health = 100;
        server_combat_hit(sim.server, shooter, PacketHitReport{victim->id, type});
        bool hurt = victim->life.health < 100 || !victim->life.alive;
        // A head shot kills: the target stands again for the next.
        victim->life.alive = true;
        victim->respawn_at = 0;
        victim->life.health = 100;
        return hurt;
    }
};

} // namespace

TEST_F(Strict, AHitCountsOnlyWhenTheEyeSeesThePart) {
    EXPECT_TRUE(hit(HIT_HEAD));
    // Behind the wall, three blocks high: neither legs nor head can be seen from the other side.
    place(shooter, 205.5f, 204.5f);
    place(victim, 213.5f, 204.5f);
    for (uint8_t type : {HIT_LEGS, HIT_TORSO, HIT_HEAD}) EXPECT_FALSE(hit(type)) << int(type);
    EXPECT_EQ(log.count("hit on player 1 refused: no line of sight"), 3) << log.text();
    // Raised three blocks (standing on something), the shooter sees the head over the wall, not the legs.
    shooter->pos[2] -= 3;
    EXPECT_TRUE(hit(HIT_HEAD));
    EXPECT_FALSE(hit(HIT_LEGS));
    // The spade's reach past the wall's end: it needs the torso in sight too.
    place(shooter, 209.3f, 211.5f);
    place(victim, 211.5f, 209.6f);
    shooter->tool = 0;
    EXPECT_TRUE(hit(HIT_MELEE)) << log.text().substr(log.text().rfind("Player 0"));
}

TEST_F(Strict, ShotsComeOutOfTheClipAndReloadsTakeTheirTime) {
    // The rifle's ten rounds: ten shots hurt, the eleventh is an empty click.
    for (int i = 0; i < 10; i++) ASSERT_TRUE(hit()) << i;
    EXPECT_FALSE(hit());
    EXPECT_EQ(log.count("refused: the clip is empty"), 1) << log.text();
    // Reloading: not before the reload has run, then ten more from the reserve.
    server_combat_reload(shooter, sim.now);
    EXPECT_FALSE(hit(HIT_TORSO, 0.5));
    EXPECT_EQ(log.count("refused: reloading"), 1) << log.text();
    EXPECT_TRUE(hit(HIT_TORSO, 2.5));
    EXPECT_EQ(shooter->life.clip, 9);
    EXPECT_EQ(shooter->life.reserve, 40);

    // The shotgun: eight pellets of one shot take one shell; a shot in the middle of a reload keeps the
    // shells loaded so far, as the clients cancel it.
    shooter->weapon = 2;
    server_combat_restock(shooter, sim.now);
    EXPECT_TRUE(hit(HIT_TORSO, 1.0));
    for (int pellet = 1; pellet < 8; pellet++) EXPECT_TRUE(hit(HIT_TORSO, 0.0)) << pellet;
    EXPECT_FALSE(hit(HIT_TORSO, 0.0)); // a ninth is more than one shot holds
    EXPECT_EQ(shooter->life.clip, 5);
    shooter->life.clip = 0;
    server_combat_reload(shooter, sim.now);
    EXPECT_TRUE(hit(HIT_TORSO, 1.0)); // two shells in, then fired
    EXPECT_FALSE(shooter->life.reloading);
    EXPECT_EQ(shooter->life.clip, 1);
    EXPECT_EQ(shooter->life.reserve, 46);
}
