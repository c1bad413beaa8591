// SPDX-License-Identifier: GPL-3.0-or-later
// The minimap and the large map as lists of items: which objectives, players and tracers they show,
// where, and in which colour, from the game state alone.
#include "core/config.h"
#include "game/actions.h"
#include "game/camera.h"
#include "game/particle.h"
#include "game/player.h"
#include "gfx/texture.h"
#include "ui/hud.h"
#include "ui/minimap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// These tests build a small game state in the global match and tracers, run the map planner on a
// hand-made view and compare the items it emits with positions, sizes and colours worked out by
// hand, so nothing is drawn. The fixture resets that shared state before each test, and the
// table-driven tests reset or overwrite it again between rows. Screen y grows upwards while world
// z grows downwards on the map, so expected heights are a top edge minus a z offset. The last two
// tests leave the planner aside and check the grid label and the switch between the two maps.
constexpr float W = 800, S = 1; // an 800 × 600 window

// Collects the planned items in the order they are emitted; several tests index into that order.
// The lambda captures nothing so that it can be passed as a plain callback, which is why the
// vector travels through the user pointer.
std::vector<MinimapItem> plan(const MinimapView& view) {
    std::vector<MinimapItem> items;
    minimap_plan(
        view,
        [](const MinimapItem& item, void* user) {
            static_cast<std::vector<MinimapItem>*>(user)->push_back(item);
        },
        &items);
    return items;
}

// Keeps the emission order. The kind check matters when texture is nullptr: that lookup finds the
// untextured icon under a base, and must not count frames, texts or the overview.
std::vector<MinimapItem> with_texture(const std::vector<MinimapItem>& items, const Texture* texture) {
    std::vector<MinimapItem> out;
    for (const MinimapItem& item : items)
        if (item.kind == MINIMAP_ITEM_ICON && item.texture == texture) out.push_back(item);
    return out;
}

// The spectator flag stays false from the value initialisation; tests that need it set it
// afterwards. The non-zero rotation lets a test tell the camera's own angle apart from the
// constant added to it.
MinimapView view_at(float x, float z, bool large) {
    MinimapView v{};
    v.width = W;
    v.scale = S;
    v.large = large;
    v.camera_x = x;
    v.camera_z = z;
    v.camera_rot_x = 0.5f;
    return v;
}

Tracer tracer(float x, float z, float dx, float dz) {
    Tracer t{};
    t.pos[0] = x, t.pos[1] = 30, t.pos[2] = z;
    t.velocity[0] = dx, t.velocity[2] = dz;
    return t;
}

// Relies on match having been reset: only the x parts of position and orientation and the z
// position are written, so the heading is +x only while orientation[2] is still zero.
void add_player(int id, int team, float x, float z, bool alive = true) {
    Player& p = match.players[id];
    p.connected = true;
    p.alive = alive;
    p.team = int8_t(team);
    p.pos[0] = x;
    p.pos[2] = z;
    p.orientation[0] = 1; // facing +x
}

// Local player 3 is on team 0 and stands at (200, 300), the point most tests also use for the
// camera. Both bases start at (0, 0), which counts as not placed. SetUp can be called again inside
// a test to start a table row from this same state.
class Minimap : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { effects_init(); }
    void SetUp() override {
        match = Match{};
        // The tracers live outside match, so resetting match does not remove them.
        locked_array_clear(&tracers);
        const uint8_t blue[3] = {40, 90, 230}, green[3] = {40, 200, 60};
        memcpy(match.team_0.color, blue, 3);
        memcpy(match.team_1.color, green, 3);
        local_player.id = 3;
        add_player(3, 0, 200, 300);
    }
    void TearDown() override { locked_array_clear(&tracers); }
};

// The large map's origin for an 800 × 600 window: one unit per block.
constexpr float X0 = (W - 513) / 2, Y0 = 556.5f;

