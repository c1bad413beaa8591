// SPDX-License-Identifier: GPL-3.0-or-later
// Camera modes: mouse look limits, view matrices, spectator collisions, following and the death flight.
#include "core/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cglm/cglm.h>

#include <cstring>

namespace {

// Gives each test a fresh map and player table, with player 0 as the local one, so a test reaches
// itself through match.players[0]. The camera mode, camera position, death_velocity, follow_player
// and aim_toggled are not set here; a test that depends on one of them must set it.
void reset_world() {
    voxelmap_free(&map);
    voxelmap_create(&map, 512, 512, 64, nullptr, 0);
    game_reset_players();
    settings_defaults(&settings);
    local_player.id = 0;
    // About half pi each: a yaw along world +x and a level pitch, since yaw 0 is +z and pitch is
    // measured from the vertical.
    camera_rot_x = 1.57075f;
    camera_rot_y = 1.57075f;
    memset(camera_velocity, 0, sizeof camera_velocity);
    follow_first_person = false;
    follow_distance = 0;
}

// Takes a world point into eye space, where the camera sits at the origin and looks along -z. The
// w of 1 makes the matrix's translation count; a view matrix needs no divide afterwards.
void transform(float view[4][4], const float p[3], float out[3]) {
    vec4 v = {p[0], p[1], p[2], 1}, r;
    glm_mat4_mulv(reinterpret_cast<vec4*>(view), v, r);
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

const CameraInput NO_INPUT = {};

} // namespace

TEST(Camera, MouseLookKeepsPitchInsideAndYawWrapped) {
    reset_world();
    settings.mouse_sensitivity = 5; // one pixel = 0.002 rad
    camera_mode = CAMERAMODE_SPECTATOR;
    // Each call asks for 10000 * 0.002 = 20 rad, far past the range, so only the clamp can give
    // the values checked. Both limits stop just short of 0 and pi, the exact verticals.
    for (int i = 0; i < 100; i++) camera_apply_mouse(0, 10000);
    EXPECT_FLOAT_EQ(camera_rot_y, 3.14f);
    for (int i = 0; i < 100; i++) camera_apply_mouse(0, -10000);
    EXPECT_FLOAT_EQ(camera_rot_y, 0.005f);
    for (int i = 0; i < 1000; i++) {
        // 977 pixels are 1.954 rad, which does not divide a full turn evenly, so the 1000 steps
        // cross the wrap at many different angles, over about 311 turns.
        camera_apply_mouse(977, 0);
        ASSERT_GE(camera_rot_x, 0);
        ASSERT_LE(camera_rot_x, 6.283f);
    }
    float before = camera_rot_x;
    camera_apply_mouse(-100, 0);
    // Moving the mouse left raises the yaw: -100 pixels give +0.2 rad.
    EXPECT_NEAR(camera_rot_x - before, 0.2f, 1e-4);

    // Aiming down the sights halves the turn.
    camera_mode = CAMERAMODE_FPS;
    match.players[0].held_tool = TOOL_GUN;
    // The held gun and the secondary fire bit together count as aiming; the same -100 pixels now
    // turn 0.1 rad, from 1 to 1.1.
    match.players[0].input_fire = FIRE_SECONDARY;
    camera_rot_x = 1;
    camera_apply_mouse(-100, 0);
    EXPECT_NEAR(camera_rot_x, 1.1f, 1e-4);
}

TEST(Camera, SelectionViewLooksStraightDownOntoTheMapCentre) {
    reset_world();
    camera_mode = CAMERAMODE_SELECTION;
    camera_update_with(1 / 60.0f, NO_INPUT, 1);
    float view[4][4], out[3];
    camera_view_matrix(view);
    // The eye itself must land on the eye-space origin, and the point 79 below it straight ahead
    // at z -79; any tilt would show up in x or y.
    const float eye[3] = {256, 79, 256}, below[3] = {256, 0, 256};
    transform(view, eye, out);
    EXPECT_NEAR(out[0], 0, 1e-4);
    EXPECT_NEAR(out[1], 0, 1e-4);
    EXPECT_NEAR(out[2], 0, 1e-4);
    transform(view, below, out);
    EXPECT_NEAR(out[0], 0, 1e-3);
    EXPECT_NEAR(out[1], 0, 1e-3);
    EXPECT_NEAR(out[2], -79, 1e-3); // in front of the camera
}

TEST(Camera, FirstPersonViewLooksAlongTheAngles) {
    reset_world();
    camera_mode = CAMERAMODE_SPECTATOR;
    camera_x = 100;
    camera_y = 40;
    camera_z = 100;
    camera_rot_x = 0; // yaw 0, horizontal: looking along world +z
    camera_rot_y = 1.57075f;
    float view[4][4], out[3];
    camera_view_matrix(view);
    const float ahead[3] = {100, 40, 110};
    transform(view, ahead, out);
    EXPECT_NEAR(out[0], 0, 1e-3);
    EXPECT_NEAR(out[1], 0, 1e-2);
    EXPECT_NEAR(out[2], -10, 1e-3);
}

TEST(Camera, SpectatorStopsOnTheBlockedAxisOnly) {
    reset_world();
    // The map's third coordinate counts downwards, so the camera's height of 33 is near layer 30,
    // well inside the wall's layers 20 to 39. The wall is also long enough in the other direction
    // for the slide.
    for (int y = 90; y < 200; y++)
        for (int z = 20; z < 40; z++) voxelmap_set(&map, 105, y, z, 0x808080); // a wall at x = 105
    camera_mode = CAMERAMODE_SPECTATOR;
    camera_x = 102;
    camera_y = 33;
    camera_z = 100;
    camera_rot_x = 0.7854f; // between +x and +z
    camera_rot_y = 1.57075f;
    CameraInput forward = {};
    forward.forward = true;
    float start_z = camera_z;
    for (int i = 0; i < 120; i++) camera_update_with(1 / 60.0f, forward, 1 + i / 60.0f);
    // The camera keeps 0.4 clear of the wall's face at 105. The lower bound shows that it did
    // travel from 102 up to the wall.
    EXPECT_LT(camera_x, 105 - 0.4f + 1e-3);
    EXPECT_GT(camera_x, 104);
    EXPECT_GT(camera_z, start_z + 20); // slid along the wall
}

TEST(Camera, FollowSearchKeepsItsTargetWhenNobodyQualifies) {
    reset_world();
    match.players[0].team = 0; // the local player, not in the game: nobody qualifies
    match.players[7].connected = true;
    match.players[7].team = 1; // the other team never qualifies
    follow_player = 7;
    camera_follow_search();
    EXPECT_EQ(follow_player, 7);
    match.players[9].connected = true;
    match.players[9].team = 0;
    camera_follow_search();
    EXPECT_EQ(follow_player, 9);
    // A spectator follows anyone in a team.
    match.players[0].connected = true;
    match.players[0].team = -1;
    follow_player = 1;
    camera_follow_search();
    // Players 7 and 9 both qualify now, and 7 comes first in id order. The local player, connected
    // but in no team, is not chosen.
    EXPECT_EQ(follow_player, 7);
}

TEST(Camera, DeathFlightComesToRestInBodyView) {
    reset_world();
    camera_mode = CAMERAMODE_DEATH;
    camera_x = 256;
    camera_y = 5;
    camera_z = 256;
    death_velocity[0] = 3;
    death_velocity[1] = 0;
    death_velocity[2] = 0;
    match.players[0].connected = true;
    float now = 1;
    // The cap of 1200 steps, 20 simulated seconds, makes a flight that never settles fail the mode
    // check below instead of looping forever.
    for (int i = 0; i < 60 * 20 && camera_mode == CAMERAMODE_DEATH; i++) {
        now += 1 / 60.0f;
        camera_update_with(1 / 60.0f, NO_INPUT, now);
        ASSERT_GT(camera_y, 1.0f); // never falls through the floor
    }
    EXPECT_EQ(camera_mode, CAMERAMODE_BODYVIEW);
}

TEST(Camera, FirstPersonTurnsKeysIntoInputBitsAndJumpRequests) {
    reset_world();
    camera_mode = CAMERAMODE_FPS;
    Player& p = match.players[0];
    p.connected = true;
    // pos and pos_smooth get the same values here and below, so the expected eye height does not
    // depend on smoothing between them.
    p.pos[0] = p.pos_smooth[0] = 250;
    p.pos[1] = p.pos_smooth[1] = 2.2f;
    p.pos[2] = p.pos_smooth[2] = 250;
    p.held_tool = TOOL_GUN;
    local_player.ammo_clip = 10;
    CameraInput in = {};
    in.forward = in.left = in.jump = in.sprint = true;
    camera_update_with(1 / 60.0f, in, 1);
    EXPECT_EQ(p.input_keys, INPUT_FORWARD | INPUT_LEFT | INPUT_JUMP | INPUT_SPRINT);
    EXPECT_TRUE(p.jump_request);
    EXPECT_TRUE(p.alive);
    // The eye sits 1.1 above the player's position.
    EXPECT_FLOAT_EQ(camera_y, 2.2f + 1.1f);

    // The movement flags in the input stay set, so the zero bits below come from the open chat
    // alone.
    in.chat_open = true;
    camera_update_with(1 / 60.0f, in, 1.1f);
    EXPECT_EQ(p.input_keys, 0);
    EXPECT_EQ(p.input_fire, 0);
}

TEST(Camera, EmptyToolsFallBackAlongTheChain) {
    reset_world();
    camera_mode = CAMERAMODE_FPS;
    Player& p = match.players[0];
    p.connected = true;
    p.held_tool = TOOL_GRENADE;
    // With grenades, ammunition and blocks all at zero, one update must run through to the spade,
    // which needs no supply.
    local_player.grenades = 0;
    local_player.ammo_clip = local_player.ammo_reserve = 0;
    local_player.blocks = 0;
    camera_update_with(1 / 60.0f, NO_INPUT, 5);
    EXPECT_EQ(p.held_tool, TOOL_SPADE);
    // The previous tool is the last one tried on the way, not the grenade the player started with.
    EXPECT_EQ(local_player.tool_previous, TOOL_BLOCK);
    EXPECT_TRUE(p.item_switching);
}

TEST(Camera, ASwitchAnimationEndsAndTheToggledAimThenHolds) {
    reset_world();
    camera_mode = CAMERAMODE_FPS;
    settings.hold_down_sights = 0;
    Player& p = match.players[0];
    p.connected = true;
    p.held_tool = TOOL_GUN;
    local_player.ammo_clip = 10;
    auto step = [&](float now, const CameraInput& in = NO_INPUT) { camera_update_with(1 / 60.0f, in, now); };
    // A tool change at 1 s: the toggled aim waits while it animates, and holds once it has ended.
    p.item_switch_time = p.item_switch_time_view = 1;
    p.item_switching = true;
    aim_toggled = true;
    // Steps take absolute times: this one falls 0.02 s before the animation's end, the next
    // exactly on it.
    step(1.0f + ITEM_SWITCH_DURATION - 0.02f);
    EXPECT_TRUE(p.item_switching);
    step(1.0f + ITEM_SWITCH_DURATION);
    EXPECT_FALSE(p.item_switching);
    // No button is down in this input, so the aim bit can only come from aim_toggled.
    EXPECT_EQ(p.input_fire, FIRE_SECONDARY);
    aim_toggled = false;

    // Sprint lowers the gun; once released the lowering animates once and ends for good.
    CameraInput sprint = {};
    sprint.sprint = true;
    for (float t = 3; t < 4; t += 1 / 60.0f) step(t, sprint);
    EXPECT_FALSE(p.item_switching);
    // The first step without sprint starts the animation; it did not run during the second of
    // sprinting.
    step(4);
    EXPECT_TRUE(p.item_switching);
    for (float t = 4; t < 4.4f; t += 1 / 60.0f) step(t);
    EXPECT_TRUE(p.item_switching);
    // Stepping on to 6 s, well past the end, would also catch an animation that keeps restarting.
    for (float t = 4.4f; t < 6; t += 1 / 60.0f) step(t);
    EXPECT_FALSE(p.item_switching);
}

TEST(Camera, StandingUpNeedsRoomAboveOnTheGroundButNotInTheAir) {
    reset_world();
    camera_mode = CAMERAMODE_FPS;
    Player& p = match.players[0];
    p.connected = p.alive = true;
    p.held_tool = TOOL_SPADE;
    p.pos[0] = p.pos_smooth[0] = 100.5f;
    p.pos[2] = p.pos_smooth[2] = 100.5f;
    p.pos[1] = p.pos_smooth[1] = 10;
    // The crouch bit left from the previous input is what the update compares with the released
    // keys.
    p.input_keys = INPUT_CROUCH;
    CameraInput released = {};

    // A ceiling where the raised head would go keeps the crouch.
    int ceiling = int(63 - (10 + 0.9f + 1.35f));
    // The raised head would be at 10 + 0.9 + 1.35 = 12.25, and 63 - 12.25 = 50.75 truncates to
    // layer 50. The player at 100.5, 100.5 stands in column 100, 100.
    voxelmap_set(&map, 100, 100, ceiling, 0x808080);
    camera_update_with(1 / 60.0f, released, 1);
    EXPECT_TRUE(p.input_keys & INPUT_CROUCH);
    EXPECT_FLOAT_EQ(p.pos[1], 10);

    // Without it the player rises by 0.9.
    voxelmap_remove(&map, 100, 100, ceiling);
    // The blocked attempt left the crouch bit set, so this update tries again by itself, and the
    // whole rise from 10 to 10.9 happens in one step.
    camera_update_with(1 / 60.0f, released, 1.1f);
    EXPECT_FALSE(p.input_keys & INPUT_CROUCH);
    EXPECT_FLOAT_EQ(p.pos[1], 10.9f);

    // In the air the legs extend downwards: the crouch ends and nothing moves.
    p.input_keys = INPUT_CROUCH;
    p.airborne = true;
    camera_update_with(1 / 60.0f, released, 1.2f);
    EXPECT_FALSE(p.input_keys & INPUT_CROUCH);
    EXPECT_FLOAT_EQ(p.pos[1], 10.9f);
}
