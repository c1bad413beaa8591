// SPDX-License-Identifier: GPL-3.0-or-later
// The in-game HUD drawn over a plain background, against reference pictures: the fresh connection, the
// weapon prompts, a joined player, the map download, the in-match menu, and hostile texts.
//
// GRAVELWING_WRITE_REFERENCES=1 rewrites the pictures in tests/ui/reference/ instead of comparing; look at
// every one before committing it.
#include "audio/sound.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/input.h"
#include "demo/demo_play.h"
#include "game/actions.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/player.h"
#include "game/round.h"
#include "game/weapons.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "net/network_events.h"
#include "render/draw_cost.h"
#include "render/matrix.h"
#include "render/model.h"
#include "ui/game_menu.h"
#include "ui/hud.h"
#include "ui/hud_demo.h"
#include "ui/hud_ingame.h"
#include "ui/ui.h"

#include "support/gl_context.h"
#include "support/reference_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int W = 800, H = 600;
const std::string REFERENCE_DIR = std::string(GW_SOURCE_DIR) + "/tests/ui/reference/";

double clock_value = 100.0;

void add_player(int id, const char* name, int team, int score, bool alive = true) {
    Player& p = match.players[id];
    p.connected = true;
    p.alive = alive;
    p.team = int8_t(team);
    p.score = score;
    snprintf(p.name, sizeof p.name, "%s", name);
}

void add_line(int list, const char* text, uint32_t color, float age) {
    MessageEntry* e = message_lists[list];
    memmove(&e[2], &e[1], sizeof(MessageEntry) * (MESSAGE_LIST_ENTRIES - 2));
    snprintf(e[1].text, sizeof e[1].text, "%s", text);
    e[1].color = color;
    e[1].time = float(clock_value) - age;
}

