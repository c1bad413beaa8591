// SPDX-License-Identifier: GPL-3.0-or-later
// Players drawn by the frame renderer on the sample map: remote players standing, crouching and dead from
// the front and the side in both model styles, and the first-person item with each tool. Besides the
// reference pictures, every scene is drawn once without the players, so the players' own pixels are
// known: their parts must join into one shape and their feet must reach the ground.
//
// GRAVELWING_WRITE_REFERENCES=1 rewrites the pictures in tests/game/reference/; look at each one.
#include "app/render.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/file.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/player_render.h"
#include "game/support/player_scene.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "render/chunk.h"
#include "render/matrix.h"
#include "render/model.h"
#include "support/gl_context.h"
#include "support/reference_image.h"
#include "support/sample_world.h"
#include "ui/hud.h"
#include "world/map.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Image = std::vector<uint8_t>;

class PlayerRender : public PlayerScene {
  protected:
    void SetUp() override {
        PlayerScene::SetUp();
        settings.show_player_arms = 1;
    }

    static Image frame() {
        render_frame();
        Image img = gl_read_image(W, H);
        glfwSwapBuffers(window);
        return img;
    }

    // The window pixel (x right, y down from the top) of a world point under the world pass's matrices.
    static void project(float x, float y, float z, float* px, float* py) {
        mat4 projection, view, both;
        glm_perspective(matrix_world_fov(false), float(settings.xres) / float(settings.yres), 0.1f,
                        settings.render_distance + 64, projection);
        glm_mat4_identity(view);
        camera_view_matrix(view);
        glm_mat4_mul(projection, view, both);
        vec4 in = {x, y, z, 1}, out;
        glm_mat4_mulv(both, in, out);
        *px = (out[0] / out[3] * 0.5f + 0.5f) * W;
        *py = (0.5f - out[1] / out[3] * 0.5f) * H;
    }

    // Pixels that differ between two frames, as a W × H mask.
    static std::vector<bool> difference(const Image& a, const Image& b) {
        std::vector<bool> mask(size_t(W) * H);
        for (size_t i = 0; i < mask.size(); i++)
            for (int c = 0; c < 3; c++)
                if (abs(int(a[4 * i + c]) - int(b[4 * i + c])) > 6) mask[i] = true;
        return mask;
    }

    struct Shape {
        int top = H, bottom = -1, left = W, right = -1, pixels = 0;
        int gap_rows = 0; // rows between top and bottom without a pixel of the shape
    };

    // The extent of the mask's pixels within columns [x0, x1).
    static Shape shape(const std::vector<bool>& mask, int x0, int x1) {
        Shape s;
        std::vector<bool> row_has(H);
        for (int y = 0; y < H; y++)
            for (int x = std::max(x0, 0); x < std::min(x1, W); x++)
                if (mask[size_t(y) * W + x]) {
                    row_has[y] = true;
                    s.pixels++;
                    s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
                    s.left = std::min(s.left, x), s.right = std::max(s.right, x);
                }
        for (int y = s.top; y <= s.bottom; y++)
            if (!row_has[y]) s.gap_rows++;
        return s;
    }

    // Spectator camera `distance` blocks from the spot along -`yaw`, at eye height, looking at it.
    static void camera_at(float yaw, float distance) {
        camera_mode = CAMERAMODE_SPECTATOR;
        camera_x = SPOT_X - cosf(yaw) * distance;
        camera_z = SPOT_Z - sinf(yaw) * distance;
        camera_y = GROUND + 1.6f;
        // camera_direction is (sin yaw' sin polar, cos polar, cos yaw' sin polar).
        camera_rot_x = atan2f(cosf(yaw), sinf(yaw));
        camera_rot_y = 1.72f;
    }
};

// Standing team 0, crouching team 1 and a dead team 0 player side by side along z, all facing `yaw`.
void place_trio(float yaw) {
    place_player(1, 0, SPOT_X, SPOT_Z - 2.5f, yaw, false, true);
    place_player(2, 1, SPOT_X, SPOT_Z, yaw, true, true);
    place_player(3, 0, SPOT_X, SPOT_Z + 2.5f, yaw, false, false);
}

