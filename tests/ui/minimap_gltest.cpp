// SPDX-License-Identifier: GPL-3.0-or-later
// The minimap and the large map on the riverside sample map with both bases, intels, players and
// tracers, against reference pictures; and the maps in windows too small to hold them.
//
// GRAVELWING_WRITE_REFERENCES=1 rewrites the pictures in tests/ui/reference/ instead of comparing; look at
// every one before committing it.
#include "core/config.h"
#include "core/file.h"
#include "game/actions.h"
#include "game/camera.h"
#include "game/particle.h"
#include "game/player.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "render/chunk.h"
#include "render/chunk_mesh.h"
#include "render/matrix.h"
#include "ui/minimap.h"
#include "world/map.h"

#include "support/gl_context.h"
#include "support/reference_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 800, H = 600;
const std::string REFERENCE_DIR = std::string(GW_SOURCE_DIR) + "/tests/ui/reference/";

// The overview of the riverside map as the chunk pipeline paints it, uploaded in one piece.
void paint_overview() {
    VoxelMap sample{};
    size_t length = 0;
    char* bytes = file_load((std::string(GW_SOURCE_DIR) + "/resources/maps/riverside.vxl").c_str(), &length);
    ASSERT_EQ(voxelmap_create(&sample, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, bytes, length), 1);
    free(bytes);
    ChunkWindow window;
    chunk_window_init(&window);
    uint8_t chunk[16 * 16 * 4];
    std::vector<uint8_t> pixels(512 * 512 * 4);
    for (int cy = 0; cy < 512; cy += 16)
        for (int cx = 0; cx < 512; cx += 16) {
            chunk_window_copy(&window, &sample, cx, cy);
            chunk_overview_pixels(&window, chunk);
            for (int row = 0; row < 16; row++)
                memcpy(pixels.data() + 4 * (size_t(cy + row) * 512 + size_t(cx)), chunk + 64 * row, 64);
        }
    chunk_window_free(&window);
    voxelmap_free(&sample);
    glBindTexture(GL_TEXTURE_2D, tex_map_overview.gl_name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void add_player(int id, int team, float x, float z, float heading) {
    Player& p = match.players[id];
    p.connected = p.alive = true;
    p.team = int8_t(team);
    p.pos[0] = x, p.pos[1] = 20, p.pos[2] = z;
    p.orientation[0] = cosf(heading), p.orientation[2] = sinf(heading);
}

void add_tracer(float x, float z, float dx, float dz) {
    Tracer t{};
    t.pos[0] = x, t.pos[1] = 30, t.pos[2] = z;
    t.velocity[0] = dx, t.velocity[2] = dz;
    locked_array_add(&tracers, t);
}

class MinimapDraw : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        settings_defaults(&settings);
        ASSERT_TRUE(gl_context_open(W, H));
        font_discard_all(); // fonts another suite baked in its own, closed context
        texture_init();
        font_init();
        effects_init();
        paint_overview();
    }
    static void TearDownTestSuite() {
        font_discard_all(); // baked in this context; the next suite's context has none of them
        gl_context_close();
    }

    // A match on the riverside map: the blue base in the west, the green one in the east; the local
    // player (blue) near the west bank with two team-mates, three enemies, the green intel lying in the
    // green base and the blue one carried away.
    void SetUp() override {
        match = Match{};
        memset(key_state, 0, sizeof key_state);
        locked_array_clear(&tracers);
        const uint8_t blue[3] = {40, 90, 230}, green[3] = {40, 200, 60};
        memcpy(match.team_0.color, blue, 3);
        memcpy(match.team_1.color, green, 3);
        match.ctf.base[0][0] = 72, match.ctf.base[0][1] = 256;
        match.ctf.base[1][0] = 440, match.ctf.base[1][1] = 256;
        match.ctf.intel[1].pos[0] = 446, match.ctf.intel[1].pos[1] = 262, match.ctf.intel[1].pos[2] = 51;
        match.ctf.intel_flags = 1; // the blue intel is carried
        match.ctf.intel[0].carrier = 9;
        local_player.id = 2;
        add_player(2, 0, 120, 240, 0);
        add_player(5, 0, 150, 220, 1.2f);
        add_player(6, 0, 300, 100, -0.6f);
        add_player(9, 1, 170, 260, 3.0f);
        add_player(10, 1, 400, 300, 2.0f);
        add_player(11, 1, 420, 200, -2.4f);
        add_tracer(140, 250, 1, 0.2f);
        add_tracer(330, 380, -0.5f, 1);
        camera_mode = CAMERAMODE_FPS;
        camera_x = 120, camera_z = 240, camera_rot_x = 0.8f;
    }
    void TearDown() override { locked_array_clear(&tracers); }

    void expect_frame(const char* name) {
        glClearColor(0.25f, 0.45f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        matrix_begin_2d();
        minimap_draw(float(W) / 800, float(H) / 600);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, name);
    }
};

TEST_F(MinimapDraw, MinimapFollowsTheCameraWithObjectivesOnItsBorder) {
    expect_frame("minimap_follows_camera");
}

// Near the world's west edge the minimap shows the east edge's columns on its left.
TEST_F(MinimapDraw, MinimapWrapsAtTheWorldsEdge) {
    camera_x = 10, camera_z = 256;
    match.players[2].pos[0] = 10, match.players[2].pos[2] = 256;
    expect_frame("minimap_wraps");
}

TEST_F(MinimapDraw, LargeMapShowsTheWholeWorld) {
    key_state[action::view_map] = 1;
    expect_frame("minimap_large_map");
}

TEST_F(MinimapDraw, SpectatorSeesEveryTeamInTerritoryControl) {
    key_state[action::view_map] = 1;
    camera_mode = CAMERAMODE_SPECTATOR;
    match.players[2].team = -1;
    match.gamemode = GAMEMODE_TC;
    match.tc.territory_count = 5;
    for (int i = 0; i < 5; i++)
        match.tc.territories[i] = {{float(90 + 80 * i), float(150 + 50 * (i % 2)), 40}, int8_t(i % 3 - 1)};
    expect_frame("minimap_spectator_territories");
}

// Windows down to one pixel: the maps draw outside the window without an error.
TEST_F(MinimapDraw, TinyWindowsDrawWithoutErrors) {
    for (int size : {1, 2, 17}) {
        glViewport(0, 0, size, size);
        settings.xres = settings.yres = size;
        for (int large : {0, 1}) {
            key_state[action::view_map] = large;
            matrix_begin_2d();
            minimap_draw(float(size) / 800, float(size) / 600);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << size;
        }
    }
    glViewport(0, 0, W, H);
    settings.xres = W, settings.yres = H;
}

} // namespace
