// SPDX-License-Identifier: GPL-3.0-or-later
// model_gl.cpp -- KV6 models on the GPU: mesh upload in both styles, the point shader, drawing
#include "render/model.h"

#include "core/config.h"
#include "gfx/texture.h"
#include "render/matrix.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Turns a KV6 model's voxels into two GPU meshes and draws them, as lit cubes or as one point per
// voxel. kv6_render builds the meshes on first use, remembers the style they were built in, and
// rebuilds them when the setting no longer matches; kv6_draw_at wraps it with placement and light.
// The main mesh carries the model's own colours or its tint, while the team mesh gets its colour
// at draw time, so one model serves every team. A current GL context is needed throughout, and
// kv6_render expects matrix_model and, except with the point shader, light 0 to be set beforehand.
const char* const POINT_VERTEX_SHADER =
    "uniform float size;\nuniform vec3 fog;\nuniform vec3 camera;\nuniform mat4 model;\nuniform float "
    "dist_factor;\nvoid main(void) {\n\tgl_Position = gl_ModelViewProjectionMatrix*gl_Vertex;\n\tfloat dist "
    "= "
    "length((model*gl_Vertex).xz-camera.xz)*dist_factor;\n\tvec3 N = "
    "normalize(model*vec4(gl_Normal,0)).xyz;\n\tvec3 L = normalize(vec3(0,-1,1));\n\tfloat d = "
    "clamp(dot(N,L),0.0,1.0)*0.5+0.5;\n\tgl_FrontColor = "
    "mix(vec4(d,d,d,1.0)*gl_Color,vec4(fog,1.0),min(dist,1.0));\n\tgl_PointSize = size/gl_Position.w;\n}\n";
const char* const POINT_FRAGMENT_SHADER = "void main(void) {\n\tgl_FragColor = gl_Color;\n}\n";

// Shared by all models and made on demand by build_points. It is not tied to a model, so
// kv6_release leaves it alone.
GLuint point_program = 0;
bool point_program_made = false;
// The program's uniforms, looked up once after linking.
GLint uniform_dist_factor = -1, uniform_size = -1, uniform_fog = -1, uniform_camera = -1, uniform_model = -1;
// 0 until blank_texture first has to make it; kept from then on.
GLuint fallback_texture = 0;

// A failed compile or link leaves a program that draws nothing useful; the game goes on without it.
void point_program_make() {
    // Set before the work, so a build that fails is not tried again with each later model.
    point_program_made = true;
    GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(vs, 1, &POINT_VERTEX_SHADER, nullptr);
    glShaderSource(fs, 1, &POINT_FRAGMENT_SHADER, nullptr);
    glCompileShader(vs);
    glCompileShader(fs);
    point_program = glCreateProgram();
    glAttachShader(point_program, vs);
    glAttachShader(point_program, fs);
    glLinkProgram(point_program);
    GLint linked = 0;
    glGetProgramiv(point_program, GL_LINK_STATUS, &linked);
    if (!linked) log_error("Point model shader did not link; point models draw with fixed-function points");
    // A uniform that cannot be found gives -1, and GL ignores glUniform calls on location -1, so
    // render_points needs no test of its own.
    uniform_dist_factor = glGetUniformLocation(point_program, "dist_factor");
    uniform_size = glGetUniformLocation(point_program, "size");
    uniform_fog = glGetUniformLocation(point_program, "fog");
    uniform_camera = glGetUniformLocation(point_program, "camera");
    uniform_model = glGetUniformLocation(point_program, "model");
}

// False until build_points has made the program in a context above version 1; render_points then
// takes its fixed-function branch, with light 0 in place of the shader's own light.
bool use_shader() {
    return drawbuffer_gl_above_1 && point_program_made && point_program;
}

// The texture the combiner stage needs bound to be active: the shared blank one once texture_init has
// run, else a private 1 × 1 texture (test programs draw models without the texture set).
GLuint blank_texture() {
    if (tex_blank.gl_name) return tex_blank.gl_name;
    if (!fallback_texture) {
        const uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &fallback_texture);
        glBindTexture(GL_TEXTURE_2D, fallback_texture);
        // GL's default minification filter expects mipmaps. With level 0 alone the texture would
        // count as incomplete, and the texture stage would be skipped.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return fallback_texture;
}

