// SPDX-License-Identifier: GPL-3.0-or-later
// falling_mesh.h -- the translucent mesh of a falling structure: built on the collapse worker, drawn here
#pragma once

#include "render/tesselator.h"
#include "world/collapse.h"

/// The outer faces of one structure, around its centre; on the GPU after the first draw.
struct FallingMesh {
    Tesselator tesselator; // float vertices, colours, no normals; freed at the upload
    DrawBuffer buffer;
    bool uploaded;
};

/// Alpha of every face: falling structures are slightly translucent.
constexpr uint8_t FALLING_ALPHA = 204;

/// Meshes the faces of `structure` that border no other cell of it, shaded per direction (no GL).
FallingMesh* falling_mesh_build(FallingStructure* structure);

/// Releases the GPU buffer once uploaded, else the tesselator's arrays; main thread.
void falling_mesh_free(FallingMesh* mesh);

/// Draws one structure at its position and turn with blending on: depth first, then colour, so that
/// only its front surface shows. Uploads the mesh at its first draw.
void falling_draw(FallingStructure* structure);