class HudDraw : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        settings_defaults(&settings);
        ASSERT_TRUE(gl_context_open(W, H));
        window_clock = [] { return clock_value; };
        texture_init();
        font_init();
        models_init();
        model_team_color_hook = team_color;
        // The bindings in force, one of them changed: the help screen names what is bound.
        char pattern[] = "/tmp/gravelwing-hud-gl-XXXXXX.ini";
        int fd = mkstemps(pattern, 4);
        ASSERT_GE(fd, 0);
        const char bindings[] = "[controls]\njump = 74\ncrouch = 67\n";
        ASSERT_EQ(write(fd, bindings, sizeof bindings - 1), ssize_t(sizeof bindings - 1));
        close(fd);
        config_path = pattern;
        config_reload(ACTION_BINDINGS);
        unlink(pattern);
        config_path = "config.ini";
    }
    static void TearDownTestSuite() {
        window_clock = nullptr;
        list_clear(&config_keys);
        list_clear(&config_settings);
        list_clear(&config_entries);
        gl_context_close();
    }

    void SetUp() override {
        settings_defaults(&settings);
        match = Match{};
        game_reset_players();
        memset(message_lists, 0, sizeof message_lists);
        memset(&center_message, 0, sizeof center_message);
        memset(key_state, 0, sizeof key_state);
        map_transfer = MapTransfer{};
        network_connection = NetworkConnection{};
        match.ctf.capture_limit = 10;
        match.ctf.team_0_score = 3;
        match.ctf.team_1_score = 7;
        snprintf(match.team_0.name, sizeof match.team_0.name, "Blue");
        snprintf(match.team_1.name, sizeof match.team_1.name, "Green");
        const uint8_t blue[3] = {40, 90, 230}, green[3] = {40, 200, 60};
        memcpy(match.team_0.color, blue, 3);
        memcpy(match.team_1.color, green, 3);
        chat_input_mode = 0;
        hud_selection = 0;
        quit_confirm = false;
        follow_first_person = false;
        local_player = LocalPlayer{};
        local_player.id = 4;
        local_player.death_time = -100;
        camera_mode = CAMERAMODE_SELECTION;
        round_clear();
        hit_mark = {-1000, HIT_MARK_BODY};
    }

    // A fresh match: the local player on the team screen, six others in the teams and one spectator.
    static void fresh_connection() {
        hud_selection = HUD_SELECTION_TEAM;
        add_player(0, "Osprey", 0, 12);
        add_player(1, "Harrier", 1, 30);
        add_player(2, "Merlin", 0, 12, false);
        add_player(3, "Kite", 1, 5);
        add_player(4, "DEV_CLIENT", -1, 0);
        add_player(9, "Buzzard", 0, 21);
        add_player(12, "Hobby", 1, 0);
        add_player(20, "Watcher", -1, 0);
        match.ctf.intel_flags = 1; // Harrier carries team 0's intel
        match.ctf.intel[0].carrier = 1;
    }

    static void joined_with_gun() {
        fresh_connection();
        hud_selection = 0;
        match.ctf.intel_flags = 0;
        camera_mode = CAMERAMODE_FPS;
        network_connection.connected = true;
        network_connection.logged_in = true;
        Player& me = match.players[4];
        me.team = 0;
        me.weapon = WEAPON_RIFLE;
        me.held_tool = TOOL_GUN;
        local_refill();
        local_player.ammo_clip = 7;
        add_line(MESSAGE_LIST_CHAT, "Osprey: on my way to the bridge", 0xFFFFFF, 3);
        add_line(MESSAGE_LIST_CHAT, "Harrier: gg", team_color(1), 2);
        add_line(MESSAGE_LIST_CHAT, "Buzzard: cover the left", team_color(0), 1);
        add_line(MESSAGE_LIST_KILLS, "Osprey killed Kite (Rifle)", team_color(0), 4);
        add_line(MESSAGE_LIST_KILLS, "Harrier killed Merlin (Headshot)", team_color(1), 1);
    }

    void expect_frame(const char* name, void (*draw_2d)(UiContext*, float, float) = hud_ingame_draw_2d) {
        glClearColor(0.25f, 0.45f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        hud_ingame_draw_3d();
        matrix_begin_2d();
        draw_2d(nullptr, float(W) / 800, float(H) / 600);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, name);
    }
};

TEST_F(HudDraw, FreshConnectionShowsHelpScoreboardTeamPromptsAndBothTeamsPlayers) {
    fresh_connection();
    expect_frame("hud_fresh_connection");
}

TEST_F(HudDraw, ADemoShowsItsBarUnderTheHudAndSaysWhereACutDemoStops) {
    joined_with_gun();
    DemoPlayback& d = demo_playback;
    d.active = true;
    d.file.length_ms = 605000;
    d.file.records.resize(10);
    d.time_ms = 272000;
    d.speed = 4; // 4x
    d.view = DEMO_VIEW_FOLLOW;
    d.follow = 1;
    expect_frame("hud_demo_playing", hud_demo_draw_2d);
    // Played to a cut: paused at the end, the fault in the middle of the screen.
    d.next = d.file.records.size();
    d.time_ms = d.file.length_ms;
    d.paused = true;
    d.view = DEMO_VIEW_RECORDER;
    d.file.problem = "the demo stops at 10:05: the file is cut short";
    expect_frame("hud_demo_cut", hud_demo_draw_2d);
    d = DemoPlayback{};
}

// The team screen of a full server with the longest names: the right team's names stop short of the
// help's logo and keys, the left team's scores clear its actions, nobody is listed under the logo.
TEST_F(HudDraw, TeamScreenOfAFullServer) {
    fresh_connection();
    for (int id = 0; id < 32; id++) add_player(id, id % 4 < 2 ? "WWWWWWWWWWWWWWW" : "Mi", id % 2, 99);
    add_player(32, "Watcher", -1, 0);
    match.ctf.intel_flags = 3;
    match.ctf.intel[0].carrier = 1;
    match.ctf.intel[1].carrier = 2;
    expect_frame("hud_team_screen_full");
}