// The team slot's mesh of an untinted model: main voxels as they are, team voxels (white, darkened by
// their side) times the team's tint, grouped by face for the one draw.
void build_team_baked(Kv6Model* m, int slot, const uint8_t tint[3]) {
    Tesselator main, team;
    tesselator_create(&main, VERTEX_INT16, true);
    tesselator_create(&team, VERTEX_INT16, true);
    kv6_build_cubes(m, settings.greedy_meshing != 0, &main, &team);
    for (unsigned q = 0; q < team.quad_count; q++) {
        tesselator_check_space(&main);
        unsigned to = main.quad_count++;
        memcpy(static_cast<int16_t*>(main.vertices) + 12 * to, static_cast<int16_t*>(team.vertices) + 12 * q,
               12 * sizeof(int16_t));
        memcpy(main.normals + 12 * to, team.normals + 12 * q, 12);
        uint8_t* c = main.colors + 16 * to;
        memcpy(c, team.colors + 16 * q, 16);
        for (int v = 0; v < 4; v++)
            for (int k = 0; k < 3; k++) c[4 * v + k] = uint8_t((c[4 * v + k] * tint[k] + 127) / 255);
    }
    tesselator_group_by_face(&main, m->team_baked_faces[slot]);
    DrawBuffer* mesh = &m->team_baked[slot];
    if (!(m->team_baked_made >> slot & 1)) drawbuffer_create(mesh, true, true);
    drawbuffer_upload(mesh, int(4 * main.quad_count), MESH_QUADS_INT16, main.colors, main.vertices,
                      main.normals);
    tesselator_free(&main);
    tesselator_free(&team);
    m->team_baked_made |= uint8_t(1u << slot);
    m->team_baked_tint[slot] = uint32_t(tint[0]) | uint32_t(tint[1]) << 8 | uint32_t(tint[2]) << 16;
}

void build_cubes(Kv6Model* m) {
    if (!m->tinted) return; // its meshes are made per team at their first draw

    Tesselator main, team;
    tesselator_create(&main, VERTEX_INT16, true);
    tesselator_create(&team, VERTEX_INT16, true);
    kv6_build_cubes(m, settings.greedy_meshing != 0, &main, &team);
    // By face direction, so that a draw submits only the faces that can face the eye.
    tesselator_group_by_face(&main, m->main_faces);
    tesselator_group_by_face(&team, m->team_faces);
    drawbuffer_create(&m->main_mesh, true, true);
    drawbuffer_create(&m->team_mesh, true, true);
    drawbuffer_upload(&m->main_mesh, int(4 * main.quad_count), MESH_QUADS_INT16, main.colors, main.vertices,
                      main.normals);
    drawbuffer_upload(&m->team_mesh, int(4 * team.quad_count), MESH_QUADS_INT16, team.colors, team.vertices,
                      team.normals);
    tesselator_free(&main);
    tesselator_free(&team);
}

// Parallel arrays in the layout drawbuffer_upload reads for points: per voxel 3 floats, 4 colour
// bytes and 3 normal bytes. In the team set colors stays empty.
struct PointArrays {
    std::vector<float> vertices;
    std::vector<uint8_t> colors;
    std::vector<int8_t> normals;
    int count = 0;
};