TEST_F(PlayerRender, RemotePlayersStandCrouchAndLieOnTheGround) {
    // The camera looks along +x at the row; the players face it, or turn to +z and show it their right
    // sides.
    struct View {
        const char* name;
        float facing;
        int points;
        float near_standing, near_crouched; // how much nearer the camera the boots reach than the position
    } views[] = {
        {"players_front", float(M_PI), 0, 0.2f, 0.6f},
        {"players_side", float(M_PI) / 2, 0, 0.4f, 0.4f},
        {"players_front_points", float(M_PI), 1, 0.2f, 0.6f},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        settings.point_models = v.points;
        models_release_all();
        camera_at(0, 6);
        game_reset_players();
        match.players[0].team = -1;
        Image empty = frame();
        place_trio(v.facing);
        Image img = frame();
        expect_matches_reference(img, W, H, REFERENCE_DIR, v.name);
        // Each player's own pixels in a band around its column: one shape without gaps whose lowest row
        // is where its feet meet the ground.
        std::vector<bool> mask = difference(img, empty);
        for (int id : {1, 2}) {
            SCOPED_TRACE(id);
            const Player& p = match.players[id];
            float fx, fy, hx, hy;
            // The boots' edge nearest the camera is the lowest point seen.
            project(p.pos[0] - (id == 1 ? v.near_standing : v.near_crouched), GROUND, p.pos[2], &fx, &fy);
            Shape s = shape(mask, int(fx) - 25, int(fx) + 25);
            ASSERT_GT(s.pixels, 200);
            EXPECT_EQ(s.gap_rows, 0) << "the parts do not meet";
            EXPECT_NEAR(s.bottom, fy, 3) << "the feet are not on the ground";
            // Standing: about 2.2 blocks tall from the ground; crouched: about 1.5.
            project(p.pos[0], GROUND + (id == 1 ? 2.7f : 1.9f), p.pos[2], &hx, &hy);
            EXPECT_NEAR(s.top, hy, 8) << "height";
        }
        if (v.facing != float(M_PI)) continue;
        // Casings of the standing player, who faces -x, leave the gun in its right hand 0.7 ahead and
        // 0.24 to the right (-z) at shoulder height, and fly further right.
        const Player& shooter = match.players[1];
        EXPECT_NEAR(shooter.gun_pos[0], shooter.pos[0] - 0.7f, 1e-3);
        EXPECT_NEAR(shooter.gun_pos[1], shooter.pos[1] + 0.85f, 1e-3);
        EXPECT_NEAR(shooter.gun_pos[2], shooter.pos[2] - 0.24f, 1e-3);
        EXPECT_NEAR(shooter.gun_dir[0], 0, 1e-4);
        EXPECT_NEAR(shooter.gun_dir[1], 0, 1e-4);
        EXPECT_NEAR(shooter.gun_dir[2], -1, 1e-4);
    }
    settings.point_models = 0;
}

TEST_F(PlayerRender, CarriedIntelsOnTheBackAndObjectivesOnTheGround) {
    // Capture the flag: the standing team 0 player carries team 1's intel, the crouching team 1 player
    // team 0's; both bases stand on the meadow behind them. Seen from the side, so that the intels
    // show on the players' backs.
    match.gamemode = GAMEMODE_CTF;
    memset(&match.ctf, 0, sizeof match.ctf);
    place_player(1, 0, SPOT_X, SPOT_Z - 1.5f, float(M_PI), false, true);
    place_player(2, 1, SPOT_X, SPOT_Z + 1.5f, float(M_PI), true, true);
    match.ctf.intel_flags = 3;
    match.ctf.intel[1].carrier = 1;
    match.ctf.intel[0].carrier = 2;
    // Store coordinates: x, y = world z, z = 63 − the height of the ground's top block.
    const float store_ground = 63 - (GROUND - 1);
    match.ctf.base[0][0] = SPOT_X + 3, match.ctf.base[0][1] = SPOT_Z + 4, match.ctf.base[0][2] = store_ground;
    match.ctf.base[1][0] = SPOT_X + 3, match.ctf.base[1][1] = SPOT_Z + 7, match.ctf.base[1][2] = store_ground;
    camera_at(float(M_PI) / 2, 4.5f);
    Image with = frame();
    expect_matches_reference(with, W, H, REFERENCE_DIR, "ctf_carriers");
    // Dropped, the intels lie on the ground instead: team 0's where the first player stands.
    match.ctf.intel_flags = 0;
    match.ctf.intel[0].pos[0] = SPOT_X + 1, match.ctf.intel[0].pos[1] = SPOT_Z,
    match.ctf.intel[0].pos[2] = store_ground;
    match.ctf.intel[1].pos[0] = SPOT_X + 1, match.ctf.intel[1].pos[1] = SPOT_Z + 2.5f,
    match.ctf.intel[1].pos[2] = store_ground;
    Image dropped = frame();
    expect_matches_reference(dropped, W, H, REFERENCE_DIR, "ctf_dropped");
}

