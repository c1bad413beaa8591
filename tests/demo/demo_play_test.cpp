// SPDX-License-Identifier: GPL-3.0-or-later
// demo_play_test.cpp -- playback through the real handlers: the kill feed, the scores and the map at the
// end and at any moment, straight or after seeking back and forth across snapshots; a cut demo
#include "app/wiring.h"
#include "audio/sound.h"
#include "core/clock.h"
#include "demo/demo_capture.h"
#include "demo/demo_play.h"
#include "demo/demo_record.h"
#include "demo_fixture.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/weapons.h"
#include "net/network.h"
#include "net/network_events.h"
#include "render/chunk.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The client's handlers and world, without a window; nothing is connected.
void game_up() {
    static bool ready = [] {
        log_level = LOG_FATAL; // no chunk workers here: their queue refuses the jobs, and says so
        chunk_table_init();
        effects_init();
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
        packet_handlers_init();
        wiring_connect_network();
        return true;
    }();
    (void)ready;
}

// What the checks compare: the kill feed and chat as shown, every score, and the map's VXL bytes.
struct Seen {
    std::vector<std::string> kills, chat;
    std::vector<int> scores;
    int team_scores[2];
    std::vector<uint8_t> vxl;
    bool operator==(const Seen&) const = default;
};

Seen seen() {
    Seen s;
    for (int i = 1; i < MESSAGE_LIST_ENTRIES; i++) {
        s.kills.push_back(message_lists[MESSAGE_LIST_KILLS][i].text);
        s.chat.push_back(message_lists[MESSAGE_LIST_CHAT][i].text);
    }
    for (const Player& p : match.players) s.scores.push_back(p.connected ? p.score : -1);
    s.team_scores[0] = match.ctf.team_0_score, s.team_scores[1] = match.ctf.team_1_score;
    s.vxl = voxelmap_write_bytes(&map);
    return s;
}

// Four players fight for 100 seconds: a kill every 7 s, a block built every 3 s and one dug every
// 5 s, a chat line every 11 s and an intel capture at 50 s. Every moment differs from the one before.
DemoFile recorded_match() {
    DemoBuilder b;
    b.download(0, demo_flat_map_zlib());
    const char* names[] = {"Alder", "Birch", "Cedar", "Elm"};
    for (uint8_t id = 0; id < 4; id++) {
        PacketCreatePlayer c = {};
        c.player_id = id;
        c.team = int8_t(id % 2);
        c.pos[0] = 100 + id, c.pos[1] = 100, c.pos[2] = 60;
        snprintf(c.name, sizeof c.name, "%s", names[id]);
        b.server(100 + id, c);
    }
    for (uint32_t ms = 1000; ms <= 100000; ms += 500) {
        std::vector<uint8_t> local(DEMO_LOCAL_SIZE, 0);
        b.add(DEMO_LOCAL, ms, local);
        if (ms % 3000 == 0) {
            PacketBlockAction a = {uint8_t(ms / 3000 % 4), 0, {int32_t(ms / 1000), 200, 62}};
            b.server(ms, a);
        }
        if (ms % 5000 == 0) b.server(ms, PacketBlockAction{0, 1, {int32_t(ms / 1000 - 2), 200, 62}});
        if (ms % 11000 == 0) {
            PacketChatMessage c = {uint8_t(ms / 11000 % 4), 0, {}};
            snprintf(c.text, sizeof c.text, "line %u", ms / 1000);
            b.server(ms, c);
        }
        if (ms == 50000) b.server(ms, PacketIntelCapture{1, 0});
        if (ms % 7000 == 0) {
            uint8_t killer = uint8_t(ms / 7000 % 4), victim = uint8_t((killer + 1) % 4);
            b.server(ms, PacketKillAction{victim, killer, uint8_t(ms / 7000 % 4), 1});
            PacketCreatePlayer c = {};
            c.player_id = victim;
            c.team = int8_t(victim % 2);
            c.pos[0] = 120, c.pos[1] = 120, c.pos[2] = 60;
            snprintf(c.name, sizeof c.name, "%s", names[victim]);
            b.server(ms + 400, c);
        }
    }
    b.end(100000);
    DemoFile demo;
    std::string error;
    EXPECT_TRUE(demo_parse(b.bytes, &demo, &error)) << error;
    return demo;
}

