// The frame renderer on a sample map, from fixed camera positions, against reference pictures.
//
// GRAVELWING_WRITE_REFERENCES=1 rewrites the pictures in tests/render/reference/ instead of comparing;
// look at every rewritten picture before committing it.
#include "app/render.h"

#include "core/config.h"
#include "core/file.h"
#include "game/camera.h"
#include "game/player.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "render/chunk.h"
#include "render/matrix.h"
#include "render/tesselator.h"
#include "support/gl_context.h"
#include "support/reference_image.h"
#include "support/sample_world.h"
#include "ui/hud.h"
#include "world/map.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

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
        return byte(fog_color[0]) | byte(fog_color[1]) << 8 | byte(fog_color[2]) << 16;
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
    Player& p = players[local_player_id];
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