// Checks the complete large map, including the order of its icons: tracers, then intel and base
// team by team, then the other players, and the camera marker last. The camera is deliberately
// away from the local player's position (200, 300), which shows that the marker is placed from the
// view and not from the player record.
TEST_F(Minimap, LargeMapPlacesEverythingOneUnitPerBlock) {
    // For intels and bases, index 1 of the position is the world z; for players and tracers it is
    // index 2.
    match.ctf.intel[0].pos[0] = 100, match.ctf.intel[0].pos[1] = 40;
    match.ctf.base[1][0] = 450, match.ctf.base[1][1] = 500;
    match.ctf.intel[1].pos[0] = 400, match.ctf.intel[1].pos[1] = 480;
    add_player(7, 0, 64, 128);
    add_player(8, 1, 300, 300); // the other team: hidden
    add_player(9, 0, 10, 10, false);
    locked_array_add(&tracers, tracer(32, 16, 0, 1));
    std::vector<MinimapItem> items = plan(view_at(256, 128, true));

    ASSERT_EQ(items[0].kind, MINIMAP_ITEM_OVERVIEW);
    EXPECT_FLOAT_EQ(items[0].x, X0);
    EXPECT_FLOAT_EQ(items[0].y, Y0);
    EXPECT_FLOAT_EQ(items[0].size, 512);
    // Column letters above, row digits to the left, each centred on its 64-block square.
    int texts = 0;
    // Texts alternate between a column letter and a row digit, so k = texts / 2 is the square's
    // number for both. The sixth text (texts = 5) is a digit with k = 2: "3", at y = 556.5 - 28 -
    // 128 = 400.5.
    for (const MinimapItem& item : items) {
        if (item.kind != MINIMAP_ITEM_TEXT) continue;
        int k = texts / 2;
        EXPECT_EQ(item.face, 1);
        EXPECT_FLOAT_EQ(item.size, 8);
        if (texts % 2 == 0) {
            EXPECT_EQ(item.text[0], 'A' + k);
            EXPECT_FLOAT_EQ(item.x, X0 + 32 + 64 * k);
            EXPECT_FLOAT_EQ(item.y, Y0 + 8);
        } else {
            EXPECT_EQ(item.text[0], '1' + k);
            EXPECT_FLOAT_EQ(item.x, X0 - 8);
            EXPECT_FLOAT_EQ(item.y, Y0 - 28 - 64 * k);
        }
        texts++;
    }
    EXPECT_EQ(texts, 16);

    struct Expected {
        const Texture* texture;
        float x, z, size;
        float color[3];
    };
    // Listed in emission order, since icons are compared by index. Player 8 is an enemy and player
    // 9 is dead, so neither has a row.
    const Expected expected[] = {
        {&tex_tracer, 32, 16, 15, {1, 1, 1}},
        {&tex_intel, 100, 40, 12, {40 / 255.f, 90 / 255.f, 230 / 255.f}},
        // Team 0's base at (0, 0) is not drawn; team 1's base is its colour at 94 %, then the cross.
        {&tex_intel, 400, 480, 12, {40 / 255.f, 200 / 255.f, 60 / 255.f}},
        {nullptr, 450, 500, 12, {40 * 0.94f / 255, 200 * 0.94f / 255, 60 * 0.94f / 255}},
        {&tex_medical, 450, 500, 12, {1, 1, 1}},
        {&tex_player, 64, 128, 12, {40 / 255.f, 90 / 255.f, 230 / 255.f}},
        {&tex_player, 256, 128, 12, {0, 1, 1}}, // the camera
    };
    std::vector<MinimapItem> icons;
    for (const MinimapItem& item : items)
        if (item.kind == MINIMAP_ITEM_ICON) icons.push_back(item);
    // Must be an ASSERT: the loop below indexes expected by the number of icons found.
    ASSERT_EQ(icons.size(), std::size(expected));
    for (size_t i = 0; i < icons.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(icons[i].texture, expected[i].texture);
        EXPECT_FLOAT_EQ(icons[i].x, X0 + expected[i].x);
        EXPECT_FLOAT_EQ(icons[i].y, Y0 - expected[i].z);
        EXPECT_FLOAT_EQ(icons[i].size, expected[i].size);
        for (int c = 0; c < 3; c++) EXPECT_NEAR(icons[i].color[c], expected[i].color[c], 1e-6);
    }
    // Headings: a tracer flying +z and a player facing +x; the camera turned by half a turn.
    EXPECT_NEAR(icons[0].angle, -atan2f(1, 0) - 1.57075f, 1e-6);
    // The constant is slightly less than half of pi, by about 0.00005. With a tolerance of 1e-6,
    // replacing it by a more exact value in only one of the test and the planner would fail here.
    EXPECT_NEAR(icons[5].angle, -1.57075f, 1e-6);
    EXPECT_NEAR(icons[6].angle, 0.5f + 3.1415f, 1e-6);
}

// The minimap for a camera at (200, 300) shows x 136 … 264 and z 236 … 364.
constexpr float VX = 136, VZ = 236;