// A fresh playback straight to `ms`.
Seen straight_to(const DemoFile& demo, double ms) {
    demo_play_start(demo, "match.demo");
    demo_play_advance(ms);
    Seen s = seen();
    demo_play_close();
    return s;
}

class DemoPlay : public ::testing::Test {
  protected:
    void SetUp() override { game_up(); }
    void TearDown() override { demo_play_close(); }
};

} // namespace

TEST_F(DemoPlay, TheWholeMatchShowsWhatTheLiveGameShowed) {
    DemoFile demo = recorded_match();
    static int sent;
    sent = 0;
    network_hooks.sent = [](uint8_t, const void*, size_t) { sent++; };
    demo_play_start(demo, "match.demo");
    demo_play_advance(200000);
    EXPECT_TRUE(demo_play_at_end());
    EXPECT_STREQ(demo_play_problem(), "");
    Seen end = seen();
    // The last kill (98 s, killer 98 / 7 % 4 = 2) leads the feed; the grenade kill of 91 s comes next.
    EXPECT_EQ(end.kills[0], "Cedar killed Elm (Spade)");
    EXPECT_EQ(end.kills[1], "Birch killed Cedar (Headshot)");
    EXPECT_EQ(end.chat[0], "Birch (Green): line 99");
    // 14 kills (killers 1, 2, 3, 0, 1, ...: four for players 1 and 2), ten points for the intel.
    EXPECT_EQ(end.scores[0] + end.scores[1] + end.scores[2] + end.scores[3], 14 + 10);
    EXPECT_EQ(end.scores[1], 4 + 10);
    EXPECT_EQ(end.team_scores[1], 1);
    EXPECT_EQ(demo_scores_text(), "Blue 0, Green 1; Alder 3, Birch 14, Cedar 4, Elm 3")
        << "as the log says it";
    EXPECT_TRUE(map_is_solid(99, 200, 62)) << "the last block built";
    EXPECT_FALSE(map_is_solid(98, 200, 62)) << "built at 96 s, dug at 100 s";
    EXPECT_EQ(demo_play_snapshots(), 3u) << "at 30, 60 and 90 s";
    EXPECT_EQ(sent, 0) << "nothing is sent anywhere";
    network_hooks.sent = nullptr;
}

TEST_F(DemoPlay, ASeekShowsTheMomentAsAStraightPlayDoes) {
    DemoFile demo = recorded_match();
    // Moments before the first snapshot, between two, on one, and at the end.
    const double moments[] = {12500, 45200, 60000, 77700, 100000};
    std::vector<Seen> want;
    for (double ms : moments) want.push_back(straight_to(demo, ms));
    for (size_t i = 1; i < std::size(moments); i++) EXPECT_FALSE(want[i] == want[i - 1]) << i;

    demo_play_start(demo, "match.demo");
    demo_play_advance(100000); // every snapshot taken
    // Back and forth, in an order that starts from snapshots, from the start and from where it is.
    const size_t order[] = {1, 0, 4, 3, 2, 2, 0, 3, 1, 4};
    for (size_t i : order) {
        demo_play_seek(moments[i]);
        EXPECT_EQ(demo_playback.time_ms, moments[i]);
        Seen got = seen();
        EXPECT_EQ(got.kills, want[i].kills) << moments[i];
        EXPECT_EQ(got.chat, want[i].chat) << moments[i];
        EXPECT_EQ(got.scores, want[i].scores) << moments[i];
        EXPECT_TRUE(got.vxl == want[i].vxl) << "the map at " << moments[i];
    }
    // Seeking is not playing: the clock stays and plays on from there.
    demo_play_seek(30000);
    demo_play_advance(15200);
    EXPECT_TRUE(seen() == want[1]);
}

