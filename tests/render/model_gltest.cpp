// SPDX-License-Identifier: GPL-3.0-or-later
// Models drawn through OpenGL: team colours in both styles and after a change, rebuilding after a style
// change, empty models.
//
// GRAVELWING_MODEL_PICTURES=DIR also writes every shipped model, drawn in both styles, to DIR/models.png.
#include "render/model.h"

#include "core/config.h"
#include "render/matrix.h"
#include "support/gl_context.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Draws KV6 models through a real OpenGL context and checks the result by reading pixels back. A
// cube file built in memory goes through kv6_parse, begin_frame sets up the view, kv6_render
// builds the meshes on first use and draws them, and the centre pixel tells which colour arrived.
// The context, the settings and model_team_color_hook are shared by the whole suite, so a test
// that changes one puts it back before it ends.
constexpr int W = 200, H = 200;

// Every team but 0 gives blue here, so the black expected for team −1 has to come from the
// renderer and not from this hook.
uint32_t test_team_color(int team) {
    return team == 0 ? 0x0000FFu : 0xFF0000u; // team 0 red, team 1 blue (R | G << 8 | B << 16)
}

// A 6 × 6 × 6 cube of team voxels with its pivot at its centre; only surface voxels, as files keep them.
std::vector<uint8_t> team_cube_file() {
    // Sizes, pivot and voxel count come first, then the 8-byte voxel records, the 32-bit counts
    // per x slice and the 16-bit counts per (x, y) column. Records and counts are collected
    // separately in one pass because the total must be written before either of them.
    const int n = 6;
    std::vector<uint8_t> records, columns;
    std::vector<uint32_t> slices(n, 0);
    uint32_t count = 0;
    for (int x = 0; x < n; x++)
        for (int y = 0; y < n; y++) {
            uint16_t in_column = 0;
            for (int zpos = 0; zpos < n; zpos++) {
                // One bit for each exposed side: 1 and 2 for the x ends, 4 and 8 for the y ends,
                // 16 for the top, 32 for the bottom. Voxel (0, 0, 0) gets 1 + 4 + 16 = 21.
                uint8_t vis = (x == 0) | (x == n - 1) << 1 | (y == 0) << 2 | (y == n - 1) << 3 |
                              (zpos == 0) << 4 | (zpos == n - 1) << 5;
                // Enclosed voxels are left out of the counts too: the 20 outer columns keep 6
                // voxels, the 16 inner ones only top and bottom, 120 + 32 = 152 in all.
                if (!vis) continue;
                // Colour 0, 0, 0 is what marks a voxel as team coloured.
                records.insert(records.end(), {0, 0, 0, 128, uint8_t(zpos), 0, vis, 255});
                in_column++, count++, slices[size_t(x)]++;
            }
            columns.push_back(uint8_t(in_column)), columns.push_back(uint8_t(in_column >> 8));
        }
    std::vector<uint8_t> b = {'K', 'v', 'x', 'l', n, 0, 0, 0, n, 0, 0, 0, n, 0, 0, 0};
    auto put_f = [&](float f) {
        uint8_t raw[4];
        memcpy(raw, &f, 4);
        b.insert(b.end(), raw, raw + 4);
    };
    put_f(3), put_f(3), put_f(3);
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(count >> (8 * i)));
    b.insert(b.end(), records.begin(), records.end());
    for (uint32_t s : slices)
        for (int i = 0; i < 4; i++) b.push_back(uint8_t(s >> (8 * i)));
    b.insert(b.end(), columns.begin(), columns.end());
    return b;
}

class ModelDraw : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        settings_defaults(&settings);
        ASSERT_TRUE(gl_context_open(W, H));
        // glGetString needs a current context, so this has to follow gl_context_open.
        drawbuffer_gl_above_1 =
            drawbuffer_version_above_1(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
        model_team_color_hook = test_team_color;
    }
    static void TearDownTestSuite() {
        model_team_color_hook = nullptr;
        gl_context_close();
    }

    // Clears to grey and sets a camera 3 units in front of the origin, looking at it.
    void begin_frame(float distance = 3) {
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glm_perspective(1.0f, 1.0f, 0.1f, 100.0f, matrix_projection);
        matrix_upload_projection();
        vec3 eye = {0, 0.5f, distance}, centre = {0, 0, 0}, up = {0, 1, 0};
        glm_lookat(eye, centre, up, matrix_view);
        glm_mat4_identity(matrix_model);
        matrix_upload();
        // The fourth component 0 makes this a directional light. OpenGL transforms it by the
        // modelview matrix current at this call, so the camera has to be uploaded first.
        const float light0[4] = {0, -1, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, light0);
        model_light_at(-1, -1, -1);
    }
};

