// SPDX-License-Identifier: GPL-3.0-or-later
// What received game messages do to the players, the world and the message lines.
#include "app/wiring.h"
#include "audio/sound.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/player.h"
#include "game/round.h"
#include "game/weapons.h"
#include "net/network.h"
#include "net/network_events.h"
#include "render/chunk.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sends game messages through the network dispatcher and checks what they change in the global
// game state: players, map, message lists, camera and mode data. Most tests encode a packet struct
// and dispatch its payload; raw bytes are used where the payload itself must be malformed. The
// fixture installs the real handlers, points the clock and sound hooks at the two globals here,
// and resets players, chat and map before each test. Other globals, such as team colours and
// territory data, keep what an earlier test left.
std::vector<std::string> sounds;
// Nothing advances this, so time stands still for the handlers during a test.
float fake_now = 100;

// Encodes the packet and dispatches the payload under its type's id; the id is passed separately
// and is not in the buffer. A failed ASSERT leaves only this function, and the calling test runs
// on.
template <class P>
void deliver(const P& packet) {
    uint8_t buffer[PACKET_SEND_BUFFER];
    long n = packet_encode(packet, std::span<uint8_t>(buffer));
    ASSERT_GE(n, 0);
    network_dispatch(P::ID, std::span<const uint8_t>(buffer, size_t(n)));
}

// Bypasses the encoder, so a test can send payloads of the wrong length.
void deliver_raw(uint8_t id, std::vector<uint8_t> bytes) {
    network_dispatch(id, bytes);
}

struct Events : testing::Test {
    void SetUp() override {
        packet_handlers_init();
        wiring_connect_network();
        network_hooks.clock = [] { return fake_now; };
        sound_named_recorder = [](const char* n, const float*) { sounds.push_back(n); };
        sounds.clear();
        chat_clear();
        game_reset_players();
        local_player.id = 0;
        voxelmap_free(&map);
        voxelmap_create(&map, 512, 512, 64, nullptr, 0);
        chunk_table_init();
        match.gamemode = GAMEMODE_CTF;
        snprintf(match.team_0.name, sizeof match.team_0.name, "Blue");
        snprintf(match.team_1.name, sizeof match.team_1.name, "Green");
    }
    void TearDown() override { network_hooks.clock = nullptr; }

    // Entry 1 is the newest line and higher indices are older.
    static std::string chat(int i) { return message_lists[MESSAGE_LIST_CHAT][i].text; }
    static std::string kill(int i) { return message_lists[MESSAGE_LIST_KILLS][i].text; }

    // Joins a player through the real handler, which also writes a chat line. Fields not set here
    // are sent as zero, and that makes the held tool TOOL_SPADE.
    static void join(uint8_t id, int8_t team, const char* name) {
        PacketExistingPlayer p = {};
        p.player_id = id;
        p.team = team;
        snprintf(p.name, sizeof p.name, "%s", name);
        deliver(p);
    }
};

} // namespace

TEST_F(Events, ExistingPlayerJoinsOnceAndOutOfRangeWeaponHasNoAmmo) {
    PacketExistingPlayer p = {};
    p.player_id = 5;
    p.team = 1;
    p.weapon = 3;
    p.red = 10;
    p.blue = 30;
    snprintf(p.name, sizeof p.name, "%s", "longer than nineteen chars");
    deliver(p);
    deliver(p);
    EXPECT_EQ(chat(1), "longer than nineteen chars joined the Green team");
    EXPECT_EQ(chat(2), "");
    const Player& pl = match.players[5];
    EXPECT_TRUE(pl.connected && pl.alive);
    EXPECT_EQ(strlen(pl.name), 19u);
    EXPECT_EQ(pl.ammo_clip, 0);
    EXPECT_EQ(pl.ammo_reserve, 0);
    EXPECT_EQ(pl.block_color[0], 10);
    EXPECT_EQ(pl.block_color[2], 30);
}