TEST_F(DemoPlay, ADemoCutInHalfPlaysToTheCutAndSaysSo) {
    DemoBuilder b;
    b.download(0, demo_flat_map_zlib());
    PacketCreatePlayer c = {};
    snprintf(c.name, sizeof c.name, "Alder");
    b.server(100, c);
    b.server(2000, PacketChatMessage{0, 0, "before the cut"});
    size_t cut = b.bytes.size() + 5; // inside the next record
    b.server(3000, PacketChatMessage{0, 0, "after the cut"});
    b.end(4000);
    DemoFile demo;
    std::string error;
    ASSERT_TRUE(
        demo_parse(std::vector<uint8_t>(b.bytes.begin(), b.bytes.begin() + long(cut)), &demo, &error));
    demo_play_start(demo, "cut.demo");
    EXPECT_EQ(demo_play_length(), 2000u);
    demo_play_advance(1000);
    EXPECT_FALSE(demo_play_at_end());
    demo_play_advance(5000);
    EXPECT_TRUE(demo_play_at_end());
    EXPECT_EQ(demo_playback.time_ms, 2000);
    EXPECT_STREQ(message_lists[MESSAGE_LIST_CHAT][1].text,
                 "The demo ends early: the demo stops at 0:02: the file is cut short");
    EXPECT_STREQ(message_lists[MESSAGE_LIST_CHAT][2].text, "Alder (Blue): before the cut");
}

TEST_F(DemoPlay, TheViewerFollowsAnyoneAndTheSpeedsStayInRange) {
    DemoFile demo = recorded_match();
    demo_play_start(demo, "match.demo");
    demo_play_advance(2000);
    demo_play_follow_step(1, 1);
    EXPECT_EQ(demo_playback.view, DEMO_VIEW_FOLLOW);
    EXPECT_EQ(demo_playback.follow, 1) << "the first of team 1 after player 0";
    demo_play_follow_step(1, 1);
    EXPECT_EQ(demo_playback.follow, 3);
    demo_play_follow_step(1, -1);
    EXPECT_EQ(demo_playback.follow, 0) << "anyone, wrapping";
    demo_play_camera(1.0f / 60);
    EXPECT_FLOAT_EQ(camera_x, match.players[0].pos_smooth[0]);
    for (int i = 0; i < 10; i++) demo_play_change_speed(1);
    EXPECT_EQ(demo_play_speed(), 8.0f);
    for (int i = 0; i < 10; i++) demo_play_change_speed(-1);
    EXPECT_EQ(demo_play_speed(), 0.25f);
    demo_play_toggle_pause();
    demo_play_frame(10.0);
    demo_play_frame(10.2);
    EXPECT_EQ(demo_playback.time_ms, 2000) << "paused";
}

namespace {

std::vector<std::string> sounds_heard;

// What a shot leaves on screen and in the ears: its tracers (where from, how fast), every sound, the mark.
struct ShotSeen {
    std::vector<std::vector<float>> tracers;
    std::vector<std::string> sounds;
    int casings = 0, cubes = 0;
    float mark_time;
    uint8_t mark_kind;
};

ShotSeen shot_seen() {
    ShotSeen s;
    locked_array_each(&tracers, [&](const Tracer& t) {
        s.tracers.push_back(
            {t.origin[0], t.origin[1], t.origin[2], t.velocity[0], t.velocity[1], t.velocity[2]});
    });
    locked_array_each(&particles, [&](const Particle& p) {
        (p.orientation[0] || p.orientation[1] || p.orientation[2]) ? s.casings++ : s.cubes++;
    });
    s.sounds = sounds_heard;
    s.mark_time = hit_mark.time;
    s.mark_kind = hit_mark.kind;
    return s;
}

void forget_effects() {
    effects_clear();
    sounds_heard.clear();
}

// The recorder (0, Blue) faces an enemy (1, Green) `distance` blocks away on the flat map.
DemoBuilder duel(int distance = 5) {
    DemoBuilder b;
    b.download(0, demo_flat_map_zlib());
    for (uint8_t id = 0; id < 2; id++) {
        PacketCreatePlayer c = {};
        c.player_id = id;
        c.team = int8_t(id);
        c.weapon = id == 0 ? WEAPON_SHOTGUN : WEAPON_RIFLE;
        c.pos[0] = 100, c.pos[1] = float(100 + distance * id), c.pos[2] = 60;
        snprintf(c.name, sizeof c.name, "%s", id ? "Birch" : "Alder");
        b.server(100 + id, c);
    }
    return b;
}

} // namespace

