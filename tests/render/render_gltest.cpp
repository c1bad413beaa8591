// SPDX-License-Identifier: GPL-3.0-or-later
// The frame renderer on a sample map, from fixed camera positions, against reference pictures.
//
// GRAVELWING_WRITE_REFERENCES=1 rewrites the pictures in tests/render/reference/ instead of comparing;
// look at every rewritten picture before committing it.
#include "app/render.h"

#include "core/config.h"
#include "core/file.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/weapons.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "render/chunk.h"
#include "render/falling_mesh.h"
#include "render/matrix.h"
#include "render/model.h"
#include "render/tesselator.h"
#include "support/gl_context.h"
#include "support/reference_image.h"
#include "support/sample_world.h"
#include "ui/hud.h"
#include "world/collapse.h"
#include "world/map.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

// Every draw call of the program passes here (the test program is linked with --wrap for these).
int gl_draw_calls = 0;
extern "C" {
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void __real_glCallList(GLuint list);
void __real_glBegin(GLenum mode);
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    gl_draw_calls++;
    __real_glDrawArrays(mode, first, count);
}
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    gl_draw_calls++;
    __real_glDrawElements(mode, count, type, indices);
}
void __wrap_glCallList(GLuint list) {
    gl_draw_calls++;
    __real_glCallList(list);
}
void __wrap_glBegin(GLenum mode) {
    gl_draw_calls++;
    __real_glBegin(mode);
}
}

namespace {

constexpr int W = 400, H = 300;
const std::string REFERENCE_DIR = std::string(GW_SOURCE_DIR) + "/tests/render/reference/";

using Image = std::vector<uint8_t>;

// Topmost solid cell of a column as a world height (the height of its top face is this + 1).
int surface_height(int x, int y) {
    std::shared_lock lock(map_lock);
    for (int z = 0; z < int(MAP_DEPTH); z++)
        if (voxelmap_is_solid(&map, x, y, z)) return 63 - z;
    return -1;
}

class RenderFrame : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(sample_world_open(W, H, &hud_ingame)); }
    static void TearDownTestSuite() { gl_context_close(); }

    void SetUp() override {
        settings.smooth_fog = 0;
        settings.ambient_occlusion = 0;
        map_transfer.map_loading = false;
        camera_mode = CAMERAMODE_SPECTATOR;
        hud_current = &hud_ingame;
    }

    // Places the camera `above` blocks over the ground at (x, z), looking along yaw / polar angle.
    static void place_camera(float x, float z, float above, float yaw, float polar) {
        camera_x = x;
        camera_z = z;
        camera_y = float(surface_height(int(x), int(z)) + 1) + above;
        camera_rot_x = yaw;
        camera_rot_y = polar;
    }

    static Image frame() {
        render_frame();
        Image img = gl_read_image(W, H);
        glfwSwapBuffers(window);
        return img;
    }

    static uint32_t pixel(const Image& img, int x, int y_from_top) {
        const uint8_t* p = &img[4 * (size_t(y_from_top) * W + x)];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }

    static uint32_t fog_rgb() {
        auto byte = [](float v) { return uint32_t(lroundf(v * 255)); };
        return byte(match.fog_color[0]) | byte(match.fog_color[1]) << 8 | byte(match.fog_color[2]) << 16;
    }

    static bool near(uint32_t a, uint32_t b, int tolerance = 2) {
        for (int s = 0; s < 24; s += 8)
            if (abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > tolerance) return false;
        return true;
    }

    static void expect_matches_reference(const Image& img, const char* name) {
        ::expect_matches_reference(img, W, H, REFERENCE_DIR, name);
    }
};

TEST_F(RenderFrame, TerrainLitByDirection) {
    // Over the river bend, looking north-east across the water at the far bank.
    place_camera(190, 300, 6, 2.6f, 1.75f);
    Image img = frame();
    expect_matches_reference(img, "render_terrain");
    EXPECT_NE(pixel(img, W / 2, H - 10), fog_rgb());    // ground below the horizon
    EXPECT_TRUE(near(pixel(img, W / 2, 2), fog_rgb())); // sky above it
}