TEST_F(PlayerRender, SpectatorsSeeNameTagsOfPlayersButNotOfSpectatorsOrOfWhomTheyFollow) {
    camera_at(0, 6);
    place_player(1, 0, SPOT_X, SPOT_Z, float(M_PI), false, true);
    place_player(4, -1, SPOT_X, SPOT_Z + 2, float(M_PI), false, true);
    snprintf(match.players[1].name, sizeof match.players[1].name, "Deckard");
    Image tagged = frame();
    expect_matches_reference(tagged, W, H, REFERENCE_DIR, "nametag_spectator");
    match.players[1].name[0] = 0;
    Image untagged = frame();
    // The tag is above the head, centred on the player, in the team's blue.
    float hx, hy;
    project(SPOT_X, match.players[1].pos[1] + 1.1f, SPOT_Z, &hx, &hy);
    Shape tag = shape(difference(tagged, untagged), 0, W);
    ASSERT_GT(tag.pixels, 50);
    EXPECT_LT(tag.bottom, hy);
    EXPECT_NEAR((tag.left + tag.right) / 2.0f, hx, 4);
    bool blue = false;
    for (int y = tag.top; y <= tag.bottom; y++)
        for (int x = tag.left; x <= tag.right; x++) {
            const uint8_t* px = &tagged[4 * (size_t(y) * W + x)];
            blue = blue || (px[2] > 150 && px[0] < 90 && px[1] < 150);
        }
    EXPECT_TRUE(blue) << "the tag is not in the team's colour";
    // A spectator's name never shows.
    snprintf(match.players[4].name, sizeof match.players[4].name, "Watcher");
    EXPECT_EQ(shape(difference(frame(), untagged), 0, W).pixels, 0);
    // Following player 1 through its eyes hides its tag.
    snprintf(match.players[1].name, sizeof match.players[1].name, "Deckard");
    follow_player = 1;
    follow_first_person = true;
    Image following = frame();
    match.players[1].name[0] = 0;
    EXPECT_EQ(shape(difference(frame(), following), 0, W).pixels, 0);
}

double test_clock_now = 0;

TEST_F(PlayerRender, DeadPlayerInTheWaterLayerBobsAndOnLandLiesStill) {
    double (*real_clock)() = window_clock;
    window_clock = [] { return test_clock_now; };
    auto moves = [&](float x, float z, float ground) {
        place_player(3, 0, x, z, 0, false, false);
        match.players[3].pos[1] = ground + 0.075f;
        camera_x = x - 4, camera_z = z, camera_y = ground + 1.5f;
        camera_rot_x = float(M_PI) / 2, camera_rot_y = 1.9f;
        test_clock_now = 10;
        Image a = frame();
        test_clock_now = 11; // half a bob later
        Image b = frame();
        return shape(difference(a, b), 0, W).pixels > 20;
    };
    camera_mode = CAMERAMODE_SPECTATOR;
    EXPECT_FALSE(moves(SPOT_X, SPOT_Z, GROUND)) << "a corpse on land bobs";
    EXPECT_TRUE(moves(284.5f, 36.5f, 1)) << "a corpse in the river lies still";
    window_clock = real_clock;
}