TEST_F(Events, BlockActionsFollowTheLayerRules) {
    match.players[1].connected = true;
    match.players[1].block_color[0] = 200;
    match.players[1].block_color[1] = 100;
    match.players[1].block_color[2] = 50;
    auto action = [](uint8_t kind, int x, int y, int z) {
        PacketBlockAction p = {1, kind, {x, y, z}};
        deliver(p);
    };
    // The bottom layer never breaks.
    action(BLOCK_DESTROY, 10, 10, 63);
    EXPECT_TRUE(map_is_solid(10, 10, 63));

    // Building an empty cell plays the build sound; recolouring an occupied one does not.
    action(BLOCK_BUILD, 20, 20, 50);
    EXPECT_TRUE(map_is_solid(20, 20, 50));
    EXPECT_EQ(map_get_color(20, 20, 50) & 0xFFFFFF, 0xC86432u);
    ASSERT_EQ(sounds.size(), 1u);
    match.players[1].block_color[0] = 1;
    action(BLOCK_BUILD, 20, 20, 50);
    EXPECT_EQ(map_get_color(20, 20, 50) & 0xFFFFFF, 0x016432u);
    EXPECT_EQ(sounds.size(), 1u);

    // A column at z = 61 keeps the block below (height 1) and removes itself and the one above.
    for (int z = 60; z <= 62; z++) voxelmap_set(&map, 30, 30, z, 0x808080);
    action(BLOCK_DESTROY_COLUMN, 30, 30, 61);
    EXPECT_FALSE(map_is_solid(30, 30, 60));
    EXPECT_FALSE(map_is_solid(30, 30, 61));
    EXPECT_TRUE(map_is_solid(30, 30, 62));

    // Actions outside the map or above 3 change nothing.
    action(BLOCK_BUILD, 600, 20, 50);
    action(BLOCK_BUILD, -1, 20, 50);
    action(7, 20, 20, 50);
    EXPECT_TRUE(map_is_solid(20, 20, 50));
}

TEST_F(Events, OnlyTheLocalSpadesDigsGiveABlockBack) {
    match.players[0].connected = match.players[1].connected = true;
    weapons_reset();
    for (int x = 40; x < 45; x++) voxelmap_set(&map, x, 40, 50, 0x808080);
    // The local spade asked for the first three; the fourth was a shot.
    for (int i = 0; i < 3; i++) {
        const int32_t cell[3] = {40 + i, 40, 50};
        memcpy(weapon_state.spade_digs[i], cell, sizeof cell);
    }
    struct Case {
        uint8_t by;
        int x;
        int blocks_before, blocks_after;
    };
    const Case cases[] = {
        {0, 40, 10, 11}, // carried out: one back
        {1, 41, 10, 10}, // another player dug the cell the local spade asked for
        {0, 42, 50, 50}, // never more than 50
        {0, 43, 10, 10}, // the shot's
        {0, 40, 10, 10}, // the same cell again, now empty
    };
    for (const Case& c : cases) {
        local_player.blocks = uint8_t(c.blocks_before);
        deliver(PacketBlockAction{c.by, BLOCK_DESTROY, {c.x, 40, 50}});
        EXPECT_FALSE(map_is_solid(c.x, 40, 50));
        EXPECT_EQ(local_player.blocks, c.blocks_after) << "player " << int(c.by) << " at " << c.x;
    }
}

TEST_F(Events, KillFeedLinesAndTheirColours) {
    join(1, 0, "alice");
    join(2, 1, "bob");
    join(3, -1, "carol");
    match.players[1].weapon = WEAPON_SMG;
    match.team_0.color[0] = 0x11;

    PacketKillAction kill_by_spectator = {2, 3, 0, 5};
    deliver(kill_by_spectator);
    EXPECT_EQ(kill(1), ""); // a killer in neither team adds no line
    EXPECT_FALSE(match.players[2].alive);

    PacketKillAction smg = {2, 1, 0, 5};
    deliver(smg);
    EXPECT_EQ(kill(1), "alice killed bob (SMG)");
    EXPECT_EQ(message_lists[MESSAGE_LIST_KILLS][1].color, 0x11u);
    EXPECT_EQ(match.players[1].score, 1);

    PacketKillAction ignored = {1, 2, 7, 5};
    deliver(ignored);
    EXPECT_TRUE(match.players[1].alive);
    EXPECT_EQ(kill(1), "alice killed bob (SMG)");

    // The local player's death starts the death camera flying away from the killer.
    match.players[0].connected = match.players[0].alive = true;
    match.players[0].team = 1;
    strcpy(match.players[0].name, "me");
    camera_x = 10;
    camera_y = 30;
    camera_z = 10;
    match.players[1].pos[0] = 7;
    match.players[1].pos[1] = 30;
    match.players[1].pos[2] = 6;
    PacketKillAction local_death = {0, 1, 1, 8};
    deliver(local_death);
    EXPECT_EQ(kill(1), "alice killed me (Headshot)");
    EXPECT_EQ(message_lists[MESSAGE_LIST_KILLS][1].color, COLOR_RED);
    EXPECT_EQ(camera_mode, CAMERAMODE_DEATH);
    EXPECT_NEAR(death_velocity[0], 3 * 0.6f, 1e-5);
    EXPECT_NEAR(death_velocity[2], 3 * 0.8f, 1e-5);
    EXPECT_EQ(local_player.respawn_seconds, 8);
    EXPECT_EQ(local_player.respawn_beep, 255);
}