// Players must be strictly inside the 128-block square, while an intel's coordinates are each
// clamped to its edges. An intel at (10, 10) therefore lands on the corner (136, 236), and one at
// (511, 511) on (264, 364).
TEST_F(Minimap, PlayersOnTheBorderAreLeftOutWhileObjectivesAreClampedOntoIt) {
    struct Case {
        const char* what;
        bool player; // else team 0's intel
        float x, z;
        bool drawn;
        float at_x, at_z; // the world point it is drawn at
    };
    const Case cases[] = {
        {"player inside", true, 137, 300, true, 137, 300},
        {"player on the left border", true, VX, 300, false, 0, 0},
        {"player on the right border", true, VX + 128, 300, false, 0, 0},
        {"player on the top border", true, 200, VZ, false, 0, 0},
        {"player on the bottom border", true, 200, VZ + 128, false, 0, 0},
        {"player outside", true, 10, 10, false, 0, 0},
        {"intel on the left border", false, VX, 300, true, VX, 300},
        {"intel far left and above", false, 10, 10, true, VX, VZ},
        {"intel far right and below", false, 511, 511, true, VX + 128, VZ + 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each row afresh; otherwise player 7 from an earlier row would still be there.
        SetUp();
        match.ctf.intel_flags = 2; // team 1's intel is carried: only team 0's is drawn
        match.ctf.intel[0].pos[0] = c.player ? 200 : c.x;
        match.ctf.intel[0].pos[1] = c.player ? 300 : c.z;
        if (c.player) add_player(7, 0, c.x, c.z);
        std::vector<MinimapItem> items = plan(view_at(200, 300, false));
        std::vector<MinimapItem> found = with_texture(items, c.player ? &tex_player : &tex_intel);
        // On the minimap the markers come in slot order, so slot 3 precedes slot 7. This differs
        // from the large map, where the local marker comes last.
        if (c.player) found.erase(found.begin()); // the local player's own marker comes first (slot 3)
        ASSERT_EQ(found.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        // The map's left edge is at x = 657 and its top at y = 585. The player at (137, 300) is
        // expected at 657 + 1 = 658 and 585 - 64 = 521.
        EXPECT_FLOAT_EQ(found[0].x, W - 143 + (c.at_x - VX));
        EXPECT_FLOAT_EQ(found[0].y, 585 - (c.at_z - VZ));
        EXPECT_FLOAT_EQ(found[0].size, 12);
    }
}

// A base counts as unplaced only when both coordinates are zero, so (0, 1) and (5, 0) are both
// drawn. Bit i of intel_flags hides team i's intel: 1 hides team 0's, 3 hides both.
TEST_F(Minimap, UnplacedBasesAndCarriedIntelsAreNotDrawnOnEitherMap) {
    struct Case {
        const char* what;
        float base_1[2];
        uint8_t intel_flags;
        size_t bases, intels; // drawn of two
    };
    const Case cases[] = {
        {"both bases at (0, 0), no intel carried", {0, 0}, 0, 0, 2},
        {"team 1's base at (0, 1)", {0, 1}, 0, 1, 2},
        {"team 1's base at (5, 0)", {5, 0}, 0, 1, 2},
        {"team 0's intel carried", {0, 0}, 1, 0, 1},
        {"both intels carried", {0, 0}, 3, 0, 0},
    };
    for (bool large : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (large ? " (large map)" : " (minimap)"));
            // Every row overwrites both fields it depends on, so no reset is needed between rows.
            // Team 0's base stays at (0, 0), which is why at most one base is expected.
            match.ctf.base[1][0] = c.base_1[0], match.ctf.base[1][1] = c.base_1[1];
            match.ctf.intel_flags = c.intel_flags;
            std::vector<MinimapItem> items = plan(view_at(200, 300, large));
            // A placed base gives two icons, an untextured one in the team's colour and the cross
            // over it, so both lookups must give the same count.
            EXPECT_EQ(with_texture(items, &tex_medical).size(), c.bases);
            EXPECT_EQ(with_texture(items, nullptr).size(), c.bases);
            EXPECT_EQ(with_texture(items, &tex_intel).size(), c.intels);
        }
}

TEST_F(Minimap, FrameAndOverviewWrapPastTheWorldsEdge) {
    std::vector<MinimapItem> items = plan(view_at(10, 300, false));
    // The grid label in the local player's team colour, then the black frame one unit around the map.
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].kind, MINIMAP_ITEM_TEXT);
    // Column 10 / 64 = 0 gives A, and row 300 / 64 = 4 gives the digit 5.
    EXPECT_STREQ(items[0].text, "A5");
    EXPECT_FLOAT_EQ(items[0].x, W - 79);
    EXPECT_FLOAT_EQ(items[0].y, 456);
    EXPECT_FLOAT_EQ(items[0].size, 20);
    EXPECT_NEAR(items[0].color[2], 230 / 255.f, 1e-6);
    // The frame is a filled square and has to come before the overview, which then covers all but
    // its outermost unit. Its size is 128 + 2 = 130.
    EXPECT_EQ(items[1].kind, MINIMAP_ITEM_SQUARE);
    EXPECT_FLOAT_EQ(items[1].x, W - 144);
    EXPECT_FLOAT_EQ(items[1].y, 586);
    EXPECT_FLOAT_EQ(items[1].size, 130);
    EXPECT_EQ(items[1].color[0] + items[1].color[1] + items[1].color[2], 0);
    const MinimapItem& overview = items[2];
    EXPECT_EQ(overview.kind, MINIMAP_ITEM_OVERVIEW);
    EXPECT_FLOAT_EQ(overview.x, W - 143);
    EXPECT_FLOAT_EQ(overview.y, 585);
    EXPECT_FLOAT_EQ(overview.size, 128);
    // The overview's texture coordinates are fractions of the 512-block world: 128 / 512 = 0.25.
    EXPECT_FLOAT_EQ(overview.du, 0.25f);
    EXPECT_FLOAT_EQ(overview.dv, 0.25f);
    // The camera at x = 10: the left edge shows column -54, which the repeating texture shows as 458.
    EXPECT_FLOAT_EQ(overview.u * 512, -54);
    EXPECT_FLOAT_EQ(std::fmod(overview.u * 512 + 512, 512), 458);
    EXPECT_FLOAT_EQ(overview.v * 512, 236);
}