TEST(ToolAnimation, SwingCurvesOfTheLocalHandAndOfEveryoneElse) {
    struct Case {
        bool first_person;
        int use_type;
        float since_use;
        int fire;
        float angle, pitch;
    } cases[] = {
        {true, 1, 0.1f, 0, 45, 0},             // a hit: down from 90 in a fifth of a second
        {true, 1, 0.3f, 0, 0, 0},              // over
        {true, 2, 0.2f, 0, 30, -11.25f},       // a dig: raised and turned in
        {true, 2, 0.5f, 0, 60, -22.5f},        // held
        {true, 2, 0.85f, 0, 30, -14.0625f},    // coming back
        {true, 2, 1.1f, 0, 0, 0},              // over
        {false, 1, 0.1f, FIRE_PRIMARY, 30, 0}, // others swing with their fire bits
        {false, 2, 0.5f, FIRE_SECONDARY, 30, 0},
        {false, 2, 0.5f, 0, 0, 0},
    };
    Player p = {};
    const float now = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first_person << " " << c.use_type << " " << c.since_use);
        p.spade_use_type = uint8_t(c.use_type);
        p.spade_use_time = now - c.since_use;
        p.input_fire = uint8_t(c.fire);
        tool_animation_at(&p, c.first_person, now);
        EXPECT_NEAR(tool_swing_angle, c.angle, 1e-3);
        EXPECT_NEAR(tool_swing_pitch, c.pitch, 1e-3);
    }
}

TEST_F(PlayerRender, FirstPersonItemForEveryTool) {
    // The local player standing on the meadow, looking along +x, slightly down.
    place_player(0, 0, SPOT_X, SPOT_Z, 0, false, true);
    camera_mode = CAMERAMODE_FPS;
    camera_x = match.players[0].pos[0], camera_z = match.players[0].pos[2];
    camera_view_height = match.players[0].pos_smooth[1];
    camera_y = camera_view_height + 1.1f;
    camera_rot_x = float(M_PI) / 2, camera_rot_y = 1.75f;
    world_only.draws_local_player = 0;
    Image empty = frame();
    world_only.draws_local_player = 1;
    const char* names[4] = {"firstperson_spade", "firstperson_block", "firstperson_gun",
                            "firstperson_grenade"};
    for (int tool = 0; tool < 4; tool++) {
        SCOPED_TRACE(names[tool]);
        match.players[0].held_tool = uint8_t(tool);
        Image img = frame();
        expect_matches_reference(img, W, H, REFERENCE_DIR, names[tool]);
        Shape s = shape(difference(img, empty), 0, W);
        EXPECT_GT(s.pixels, 500);
        EXPECT_GT(s.right, W / 2) << "held in the right hand";
        EXPECT_GT(s.bottom, H * 2 / 3) << "from the bottom of the view";
    }
    // Aiming hides the gun; the arms stay.
    match.players[0].held_tool = TOOL_GUN;
    Image held = frame();
    // In first person the casings leave just ahead of the eye and fly to the right of the view (+z
    // when looking along +x).
    const Player& me = match.players[0];
    float ahead = me.gun_pos[0] - camera_x, length = 0;
    for (float c : me.gun_dir) length += c * c;
    EXPECT_GT(ahead, 0.2f);
    EXPECT_LT(ahead, 1.0f);
    EXPECT_NEAR(length, 1, 1e-3);
    EXPECT_GT(me.gun_dir[2], 0.95f);
    match.players[0].input_fire = FIRE_SECONDARY; // which also zooms the view
    Image aiming = frame();
    world_only.draws_local_player = 0;
    Image aiming_empty = frame();
    world_only.draws_local_player = 1;
    EXPECT_LT(shape(difference(aiming, aiming_empty), 0, W).pixels,
              shape(difference(held, empty), 0, W).pixels);
    match.players[0].input_fire = 0;
    // Without the arms setting only the gun shows.
    settings.show_player_arms = 0;
    Image no_arms = frame();
    EXPECT_LT(shape(difference(no_arms, empty), 0, W).pixels, shape(difference(held, empty), 0, W).pixels);
}

} // namespace
