// SPDX-License-Identifier: GPL-3.0-or-later
// matrix_gl.cpp -- loading the program's matrices into OpenGL's fixed-function state
#include "render/matrix.h"

#include "core/config.h"

#include <GL/glew.h>

// Copies the program's matrices into OpenGL's fixed-function state. Each upload leaves its own
// matrix mode selected, so GL_PROJECTION is current after the 2D set-up, which fills the matrices
// before uploading them.
void matrix_upload() {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&matrix_view[0][0]);
    glMultMatrixf(&matrix_model[0][0]);
}

void matrix_upload_projection() {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&matrix_projection[0][0]);
}

void matrix_begin_2d() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_MULTISAMPLE);
    matrix_set_2d_projection(float(settings.xres), float(settings.yres));
    matrix_upload();
    matrix_upload_projection();
}