// The recorder's own gunfire is kept as fired and shows again as it did live: the same tracers, gun
// sound, casing, blood, chips, hit sounds and mark; its fire bits alone fire nothing; its counters show.
TEST_F(DemoPlay, TheRecordersShotsShowAsTheyWereFired) {
    sound_named_recorder = [](const char* name, const float*) { sounds_heard.push_back(name); };
    static int sent;
    sent = 0;
    network_hooks.sent = [](uint8_t, const void*, size_t) { sent++; };
    // Live: the match so far from its messages, then a shot at the enemy and one at the floor, as the
    // game fires them, each caught as a recording keeps it.
    DemoBuilder b = duel();
    DemoFile before;
    std::string error;
    ASSERT_TRUE(demo_parse(b.bytes, &before, &error)) << error;
    demo_play_start(before, "duel.demo");
    demo_play_advance(500);
    weapons_replaying = false;
    static std::vector<WeaponShot> fired;
    fired.clear();
    weapon_hooks.shot_fired = [](const WeaponShot& shot) { fired.push_back(shot); };
    const float aims[2][3] = {{0, 0, 1}, {0, -0.96f, 0.28f}};
    std::vector<ShotSeen> live;
    for (const auto& aim : aims) {
        forget_effects();
        memcpy(match.players[0].orientation, aim, sizeof aim);
        weapon_fire(window_time());
        live.push_back(shot_seen());
    }
    weapon_hooks.shot_fired = nullptr;
    demo_play_close();
    ASSERT_EQ(fired.size(), 2u);
    ASSERT_EQ(fired[0].pellet_count, 8) << "the shotgun's pellets";
    int on_enemy = 0, on_blocks = 0;
    for (int i = 0; i < 8; i++) on_enemy += fired[0].pellets[i].hit.kind == RAYCAST_PLAYER;
    for (int i = 0; i < 8; i++) on_blocks += fired[1].pellets[i].hit.kind == RAYCAST_BLOCK;
    ASSERT_GT(on_enemy, 0);
    ASSERT_EQ(on_blocks, 8);
    ASSERT_GE(fired[0].mark, 0);
    EXPECT_EQ(live[0].sounds.back(), "shotgunshoot");
    EXPECT_EQ(live[0].sounds.size(), size_t(on_enemy) + 2) << "a hit sound a pellet, the mark's, the gun's";

    // Recorded: the shots at 1 s and 2 s, the local state of every tick holding the trigger down.
    for (uint32_t ms = 500; ms <= 3000; ms += 100) {
        DemoLocalState state = {{100, 3, 100}, {0, 0, 1}, 0, FIRE_PRIMARY, TOOL_GUN, {1, 2, 3}, 44, 2, 5, 18};
        std::vector<uint8_t> bytes(DEMO_LOCAL_SIZE);
        PacketWriter writer{std::span<uint8_t>(bytes)};
        DemoLocalState::fields(writer, state);
        b.add(DEMO_LOCAL, ms, bytes);
        if (ms == 1000 || ms == 2000) {
            demo_shot_encode(fired[ms / 1000 - 1], &bytes);
            b.add(DEMO_SHOT, ms, bytes);
        }
        if (ms == 2400) b.add(DEMO_SENT, ms, demo_message(PacketWeaponReload{0, 5, 18}));
    }
    b.end(3000);
    DemoFile demo;
    ASSERT_TRUE(demo_parse(b.bytes, &demo, &error)) << error;
    demo_play_start(demo, "duel.demo");
    float second_shot = 0;
    for (int n = 0; n < 2; n++) {
        demo_play_advance(999);
        forget_effects();
        // Frames of playback in first person with the trigger held: the tools run, and fire nothing.
        camera_mode = CAMERAMODE_FPS;
        for (int frame = 0; frame < 5; frame++) weapons_update(window_time());
        EXPECT_TRUE(shot_seen().tracers.empty()) << "before shot " << n;
        EXPECT_TRUE(shot_seen().sounds.empty()) << "before shot " << n;
        demo_play_advance(1);
        ShotSeen replayed = shot_seen();
        EXPECT_EQ(replayed.tracers, live[n].tracers) << "shot " << n;
        EXPECT_EQ(replayed.sounds, live[n].sounds) << "shot " << n;
        EXPECT_EQ(replayed.casings, 1) << "shot " << n;
        EXPECT_EQ(replayed.cubes, live[n].cubes) << "blood or chips, shot " << n;
        if (n == 0) {
            EXPECT_EQ(replayed.mark_kind, live[0].mark_kind);
            EXPECT_FLOAT_EQ(replayed.mark_time, window_time()) << "the mark shows with the shot";
        }
        second_shot = weapon_state.last_shot_time;
    }
    // The reload the recorder began (a sent record): its sound, and the reload under way.
    forget_effects();
    demo_play_advance(400);
    EXPECT_EQ(sounds_heard, std::vector<std::string>{weapon_info[WEAPON_SHOTGUN].reload_sound});
    EXPECT_TRUE(local_player.reloading);
    EXPECT_EQ(local_player.ammo_clip, 5);
    EXPECT_EQ(local_player.ammo_reserve, 18);
    EXPECT_EQ(local_player.blocks, 44);
    EXPECT_EQ(local_player.grenades, 2);
    // A seek passes over the shots quietly but keeps the last one's time for the sight.
    demo_play_seek(0);
    forget_effects();
    demo_play_seek(2500);
    EXPECT_TRUE(shot_seen().sounds.empty());
    EXPECT_TRUE(shot_seen().tracers.empty());
    EXPECT_FLOAT_EQ(weapon_state.last_shot_time, second_shot);
    EXPECT_EQ(sent, 0) << "nothing is sent anywhere";
    network_hooks.sent = nullptr;
    sound_named_recorder = nullptr;
}

