// SPDX-License-Identifier: GPL-3.0-or-later
// voxels.cpp -- voxel drawing helpers and the KV6 writer
#include "voxels.h"

#include "assetgen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Builds small voxel models from simple shapes and turns them into KV6 bytes. voxels_create gives
// a grid full of EMPTY cells, the drawing functions then overwrite cells in place, so where shapes
// overlap the later call wins, and voxels_encode_kv6 reads the finished grid without changing it.
// The grid's z grows upwards while the file's grows downwards, and the flip happens only in the
// encoding half: in the face bits, the normals, the stored z and the pivot. Cells outside the grid
// read as EMPTY, which is why voxels on its border count as exposed.
Voxels voxels_create(int xsiz, int ysiz, int zsiz, float xpivot, float ypivot, float zpivot) {
    Voxels v;
    v.xsiz = xsiz, v.ysiz = ysiz, v.zsiz = zsiz;
    v.xpivot = xpivot, v.ypivot = ypivot, v.zpivot = zpivot;
    // Widening the first factor makes the whole product a size_t, so it is not computed in int.
    v.cells.assign(size_t(xsiz) * ysiz * zsiz, Voxels::EMPTY);
    return v;
}

void voxels_box(Voxels& v, int x0, int y0, int z0, int x1, int y1, int z1, int32_t colour) {
    // at() does no bounds check, so the limits are clipped here; a box wholly outside, or with its
    // ends swapped, gives an empty loop.
    for (int z = std::max(z0, 0); z < std::min(z1, v.zsiz); z++)
        for (int y = std::max(y0, 0); y < std::min(y1, v.ysiz); y++)
            for (int x = std::max(x0, 0); x < std::min(x1, v.xsiz); x++) v.at(x, y, z) = colour;
}

void voxels_clear(Voxels& v, int x0, int y0, int z0, int x1, int y1, int z1) {
    voxels_box(v, x0, y0, z0, x1, y1, z1, Voxels::EMPTY);
}

void voxels_recolour(Voxels& v, int x0, int y0, int z0, int x1, int y1, int z1, int32_t colour) {
    for (int z = std::max(z0, 0); z < std::min(z1, v.zsiz); z++)
        for (int y = std::max(y0, 0); y < std::min(y1, v.ysiz); y++)
            for (int x = std::max(x0, 0); x < std::min(x1, v.xsiz); x++)
                if (v.at(x, y, z) != Voxels::EMPTY) v.at(x, y, z) = colour;
}

// Tests every cell of the grid against its nearest point on the segment, so the ends come out
// round and parts outside the model are simply never visited.
void voxels_line(Voxels& v, float ax, float ay, float az, float bx, float by, float bz, float radius,
                 int32_t colour) {
    float dx = bx - ax, dy = by - ay, dz = bz - az, len2 = dx * dx + dy * dy + dz * dz;
    for (int z = 0; z < v.zsiz; z++) {
        for (int y = 0; y < v.ysiz; y++) {
            for (int x = 0; x < v.xsiz; x++) {
                float px = x + 0.5f - ax, py = y + 0.5f - ay, pz = z + 0.5f - az;
                // t is the position of the nearest point along the segment, 0 at a and 1 at b;
                // clamping keeps it between the ends. When a equals b there is no direction to
                // divide by, so t stays 0 and the shape is a ball around a.
                float t = len2 > 0 ? std::clamp((px * dx + py * dy + pz * dz) / len2, 0.0f, 1.0f) : 0;
                float ex = px - dx * t, ey = py - dy * t, ez = pz - dz * t;
                if (ex * ex + ey * ey + ez * ez <= radius * radius) v.at(x, y, z) = colour;
            }
        }
    }
}

void voxels_cylinder_y(Voxels& v, float cx, float cz, float radius, int y0, int y1, int32_t colour) {
    for (int z = 0; z < v.zsiz; z++)
        for (int y = std::max(y0, 0); y < std::min(y1, v.ysiz); y++)
            for (int x = 0; x < v.xsiz; x++) {
                // The half moves from the cell's corner to its centre: with cx = 4, cells 3 and 4
                // both lie 0.5 away, so a whole-number centre gives an even width.
                float ex = x + 0.5f - cx, ez = z + 0.5f - cz;
                if (ex * ex + ez * ez <= radius * radius) v.at(x, y, z) = colour;
            }
}

