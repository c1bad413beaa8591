// SPDX-License-Identifier: GPL-3.0-or-later
// voxels.h -- a small voxel canvas for the generated models and its KV6 writer
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Axes: x across the model (a player's left is +x), y forward (the way a player faces), z up.
struct Voxels {
    int xsiz = 0, ysiz = 0, zsiz = 0;
    // Pivot in voxel units on the same axes (z counted upwards from the model's bottom).
    float xpivot = 0, ypivot = 0, zpivot = 0;
    std::vector<int32_t> cells; // EMPTY or 0xRRGGBB, x fastest, then y, then z

    int32_t& at(int x, int y, int z) { return cells[(size_t(z) * ysiz + y) * xsiz + x]; }
    int32_t get(int x, int y, int z) const {
        if (x < 0 || y < 0 || z < 0 || x >= xsiz || y >= ysiz || z >= zsiz) return EMPTY;
        return cells[(size_t(z) * ysiz + y) * xsiz + x];
    }

    static constexpr int32_t EMPTY = -1;
};

// Pure black is the colour the renderer replaces with the owning team's colour.
constexpr int32_t TEAM = 0x000000;

/// An empty model of the given size with its pivot.
Voxels voxels_create(int xsiz, int ysiz, int zsiz, float xpivot, float ypivot, float zpivot);

/// Fills the cells x0 <= x < x1, y0 <= y < y1, z0 <= z < z1 (clipped to the model).
void voxels_box(Voxels& v, int x0, int y0, int z0, int x1, int y1, int z1, int32_t colour);

/// Fills every cell whose centre lies within `radius` of the segment from a to b (voxel units).
void voxels_line(Voxels& v, float ax, float ay, float az, float bx, float by, float bz, float radius,
                 int32_t colour);

/// Fills a cylinder along the y axis: centre (cx, cz), y0 <= y < y1.
void voxels_cylinder_y(Voxels& v, float cx, float cz, float radius, int y0, int y1, int32_t colour);

/// Fills a ball around a centre in voxel units.
void voxels_ball(Voxels& v, float cx, float cy, float cz, float radius, int32_t colour);

/// Empties the cells of a box.
void voxels_clear(Voxels& v, int x0, int y0, int z0, int x1, int y1, int z1);

/// Copies the half x < xsiz / 2 onto the other half, mirrored across the model's middle.
void voxels_mirror_x(Voxels& v);

/// Recolours every filled cell of a box (cells stay filled or empty as they are).
void voxels_recolour(Voxels& v, int x0, int y0, int z0, int x1, int y1, int z1, int32_t colour);

/// Varies every colour except the team colour by up to ±amount per channel, by position, so flat
/// surfaces read as material; never produces the team colour by accident.
void voxels_grain(Voxels& v, int amount, uint32_t seed);

/// The 256 normal directions of the file format, in its axes (z down).
struct Normal {
    float x, y, z;
};
const Normal* kv6_normal_table();

/// The model as a KV6 file: only surface voxels, each with its visible faces and the table normal
/// closest to the direction of open space around it.
std::vector<uint8_t> voxels_encode_kv6(const Voxels& v);