// Scale and pivot are baked into the vertices here, unlike in build_cubes, so a change of either
// moves the points only after a rebuild. The same holds for m->tinted, which decides whether the
// main mesh has colours.
void build_points(Kv6Model* m) {
    PointArrays main, team;
    for (uint32_t i = 0; i < m->voxel_count; i++) {
        const Kv6Voxel& v = m->voxels[i];
        uint8_t r = (v.color >> 16) & 255, g = (v.color >> 8) & 255, b = v.color & 255;
        // A voxel with red, green and blue all 0 belongs to the team mesh. The top byte is not
        // part of the test, as it selects the normal: 0x2A000000 goes to team, 0x2A000001 to main.
        PointArrays& a = (!r && !g && !b) ? team : main;
        // The half puts the point in the middle of its voxel, and the voxel's z becomes the second
        // coordinate, its y the third. With scale 0.1, x 4 and xpivot 2 the first coordinate is
        // 0.1 * 2.5 = 0.25.
        a.vertices.insert(a.vertices.end(),
                          {m->scale * (v.x - m->xpivot + 0.5f), m->scale * (v.z - m->zpivot + 0.5f),
                           m->scale * (v.y - m->ypivot + 0.5f)});
        int8_t n[3];
        kv6_normal(int(v.color >> 24), n);
        a.normals.insert(a.normals.end(), n, n + 3);
        if (&a == &main) a.colors.insert(a.colors.end(), {r, g, b, 255});
        a.count++;
    }
    // Without a colour array the points take GL's current colour, which render_points sets to the
    // tint. The voxel colours collected above then go unused.
    drawbuffer_create(&m->main_mesh, !m->tinted, true);
    drawbuffer_create(&m->team_mesh, false, true);
    drawbuffer_upload(&m->main_mesh, main.count, MESH_POINTS_FLOAT, main.colors.data(), main.vertices.data(),
                      main.normals.data());
    drawbuffer_upload(&m->team_mesh, team.count, MESH_POINTS_FLOAT, nullptr, team.vertices.data(),
                      team.normals.data());
    if (!point_program_made && drawbuffer_gl_above_1) point_program_make();
}

// The face codes of the model's cube meshes that can face the eye, from the current matrices (the model
// matrix already placing voxel units); every face under an orthographic lens.
unsigned faces_toward_eye(const Kv6Model* m) {
    float eye[3];
    if (!matrix_model_eye(eye)) return 0x3F;
    const float lo[3] = {0, 0, 0}, hi[3] = {float(m->xsiz), float(m->zsiz), float(m->ysiz)};
    return tesselator_faces_toward(lo, hi, eye);
}

// The face codes in `faces` of a mesh grouped by face, neighbouring ones joined, in one call.
void draw_faces(DrawBuffer* mesh, const uint32_t start[7], unsigned faces) {
    int first[6], count[6], n = 0;
    for (int f = 0; f < 6; f++) {
        int from = int(4 * start[f]), to = int(4 * start[f + 1]);
        if (!(faces >> f & 1) || to <= from) continue;
        if (n > 0 && first[n - 1] + count[n - 1] == from) {
            count[n - 1] += to - from;
        } else {
            first[n] = from, count[n] = to - from;
            n++;
        }
    }
    if (n > 0) drawbuffer_draw_ranges(mesh, MESH_QUADS_INT16, first, count, n);
}

// What the cube style changes, to be put back.
struct CubeState {
    GLboolean lighting, light0, color_material, normalize, texture;
    GLint env_mode, material_face, material_mode;
    float env_color[4];
};

CubeState cube_state_save() {
    CubeState s;
    s.lighting = glIsEnabled(GL_LIGHTING);
    s.light0 = glIsEnabled(GL_LIGHT0);
    s.color_material = glIsEnabled(GL_COLOR_MATERIAL);
    s.normalize = glIsEnabled(GL_NORMALIZE);
    s.texture = glIsEnabled(GL_TEXTURE_2D);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.env_mode);
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, s.env_color);
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &s.material_face);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &s.material_mode);
    return s;
}

void enable_as(GLenum cap, GLboolean on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

void cube_state_restore(const CubeState& s) {
    enable_as(GL_LIGHTING, s.lighting);
    enable_as(GL_LIGHT0, s.light0);
    enable_as(GL_COLOR_MATERIAL, s.color_material);
    enable_as(GL_NORMALIZE, s.normalize);
    enable_as(GL_TEXTURE_2D, s.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, s.env_mode);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, s.env_color);
    glColorMaterial(GLenum(s.material_face), GLenum(s.material_mode));
}