TEST_F(RenderFrame, FogTowardsTheRenderDistanceInBothModes) {
    for (int smooth : {0, 1}) {
        settings.smooth_fog = smooth;
        // High over the hills looking level along the map, so that the distance spans the whole view.
        place_camera(100, 450, 10, 3.14159f, 1.62f);
        Image img = frame();
        expect_matches_reference(img, smooth ? "render_fog_smooth" : "render_fog_texture");
        // Grass near the camera keeps its colour; the far hills take the sky's blue.
        auto blue = [&](int x, int y) { return int(pixel(img, x, y) >> 16); };
        EXPECT_LT(blue(60, 290), 100) << smooth;
        EXPECT_GT(blue(60, 190), 150) << smooth;
        // The fog's state does not leak into the 2D pass or the next frame.
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
        EXPECT_FALSE(glIsEnabled(GL_FOG));
        glActiveTexture(GL_TEXTURE1);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
        glActiveTexture(GL_TEXTURE0);
    }
}

TEST_F(RenderFrame, TerrainContinuesBeyondTheMapEdge) {
    // At x = 2 looking west: everything left of the camera lies in the wrapped copy of column 511 on.
    place_camera(2, 250, 4, -3.14159f / 2, 1.7f);
    Image img = frame();
    expect_matches_reference(img, "render_wrap");
    int ground = 0;
    for (int x = 0; x < W; x += 8) ground += !near(pixel(img, x, H - 20), fog_rgb(), 6);
    EXPECT_GT(ground, W / 8 * 9 / 10);
}

TEST_F(RenderFrame, MergedFacesDrawTheSamePictures) {
    // The shipped meshing: equal faces merged, and only the faces and quarters that can be seen drawn.
    settings.greedy_meshing = 1;
    ASSERT_TRUE(sample_world_remesh());
    place_camera(190, 300, 6, 2.6f, 1.75f);
    expect_matches_reference(frame(), "render_terrain");
    for (int smooth : {0, 1}) {
        settings.smooth_fog = smooth;
        place_camera(100, 450, 10, 3.14159f, 1.62f);
        expect_matches_reference(frame(), smooth ? "render_fog_smooth" : "render_fog_texture");
    }
    settings.smooth_fog = 0;
    place_camera(2, 250, 4, -3.14159f / 2, 1.7f);
    expect_matches_reference(frame(), "render_wrap");
    settings.greedy_meshing = 0;
    ASSERT_TRUE(sample_world_remesh());
}

