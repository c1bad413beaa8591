// SPDX-License-Identifier: GPL-3.0-or-later
// Hit boxes drawn over the players they belong to: a standing and a crouching remote player on the
// sample map from the front and the side, each box outlined in its part's colour over the drawn models.
// The pictures are what to look at when the boxes and the models are compared; the test also casts the
// camera ray through the middle of every drawn box and expects the hit test to name that box's part, so
// that the outlines are the boxes the shots are tested against.
//
// GRAVELWING_WRITE_REFERENCES=1 rewrites the pictures in tests/game/reference/; look at each one.
#include "app/render.h"
#include "core/clock.h"
#include "core/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/support/player_scene.h"
#include "game/weapons.h"
#include "gfx/font.h"
#include "net/network.h"
#include "render/matrix.h"
#include "render/model.h"
#include "support/gl_context.h"
#include "support/reference_image.h"
#include "support/sample_world.h"
#include "ui/hud.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Part colours of the outlines: head yellow, torso cyan, legs magenta, arms orange.
const uint8_t PART_COLOR[PART_COUNT][3] = {
    {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 0, 255}, {255, 128, 0}};

class HitBoxes : public PlayerScene {
  protected:
    // The world pass's projection and view, as the frame uses them.
    static void world_matrices(mat4 both) {
        mat4 projection, view;
        glm_perspective(matrix_world_fov(false), float(settings.xres) / float(settings.yres), 0.1f,
                        settings.render_distance + 64, projection);
        glm_mat4_identity(view);
        camera_view_matrix(view);
        glm_mat4_mul(projection, view, both);
    }

    // Window pixel (x right, y down) of a world point.
    static void project(const float p[3], float* px, float* py) {
        mat4 both;
        world_matrices(both);
        vec4 in = {p[0], p[1], p[2], 1}, out;
        glm_mat4_mulv(both, in, out);
        *px = (out[0] / out[3] * 0.5f + 0.5f) * W;
        *py = (0.5f - out[1] / out[3] * 0.5f) * H;
    }

    // The frame with the players, then every listed player's boxes outlined over everything.
    static std::vector<uint8_t> frame_with_boxes(std::initializer_list<int> ids) {
        render_frame();
        mat4 both;
        world_matrices(both);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&both[0][0]);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glLineWidth(1);
        glBegin(GL_LINES);
        for (int id : ids) {
            PlayerPose pose;
            player_pose(id, window_time(), &pose);
            HitBoxCorners boxes[HIT_BOX_COUNT];
            player_hit_boxes(pose, boxes);
            for (const HitBoxCorners& b : boxes) {
                glColor3ubv(PART_COLOR[b.part]);
                // The 12 edges: corners that differ in one bit.
                for (int a = 0; a < 8; a++)
                    for (int bit = 1; bit < 8; bit <<= 1)
                        if (!(a & bit)) {
                            glVertex3fv(b.corner[a]);
                            glVertex3fv(b.corner[a | bit]);
                        }
            }
        }
        glEnd();
        glColor3f(1, 1, 1);
        glEnable(GL_DEPTH_TEST);
        std::vector<uint8_t> img = gl_read_image(W, H);
        glfwSwapBuffers(window);
        return img;
    }

    // Spectator camera `distance` blocks from the spot along -`yaw`, at eye height, looking at it.
    static void camera_at(float yaw, float distance) {
        camera_mode = CAMERAMODE_SPECTATOR;
        camera_x = SPOT_X - cosf(yaw) * distance;
        camera_z = SPOT_Z - sinf(yaw) * distance;
        camera_y = GROUND + 1.6f;
        camera_rot_x = atan2f(cosf(yaw), sinf(yaw));
        camera_rot_y = 1.72f;
    }
};

TEST_F(HitBoxes, OutlinedOverAStandingAndACrouchingPlayer) {
    struct View {
        const char* name;
        float yaw; // the camera looks along this direction
    } views[] = {{"hitboxes_front", 0}, {"hitboxes_side", float(M_PI) / 2}};
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        camera_at(v.yaw, 4);
        game_reset_players();
        match.players[0].team = -1;
        // Both face -x: the camera in the front view, and side by side across the side view (their
        // left sides towards it).
        float across[2] = {-sinf(v.yaw) * 1.2f, cosf(v.yaw) * 1.2f};
        place_player(1, 0, SPOT_X - across[0], SPOT_Z - across[1], float(M_PI), false);
        place_player(2, 1, SPOT_X + across[0], SPOT_Z + across[1], float(M_PI), true);
        std::vector<uint8_t> img = frame_with_boxes({1, 2});
        expect_matches_reference(img, W, H, REFERENCE_DIR, v.name);

        // The camera ray through the middle of each drawn box meets that box's part (or one in front
        // of it on the way).
        const float eye[3] = {camera_x, camera_y, camera_z};
        for (int id : {1, 2}) {
            PlayerPose pose;
            player_pose(id, window_time(), &pose);
            HitBoxCorners boxes[HIT_BOX_COUNT];
            player_hit_boxes(pose, boxes);
            for (const HitBoxCorners& b : boxes) {
                float middle[3] = {0, 0, 0};
                for (const auto& c : b.corner)
                    for (int k = 0; k < 3; k++) middle[k] += c[k] / 8;
                float dir[3], length = 0;
                for (int k = 0; k < 3; k++) dir[k] = middle[k] - eye[k], length += dir[k] * dir[k];
                length = sqrtf(length);
                for (float& d : dir) d /= length;
                PlayerHitParts parts;
                ASSERT_TRUE(player_hit_test(pose, eye, dir, &parts));
                EXPECT_TRUE(parts.hit[b.part]) << "player " << id << " part " << b.part;
                EXPECT_LE(parts.distance[b.part], length);
            }
        }
    }
}

} // namespace