void voxels_ball(Voxels& v, float cx, float cy, float cz, float radius, int32_t colour) {
    for (int z = 0; z < v.zsiz; z++)
        for (int y = 0; y < v.ysiz; y++)
            for (int x = 0; x < v.xsiz; x++) {
                float ex = x + 0.5f - cx, ey = y + 0.5f - cy, ez = z + 0.5f - cz;
                if (ex * ex + ey * ey + ez * ez <= radius * radius) v.at(x, y, z) = colour;
            }
}

// Empty cells are copied too, so whatever was drawn in the upper half is lost. With xsiz 5,
// columns 0 and 1 go to 4 and 3, and the middle column 2 stays as it is.
void voxels_mirror_x(Voxels& v) {
    for (int z = 0; z < v.zsiz; z++)
        for (int y = 0; y < v.ysiz; y++)
            for (int x = 0; x < v.xsiz / 2; x++) v.at(v.xsiz - 1 - x, y, z) = v.at(x, y, z);
}

void voxels_grain(Voxels& v, int amount, uint32_t seed) {
    for (int z = 0; z < v.zsiz; z++) {
        for (int y = 0; y < v.ysiz; y++) {
            for (int x = 0; x < v.xsiz; x++) {
                int32_t& c = v.at(x, y, z);
                if (c == Voxels::EMPTY || c == TEAM) continue;
                // The hash depends on the position and the seed alone, so the same model and seed
                // give the same grain on every run.
                uint32_t h = seed ^ uint32_t(x * 73856093) ^ uint32_t(y * 19349663) ^ uint32_t(z * 83492791);
                h = (h ^ (h >> 13)) * 0x5bd1e995u;
                // With amount 8 the remainder is 0 to 16 and delta -8 to 8. One delta serves all
                // three channels, so the brightness shifts rather than the hue, except where a
                // channel is clamped.
                int delta = int(h % uint32_t(2 * amount + 1)) - amount;
                int r = std::clamp(((c >> 16) & 255) + delta, 0, 255);
                int g = std::clamp(((c >> 8) & 255) + delta, 0, 255);
                int b = std::clamp((c & 255) + delta, 0, 255);
                // A dark colour can be clamped down to pure black, which would turn it into TEAM;
                // 0x010101 is the nearest grey that does not.
                if (r == 0 && g == 0 && b == 0) r = g = b = 1;
                c = r << 16 | g << 8 | b;
            }
        }
    }
}

const Normal* kv6_normal_table() {
    static Normal table[256];
    static bool built = false;
    if (!built) {
        auto round5 = [](double v) { return float(std::round(v * 100000.0) / 100000.0); };
        for (int i = 0; i < 255; i++) {
            // h steps evenly from -254/255 to 254/255, so r never reaches zero, and phi turns by
            // the golden angle each step; together they spread 255 directions evenly over the
            // sphere in a spiral.
            double h = (2.0 * i + 1) / 255.0 - 1, r = std::sqrt(1 - h * h);
            double phi = i * M_PI * (3 - std::sqrt(5.0));
            table[i] = {round5(r * std::cos(phi)), round5(r * std::sin(phi)), round5(h)};
        }
        table[255] = {0, 0, 1};
        built = true;
    }
    return table;
}