// The outline of the block about to be built frames the cell before the face under the crosshair, as
// the world's blocks are drawn: the pixels the outline changes (the same frame with the gun in hand is
// the baseline) lie on that cell's projected corners, not on the cell below or above it.
TEST_F(RenderFrame, TheBlockOutlineFramesTheCellWhereTheBlockGoes) {
    Player& p = match.players[local_player.id];
    Player saved = p;
    camera_mode = CAMERAMODE_FPS;
    p.connected = false; // no first-person item: only the outline differs between the two frames
    p.input_keys = 0;
    p.input_fire = 0;
    local_player.blocks = 50;
    local_player.damage.time = -100; // no hit indicator over the picture in the first half second
    place_camera(120.5f, 450.5f, 2.5f, 0.4f, 2.4f); // on the hills, looking down a few blocks ahead
    int cell[3];
    ASSERT_TRUE(block_target(cell));
    p.held_tool = TOOL_GUN;
    Image plain = frame();
    p.held_tool = TOOL_BLOCK;
    Image outlined = frame();
    p = saved;
    camera_mode = CAMERAMODE_SPECTATOR;

    int box[4] = {W, H, -1, -1}; // changed pixels: x0, y0, x1, y1 (from the top)
    for (int y = H / 8; y < H * 7 / 8; y++)
        for (int x = W / 8; x < W * 7 / 8; x++)
            if (pixel(plain, x, y) != pixel(outlined, x, y)) {
                box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
            }
    ASSERT_GE(box[2], 0) << "no outline drawn";

    matrix_set_world_projection(matrix_world_fov(false));
    camera_view_matrix(matrix_view);
    // The projected box of the cell `rise` cells above the target (store heights grow upward here).
    auto projected = [&](int rise, int out[4]) {
        out[0] = W, out[1] = H, out[2] = -1, out[3] = -1;
        for (int corner = 0; corner < 8; corner++) {
            vec4 world = {float(cell[0] + (corner & 1)), float(cell[1] + rise + (corner >> 1 & 1)),
                          float(cell[2] + (corner >> 2 & 1)), 1},
                 eye, clip;
            glm_mat4_mulv(matrix_view, world, eye);
            glm_mat4_mulv(matrix_projection, eye, clip);
            int x = int(std::lround((clip[0] / clip[3] + 1) / 2 * W));
            int y = int(std::lround((1 - clip[1] / clip[3]) / 2 * H));
            out[0] = std::min(out[0], x), out[1] = std::min(out[1], y);
            out[2] = std::max(out[2], x), out[3] = std::max(out[3], y);
        }
    };
    auto off_by = [&](const int a[4], const int b[4]) {
        int worst = 0;
        for (int i = 0; i < 4; i++) worst = std::max(worst, std::abs(a[i] - b[i]));
        return worst;
    };
    int at[4], below[4], above[4];
    projected(0, at);
    projected(-1, below);
    projected(1, above);
    EXPECT_LE(off_by(box, at), 2) << "outline " << box[0] << "," << box[1] << " to " << box[2] << ","
                                  << box[3] << "; cell " << at[0] << "," << at[1] << " to " << at[2] << ","
                                  << at[3];
    EXPECT_GT(off_by(box, below), 4);
    EXPECT_GT(off_by(box, above), 4);
    expect_matches_reference(outlined, "render_block_outline");
}

TEST_F(RenderFrame, CameraInsideABlockShowsOnlyTheFogColour) {
    int h = surface_height(300, 300);
    camera_x = 300.5f;
    camera_z = 300.5f;
    camera_y = float(h) - 2.5f; // store z = 63 − y, well below the surface
    for (int smooth : {0, 1}) {
        settings.smooth_fog = smooth;
        Image img = frame();
        for (int y = 0; y < H; y += 7)
            for (int x = 0; x < W; x += 7) ASSERT_EQ(pixel(img, x, y), fog_rgb()) << x << "," << y;
    }
}

TEST_F(RenderFrame, BlackWhileAMapLoadsButTheScreenStillDraws) {
    static int draw_3d_calls, draw_2d_calls;
    static float scales[2];
    draw_3d_calls = draw_2d_calls = 0;
    Hud screen = hud_ingame;
    screen.draw_3d = [] { draw_3d_calls++; };
    screen.draw_2d = [](UiContext*, float sx, float sy) {
        draw_2d_calls++;
        scales[0] = sx, scales[1] = sy;
        // A marker in the 2D pass: window pixels, origin bottom left.
        glColor3f(1, 0, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        draw_quad(0, 20, 20, 20);
        glColor3f(1, 1, 1);
    };
    hud_current = &screen;
    map_transfer.map_loading = true;
    place_camera(190, 300, 6, 2.6f, 1.75f);
    Image img = frame();
    EXPECT_EQ(draw_3d_calls, 1);
    EXPECT_EQ(draw_2d_calls, 1);
    EXPECT_FLOAT_EQ(scales[0], W / 800.0f);
    EXPECT_FLOAT_EQ(scales[1], H / 600.0f);
    EXPECT_EQ(pixel(img, 10, H - 10), 0x0000FFu);
    for (int y = 0; y < H - 30; y += 5)
        for (int x = 30; x < W; x += 5) ASSERT_EQ(pixel(img, x, y), 0u) << x << "," << y;
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)); // the 2D pass turned it off
}