TEST_F(HudDraw, WeaponPrompts) {
    fresh_connection();
    hud_selection = HUD_SELECTION_WEAPON;
    expect_frame("hud_weapon_prompts");
}

TEST_F(HudDraw, JoinedPlayerSeesHealthAmmunitionCrosshairAndChat) {
    joined_with_gun();
    expect_frame("hud_joined");
}

TEST_F(HudDraw, TeammateUnderTheCrosshairIsNamedWithThePartButAnEnemyIsNot) {
    joined_with_gun();
    crosshair_target = RaycastResult{RAYCAST_PLAYER, {0, 0, 0}, 0, HIT_HEAD, 12}; // Osprey, team 0
    expect_frame("hud_aimed_teammate");
    crosshair_target.player = 1; // Harrier, the other team: nothing more than without a target
    expect_frame("hud_joined");
    crosshair_target = RaycastResult{};
}

TEST_F(HudDraw, BlockInHandShowsThePaletteAndTheTypedLine) {
    joined_with_gun();
    match.players[4].held_tool = TOOL_BLOCK;
    uint32_t c = palette_color(3, 2);
    match.players[4].block_color[0] = uint8_t(c);
    match.players[4].block_color[1] = uint8_t(c >> 8);
    match.players[4].block_color[2] = uint8_t(c >> 16);
    local_player.blocks = 0;
    local_player.health = 25;
    settings.chat_shadow = 1;
    chat_input_mode = 2;
    strcpy(message_lists[MESSAGE_LIST_CHAT][0].text, "need blocks at the tower");
    clock_value = 100.3; // the palette frame lit
    expect_frame("hud_block_palette");
    clock_value = 100;
}

// A line wider than the window with the cursor moved back to its third word: the start stays in view, the
// underscore stands under the space before that word, and the cut end does not spill over.
TEST_F(HudDraw, ChatCursorInsideALongLine) {
    joined_with_gun();
    settings.chat_shadow = 1;
    chat_input_mode = 1;
    std::string text;
    while (text.size() < 120) text += "hold the bridge ";
    strcpy(message_lists[MESSAGE_LIST_CHAT][0].text, text.c_str());
    chat_input_reset();
    hud_ingame_key(0, 2, 0, WINDOW_KEY_HOME);
    hud_ingame_key(action::cube_color_right, 2, 2, WINDOW_KEY_RIGHT);
    hud_ingame_key(action::cube_color_right, 2, 2, WINDOW_KEY_RIGHT);
    ASSERT_EQ(chat_input_cursor(), 8);
    expect_frame("hud_chat_cursor");
}

TEST_F(HudDraw, ToolChangeShowsTheToolBar) {
    joined_with_gun();
    match.players[4].held_tool = TOOL_BLOCK;
    match.players[4].item_switching = true;
    match.players[4].input_fire = FIRE_SECONDARY;
    const uint8_t red[3] = {200, 30, 30};
    memcpy(match.players[4].block_color, red, 3);
    local_player.grenades = 0; // no grenade model
    expect_frame("hud_tool_bar");
    EXPECT_EQ(match.players[4].input_fire, 0) << "aiming stops while the tools are shown";
}

TEST_F(HudDraw, CarriedIntelShowsInTheUpperLeft) {
    joined_with_gun();
    match.ctf.intel_flags = 2; // team 1's intel, carried by the local player of team 0
    match.ctf.intel[1].carrier = 4;
    expect_frame("hud_carried_intel");
}