TEST_F(ModelDraw, TeamVoxelsShowTheTeamColourInBothStyles) {
    std::vector<uint8_t> bytes = team_cube_file();
    Kv6Model cube{};
    ASSERT_TRUE(kv6_parse(&cube, bytes.data(), bytes.size(), "cube", 0.1f));
    for (int points : {0, 1}) {
        // The style changes between rounds without a release, so kv6_render itself has to notice
        // that the meshes were built for the other style and rebuild them.
        settings.point_models = points;
        for (int team : {0, 1, -1}) {
            SCOPED_TRACE(testing::Message() << "points " << points << " team " << team);
            begin_frame();
            kv6_render(&cube, team);
            EXPECT_TRUE(cube.meshes_built);
            EXPECT_EQ(cube.built_as_points, points == 1);
            // The cube is 6 × 0.1 = 0.6 units wide with its pivot at the origin, where the camera
            // looks, so the centre pixel lies on it.
            uint32_t c = gl_read_pixel(W / 2, H / 2);
            int r = c & 255, g = (c >> 8) & 255, b = (c >> 16) & 255;
            if (team == 0) {
                // Lighting dims the colour by an amount this test leaves open, hence a lower
                // bound; channels that are zero in the team colour stay exactly zero under any
                // light.
                EXPECT_GT(r, 40);
                EXPECT_EQ(g, 0);
                EXPECT_EQ(b, 0);
            } else if (team == 1) {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(g, 0);
                EXPECT_GT(b, 40);
            } else {
                EXPECT_EQ(c, 0u); // black, not the grey behind
            }
        }
    }
    kv6_release(&cube);
    EXPECT_FALSE(cube.meshes_built);
    settings.point_models = 0;
    // kv6_release drops the meshes but not the voxel array, which is freed separately.
    free(cube.voxels);
}

// The cube style keeps a mesh per team with its colour in the vertices: a team colour the server
// changes after the first draw must show at the next one, for that team only.
uint32_t changing_team0 = 0x0000FF;
uint32_t changing_team_color(int team) {
    return team == 0 ? changing_team0 : 0xFF0000u;
}

TEST_F(ModelDraw, ATeamColourChangedAfterTheFirstDrawShowsAtTheNext) {
    std::vector<uint8_t> bytes = team_cube_file();
    Kv6Model cube{};
    ASSERT_TRUE(kv6_parse(&cube, bytes.data(), bytes.size(), "cube", 0.1f));
    settings.point_models = 0;
    model_team_color_hook = changing_team_color;
    auto drawn = [&](int team) {
        begin_frame();
        kv6_render(&cube, team);
        return gl_read_pixel(W / 2, H / 2);
    };
    // Both teams are drawn before the change so that each already has a mesh with its old colour
    // in it. The two calls run in the order written.
    uint32_t red = drawn(0), blue = drawn(1);
    changing_team0 = 0x00FF00; // green
    uint32_t green = drawn(0);
    EXPECT_EQ(red & 0xFFFF00, 0u);
    EXPECT_GT(red & 255, 40u);
    EXPECT_EQ(green & 0xFF00FF, 0u) << std::hex << green;
    EXPECT_EQ(green >> 8 & 255, red & 255) << "the same light on another colour";
    // Team 1 must come out bit for bit as before, although team 0 was given new colours in
    // between.
    EXPECT_EQ(drawn(1), blue);
    model_team_color_hook = test_team_color;
    changing_team0 = 0x0000FF;
    kv6_release(&cube);
    free(cube.voxels);
}