TEST_F(RenderFrame, MeshedChunksPaintTheMapOverview) {
    std::vector<uint8_t> overview(size_t(TEXTURE_OVERVIEW_SIZE) * TEXTURE_OVERVIEW_SIZE * 4);
    glBindTexture(GL_TEXTURE_2D, tex_map_overview.gl_name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, overview.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    auto at = [&](int x, int z) { return &overview[4 * (size_t(z) * TEXTURE_OVERVIEW_SIZE + x)]; };
    // The 64-block grid is white; elsewhere the top block's colour, opaque.
    const uint8_t white[4] = {255, 255, 255, 255};
    EXPECT_EQ(memcmp(at(64, 100), white, 4), 0);
    EXPECT_EQ(memcmp(at(100, 128), white, 4), 0);
    int coloured = 0;
    for (int z = 1; z < 64; z += 5)
        for (int x = 1; x < 64; x += 5) coloured += at(x, z)[3] == 255 && memcmp(at(x, z), white, 4) != 0;
    EXPECT_EQ(coloured, 13 * 13);
}

TEST_F(RenderFrame, ZoomNeedsAnAimingGunHolderWhoDoesNotSprint) {
    Player& p = match.players[local_player.id];
    Player saved = p;
    camera_mode = CAMERAMODE_FPS;
    p.connected = p.alive = true;
    p.held_tool = TOOL_GUN;
    p.input_fire = FIRE_SECONDARY;
    p.input_keys = 0;
    EXPECT_TRUE(render_zoomed());
    p.input_keys = INPUT_SPRINT;
    EXPECT_FALSE(render_zoomed());
    p.input_keys = 0;
    p.held_tool = TOOL_BLOCK;
    EXPECT_FALSE(render_zoomed());
    p.held_tool = TOOL_GUN;
    p.alive = false;
    EXPECT_FALSE(render_zoomed());
    p.alive = true;
    camera_mode = CAMERAMODE_SPECTATOR; // a free camera views nobody
    follow_first_person = false;
    EXPECT_FALSE(render_zoomed());
    p = saved;
}

float effects_clock() {
    return 100.0f;
}

// The effect lists, the particle batch and the models, as start-up makes them; once per process.
void effects_ready() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    models_init();
    effects_init();
    grenades_init();
    collapse_queues_init();
    tesselator_create(&particle_tesselator, VERTEX_FLOAT, false);
}

