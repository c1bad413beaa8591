// SPDX-License-Identifier: GPL-3.0-or-later
// model.h -- KV6 voxel models: loading, lighting, meshing in two styles, and drawing
#pragma once

#include "render/tesselator.h"
#include "sim/weapon_table.h"

#include <array>
#include <cstddef>
#include <cstdint>

/// One voxel as loaded. `z` counts upwards from the model's bottom.
struct Kv6Voxel {
    uint16_t x, y, z;
    uint8_t vis;    // visible faces: 1 −x, 2 +x, 4 −y, 8 +y, 16 top, 32 bottom
    uint32_t color; // blue bits 0–7, green 8–15, red 16–23, normal index 24–31
};

/// One model file. Voxels stay sorted by x, then y, then z descending (the file's order), which the
/// neighbour lookups of the mesher rely on.
struct Kv6Model {
    uint16_t xsiz, ysiz, zsiz;
    float xpivot, ypivot; // as in the file
    float zpivot;         // counted from the bottom: zsiz − the file's value
    bool meshes_built;
    bool built_as_points; // the style the built meshes have
    bool tinted;
    DrawBuffer main_mesh, team_mesh;       // point style, and the cube style of a tinted model
    uint32_t main_faces[7], team_faces[7]; // cube style: quads of face code f are [f] … [f + 1]
    // Cube style of an untinted model: one mesh per team slot (team 0, team 1, any other) holding the
    // main and the team voxels, the team colour multiplied into the team faces, so that a draw is one
    // call without a colour stage; built at the slot's first draw and again when its colour changes.
    DrawBuffer team_baked[3];
    uint32_t team_baked_faces[3][7];
    uint32_t team_baked_tint[3]; // red | green << 8 | blue << 16 of the colour baked in
    uint8_t team_baked_made;     // bit per slot
    Kv6Voxel* voxels;            // owned
    uint32_t voxel_count;
    float scale; // model units to world units
    float tint[3];
};

// The largest side a model file may have; keeps every mesh coordinate inside 16 bits.
constexpr uint32_t KV6_SIZE_MAX = 1024;

/// The models of the game, loaded by models_init, process lifetime.
extern Kv6Model model_playerdead, model_playerhead, model_playertorso, model_playertorsoc, model_playerarms,
    model_playerleg, model_playerlegc, model_intel, model_territory, model_spade, model_block, model_grenade;
/// Each weapon's gun, tracer and casing, indexed by weapon number, from the weapon table's files.
extern Kv6Model model_guns[WEAPON_COUNT], model_tracers[WEAPON_COUNT], model_casings[WEAPON_COUNT];

/// The model table in load order: file, model, scale and size limit (0: none).
struct ModelEntry {
    const char* path;
    Kv6Model* model;
    float scale;
    float size_limit;
};
/// Twelve models of the players, objectives and hands, and three per weapon.
constexpr size_t MODEL_COUNT = 12 + 3 * WEAPON_COUNT;
extern const std::array<ModelEntry, MODEL_COUNT> model_table;

/// Per-weapon lookups by weapon number; null for a number without a row.
Kv6Model* model_gun(int weapon);
Kv6Model* model_tracer(int weapon);
Kv6Model* model_casing(int weapon);

/// Reads a KV6 file from memory into `model`. Malformed data logs one ERROR line naming `name` and leaves
/// an empty model that draws nothing; returns false then. Frees any voxels the model held.
bool kv6_parse(Kv6Model* model, const uint8_t* data, size_t length, const char* name, float scale);

/// Loads a file (a missing file is fatal, as for every data file) with kv6_parse.
bool kv6_load(Kv6Model* model, const char* path, float scale);

/// Empties the model with "Model dimensions too large" when its largest side × scale exceeds `limit`.
void kv6_check_size(Kv6Model* model, float limit);

/// Loads every model of the table, checks the limits, tints the block model, and sets the settings hook
/// that releases the meshes when the configuration is saved.
void models_init();

/// Forgets the built meshes (their GPU objects are deleted), so the next draw builds them again in the
/// current style.
void kv6_release(Kv6Model* model);

/// kv6_release for every model whose meshes are built.
void models_release_all();

/// models_release_all, and the point style's shader and the private blank texture deleted: for a program
/// that closes its OpenGL context and opens another (test programs), where those names mean nothing.
void models_release_gl();

/// The normal directions of the format: entry `index` turned into model space (x, height, forward) as
/// signed bytes, each component trunc(128 × c) clamped to −128 … 127.
void kv6_normal(int index, int8_t out[3]);

/// The voxel at (x, y, z) (z counted upwards), or null; binary search on the sorted array.
const Kv6Voxel* kv6_find(const Kv6Model* model, int x, int y, int z);

/// Cube style on the CPU: one quad per visible face, merged into rectangles with `greedy`. Team voxels
/// (pure black) go to `team` in white, the others to `main` in their colour (white when tinted), each
/// face darkened by its side's factor. Both tesselators must be 16-bit with normals.
void kv6_build_cubes(const Kv6Model* model, bool greedy, Tesselator* main, Tesselator* team);

/// The light value for a model standing at a world point: 0.5 in the open, darker under overhangs
/// (the chunk mesher's shadow rule), 0.5 for negative coordinates.
float model_light_value(int x, int height, int z);

/// Sets light 0's ambient and diffuse colours to model_light_value at that point.
void model_light_at(int x, int height, int z);

/// The tint colour of team voxels for a team index: 75 % of team 0's or 1's colour, black otherwise;
/// red, green, blue bytes.
void model_team_tint(int team, uint8_t out[3]);

/// Team colour source (red | green << 8 | blue << 16), set by the game at start-up; black while unset.
extern uint32_t (*model_team_color_hook)(int team);

/// What the point style's shader needs from the frame, set by the frame renderer: the fog colour, the
/// camera position, and 1 / render distance during the world pass (0 otherwise: no fog on points).
struct ModelFrame {
    float fog[3];
    float camera[3];
    float dist_factor;
};
extern ModelFrame model_frame;

/// Draws the model with the current matrices; team 0 or 1 colours its team voxels, anything else black.
/// Builds the meshes first when needed. An empty model draws nothing.
void kv6_render(Kv6Model* model, int team);

/// Draws a model at a world point: translated there, turned by `yaw` about the vertical axis, then
/// `pitch` about x and `roll` about z (radians, the model's own frame), scaled by `scale` beyond the
/// model's own, lit for that point, drawn for `team`. Leaves the model matrix as it found it.
void kv6_draw_at(Kv6Model* model, float x, float y, float z, float yaw, float pitch, float roll, float scale,
                 int team);