TEST_F(HudDraw, FollowedPlayerWithCountdownAndNetworkGraph) {
    joined_with_gun();
    camera_mode = CAMERAMODE_SPECTATOR;
    follow_first_person = true;
    follow_player = 1; // Harrier, team 1, with the shotgun
    match.players[1].held_tool = TOOL_GUN;
    match.players[1].weapon = WEAPON_SHOTGUN;
    match.players[1].ammo_clip = 0;
    match.players[1].ammo_reserve = 24;
    local_player.death_time = float(clock_value) - 2.5f;
    local_player.respawn_seconds = 8;
    key_state[action::network_stats] = 1;
    network_connection.connected = true;
    for (int i = 0; i < NETWORK_STATS_SAMPLES; i++)
        network_connection.stats[i] = {200 + 40 * (i % 7), 900 + 150 * (i % 5), 30 + 10 * (i % 9)};
    // Beside it the frame cost: quads and draw calls per frame, one second per bar.
    DrawCost saved = draw_cost;
    for (int i = 0; i < DRAW_COST_SAMPLES; i++)
        draw_cost.samples[i] = {60, 20000 + 1500 * (i % 6), 90 + 8 * (i % 4), 18000};
    expect_frame("hud_followed_player");
    draw_cost = saved;
}

TEST_F(HudDraw, MapDownloadShowsProgress) {
    map_transfer.map_loading = true;
    map_transfer.compressed_map_size = 300 * 1024 + 77;
    map_transfer.map_expected_size = 800 * 1024;
    key_state[action::hide_hud] = 1; // the download screen stays
    expect_frame("hud_map_download");
}

// Escape's menu over the game, through the in-game screen's own UI context, in front of the HUD and a
// centre message.
TEST_F(HudDraw, InMatchMenu) {
    joined_with_gun();
    center_message = {"Blue team captured the intel!", 0x00FFFF, 5, float(clock_value) - 1};
    if (!hud_ingame.ui) hud_ingame.ui = ui_context_create();
    Hud* saved = hud_current;
    hud_change(&hud_ingame);
    game_menu_open();
    glClearColor(0.25f, 0.45f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    matrix_begin_2d();
    ui_frame(&hud_ingame, float(W) / 800, float(H) / 600);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, "hud_game_menu");
    hud_current = saved;
}

// Over the default sky and grass: the server's red centre message, too long for one row, wraps on a
// dark band in a light red; a team line in pure blue and a kill line in the team's blue read lightened.
TEST_F(HudDraw, CentreMessageAndTeamLinesReadOverSkyAndGrass) {
    joined_with_gun();
    add_line(MESSAGE_LIST_CHAT, "Kite (Blue): they are at the bridge, all of them", 0xFF0000, 0);
    center_message = {"Green Team Wins! The next map starts in ten seconds", COLOR_RED, 5,
                      float(clock_value) - 1};
    glClearColor(0.5f, 0.9f, 1.0f, 1); // the default sky
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    matrix_begin_2d();
    glDisable(GL_TEXTURE_2D);
    glColor3f(0.3f, 0.56f, 0.23f); // grass under the lower half
    draw_quad(0, float(H) / 2, float(W), float(H) / 2);
    hud_ingame_draw_2d(nullptr, float(W) / 800, float(H) / 600);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> frame = gl_read_image(W, H);
    expect_matches_reference(frame, W, H, REFERENCE_DIR, "hud_centre_message");
    // In the middle band (rows from the top): the message's light red, on two rows, and no pure red.
    int light = 0, pure = 0, rows_lit = 0;
    for (int y = 180; y < 420; y++) {
        int in_row = 0;
        for (int x = 0; x < W; x++) {
            const uint8_t* p = &frame[(size_t(y) * W + x) * 4];
            in_row += p[0] > 200 && p[1] > 90 && p[1] < 200 && std::abs(p[1] - p[2]) < 30;
            pure += p[0] > 200 && p[1] < 60 && p[2] < 60;
        }
        light += in_row;
        rows_lit += in_row > 0;
    }
    EXPECT_GT(light, 2000);
    EXPECT_GT(rows_lit, 60) << "one row only: the message did not wrap"; // a row's letters take 38
    EXPECT_EQ(pure, 0);
}