TEST_F(Events, ChatLinesPrefixesAndTypes) {
    join(4, 0, "dave");
    auto say = [](uint8_t id, uint8_t type, const char* text) {
        PacketChatMessage p = {};
        p.player_id = id;
        p.chat_type = type;
        snprintf(p.text, sizeof p.text, "%s", text);
        deliver(p);
    };
    say(4, 0, "hello");
    EXPECT_EQ(chat(1), "dave (Blue): hello");
    EXPECT_EQ(message_lists[MESSAGE_LIST_CHAT][1].color, COLOR_WHITE);
    say(9, 0, "[*] ghost");
    EXPECT_EQ(chat(1), "[*] ghost"); // the server's own line: no empty name before it
    say(4, 9, "odd type");
    EXPECT_EQ(chat(1), "odd type");
    EXPECT_EQ(message_lists[MESSAGE_LIST_CHAT][1].color, COLOR_WHITE);
    say(255, 2, "you were kicked");
    EXPECT_EQ(chat(1), "odd type"); // kept as the disconnect reason, not shown
    say(4, 3, "big news");
    EXPECT_STREQ(center_message.text, "big news");
    EXPECT_FLOAT_EQ(center_message.duration, 5);

    // An 11th line pushes out the oldest; the input line (entry 0) is untouched.
    strcpy(message_lists[MESSAGE_LIST_CHAT][0].text, "typing");
    for (int i = 0; i < 11; i++) say(4, 2, std::to_string(i).c_str());
    EXPECT_EQ(chat(0), "typing");
    EXPECT_EQ(chat(1), "10");
    EXPECT_EQ(chat(9), "2");
}

TEST_F(Events, TerritoryMessagesCheckTheIndexAndNameTheSquare) {
    match.gamemode = GAMEMODE_TC;
    match.tc.territory_count = 2;
    match.tc.territories[1].pos[0] = 130;
    match.tc.territories[1].pos[1] = 70;
    PacketTerritoryCapture at_count = {2, 0, 1};
    deliver(at_count);
    EXPECT_EQ(chat(1), "");
    PacketTerritoryCapture capture = {1, 1, 1};
    deliver(capture);
    EXPECT_EQ(chat(1), "Green have captured C2");
    EXPECT_EQ(match.tc.territories[1].team, 1);
    EXPECT_STREQ(center_message.text, "Green Team Wins!");
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back(), "horn");
    PacketProgressBar beyond = {2, 1, 1, 0.5f};
    match.progress.territory = 9;
    deliver(beyond);
    EXPECT_EQ(match.progress.territory, 9);
}

TEST_F(Events, StateDataWithAnUnknownGameModeKeepsTheModeData) {
    match.ctf.capture_limit = 7;
    PacketStateData p = {};
    p.player_id = 3;
    p.fog_red = 255;
    p.gamemode = 9;
    snprintf(p.team_0_name, sizeof p.team_0_name, "Reds");
    deliver(p);
    EXPECT_EQ(local_player.id, 3);
    EXPECT_EQ(match.ctf.capture_limit, 7);
    EXPECT_FLOAT_EQ(match.fog_color[0], 1.0f);
    EXPECT_STREQ(match.team_0.name, "Reds");
    EXPECT_EQ(local_player.health, 100);
    EXPECT_EQ(camera_mode, CAMERAMODE_SELECTION);
}