void set_combine_constant(const float color[4]) {
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
}

void render_cubes(Kv6Model* m, int team) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_NORMALIZE);
    matrix_push(matrix_model);
    glm_scale_uni(matrix_model, m->scale);
    vec3 pivot = {-m->xpivot, -m->zpivot, -m->ypivot};
    glm_translate(matrix_model, pivot);
    matrix_upload();
    unsigned faces = faces_toward_eye(m);
    uint8_t tint[3];
    model_team_tint(team, tint);

    if (!m->tinted) {
        // The colours are all in the vertices: one draw, no texture stage.
        int slot = team == 0 || team == 1 ? team : 2;
        uint32_t key = uint32_t(tint[0]) | uint32_t(tint[1]) << 8 | uint32_t(tint[2]) << 16;
        if (!(m->team_baked_made >> slot & 1) || m->team_baked_tint[slot] != key)
            build_team_baked(m, slot, tint);
        glDisable(GL_TEXTURE_2D);
        draw_faces(&m->team_baked[slot], m->team_baked_faces[slot], faces);
        matrix_pop(matrix_model);
        matrix_upload();
        return;
    }
    // A tinted model (the block in hand, in the player's block colour) is drawn in two parts: the
    // constant colour multiplies the lit vertex colour, the tint on the main mesh, the team colour on
    // the white team mesh.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, blank_texture());
    // Texturing stays on for both meshes: switching it between the two draws made the driver rebuild
    // its state twice a model.
    glEnable(GL_TEXTURE_2D);
    const float main_color[4] = {m->tint[0], m->tint[1], m->tint[2], 1};
    set_combine_constant(main_color);
    draw_faces(&m->main_mesh, m->main_faces, faces);
    const float team_color[4] = {tint[0] / 255.0f, tint[1] / 255.0f, tint[2] / 255.0f, 1};
    set_combine_constant(team_color);
    draw_faces(&m->team_mesh, m->team_faces, faces);
    matrix_pop(matrix_model);
    matrix_upload();
}

// Uses matrix_model as the caller left it, because scale and pivot are already in the vertices.
// Both branches start from the same size in pixels and divide it by distance on the GPU.
void render_points(Kv6Model* m, int team) {
    // Pixels per world unit at distance 1, times the model's size of one voxel.
    float tan_half_fov = matrix_projection[1][1] != 0 ? 1.0f / matrix_projection[1][1] : 1.0f;
    // The lengths of the three axis columns are the scaling the caller put into the matrix: a pure
    // rotation averages 1, a uniform scale of 2 averages 2.
    float columns =
        (glm_vec3_norm(matrix_model[0]) + glm_vec3_norm(matrix_model[1]) + glm_vec3_norm(matrix_model[2])) /
        3;
    // With yres 600, a tangent of 0.5, scale 0.1 and columns 1 this is 600 / 1 * 1.414 * 0.1,
    // about 84.8 pixels at distance 1.
    float size = float(settings.yres) / (2 * tan_half_fov) * 1.414f * m->scale * columns;
    matrix_upload();
    bool shader = use_shader();
    if (shader) {
        // Without this switch GL ignores the gl_PointSize the shader writes.
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glUseProgram(point_program);
        glUniform1f(uniform_dist_factor, model_frame.dist_factor);
        glUniform1f(uniform_size, size);
        glUniform3fv(uniform_fog, 1, model_frame.fog);
        glUniform3fv(uniform_camera, 1, model_frame.camera);
        // Passed apart from GL's combined matrix because the shader needs world positions for the
        // fog distance and world directions for the normals.
        glUniformMatrix4fv(uniform_model, 1, GL_FALSE, &matrix_model[0][0]);
    } else {
        if (glPointParameterfv) {
            // GL divides the size by sqrt(a + b*d + c*d*d); with c alone at 1 that is the distance
            // d, so a size of 60 at distance 3 draws as 20 pixels.
            const float attenuation[3] = {0, 0, 1};
            glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
        }
        glPointSize(size);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_NORMALIZE);
    }
    // With multisampling on GL rasterises points as discs; without it they are squares.
    if (settings.multisamples) glDisable(GL_MULTISAMPLE);
    glDisable(GL_TEXTURE_2D);
    if (m->tinted) glColor3f(m->tint[0], m->tint[1], m->tint[2]);
    drawbuffer_draw(&m->main_mesh, MESH_POINTS_FLOAT);
    uint8_t tint[3];
    model_team_tint(team, tint);
    // Set after the main draw, because drawing from a colour array leaves GL's current colour
    // undefined.
    glColor3ub(tint[0], tint[1], tint[2]);
    drawbuffer_draw(&m->team_mesh, MESH_POINTS_FLOAT);
    if (settings.multisamples) glEnable(GL_MULTISAMPLE);
    if (shader) {
        // glPopAttrib does not cover the current program, so it has to be reset here.
        glUseProgram(0);
        glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    }
}

} // namespace