// Texts from the server as long and odd as the wire allows stay in their places.
TEST_F(HudDraw, HostileTextsStayInTheirPlaces) {
    joined_with_gun();
    camera_mode = CAMERAMODE_SELECTION;
    key_state[action::view_score] = 1;
    std::string longest(255, 'W');
    for (int i = 0; i < 255; i += 20) longest[size_t(i)] = "\n\r\t\x01\x7f"[i / 20 % 5];
    add_line(MESSAGE_LIST_CHAT, longest.c_str(), 0xFFFFFF, 0);
    for (int i = 0; i < 100; i++) add_line(MESSAGE_LIST_KILLS, longest.c_str(), 0x00FFFF, 0);
    for (int id = 0; id < 32; id++) add_player(id, "NNNNNNNNNNNNNNNNNNN", id % 3 - 1, 1);
    memset(match.team_1.name, 0xE9, sizeof match.team_1.name - 1);
    camera_mode = CAMERAMODE_SPECTATOR; // the chat without the help screen over it
    expect_frame("hud_hostile_texts");
    // Nothing lands in the right-most column, where no text of the chat, feed or list belongs.
    std::vector<uint8_t> frame = gl_read_image(W, H);
    for (int y = 0; y < H; y++) {
        const uint8_t* p = &frame[(size_t(y) * W + W - 2) * 4];
        ASSERT_TRUE(p[0] == 64 && p[1] == 115 && p[2] == 153) << "row " << y;
    }
}

// A spectator flying free sees the chat and the kill feed, and how to look through a player's eyes:
// with the follow (sneak) key on V.
TEST_F(HudDraw, AFreeSpectatorSeesChatKillFeedAndTheFollowKey) {
    joined_with_gun();
    match.players[4].team = -1;
    camera_mode = CAMERAMODE_SPECTATOR;
    int bindings = config_keys.count;
    config_key_register(action::sneak, 86, "sneak", 0, "Sneak", "Movement");
    expect_frame("hud_spectator");
    config_keys.count = bindings;
}

// Rows 476 … 492 from the top hold the text of the player under the crosshair and nothing else.
int pixels_in_aim_label_band() {
    std::vector<uint8_t> frame = gl_read_image(W, H);
    int drawn = 0;
    for (int y = 476; y < 492; y++)
        for (int x = 200; x < 600; x++) {
            const uint8_t* p = &frame[(size_t(y) * W + x) * 4];
            drawn += p[0] != 64 || p[1] != 115 || p[2] != 153;
        }
    return drawn;
}

// A spectator has no team-mates to tell apart: whoever is under the crosshair is named.
TEST_F(HudDraw, ASpectatorSeesTheNameOfAnyoneUnderTheCrosshair) {
    joined_with_gun();
    match.players[4].team = -1;
    crosshair_target = {RAYCAST_PLAYER, {0, 0, 0}, 1, HIT_ARMS, 5}; // Harrier, team 1
    glClearColor(0.25f, 0.45f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    matrix_begin_2d();
    hud_ingame_draw_2d(nullptr, 1, 1);
    EXPECT_GT(pixels_in_aim_label_band(), 50);
    crosshair_target = RaycastResult{};
}

// The gun sight is 1.25 window heights at the local gun's shot and back to one within the re-fire delay;
// a click on an empty clip (a use, not a shot) does not make it grow.
TEST_F(HudDraw, GunSightGrowsAtAShotAndShrinksBack) {
    joined_with_gun();
    match.players[4].input_fire = FIRE_SECONDARY;
    weapon_state.last_shot_time = float(clock_value);
    expect_frame("hud_sight_at_shot");
    weapon_state.last_shot_time = float(clock_value) - 0.5f; // the rifle's delay
    match.players[4].item_use_time = float(clock_value);
    expect_frame("hud_sight");
    weapon_state = WeaponState{};
}

} // namespace