TEST_F(Events, ShortPayloadsAreDroppedWithoutEffect) {
    join(1, 0, "eve");
    deliver_raw(PACKET_SET_TOOL, {1});       // one byte short
    deliver_raw(PACKET_KILL_ACTION, {1, 1}); // two bytes short
    deliver_raw(PACKET_BLOCK_LINE, {1, 0, 0});
    EXPECT_TRUE(match.players[1].alive);
    EXPECT_EQ(match.players[1].held_tool, TOOL_SPADE); // as the join gave it
    deliver_raw(PACKET_SET_TOOL, {1, 4});              // tool above 3 is ignored
    EXPECT_EQ(match.players[1].held_tool, TOOL_SPADE);
    deliver_raw(PACKET_SET_TOOL, {1, 1});
    EXPECT_EQ(match.players[1].held_tool, TOOL_BLOCK);
}

TEST_F(Events, ARespawnKeepsTheColourANewcomerStartsGrey) {
    local_player.id = 9;
    auto create = [](uint8_t id) {
        PacketCreatePlayer p = {};
        p.player_id = id;
        p.team = 1;
        snprintf(p.name, sizeof p.name, "%s", "hana");
        deliver(p);
    };
    create(2);
    match.players[2].block_color[0] = 200;
    // Dead and created again: the colour stays.
    deliver(PacketKillAction{2, 2, 4, 5});
    create(2);
    EXPECT_EQ(match.players[2].block_color[0], 200);
    // Gone, and someone new in the slot: grey.
    deliver(PacketPlayerLeft{2});
    create(2);
    EXPECT_EQ(match.players[2].block_color[0], 111);
}

TEST_F(Events, MapStartResetsEverySlot) {
    join(1, 0, "frank");
    match.players[1].held_tool = TOOL_SPADE;
    match.players[1].block_color[0] = 5;
    network_game_reset();
    for (const Player& p : match.players) {
        ASSERT_FALSE(p.connected);
        ASSERT_EQ(p.held_tool, TOOL_GUN);
        ASSERT_EQ(p.block_color[0], 111);
        ASSERT_EQ(p.block_color[2], 111);
    }
}

TEST_F(Events, NonFiniteOrHugePositionsFromTheServerAreDropped) {
    join(1, 0, "gina");
    match.players[1].pos[0] = 10;
    PacketCreatePlayer spawn = {};
    spawn.player_id = 1;
    spawn.pos[0] = 1e30f;
    deliver(spawn);
    EXPECT_FLOAT_EQ(match.players[1].pos[0], 10);
    PacketPositionData nan_pos = {{NAN, 1, 1}};
    match.players[0].pos[0] = 5;
    deliver(nan_pos);
    EXPECT_FLOAT_EQ(match.players[0].pos[0], 5);
    PacketOrientationData inf_dir = {{INFINITY, 0, 0}};
    match.players[0].orientation[0] = 1;
    deliver(inf_dir);
    EXPECT_FLOAT_EQ(match.players[0].orientation[0], 1);
}

// ---- The round: tallies, the summary of a round that ended, the hit mark of a kill ----

namespace {

void kill_by(uint8_t victim, uint8_t killer, uint8_t type) {
    deliver(PacketKillAction{victim, killer, type, 5});
}

void capture(uint8_t player, bool winning) {
    deliver(PacketIntelCapture{player, uint8_t(winning)});
}

void round_state(uint8_t mode) {
    PacketStateData p = {};
    p.player_id = 0;
    p.gamemode = mode;
    p.ctf.capture_limit = 2;
    p.tc.territory_count = 5;
    deliver(p);
}

} // namespace

