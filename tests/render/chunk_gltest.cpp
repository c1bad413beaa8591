// SPDX-License-Identifier: GPL-3.0-or-later
// The chunk pipeline's GL end: a worker's result uploaded, drawn from above and in its wrapped copy.
#include "render/chunk.h"
#include "render/matrix.h"

#include "core/config.h"
#include "game/camera.h"
#include "world/map.h"

#include "support/gl_context.h"
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

namespace {

// Meshes one coloured chunk at the far x edge of a map, passes the result through the channel to
// its upload, and reads the middle pixel of the window to see what was drawn. The fixture keeps
// one GL context open for the whole suite and aims the camera, clearing the frame for each view.
// The test runs the same course with force_displaylist off and on.
constexpr int SIZE = 64;

struct ChunkGl : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_TRUE(gl_context_open(SIZE, SIZE));
        drawbuffer_gl_above_1 =
            drawbuffer_version_above_1(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    }
    static void TearDownTestSuite() { gl_context_close(); }
    static uint32_t centre_pixel() {
        uint8_t rgba[4];
        glReadPixels(SIZE / 2, SIZE / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16;
    }
    // Camera 20 above the floor at world (x, z), looking straight down.
    static void look_down(float x, float z) {
        settings_defaults(&settings);
        settings.xres = settings.yres = SIZE;
        camera_x = x;
        camera_z = z;
        matrix_set_world_projection(matrix_world_fov(false));
        matrix_upload_projection();
        glm_mat4_identity(matrix_view);
        // The view runs along −y, so up must be another axis: (0, 1, 0) would be parallel to it
        // and leave the view matrix undefined. The floor's top is at 1, hence an eye at 21.
        vec3 eye = {x, 21, z}, centre = {x, 0, z}, up = {0, 0, -1};
        glm_lookat(eye, centre, up, matrix_view);
        glm_mat4_identity(matrix_model);
        matrix_upload();
        camera_update_frustum();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
    }
};

} // namespace

TEST_F(ChunkGl, ResultIsUploadedAndDrawnIncludingTheWrappedCopy) {
    for (int force : {0, 1}) {
        settings_defaults(&settings);
        settings.force_displaylist = force;
        chunk_table_init();
        VoxelMap m;
        voxelmap_create(&m, 512, 512, 64, nullptr, 0);
        // Store z 63 is the lowest layer, so the chunk's height comes out as 1.
        for (int y = 0; y < 16; y++)
            for (int x = 496; x < 512; x++) voxelmap_set(&m, x, y, 63, 0x00C86428); // chunk (31, 0)
        std::shared_mutex lock;
        ChunkWindow w;
        chunk_window_init(&w);
        ChunkResult r;
        chunk_run_job(ChunkJob{31, 0, &chunk_table[0][31]}, &m, &lock, &w, &r);
        channel_put(&chunk_results, r);
        chunk_apply_results();
        ASSERT_TRUE(chunk_table[0][31].has_mesh);
        EXPECT_EQ(chunk_table[0][31].height, 1);

        look_down(504, 8); // over the chunk itself
        chunk_draw_visible(camera_x, camera_z);
        // The map keeps blue in the low byte and centre_pixel() puts red there, so 0xC86428 reads
        // back as 0x2864C8.
        EXPECT_EQ(centre_pixel(), 0x2864C8u) << "force_displaylist " << force; // red 200, green 100, blue 40

        // −8 + 512 = 504, the same spot as in the first view.
        look_down(-8, 8); // past the map edge at x = 0: the copy shifted by −512
        chunk_draw_visible(camera_x, camera_z);
        EXPECT_EQ(centre_pixel(), 0x2864C8u) << "force_displaylist " << force;

        look_down(200, 200); // over chunks without a mesh: nothing is drawn
        chunk_draw_visible(camera_x, camera_z);
        // The clear colour shows that the earlier hits came from the mesh.
        EXPECT_EQ(centre_pixel(), 0u);

        // Released while the context is still open and before the next pass sets up the table
        // again.
        drawbuffer_release(&chunk_table[0][31].mesh);
        chunk_window_free(&w);
        voxelmap_free(&m);
    }
    // GL holds an error until it is read, so one check after the loop serves both passes.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