namespace {

bool filled(const Voxels& v, int x, int y, int z) {
    return v.get(x, y, z) != Voxels::EMPTY;
}

// Visible-face bits in the file's axes: 1 -x, 2 +x, 4 -y, 8 +y, 16 top, 32 bottom.
uint8_t visible_faces(const Voxels& v, int x, int y, int z) {
    uint8_t vis = 0;
    if (!filled(v, x - 1, y, z)) vis |= 1;
    if (!filled(v, x + 1, y, z)) vis |= 2;
    if (!filled(v, x, y - 1, z)) vis |= 4;
    if (!filled(v, x, y + 1, z)) vis |= 8;
    // The grid's z + 1 is the cell above, hence the file's top bit.
    if (!filled(v, x, y, z + 1)) vis |= 16;
    if (!filled(v, x, y, z - 1)) vis |= 32;
    return vis;
}

// The direction towards open space: the sum of the offsets of the empty cells around the voxel,
// nearer cells weighing more, in the file's axes (z down).
uint8_t normal_index(const Voxels& v, int x, int y, int z) {
    float nx = 0, ny = 0, nz = 0;
    for (int dz = -2; dz <= 2; dz++)
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++) {
                if (!dx && !dy && !dz) continue;
                if (filled(v, x + dx, y + dy, z + dz)) continue;
                float w = 1.0f / float(dx * dx + dy * dy + dz * dz);
                // dx * w falls off with distance: straight along x, a cell one step away adds 1
                // and a cell two steps away adds 2 / 4 = 0.5. nz is subtracted to turn the grid's
                // z into the file's.
                nx += dx * w, ny += dy * w, nz -= dz * w;
            }
    // The open faces themselves, in the file's axes; a thin plate's two sides cancel in the sum above,
    // so the normal must at least lean out of one face the voxel shows.
    uint8_t vis = visible_faces(v, x, y, z);
    // The rows follow the bit order of visible_faces, so row f belongs to bit 1 << f; the top face
    // is -z here.
    const float faces[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    auto leans_out = [&](const Normal& n) {
        for (int f = 0; f < 6; f++)
            if ((vis & (1 << f)) && n.x * faces[f][0] + n.y * faces[f][1] + n.z * faces[f][2] > 0.05f)
                return true;
        return false;
    };
    const Normal* table = kv6_normal_table();
    auto closest = [&](float nx, float ny, float nz) {
        // A zero sum has no direction and would divide by zero below, so it counts as pointing up.
        if (nx == 0 && ny == 0 && nz == 0) nz = -1;
        int best = 0;
        float best_dot = -2, len = std::sqrt(nx * nx + ny * ny + nz * nz);
        for (int i = 0; i < 256; i++) {
            float d = (table[i].x * nx + table[i].y * ny + table[i].z * nz) / len;
            if (d > best_dot) best_dot = d, best = i;
        }
        return best;
    };
    int best = closest(nx, ny, nz);
    if (!leans_out(table[best])) {
        float fx = 0, fy = 0, fz = 0;
        for (int f = 0; f < 6; f++)
            if (vis & (1 << f)) fx += faces[f][0], fy += faces[f][1], fz += faces[f][2];
        best = closest(fx, fy, fz);
        if (!leans_out(table[best])) {
            // Reached when opposite faces cancel again. With only -y and +y open (bits 4 and 8)
            // the sum is zero, closest falls back to entry 0, whose y is 0, and so the -y face
            // decides.
            for (int f = 0; f < 6; f++)
                if (vis & (1 << f)) return uint8_t(closest(faces[f][0], faces[f][1], faces[f][2]));
        }
    }
    return uint8_t(best);
}

void put_f32(std::vector<uint8_t>& b, float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    put_u32(b, bits);
}

} // namespace

std::vector<uint8_t> voxels_encode_kv6(const Voxels& v) {
    // The header holds the voxel count, which is known only after the scan, so the records are
    // gathered apart and appended later.
    std::vector<uint8_t> records;
    std::vector<uint32_t> per_slice(v.xsiz, 0);
    std::vector<uint16_t> per_column(size_t(v.xsiz) * v.ysiz, 0);
    uint32_t count = 0;
    for (int x = 0; x < v.xsiz; x++) {
        for (int y = 0; y < v.ysiz; y++) {
            // Each column from the top down: the file's z grows downwards.
            for (int z = v.zsiz - 1; z >= 0; z--) {
                int32_t c = v.get(x, y, z);
                if (c == Voxels::EMPTY) continue;
                uint8_t vis = visible_faces(v, x, y, z);
                if (!vis) continue; // hidden inside the model: never drawn
                put_u8(records, c & 255);
                put_u8(records, (c >> 8) & 255);
                put_u8(records, (c >> 16) & 255);
                put_u8(records, 128);
                // With zsiz 10, the top cell z = 9 is stored as 0 and the bottom cell as 9.
                put_u16(records, uint32_t(v.zsiz - 1 - z));
                put_u8(records, vis);
                put_u8(records, normal_index(v, x, y, z));
                per_slice[x]++;
                // The index runs x first, then y, the same order as the loops, so a reader can
                // walk the records using these counts alone.
                per_column[size_t(x) * v.ysiz + y]++;
                count++;
            }
        }
    }
    std::vector<uint8_t> b = {'K', 'v', 'x', 'l'};
    put_u32(b, uint32_t(v.xsiz));
    put_u32(b, uint32_t(v.ysiz));
    put_u32(b, uint32_t(v.zsiz));
    put_f32(b, v.xpivot);
    put_f32(b, v.ypivot);
    // The pivot is a point, not a cell index, so there is no -1: zsiz 10 and zpivot 2 give 8.
    put_f32(b, float(v.zsiz) - v.zpivot); // the file counts its pivot from the top
    put_u32(b, count);
    b.insert(b.end(), records.begin(), records.end());
    for (uint32_t n : per_slice) put_u32(b, n);
    for (uint16_t n : per_column) put_u16(b, n);
    return b;
}
