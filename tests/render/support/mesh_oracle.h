// SPDX-License-Identifier: GPL-3.0-or-later
// mesh_oracle.h -- the per-block meshing path written cell by cell, exactly as described, to check the fast
// ones
#pragma once

#include "render/chunk_mesh.h"
#include "render/tesselator.h"

#include <functional>
#include <vector>

/// Cell access with x and y already wrapped into 0 … 511 and z in 0 … 63.
struct OracleWorld {
    std::function<bool(int x, int y, int z)> solid;
    std::function<uint32_t(int x, int y, int z)> color; // snapshot colour, 0 without an entry
};

void oracle_mesh_blocks(const OracleWorld& world, const std::vector<MeshEntry>& entries,
                        bool ambient_occlusion, Tesselator* t, int* height);
