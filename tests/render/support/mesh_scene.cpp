// SPDX-License-Identifier: GPL-3.0-or-later
// mesh_scene.cpp -- the test world and quad lists
#include "mesh_scene.h"

#include <algorithm>
#include <cmath>

namespace {
// Keeps a wrapping voxel world as one 64-bit mask per column plus a colour per cell, and derives
// from it what a mesher takes in: sorted entries and a filled chunk window. Solidity and exposure
// are computed from the masks at each query, so edits need no update of neighbours. The terrain
// generator writes through the same set and remove calls. The quad helpers turn a tesselator's
// output into sorted lists that can be compared.
uint32_t key_of(int x, int y, int z) {
    return uint32_t(MeshScene::wrap(y)) << 20 | uint32_t(MeshScene::wrap(x)) << 8 | uint32_t(z);
}
} // namespace

bool MeshScene::solid(int x, int y, int z) const {
    // Both range checks come before the shift, which is undefined for a negative count or one
    // above 63.
    if (z < 0) return false;
    if (z > 63) return true;
    return column(x, y) >> z & 1;
}

// Looks only at the neighbours, so callers test the cell itself with solid().
bool MeshScene::exposed(int x, int y, int z) const {
    return z == 0 || !solid(x, y + 1, z) || !solid(x, y - 1, z) || !solid(x + 1, y, z) ||
           !solid(x - 1, y, z) || !solid(x, y, z + 1) || !solid(x, y, z - 1);
}

void MeshScene::set(int x, int y, int z, uint32_t bgr) {
    columns[size_t(wrap(y)) * 512 + size_t(wrap(x))] |= 1ull << z;
    colors[cell_index(x, y, z)] = bgr;
}

void MeshScene::remove(int x, int y, int z) {
    columns[size_t(wrap(y)) * 512 + size_t(wrap(x))] &= ~(1ull << z);
    colors[cell_index(x, y, z)] = 0;
}

void MeshScene::floor(uint32_t bgr) {
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) set(x, y, 63, bgr);
}

uint32_t MeshScene::color(int x, int y, int z) const {
    if (!solid(x, y, z) || !exposed(x, y, z)) return 0;
    // Drops the fourth byte: 0x7F2E6E1E becomes 0x2E6E1E.
    return stored_color(x, y, z) & 0xFFFFFF;
}

std::vector<MeshEntry> MeshScene::entries(int cx, int cz) const {
    std::vector<MeshEntry> out;
    // Keys hold wrapped coordinates, so the order is ascending only while the chunk does not
    // straddle the 512 border; starts that are multiples of 16 never do.
    for (int y = cz; y < cz + 16; y++)
        for (int x = cx; x < cx + 16; x++)
            for (int z = 0; z < 64; z++)
                if (solid(x, y, z) && exposed(x, y, z))
                    out.push_back({key_of(x, y, z), stored_color(x, y, z)});
    return out; // y, then x, then z: ascending keys
}

void MeshScene::window(int cx, int cz, ChunkWindow* w) const {
    w->cx = cx;
    w->cz = cz;
    w->misses = 0;
    for (int iy = 0; iy < MESH_WINDOW_ROWS; iy++)
        for (int ix = 0; ix < MESH_WINDOW_COLUMNS; ix++)
            w->columns[iy][ix] = column(cx + MESH_WINDOW_X0 + ix, cz + MESH_WINDOW_Y0 + iy);
    std::vector<MeshEntry> list = entries(cx, cz);
    chunk_window_reserve(w, int(list.size()));
    std::copy(list.begin(), list.end(), w->entries);
}

void mesh_scene_terrain(MeshScene* scene, uint32_t seed) {
    auto hash = [seed](int x, int y) {
        uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return h ^ (h >> 16);
    };
    const uint32_t palette[4] = {0x3C8C28, 0x7F2E6E1E, // the store keeps a fourth byte that meshing ignores
                                 0x808080, 0x1E50A0};
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) {
            // Broad terraces from two slow waves, with rough spots from the hash.
            int height =
                20 + int(12 * (std::sin(x * 0.05 + seed) + std::cos(y * 0.07))) + int(hash(x, y) % 3);
            if (hash(x / 5, y / 5) % 17 == 0) height += 9; // towers with cliffs
            // The sum can lie between -4 and 55; the lower bound keeps at least one block before
            // holes are cut.
            height = std::clamp(height, 1, 63);
            uint32_t color = palette[(hash(x / 8, y / 8) >> 4) % 4];
            // h counts up from the bottom: height 20 fills z = 63 to 44, and only z = 44 gets the
            // palette colour.
            for (int h = 0; h < height; h++) scene->set(x, y, 63 - h, h == height - 1 ? color : EARTH);
            if (hash(x, y) % 23 == 0) scene->remove(x, y, 63 - height / 2); // holes inside the ground
            if (hash(x / 3, y / 7) % 29 == 0)                               // floating slabs: overhangs
                for (int h = height + 4; h < std::min(height + 6, 64); h++)
                    scene->set(x, y, 63 - h, palette[2]);
        }
    }
    for (int x = 0; x < 512; x++) scene->set(x, 5, 0, 0x0000FF); // a bridge in the top layer
}

std::vector<Quad> quads_of(const Tesselator* t) {
    std::vector<Quad> out(t->quad_count);
    const int16_t* v = static_cast<const int16_t*>(t->vertices);
    for (unsigned q = 0; q < t->quad_count; q++) {
        // Four vertices of three coordinates make 12 values per quad, and four colours of four
        // bytes make 16. The vertices must be 16-bit, as the cast does not check.
        std::copy(v + 12 * q, v + 12 * q + 12, out[q].v.begin());
        std::copy(t->colors + 16 * q, t->colors + 16 * q + 16, out[q].c.begin());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Bounds are inclusive, so for an air cell the faces its neighbours turn towards it match too. A
// quad merged over several blocks has a vertex outside and is left out.
std::vector<Quad> quads_of_block(const std::vector<Quad>& quads, int x, int h, int z) {
    std::vector<Quad> out;
    for (const Quad& q : quads) {
        bool inside = true;
        for (int k = 0; k < 4; k++) {
            inside = inside && q.v[3 * k] >= x && q.v[3 * k] <= x + 1 && q.v[3 * k + 1] >= h &&
                     q.v[3 * k + 1] <= h + 1 && q.v[3 * k + 2] >= z && q.v[3 * k + 2] <= z + 1;
        }
        if (inside) out.push_back(q);
    }
    return out;
}