// Without the spectator view only living team-mates are shown; with it, living players of both
// teams are, but not players on team -1. Both maps follow the same rule.
TEST_F(Minimap, WhoEachMapShows) {
    struct Case {
        const char* what;
        int team;
        bool alive, spectator_camera;
        bool on_minimap, on_large_map;
    };
    const Case cases[] = {
        {"a team-mate", 0, true, false, true, true},
        {"an enemy", 1, true, false, false, false},
        {"a dead team-mate", 0, false, false, false, false},
        {"an enemy seen by a spectator", 1, true, true, true, true},
        {"a team-mate seen by a spectator", 0, true, true, true, true},
        {"another spectator seen by a spectator", -1, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // The local player's team and the view's spectator flag are separate inputs, so each row
        // sets both to match.
        match.players[3].team = c.spectator_camera ? -1 : 0;
        add_player(7, c.team, 210, 310, c.alive);
        for (bool large : {false, true}) {
            MinimapView v = view_at(200, 300, large);
            v.spectator = c.spectator_camera;
            size_t shown = 0;
            // The local player's marker uses the same texture and is in the list too. Its cyan
            // sets it apart, so only markers of another colour are counted.
            for (const MinimapItem& item : with_texture(plan(v), &tex_player))
                shown += item.color[0] != 0 || item.color[1] != 1 || item.color[2] != 1; // not cyan
            EXPECT_EQ(shown, (large ? c.on_large_map : c.on_minimap) ? 1u : 0u) << (large ? "large" : "mini");
        }
    }
    // The local player is the cyan marker at the camera on both maps, a spectator too.
    match.players[7] = {};
    for (bool spectator : {false, true})
        for (bool large : {false, true}) {
            match.players[3].team = spectator ? -1 : 0;
            MinimapView v = view_at(200, 300, large);
            v.spectator = spectator;
            std::vector<MinimapItem> markers = with_texture(plan(v), &tex_player);
            ASSERT_EQ(markers.size(), 1u);
            // These are the large map's coordinates; for the minimap they are overwritten by the
            // planner's own conversion of the same world point.
            float at[2] = {X0 + 200, Y0 - 300};
            if (!large) minimap_point(v, 200, 300, at);
            EXPECT_FLOAT_EQ(markers[0].x, at[0]);
            EXPECT_FLOAT_EQ(markers[0].y, at[1]);
            // With components between 0 and 1 the sum reaches 2 only for (0, 1, 1), so one
            // comparison proves the marker cyan.
            EXPECT_FLOAT_EQ(markers[0].color[1] + markers[0].color[2] - markers[0].color[0], 2);
        }
}

TEST_F(Minimap, TerritoriesInTheirOwnersColoursAndNoMoreThanSixteen) {
    match.gamemode = GAMEMODE_TC;
    match.tc.territory_count = 200; // more than the record holds, as a bad packet could say
    // Owners cycle through -1, 0 and 1. The x values run from 150 to 225 at z = 280, inside the
    // minimap's square, so clamping plays no part on either map.
    for (int i = 0; i < 16; i++) match.tc.territories[i] = {{float(150 + 5 * i), 280, 40}, int8_t(i % 3 - 1)};
    for (bool large : {false, true}) {
        std::vector<MinimapItem> flags = with_texture(plan(view_at(200, 300, large)), &tex_command);
        // The count of 200 has to be cut to the 16 records. The colour checks below then depend on
        // the flags coming in index order.
        ASSERT_EQ(flags.size(), 16u);
        for (int i = 0; i < 16; i++) {
            float expected[3] = {0, 0, 0}; // neither team: black
            int team = i % 3 - 1;
            if (team >= 0) {
                const uint8_t* c = team == 0 ? match.team_0.color : match.team_1.color;
                for (int k = 0; k < 3; k++) expected[k] = float(c[k]) * 0.94f / 255;
            }
            for (int k = 0; k < 3; k++) EXPECT_NEAR(flags[size_t(i)].color[k], expected[k], 1e-6) << i;
        }
    }
}

TEST_F(Minimap, TracersInsideTheSquareOnly) {
    // Two of the five lie exactly on the borders and one is beyond the world's edge at 512. Only
    // 136.5 and 200 are strictly inside, and they are expected at 0.5 and 64 units from the map's
    // left edge.
    for (float x : {VX, VX + 0.5f, 200.0f, VX + 128, 600.0f})
        locked_array_add(&tracers, tracer(x, 300, 1, 0));
    std::vector<MinimapItem> shown = with_texture(plan(view_at(200, 300, false)), &tex_tracer);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FLOAT_EQ(shown[0].x, W - 143 + 0.5f);
    EXPECT_FLOAT_EQ(shown[1].x, W - 143 + 64);
    EXPECT_FLOAT_EQ(shown[1].size, 15);
    EXPECT_NEAR(shown[1].angle, -1.57075f, 1e-6);
    // The large map shows every tracer.
    EXPECT_EQ(with_texture(plan(view_at(200, 300, true)), &tex_tracer).size(), 5u);
}

// Each coordinate is divided by 64 and added to 'A' or '1' without clamping: -100 gives -1 and so
// '@', and 700 gives 10 and so ';'. Values that do not fit an integer, NaN included, count as
// zero, because converting them directly would be undefined behaviour.
TEST(MinimapGridLabel, NamesTheSquareOfAnyCamera) {
    struct Case {
        float x, z;
        const char* label;
    };
    const Case cases[] = {
        {0, 0, "A1"},      {63.9f, 64, "A2"},     {511, 511, "H8"},
        {-10, 5, "A1"},                                                  // truncated towards zero
        {-100, 700, "@;"}, {NAN, INFINITY, "A1"}, {1e30f, -1e30f, "A1"}, // a camera far away
    };
    for (const Case& c : cases) {
        // Two characters and the terminating zero.
        char label[3];
        minimap_grid_label(c.x, c.z, label);
        EXPECT_STREQ(label, c.label) << c.x << ", " << c.z;
    }
}

// The large map must not stay open across a change of screen. The test never clears the key state
// itself, so the second check passes only if hud_change makes the view fall back to the minimap.
TEST(MinimapView, ScreenChangeReturnsToTheMinimap) {
    list_clear(&config_keys);
    config_key_register(action::view_map, 77, "view_map", 1, "Map", "Information");
    key_state[action::view_map] = 1;
    EXPECT_TRUE(minimap_view_current(800, 1).large);
    Hud* saved = hud_current;
    Hud other = {};
    hud_change(&other);
    EXPECT_FALSE(minimap_view_current(800, 1).large);
    // Restored by hand because other is a local variable and hud_current must not point to it
    // after the test. The key list is emptied as well, so the binding does not reach later tests.
    hud_current = saved;
    list_clear(&config_keys);
}

} // namespace