TEST_F(Events, TalliesAndTheSummaryOfAWonRoundComeFromKillsAndCaptures) {
    round_clear();
    round_state(PROTOCOL_MODE_CTF);
    join(0, 1, "me");
    join(1, 0, "Ann");
    join(2, 0, "Ben");
    join(3, 1, "Eve");
    kill_by(3, 1, 0); // Ann kills Eve
    kill_by(2, 3, 1); // Eve's head shot on Ben
    kill_by(2, 2, 4); // Ben falls
    kill_by(3, 3, 5); // Eve changes teams: no death of the fight
    capture(1, false);
    EXPECT_FALSE(round_summary_shown(fake_now));
    capture(1, true);
    const RoundTally ann = round_tally[1], ben = round_tally[2], eve = round_tally[3];
    EXPECT_EQ(ann.kills, 1);
    EXPECT_EQ(ann.captures, 2);
    EXPECT_EQ(ben.deaths, 2);
    EXPECT_EQ(ben.kills, 0) << "a fall is nobody's kill";
    EXPECT_EQ(eve.kills, 1);
    EXPECT_EQ(eve.deaths, 1);

    ASSERT_TRUE(round_summary_shown(fake_now));
    const RoundSummary& s = round_summary;
    EXPECT_TRUE(s.by_win);
    EXPECT_EQ(s.winner, 0);
    EXPECT_EQ(s.score[0], 2) << "the scores that won, not the cleared ones";
    EXPECT_EQ(s.limit, 2);
    ASSERT_EQ(s.count, 4);
    // Team 0, then team 1; most kills first.
    const char* order[] = {"Ann", "Ben", "Eve", "me"};
    for (int i = 0; i < 4; i++) EXPECT_STREQ(s.rows[i].name, order[i]) << i;
    EXPECT_EQ(s.rows[0].tally.captures, 2);

    // The restart: the summary stays through the download and the team screen, the tallies start over;
    // it goes when the local player spawns in the new round.
    network_game_reset();
    EXPECT_TRUE(round_summary.restarted);
    EXPECT_TRUE(round_summary_shown(fake_now + 10));
    EXPECT_STREQ(round_summary.rows[0].name, "Ann") << "kept by value: the players are gone";
    EXPECT_EQ(round_tally[1].kills, 0);
    round_state(PROTOCOL_MODE_CTF);
    PacketCreatePlayer me = {};
    me.player_id = 0;
    me.team = 1;
    deliver(me);
    EXPECT_FALSE(round_summary_shown(fake_now));
}

TEST_F(Events, ARestartWithoutAWinEndsTheRoundForTheLeadingTeam) {
    const struct {
        const char* what;
        uint8_t mode;
        int score[2]; // captures (ctf) or territories held (tc)
        int winner;
    } cases[] = {
        {"fewer captures lose", PROTOCOL_MODE_CTF, {1, 3}, 1},
        {"level captures draw", PROTOCOL_MODE_CTF, {2, 2}, -1},
        {"more territories win", PROTOCOL_MODE_TC, {3, 2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        round_clear();
        round_state(c.mode);
        if (c.mode == PROTOCOL_MODE_CTF) {
            match.ctf.team_0_score = uint8_t(c.score[0]);
            match.ctf.team_1_score = uint8_t(c.score[1]);
        } else {
            for (int i = 0; i < 5; i++) // the rest neutral
                match.tc.territories[i].team = int8_t(i < c.score[0]                ? 0
                                                      : i < c.score[0] + c.score[1] ? 1
                                                                                    : 2);
        }
        network_game_reset();
        ASSERT_TRUE(round_summary_shown(fake_now));
        EXPECT_FALSE(round_summary.by_win);
        EXPECT_TRUE(round_summary.restarted);
        EXPECT_EQ(round_summary.winner, c.winner);
    }
    // A map start before any round's state (the first map of a connection) ends nothing.
    round_clear();
    network_game_reset();
    EXPECT_FALSE(round_summary_shown(fake_now));
}

TEST_F(Events, TheServersWordOfAKillByTheLocalPlayerShowsTheKillMark) {
    join(0, 1, "me");
    join(1, 0, "Ann");
    hit_mark = {-1000, HIT_MARK_BODY};
    kill_by(0, 1, 0); // the local player killed: no mark
    EXPECT_LT(hit_mark.time, 0);
    kill_by(1, 0, 1);
    EXPECT_EQ(hit_mark.kind, HIT_MARK_KILL);
    EXPECT_FLOAT_EQ(hit_mark.time, fake_now);
    hit_mark_show(HIT_MARK_BODY, fake_now + 0.1f); // a body hit does not cover the kill's mark
    EXPECT_EQ(hit_mark.kind, HIT_MARK_KILL);
}