void kv6_release(Kv6Model* model) {
    if (!model->meshes_built) return;
    drawbuffer_release(&model->main_mesh);
    drawbuffer_release(&model->team_mesh);
    for (int slot = 0; slot < 3; slot++)
        if (model->team_baked_made >> slot & 1) drawbuffer_release(&model->team_baked[slot]);
    model->team_baked_made = 0;
    model->meshes_built = false;
}

void kv6_render(Kv6Model* model, int team) {
    if (!model->voxel_count) return;
    bool points = settings.point_models != 0;
    // A style change since the meshes were built (the settings hook may not have run) rebuilds them.
    if (model->meshes_built && model->built_as_points != points) kv6_release(model);
    if (!model->meshes_built) {
        if (points)
            build_points(model);
        else
            build_cubes(model);
        model->meshes_built = true;
        model->built_as_points = points;
    }
    // Every switch the draw makes is undone, so the caller's lighting, fog and texture state (the world
    // pass's smooth fog keeps lighting on) survives the model. The cube style, drawn dozens of times a
    // frame, puts back only what it changed: a whole attribute pop makes the driver check all of its
    // state again at the next draw.
    if (points) {
        glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_POINT_BIT);
        render_points(model, team);
        glPopAttrib();
    } else {
        CubeState saved = cube_state_save();
        render_cubes(model, team);
        cube_state_restore(saved);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void models_release_gl() {
    models_release_all();
    if (point_program) glDeleteProgram(point_program);
    point_program = 0;
    point_program_made = false;
    if (fallback_texture) glDeleteTextures(1, &fallback_texture);
    fallback_texture = 0;
}

// Sets light 0 to a grey that stays in force until the next call. The point shader uses a fixed
// light direction and reads no GL light, so this shows on cubes and fixed-function points.
void model_light_at(int x, int height, int z) {
    float v = model_light_value(x, height, z);
    const float color[4] = {v, v, v, 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, color);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, color);
}

// The matrix calls multiply on the right, so a vertex is scaled, then rolled, pitched, yawed and
// finally moved to the position. Angles are in radians.
void kv6_draw_at(Kv6Model* model, float x, float y, float z, float yaw, float pitch, float roll, float scale,
                 int team) {
    matrix_push(matrix_model);
    vec3 at = {x, y, z};
    glm_translate(matrix_model, at);
    vec3 up = {0, 1, 0}, across = {1, 0, 0}, forward = {0, 0, 1};
    if (yaw != 0) glm_rotate(matrix_model, yaw, up);
    if (pitch != 0) glm_rotate(matrix_model, pitch, across);
    if (roll != 0) glm_rotate(matrix_model, roll, forward);
    if (scale != 1) glm_scale_uni(matrix_model, scale);
    // floorf comes before the cast because a cast rounds towards zero: -0.5 lies in cell -1, not
    // in cell 0.
    model_light_at(int(floorf(x)), int(floorf(y)), int(floorf(z)));
    matrix_upload();
    kv6_render(model, team);
    matrix_pop(matrix_model);
    matrix_upload();
}