namespace {

std::string beeps;

} // namespace

TEST_F(HudDraw, RespawnCountdownBeepsOncePerValue) {
    joined_with_gun();
    camera_mode = CAMERAMODE_BODYVIEW;
    local_player.death_time = float(clock_value);
    local_player.respawn_seconds = 5;
    sound_named_recorder = [](const char* name, const float* pos) {
        if (!pos) beeps += std::string(name) + " "; // the beeps play at the listener
    };
    beeps.clear();
    // Two frames per second of the countdown, from 5 down to 0, then past its end.
    for (int half = 0; half <= 13; half++) {
        clock_value = 100 + half * 0.5;
        hud_ingame_draw_2d(nullptr, 1, 1);
    }
    sound_named_recorder = nullptr;
    clock_value = 100;
    EXPECT_EQ(beeps, "beep2 beep2 beep1 beep2 ");
}

TEST_F(HudDraw, HitMarksForABodyHitAHeadHitAndAKill) {
    joined_with_gun();
    const struct {
        uint8_t kind;
        const char* picture;
    } marks[] = {
        {HIT_MARK_BODY, "hud_hit_body"}, {HIT_MARK_HEAD, "hud_hit_head"}, {HIT_MARK_KILL, "hud_hit_kill"}};
    for (const auto& mark : marks) {
        hit_mark = {float(clock_value) - 0.05f, mark.kind};
        expect_frame(mark.picture);
    }
    // Gone once its time is up: the frame is the joined player's again.
    hit_mark.time = float(clock_value) - 2 * HIT_MARK_SECONDS - 0.01f;
    expect_frame("hud_joined");
}

TEST_F(HudDraw, RoundSummaryWithEveryPlayersKillsDeathsAndCaptures) {
    joined_with_gun();
    const struct {
        int id;
        RoundTally tally;
    } tallies[] = {{0, {7, 2, 1}}, {1, {11, 4, 2}}, {2, {1, 6, 0}},
                   {3, {3, 3, 0}}, {4, {5, 5, 0}},  {9, {9, 1, 0}}};
    for (const auto& t : tallies) round_tally[t.id] = t.tally;
    match.ctf.team_1_score = 10;
    round_won(1, float(clock_value));
    expect_frame("hud_round_end");
    // The next round's map loads under it; then its team screen, until the local player spawns.
    round_map_start(float(clock_value));
    game_reset_players();
    hud_selection = HUD_SELECTION_TEAM;
    camera_mode = CAMERAMODE_SELECTION;
    expect_frame("hud_round_end_next");
    round_local_spawned();
    EXPECT_FALSE(round_summary_shown(float(clock_value)));
}