TEST_F(ModelDraw, FailedModelDrawsNothingAndLeavesTheStateAlone) {
    const uint8_t junk[] = {'K', 'v', 'x', 'x'};
    Kv6Model broken{};
    EXPECT_FALSE(kv6_parse(&broken, junk, sizeof junk, "junk", 0.1f));
    begin_frame();
    glEnable(GL_LIGHTING);
    kv6_render(&broken, 0);
    // The clear colour of 0.5 reads back as 0x80 in each channel, so the cube's place still shows
    // bare background.
    EXPECT_EQ(gl_read_pixel(W / 2, H / 2), 0x808080u);
    EXPECT_FALSE(broken.meshes_built);
    // A real draw leaves the lighting switch as it found it.
    std::vector<uint8_t> bytes = team_cube_file();
    Kv6Model cube{};
    ASSERT_TRUE(kv6_parse(&cube, bytes.data(), bytes.size(), "cube", 0.1f));
    kv6_render(&cube, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // Drawn once with lighting on and once with it off: a draw that simply forced the switch to
    // one value would fail one of the two checks.
    glDisable(GL_LIGHTING);
    kv6_render(&cube, 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Index 0 means that every matrix pushed while drawing was popped again.
    EXPECT_EQ(matrix_stack_index, 0);
    kv6_release(&cube);
    free(cube.voxels);
}

TEST_F(ModelDraw, SavingTheSettingsRebuildsEveryModelInTheOtherStyle) {
    models_init();
    begin_frame();
    settings.point_models = 0;
    kv6_render(&model_intel, 0);
    kv6_render(&model_spade, 0);
    ASSERT_TRUE(model_intel.meshes_built);
    settings.point_models = 1;
    models_release_all(); // what saving the settings does first
    EXPECT_FALSE(model_intel.meshes_built);
    EXPECT_FALSE(model_spade.meshes_built);
    // Releasing only drops the meshes; the next draw builds them again, now from the changed
    // setting.
    kv6_render(&model_intel, 0);
    EXPECT_TRUE(model_intel.meshes_built);
    EXPECT_TRUE(model_intel.built_as_points);
    settings.point_models = 0;
    // The shipped models are globals that outlive this test, so their meshes go while the context
    // is still open.
    models_release_all();
}

TEST_F(ModelDraw, PictureOfEveryModel) {
    const char* dir = getenv("GRAVELWING_MODEL_PICTURES");
    if (!dir) GTEST_SKIP() << "set GRAVELWING_MODEL_PICTURES to write the picture";
    models_init();
    // Rounds up to whole rows: 15 models would need (15 + 6) / 7 = 3.
    const int cols = 7, rows = int(MODEL_COUNT + cols - 1) / cols;
    // Two blocks of rows, one per style, at 4 bytes a pixel. Cells without a model stay zero,
    // which is transparent.
    std::vector<uint8_t> sheet(size_t(W * cols) * H * rows * 2 * 4);
    for (int points : {0, 1}) {
        settings.point_models = points;
        for (size_t i = 0; i < MODEL_COUNT; i++) {
            const ModelEntry& e = model_table[i];
            Kv6Model* m = e.model;
            float extent = std::max({m->xsiz, m->ysiz, m->zsiz}) * m->scale;
            // The distance grows with the longest side, so small and large models fill their cells
            // about equally.
            begin_frame(extent * 1.6f + 0.2f);
            matrix_push(matrix_model);
            vec3 up = {0, 1, 0};
            glm_rotate(matrix_model, 0.6f, up); // three-quarter view from the front right
            // Moves the middle of the model's box to the origin, with file z becoming height. A
            // side of 10 with pivot 2 at scale 0.1 spans −0.2 to 0.8, and (2 − 5) × 0.1 = −0.3
            // centres it. As the translation is applied after the rotation call, the model turns
            // about its own middle.
            vec3 centre = {(m->xpivot - m->xsiz / 2.0f) * m->scale, (m->zpivot - m->zsiz / 2.0f) * m->scale,
                           (m->ypivot - m->ysiz / 2.0f) * m->scale};
            glm_translate(matrix_model, centre);
            matrix_upload();
            kv6_render(m, i % 2);
            matrix_pop(matrix_model);
            std::vector<uint8_t> img = gl_read_image(W, H);
            // With 3 rows, model 9 in the points style lands in column 2 of row 1 + 3, at pixel
            // (400, 800).
            int ox = int(i % cols) * W, oy = (int(i / cols) + points * rows) * H;
            for (int y = 0; y < H; y++)
                memcpy(&sheet[(size_t(oy + y) * W * cols + ox) * 4], &img[size_t(y) * W * 4], size_t(W) * 4);
        }
    }
    settings.point_models = 0;
    models_release_all();
    std::string path = std::string(dir) + "/models.png";
    EXPECT_EQ(lodepng_encode32_file(path.c_str(), sheet.data(), W * cols, H * rows * 2), 0u);
}

} // namespace