// Everything the world pass draws besides the chunks, in front of the camera over the river: cube
// particles in one batch, a cartridge case, a tracer, a grenade and a translucent falling structure.
TEST_F(RenderFrame, EffectsShowInFrontOfTheWorld) {
    effects_ready();
    effect_clock = effects_clock;
    place_camera(190, 300, 6, 2.6f, 1.75f);
    // A point `ahead` blocks along the view, moved `right` blocks to the side and `up` blocks up.
    float dir[3];
    camera_direction(dir);
    const float side[3] = {-dir[2], 0, dir[0]};
    const float eye[3] = {camera_x, camera_y, camera_z};
    auto at = [&](float ahead, float right, float up, float out[3]) {
        for (int i = 0; i < 3; i++) out[i] = eye[i] + dir[i] * ahead + side[i] * right;
        out[1] += up;
    };

    const uint32_t colours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF}; // red low
    for (int i = 0; i < 4; i++) {
        Particle p = {};
        at(6, -2.2f + 0.5f * float(i), 0.9f, p.pos);
        p.type = PARTICLE_CUBE;
        p.size = 0.4f;
        p.created = 100;
        p.color = colours[i];
        particle_add(p);
    }
    Particle casing = {};
    at(3, 0.6f, 0.4f, casing.pos);
    casing.type = 0;
    casing.size = 0.1f; // a casing also lives until its scaled size is gone
    casing.orientation[0] = side[0], casing.orientation[2] = side[2];
    casing.created = 100;
    particle_add(casing);

    Tracer tracer = {};
    at(5, 0.8f, -0.3f, tracer.pos);
    for (int i = 0; i < 3; i++) tracer.velocity[i] = tracer.origin[i] = 0;
    tracer.velocity[0] = dir[0] * 8 + side[0] * 3, tracer.velocity[2] = dir[2] * 8 + side[2] * 3;
    tracer.created = 100;
    locked_array_add(&tracers, tracer);

    float grenade_at[3];
    at(3, -0.5f, -0.2f, grenade_at);
    const float still[3] = {0, 0, 0};
    grenade_add(grenade_at, still, 3, 100);

    // A 3 × 2 × 2 piece, red on top of grey, tipped over a little.
    FallingStructure s = {};
    hashtable_create(&s.voxels, 256);
    s.voxels.hash = hash_int;
    s.voxels.compare = compare_int;
    for (int x = 0; x < 3; x++)
        for (int h = 0; h < 2; h++)
            for (int z = 0; z < 2; z++)
                hashtable_insert(&s.voxels, collapse_pack(x, h, z), h ? 0x2020D0u : 0x909090u);
    s.centre[0] = 1.5f, s.centre[1] = 1.0f, s.centre[2] = 1.0f;
    at(9, 2.5f, 1.5f, s.position);
    s.rotation_x = 20, s.rotation_y = 30;
    s.mesh = falling_mesh_build(&s);
    locked_array_add(&falling_structures, s);

    Image img = frame();
    expect_matches_reference(img, "render_effects");
    // The falling mesh went to the GPU at its first draw and stays there.
    EXPECT_TRUE(falling_structures.data[0].mesh->uploaded);

    falling_clear();
    effects_clear();
    grenades_clear();
    effect_clock = nullptr;
}

// 10,000 live cube particles reach the GPU as one batch: the frame makes as many draw calls as with
// one particle.
TEST_F(RenderFrame, TenThousandParticlesAreOneDrawCall) {
    effects_ready();
    effect_clock = effects_clock;
    place_camera(190, 300, 6, 2.6f, 1.75f);
    auto draws_with = [](int count) {
        effects_clear();
        for (int i = 0; i < count; i++) {
            Particle p = {};
            p.pos[0] = 195 + float(i % 100) * 0.05f, p.pos[1] = 4 + float(i / 100) * 0.05f, p.pos[2] = 292;
            p.type = PARTICLE_CUBE;
            p.size = 0.04f;
            p.created = 100;
            p.color = 0x2040FF;
            particle_add(p);
        }
        gl_draw_calls = 0;
        frame();
        return gl_draw_calls;
    };
    int one = draws_with(1), many = draws_with(10000);
    EXPECT_EQ(particle_tesselator.quad_count, 60000u);
    EXPECT_EQ(many, one);
    EXPECT_GT(one, 1); // the chunks are drawn too: the wrappers do see the calls
    effects_clear();
    effect_clock = nullptr;
}

TEST(RenderCameraCell, FloorsSoTheEdgeWrapsAndAboveIsAir) {
    const struct {
        float x, height, z;
        int cell[3];
    } cases[] = {
        {10.5f, 10.5f, 20.9f, {10, 20, 52}},
        {-0.5f, 30.0f, 511.5f, {-1, 511, 33}},
        {3.0f, 63.5f, 3.0f, {3, 3, -1}},
    };
    for (const auto& c : cases) {
        int cell[3];
        render_camera_cell(c.x, c.height, c.z, cell);
        EXPECT_EQ(cell[0], c.cell[0]);
        EXPECT_EQ(cell[1], c.cell[1]);
        EXPECT_EQ(cell[2], c.cell[2]);
    }
}

} // namespace