TEST_F(HudDraw, HiddenHudLeavesOnlyTheWorld) {
    joined_with_gun();
    settings.show_fps = 1;
    key_state[action::hide_hud] = 1;
    glClearColor(0.25f, 0.45f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    matrix_begin_2d();
    hud_ingame_draw_2d(nullptr, 1, 1);
    std::vector<uint8_t> frame = gl_read_image(W, H);
    int drawn = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
        drawn += frame[i] != 64 || frame[i + 1] != 115 || frame[i + 2] != 153;
    EXPECT_EQ(drawn, 0);
    // The local model is drawn once the player has left the selection screens.
    EXPECT_TRUE(hud_ingame.draws_local_player);
    hud_selection = HUD_SELECTION_TEAM;
    hud_ingame_draw_2d(nullptr, 1, 1);
    EXPECT_FALSE(hud_ingame.draws_local_player);
}

namespace {

struct TextBox {
    std::string text;
    float x0, y0, x1, y1; // y up
};
std::vector<TextBox> drawn_texts;

void record_text(const char* text, float x, float y, float width, float size) {
    if (text[0]) drawn_texts.push_back({text, x, y - size, x + width, y});
}

// Two texts that share more than a pixel's border.
bool overlap(const TextBox& a, const TextBox& b) {
    return a.x0 + 1 < b.x1 && b.x0 + 1 < a.x1 && a.y0 + 1 < b.y1 && b.y0 + 1 < a.y1;
}

} // namespace

// In play, at every window size from 640 × 480 to 3840 × 2160 and every HUD scale, no text runs into
// another: long chat and kill-feed lines, the typed line, health, ammunition, the frame counter, the
// network graph's labels.
TEST_F(HudDraw, NoTextsOverlapFrom640x480To3840x2160AtEveryHudScale) {
    joined_with_gun();
    std::string long_line(120, 'W');
    for (int i = 0; i < 6; i++) {
        add_line(MESSAGE_LIST_CHAT, ("Osprey: " + long_line).c_str(), 0xFFFFFF, 1);
        add_line(MESSAGE_LIST_KILLS, ("Harrier killed " + long_line).c_str(), team_color(1), 1);
    }
    settings.show_fps = 1;
    key_state[action::network_stats] = 1;
    const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1920, 1080}, {3840, 2160}};
    hud_text_recorder = record_text;
    for (const auto& size : sizes)
        for (int hud_scale : {0, 50, 100, 200})
            for (int tool : {TOOL_GUN, TOOL_BLOCK})
                for (int typing : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " HUD scale " << hud_scale
                                                    << " tool " << tool << " typing " << typing);
                    key_state[action::network_stats] = typing; // the graphs shown or not
                    settings.hud_scale = hud_scale;
                    match.players[4].held_tool = uint8_t(tool);
                    chat_input_mode = typing;
                    strcpy(message_lists[MESSAGE_LIST_CHAT][0].text, long_line.c_str());
                    drawn_texts.clear();
                    matrix_begin_2d();
                    hud_ingame_draw_2d(nullptr, float(size[0]) / 800, float(size[1]) / 600);
                    ASSERT_GT(drawn_texts.size(), 15u);
                    for (size_t i = 0; i < drawn_texts.size(); i++) {
                        const TextBox& a = drawn_texts[i];
                        EXPECT_TRUE(a.x0 >= 0 && a.x1 <= float(size[0]) && a.y0 >= 0 &&
                                    a.y1 <= float(size[1]))
                            << "'" << a.text << "' leaves the window";
                        for (size_t j = i + 1; j < drawn_texts.size(); j++)
                            EXPECT_FALSE(overlap(a, drawn_texts[j]))
                                << "'" << a.text << "' and '" << drawn_texts[j].text << "'";
                    }
                }
    hud_text_recorder = nullptr;
    chat_input_mode = 0;
}