// A recording started in the middle of a match (the record key) opens on the match as it stood: the
// dead lie dead where they fell, the scores, the intel's state and the map as it was then, and the
// recorder's own respawn countdown.
TEST_F(DemoPlay, ARecordingStartedMidMatchOpensOnTheMatchAsItStood) {
    game_reset_players();
    chat_clear();
    match.gamemode = GAMEMODE_CTF;
    match.ctf = {};
    match.ctf.team_0_score = 2, match.ctf.team_1_score = 5, match.ctf.capture_limit = 10;
    match.ctf.intel_flags = 1, match.ctf.intel[0].carrier = 2; // the Green player carries Blue's intel
    snprintf(match.team_0.name, sizeof match.team_0.name, "Blue");
    snprintf(match.team_1.name, sizeof match.team_1.name, "Green");
    struct Who {
        const char* name;
        int8_t team;
        bool alive;
        int score;
        float pos[3];
    } who[] = {{"Alder", 0, false, 3, {100, 20, 100}},
               {"Birch", 1, false, 4, {50, 10, 60}},
               {"Cedar", 1, true, 1, {70, 12, 80}}};
    for (uint8_t id = 0; id < 3; id++) {
        Player& p = match.players[id];
        p.connected = true, p.alive = who[id].alive, p.team = who[id].team, p.score = who[id].score;
        snprintf(p.name, sizeof p.name, "%s", who[id].name);
        memcpy(p.pos, who[id].pos, sizeof p.pos);
        p.orientation[0] = 1;
    }
    local_player = LocalPlayer{};
    local_player.respawn_seconds = 5;
    local_player.death_time = window_time() - 2.2f; // killed 2.2 s ago: 3 s still to wait
    map_set_block(300, 40, 310, 0x00FF00);
    network_connection.logged_in = true;
    chat_add(MESSAGE_LIST_CHAT, 0x00FFFF, "Cedar (Green): told you");
    chat_add(MESSAGE_LIST_KILLS, 0x0000FF, "Birch killed Alder (Rifle)");
    chat_add(MESSAGE_LIST_KILLS, 0x0000FF, "Cedar killed Birch (Headshot)");
    center_message_show("Green team has the intel", 0xFFFFFF, 10);
    MessageEntry screen[2][MESSAGE_LIST_ENTRIES];
    memcpy(screen, message_lists, sizeof screen);

    // A folder of this run's own: test runs in parallel (two builds, other worktrees) share /tmp.
    char dir[] = "/tmp/gw-demo-midmatch-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path = std::string(dir) + "/midmatch.demo", error;
    ASSERT_TRUE(demo_record_start(path.c_str(), demo_header_new(1767225600), &error)) << error;
    demo_capture_compose_state();
    ASSERT_EQ(demo_record_stop(), path);
    network_connection.logged_in = false;
    std::vector<uint8_t> live_map = voxelmap_write_bytes(&map);

    game_reset_players();
    map_remove_block(300, 40, 310);
    match.ctf = {};
    ASSERT_TRUE(demo_play_open(path.c_str(), &error)) << error;
    // To its end: composing takes its time (the map is compressed), and its records carry it.
    demo_play_advance(demo_play_length());
    for (uint8_t id = 0; id < 3; id++) {
        const Player& p = match.players[id];
        EXPECT_TRUE(p.connected) << who[id].name;
        EXPECT_EQ(p.alive, who[id].alive) << who[id].name;
        EXPECT_EQ(p.score, who[id].score) << who[id].name;
        EXPECT_EQ(p.team, who[id].team) << who[id].name;
        for (int i = 0; i < 3; i++) EXPECT_EQ(p.pos[i], who[id].pos[i]) << who[id].name;
    }
    EXPECT_EQ(local_player.respawn_seconds, 3);
    EXPECT_EQ(match.ctf.team_0_score, 2);
    EXPECT_EQ(match.ctf.team_1_score, 5);
    EXPECT_EQ(match.ctf.intel_flags, 1);
    EXPECT_EQ(match.ctf.intel[0].carrier, 2);
    EXPECT_TRUE(map_is_solid(300, 40, 310));
    EXPECT_TRUE(voxelmap_write_bytes(&map) == live_map);
    // The lines on screen, not the joins the composed players would announce.
    for (int list : {MESSAGE_LIST_CHAT, MESSAGE_LIST_KILLS})
        for (int i = 1; i < MESSAGE_LIST_ENTRIES; i++) {
            EXPECT_STREQ(message_lists[list][i].text, screen[list][i].text) << list << " " << i;
            EXPECT_EQ(message_lists[list][i].color, screen[list][i].color) << list << " " << i;
        }
    EXPECT_STREQ(center_message.text, "Green team has the intel");
    EXPECT_EQ(center_message.duration, 10.0f);
    std::remove(path.c_str());
    rmdir(dir);
}

