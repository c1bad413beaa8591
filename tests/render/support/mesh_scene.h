// SPDX-License-Identifier: GPL-3.0-or-later
// mesh_scene.h -- a small stand-alone voxel world for meshing tests, and quad lists to compare meshes
#pragma once

#include "render/chunk_mesh.h"
#include "render/tesselator.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

constexpr uint32_t EARTH = 0x674028; // the store's default colour, blue in the low byte

/// 512 × 512 × 64 cells with a colour per solid cell; colours are visible (entries) only where a block is
/// exposed, as in the map store.
struct MeshScene {
    std::vector<uint64_t> columns = std::vector<uint64_t>(512 * 512, 0);
    std::vector<uint32_t> colors = std::vector<uint32_t>(512 * 512 * 64, 0); // [(y × 512 + x) × 64 + z]

    static int wrap(int v) { return v & 511; }
    static size_t cell_index(int x, int y, int z) {
        return (size_t(wrap(y)) * 512 + size_t(wrap(x))) * 64 + size_t(z);
    }
    uint64_t column(int x, int y) const { return columns[size_t(wrap(y)) * 512 + size_t(wrap(x))]; }
    bool solid(int x, int y, int z) const; // neighbour rules: air above, solid below, wrapped
    bool exposed(int x, int y, int z) const;
    void set(int x, int y, int z, uint32_t bgr);
    void remove(int x, int y, int z);
    void floor(uint32_t bgr = EARTH); // every column solid at z = 63
    /// The snapshot colour: the entry of an exposed solid block without its fourth byte, else 0.
    uint32_t color(int x, int y, int z) const;
    /// The colour given to a solid cell, whether or not it is visible.
    uint32_t stored_color(int x, int y, int z) const { return colors[cell_index(x, y, z)]; }
    /// The exposed blocks of chunk (cx, cz) as sorted entries.
    std::vector<MeshEntry> entries(int cx, int cz) const;
    /// Fills `w` (made with chunk_window_init) for the chunk with first column (cx, cz).
    void window(int cx, int cz, ChunkWindow* w) const;
};

/// Hills of a few colours with terraces, cliffs, overhangs and holes, repeatable from a seed.
void mesh_scene_terrain(MeshScene* scene, uint32_t seed);

/// One quad: 12 coordinates and 16 colour bytes, comparable and sortable.
struct Quad {
    std::array<int16_t, 12> v;
    std::array<uint8_t, 16> c;
    auto operator<=>(const Quad&) const = default;
};

/// The quads of a 16-bit tesselator, sorted (the order of quads has no visible effect).
std::vector<Quad> quads_of(const Tesselator* t);

/// Quads whose four vertices all lie on the unit cube of the block at world (x, h, z).
std::vector<Quad> quads_of_block(const std::vector<Quad>& quads, int x, int h, int z);