// The help names what fire, aim and the tools are bound to now: a mouse button by name, and the wheel only
// while it still changes tools.
TEST_F(HudDraw, TheHelpFollowsTheMouseBindings) {
    fresh_connection();
    auto help_texts = [] {
        drawn_texts.clear();
        hud_text_recorder = record_text;
        matrix_begin_2d();
        hud_ingame_draw_2d(nullptr, 1, 1);
        hud_text_recorder = nullptr;
        std::vector<std::string> texts;
        for (const TextBox& t : drawn_texts) texts.push_back(t.text);
        return texts;
    };
    auto has = [](const std::vector<std::string>& texts, const char* text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    std::vector<std::string> texts = help_texts();
    EXPECT_TRUE(has(texts, "Left Mouse"));
    EXPECT_TRUE(has(texts, "Right Mouse"));
    EXPECT_TRUE(has(texts, "1-4/Wheel"));
    int bindings = config_keys.count;
    for (int i = 0; i < bindings; i++) {
        KeyBinding* b = list_get(&config_keys, i);
        if (b->action == action::fire && b->key == INPUT_MOUSE) b->key = INPUT_MOUSE + 2;
    }
    config_key_register(action::last_tool, INPUT_WHEEL_DOWN, "last_tool", 0, "Last tool", "Tools & Weapons");
    texts = help_texts();
    EXPECT_TRUE(has(texts, "Middle Mouse"));
    EXPECT_FALSE(has(texts, "Left Mouse"));
    EXPECT_TRUE(has(texts, "1-4")) << "the wheel now does something else";
    config_keys.count = bindings;
    for (int i = 0; i < bindings; i++) {
        KeyBinding* b = list_get(&config_keys, i);
        if (b->action == action::fire && b->key == INPUT_MOUSE + 2) b->key = INPUT_MOUSE;
    }
}

// The suite's window at another size, once the window system has given its framebuffer that size (a
// swap lets the driver take the new size for its buffers).
static bool resize_window(int width, int height) {
    glfwSetWindowSize(window, width, height);
    for (int i = 0; i < 300; i++) {
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        if (w == width && h == height) {
            glfwSwapBuffers(window);
            settings.xres = width;
            settings.yres = height;
            glViewport(0, 0, width, height);
            return true;
        }
        glfwWaitEventsTimeout(0.01);
    }
    return false;
}

// What a player sees at a small, the shipped and a large window: the same HUD, readable at each.
TEST_F(HudDraw, PlayAtThreeWindowSizes) {
    const int sizes[][2] = {{640, 480}, {800, 600}, {1920, 1080}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        ASSERT_TRUE(resize_window(size[0], size[1]));
        joined_with_gun();
        settings.show_fps = 1;
        add_line(MESSAGE_LIST_CHAT, "Welcome to the practice server", COLOR_SYSTEM, 2);
        glClearColor(0.5f, 0.9f, 1.0f, 1); // the default sky
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        matrix_begin_2d();
        glDisable(GL_TEXTURE_2D);
        glColor3f(0.3f, 0.56f, 0.23f); // grass under the lower half
        draw_quad(0, float(size[1]) / 2, float(size[0]), float(size[1]) / 2);
        hud_ingame_draw_2d(nullptr, float(size[0]) / 800, float(size[1]) / 600);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::string name = "hud_play_" + std::to_string(size[0]) + "x" + std::to_string(size[1]);
        expect_matches_reference(gl_read_image(size[0], size[1]), size[0], size[1], REFERENCE_DIR,
                                 name.c_str());
        SetUp();
    }
    ASSERT_TRUE(resize_window(W, H));
}

// The crosshair's four styles, each with and without its outline, in the middle of the window: a strip
// of 64 × 64 cut-outs (picture, cross, dot, circle; the lower row without outline, in yellow, larger).
TEST_F(HudDraw, CrosshairStyles) {
    joined_with_gun();
    constexpr int CUT = 64;
    std::vector<uint8_t> strip(size_t(4 * CUT) * 2 * CUT * 4);
    for (int row = 0; row < 2; row++)
        for (int style = 0; style < 4; style++) {
            settings.crosshair_style = style;
            settings.crosshair_outline = row == 0;
            settings.crosshair_size = row == 0 ? 16 : 40;
            settings.crosshair_color = row == 0 ? 0xFFFFFF : 0x00FFFF;
            glClearColor(0.5f, 0.9f, 1.0f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            matrix_begin_2d();
            hud_ingame_draw_2d(nullptr, 1, 1);
            std::vector<uint8_t> frame = gl_read_image(W, H);
            for (int y = 0; y < CUT; y++)
                for (int x = 0; x < CUT; x++)
                    for (int c = 0; c < 4; c++)
                        strip[((size_t(row * CUT + y) * 4 * CUT) + size_t(style * CUT + x)) * 4 + size_t(c)] =
                            frame[((size_t(H / 2 - CUT / 2 + y) * W) + size_t(W / 2 - CUT / 2 + x)) * 4 +
                                  size_t(c)];
        }
    expect_matches_reference(strip, 4 * CUT, 2 * CUT, REFERENCE_DIR, "hud_crosshairs");
}