// The recorder's spade swings from its recorded fire bits as it did live: the hit sound, the blood and
// the hit mark on an enemy in reach; its block count stays the recorded one.
TEST_F(DemoPlay, TheRecordersSpadeSwingsAtWhatItFaces) {
    sound_named_recorder = [](const char* name, const float*) { sounds_heard.push_back(name); };
    DemoBuilder b = duel();
    for (uint32_t ms = 500; ms <= 1500; ms += 100) {
        DemoLocalState state = {{100, 2, 100},
                                {0, 0, 1},
                                0,
                                uint8_t(ms >= 1000 ? FIRE_PRIMARY : 0),
                                TOOL_SPADE,
                                {1, 2, 3},
                                44,
                                2,
                                5,
                                18};
        std::vector<uint8_t> bytes(DEMO_LOCAL_SIZE);
        PacketWriter writer{std::span<uint8_t>(bytes)};
        DemoLocalState::fields(writer, state);
        b.add(DEMO_LOCAL, ms, bytes);
    }
    b.end(1500);
    DemoFile demo;
    std::string error;
    ASSERT_TRUE(demo_parse(b.bytes, &demo, &error)) << error;
    demo_play_start(demo, "spade.demo");
    demo_play_advance(1000);
    forget_effects();
    for (int frame = 0; frame < 30; frame++) {
        demo_play_advance(1000.0 / 60);
        // The enemy stands two blocks ahead of the recorder, at its height, wherever physics put them.
        memcpy(match.players[1].pos_smooth, match.players[0].pos_smooth, sizeof match.players[1].pos_smooth);
        match.players[1].pos_smooth[2] += 2;
        weapons_update(window_time());
    }
    ASSERT_FALSE(sounds_heard.empty());
    EXPECT_EQ(sounds_heard[0], "whack");
    EXPECT_GE(hit_mark.time, window_time() - 0.5f) << "the swing's mark on the enemy";
    EXPECT_GT(shot_seen().cubes, 0) << "blood";
    EXPECT_EQ(local_player.blocks, 44);
    sound_named_recorder = nullptr;
}
