// SPDX-License-Identifier: GPL-3.0-or-later
// Draw buffers and client-array drawing on a real context: what is uploaded shows up in the pixels.
#include "render/matrix.h"
#include "render/tesselator.h"

#include "core/config.h"

#include "support/gl_context.h"
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

namespace {

// Draws small meshes into a 64 × 64 window and judges the result by the colour of its centre
// pixel, along with buffer sizes, object names and the GL error state. The tests share one
// context, opened once for the suite, while settings, projection and background are reset before
// each test. Most of them fill a tesselator, upload it to a draw buffer, draw and read back.
// Switching force_displaylist between uploads exercises both kinds of storage.
constexpr int SIZE = 64;

struct GlWindow : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_TRUE(gl_context_open(SIZE, SIZE));
        // The version string can only be queried once a context is current, hence after the open.
        drawbuffer_gl_above_1 =
            drawbuffer_version_above_1(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    }
    static void TearDownTestSuite() { gl_context_close(); }
    void SetUp() override {
        // Tests change force_displaylist; restoring the defaults keeps that from leaking into the
        // next one.
        settings_defaults(&settings);
        matrix_set_2d_projection(SIZE, SIZE);
        matrix_upload();
        matrix_upload_projection();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static uint32_t centre_pixel() {
        uint8_t rgba[4];
        glReadPixels(SIZE / 2, SIZE / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // Red ends up in the low byte and alpha is dropped, so pure red reads 0x0000FF and pure
        // blue 0xFF0000.
        return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16;
    }
    // `quads` copies of a square over the window centre; the first has `first`, the rest grey.
    static void fill(Tesselator* t, int quads, uint8_t r, uint8_t g, uint8_t b) {
        tesselator_clear(t);
        for (int i = 0; i < quads; i++) {
            if (i == 0)
                tesselator_set_color(t, r, g, b, 255);
            else
                tesselator_set_color(t, 40, 40, 40, 255);
            // Later quads lie outside the window so that the first one decides the centre pixel.
            int16_t x = int16_t(i == 0 ? 16 : 200);
            tesselator_add_box_face(t, FACE_POS_Z, x, 16, 0, 32, 32, 0);
        }
    }
    static void upload(DrawBuffer* b, Tesselator* t) {
        drawbuffer_upload(b, int(4 * t->quad_count), MESH_QUADS_INT16, t->colors, t->vertices, nullptr);
    }
};

} // namespace

TEST_F(GlWindow, ContextOffersBufferObjects) {
    EXPECT_TRUE(drawbuffer_gl_above_1); // llvmpipe: otherwise the buffer-object cases prove nothing
}

TEST_F(GlWindow, UploadedQuadIsDrawnInBothStorageModes) {
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    fill(&t, 1, 255, 0, 0);
    for (int force : {0, 1}) {
        // Set before the buffer is created, since the storage kind is already expected to match
        // right after creation.
        settings.force_displaylist = force;
        // Without this the second pass could pass on the red pixel left by the first.
        glClear(GL_COLOR_BUFFER_BIT);
        DrawBuffer b;
        drawbuffer_create(&b, true, false);
        EXPECT_EQ(b.storage, force ? DRAWBUFFER_DISPLAY_LIST : DRAWBUFFER_BUFFER_OBJECT);
        upload(&b, &t);
        drawbuffer_draw(&b, MESH_QUADS_INT16);
        EXPECT_EQ(centre_pixel(), 0x0000FFu) << "force_displaylist " << force;
        drawbuffer_release(&b);
    }
    tesselator_free(&t);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlWindow, TesselatorDrawsFromClientArrays) {
    Tesselator t;
    tesselator_create(&t, VERTEX_FLOAT, true);
    tesselator_set_color(&t, 0, 0, 255, 255);
    // Corners of the square from 16 to 48, in order around its edge.
    float quad[12] = {16, 16, 0, 48, 16, 0, 48, 48, 0, 16, 48, 0};
    tesselator_add_quad_float(&t, quad);
    tesselator_draw(&t);
    EXPECT_EQ(centre_pixel(), 0xFF0000u);
    tesselator_free(&t);
}

TEST_F(GlWindow, BufferObjectKeepsItsStorageWhenAMeshShrinks) {
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    DrawBuffer b;
    drawbuffer_create(&b, true, false);
    // Stops the test here on failure, because the size query below needs a real buffer object.
    ASSERT_EQ(b.storage, DRAWBUFFER_BUFFER_OBJECT);
    fill(&t, 100, 0, 255, 0); // 400 vertices
    upload(&b, &t);
    fill(&t, 25, 0, 0, 255); // 100 vertices, overwritten in place
    upload(&b, &t);
    GLint bytes = 0;
    glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Each vertex takes 6 bytes for three 16-bit coordinates and 4 for its colour, so 400 vertices
    // make 4000 bytes. The smaller mesh must leave this size and the capacity alone and change
    // only vertex_count.
    EXPECT_EQ(bytes, 400 * (6 + 4));
    EXPECT_EQ(b.capacity, 400);
    EXPECT_EQ(b.vertex_count, 100);
    drawbuffer_draw(&b, MESH_QUADS_INT16);
    // Green would mean that the first mesh's colours were still being read.
    EXPECT_EQ(centre_pixel(), 0xFF0000u); // the newer mesh's colours, at the newer mesh's offset
    drawbuffer_release(&b);
    tesselator_free(&t);
}

TEST_F(GlWindow, EmptyDisplayListDrawsNothing) {
    settings.force_displaylist = 1;
    DrawBuffer b;
    drawbuffer_create(&b, true, false);
    // Zero vertices come with null arrays; a list must still exist afterwards, and drawing it must
    // leave the background black.
    drawbuffer_upload(&b, 0, MESH_QUADS_INT16, nullptr, nullptr, nullptr);
    EXPECT_TRUE(glIsList(b.list));
    drawbuffer_draw(&b, MESH_QUADS_INT16);
    EXPECT_EQ(centre_pixel(), 0x000000u);
    drawbuffer_release(&b);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlWindow, StorageSwitchAtRunTimeMovesBuffersAtTheirNextUpload) {
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    fill(&t, 1, 255, 255, 0);
    DrawBuffer b;
    drawbuffer_create(&b, true, false);
    upload(&b, &t);
    // Remembered because the next upload replaces the storage, and the old name must then no
    // longer be a buffer.
    GLuint old_buffer = b.buffer;

    settings.force_displaylist = 1;
    // Drawing goes by the storage the buffer has, not by the current setting; only an upload moves
    // it.
    drawbuffer_draw(&b, MESH_QUADS_INT16); // still its buffer object, not a list of that number
    EXPECT_EQ(centre_pixel(), 0x00FFFFu);
    upload(&b, &t);
    EXPECT_EQ(b.storage, DRAWBUFFER_DISPLAY_LIST);
    EXPECT_FALSE(glIsBuffer(old_buffer));
    EXPECT_TRUE(glIsList(b.list));
    // Clears the yellow from the earlier draw, so that the next reading can only come from the
    // display list.
    glClear(GL_COLOR_BUFFER_BIT);
    drawbuffer_draw(&b, MESH_QUADS_INT16);
    EXPECT_EQ(centre_pixel(), 0x00FFFFu);

    // The way back: the upload must delete the list and return to a buffer object.
    settings.force_displaylist = 0;
    GLuint old_list = b.list;
    upload(&b, &t);
    EXPECT_EQ(b.storage, DRAWBUFFER_BUFFER_OBJECT);
    EXPECT_FALSE(glIsList(old_list));
    drawbuffer_release(&b);
    tesselator_free(&t);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
