// SPDX-License-Identifier: GPL-3.0-or-later
// player_scene.h -- the sample map's flat meadow with players placed on it, drawn by the frame
// renderer with nothing over the world: what the GL tests of player drawing and hit boxes share
#pragma once

#include "app/render.h"
#include "core/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "gfx/font.h"
#include "net/network.h"
#include "render/model.h"
#include "support/gl_context.h"
#include "support/sample_world.h"
#include "ui/hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

constexpr int W = 400, H = 300;
const std::string REFERENCE_DIR = std::string(GW_SOURCE_DIR) + "/tests/game/reference/";
// A flat meadow of the sample map: ground top at height 17 around (100, 100).
constexpr float SPOT_X = 100.5f, SPOT_Z = 100.5f, GROUND = 17;

// A screen that shows the world and nothing over it, so that the pictures hold only the 3D pass.
inline Hud world_only = [] {
    Hud h;
    h.shows_world = 1;
    return h;
}();

// A player of `team` standing (or crouching, or lying dead) on the meadow at (x, z), facing `yaw`
// (radians from +x towards +z).
inline void place_player(int id, int team, float x, float z, float yaw, bool crouch, bool alive = true,
                         int tool = TOOL_GUN) {
    Player& p = match.players[id];
    memset(&p, 0, sizeof p);
    p.connected = true;
    p.alive = alive;
    p.team = int8_t(team);
    p.weapon = WEAPON_RIFLE;
    p.held_tool = uint8_t(tool);
    p.block_color[0] = 200, p.block_color[1] = 60, p.block_color[2] = 40;
    p.ammo_clip = 10;
    // Positions sit above the feet by the body's height: 1.25 standing, 0.35 crouched, 0.075 dead.
    float above = !alive ? 0.075f : crouch ? 0.35f : 1.25f;
    p.pos[0] = x, p.pos[1] = GROUND + above, p.pos[2] = z;
    memcpy(p.pos_smooth, p.pos, sizeof p.pos);
    p.orientation[0] = cosf(yaw), p.orientation[2] = sinf(yaw);
    memcpy(p.orientation_smooth, p.orientation, sizeof p.orientation);
    p.input_keys = crouch ? INPUT_CROUCH : 0;
    p.item_switch_time = p.item_use_time = p.spade_use_time = p.leg_step_time = -100;
}

// The sample world in a window, the models with the team colours, a spectator's view with no objectives.
class PlayerScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(sample_world_open(W, H, &world_only));
        models_init();
        model_team_color_hook = team_color;
        match.team_0.color[0] = 0x2C, match.team_0.color[1] = 0x75, match.team_0.color[2] = 0xDB;
        match.team_1.color[0] = 0x27, match.team_1.color[1] = 0xAE, match.team_1.color[2] = 0x4C;
        font_init();
    }
    static void TearDownTestSuite() { gl_context_close(); }

    void SetUp() override {
        settings.smooth_fog = 0;
        settings.point_models = 0;
        map_transfer.map_loading = false;
        hud_current = &world_only;
        world_only.draws_local_player = 0;
        game_reset_players();
        local_player.id = 0;
        match.players[0].team = -1;
        camera_mode = CAMERAMODE_SPECTATOR;
        follow_first_person = false;
        match.gamemode = GAMEMODE_TC;
        match.tc.territory_count = 0;
    }
    void TearDown() override {
        game_reset_players();
        models_release_all();
    }
};
