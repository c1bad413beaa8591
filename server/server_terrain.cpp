// server_terrain.cpp -- seeded hills with water and two flat bases, written as VXL columns
#include "server.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int SIZE = 512;       // columns per side
constexpr int DEPTH = 64;       // cells per column
constexpr int WATER_Z = 63;     // the bottom layer shows as water where the land dips below it
constexpr int BASE_RADIUS = 18; // flat ground around each team's base
constexpr uint8_t ALPHA = 0x7F; // fourth byte of every written colour

uint32_t hash(uint32_t seed, uint32_t x, uint32_t y) {
    uint32_t h = seed * 0x9E3779B1u ^ x * 0x85EBCA77u ^ y * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Smooth noise in 0..1 on a lattice of `cell` columns that repeats every SIZE columns, because the map
// wraps around at its edges.
float value_noise(uint32_t seed, int x, int y, int cell) {
    int period = SIZE / cell;
    int gx = x / cell, gy = y / cell;
    float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
    auto corner = [&](int cx, int cy) {
        return float(hash(seed, uint32_t(cx % period), uint32_t(cy % period)) & 0xFFFF) / 65535.0f;
    };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float top = corner(gx, gy) + (corner(gx + 1, gy) - corner(gx, gy)) * sx;
    float bottom = corner(gx, gy + 1) + (corner(gx + 1, gy + 1) - corner(gx, gy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Store z of the top block of every column.
void heights(uint32_t seed, uint8_t* top) {
    const int base_x[2] = {80, 432}, base_y = 256;
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            float h = 0.55f * value_noise(seed, x, y, 128) + 0.3f * value_noise(seed + 1, x, y, 32) +
                      0.15f * value_noise(seed + 2, x, y, 16);
            // Stretched so that valleys fill with water and hills rise to about z = 22.
            float lift = (h - 0.36f) / 0.32f;
            int z = lift <= 0 ? WATER_Z : 62 - int(std::fmin(lift, 1.0f) * 40.0f);
            for (int bx : base_x) {
                float d = std::hypot(float(x - bx), float(y - base_y));
                if (d < BASE_RADIUS)
                    z = 44;
                else if (d < BASE_RADIUS + 8)
                    z = int(float(z) + (44.0f - float(z)) * (BASE_RADIUS + 8 - d) / 8.0f);
            }
            top[y * SIZE + x] = uint8_t(z < 20 ? 20 : z > WATER_Z ? WATER_Z : z);
        }
}

// Blue, green, red and the fourth byte, as VXL stores them.
void put_color(std::vector<uint8_t>* out, uint32_t seed, int x, int y, int z, int top) {
    uint8_t r, g, b;
    int jitter = int(hash(seed + 7, uint32_t(x), uint32_t(y * 64 + z)) % 12);
    if (z == WATER_Z && top == WATER_Z) {
        r = 40, g = uint8_t(90 + jitter), b = 190;
    } else if (z == top && top >= 58) {
        r = uint8_t(200 + jitter), g = uint8_t(184 + jitter), b = 120; // sand by the water
    } else if (z == top) {
        r = uint8_t(70 + jitter), g = uint8_t(140 + jitter + (63 - top)), b = 50;
    } else {
        r = uint8_t(110 + jitter), g = uint8_t(78 + jitter), b = 48; // earth on the slopes
    }
    const uint8_t bytes[4] = {b, g, r, ALPHA};
    out->insert(out->end(), bytes, bytes + 4);
}

} // namespace

void server_terrain_generate(uint32_t seed, std::vector<uint8_t>* vxl) {
    std::vector<uint8_t> top(SIZE * SIZE);
    heights(seed, top.data());
    vxl->clear();
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            int t = top[y * SIZE + x];
            // Cells from the top down to the lowest neighbouring surface see air from the side (the
            // neighbours wrap); everything below them is hidden and carries no colour.
            int exposed_end = t + 1;
            const int nx[4] = {(x + 1) % SIZE, (x + SIZE - 1) % SIZE, x, x};
            const int ny[4] = {y, y, (y + 1) % SIZE, (y + SIZE - 1) % SIZE};
            for (int i = 0; i < 4; i++) {
                int neighbour = top[ny[i] * SIZE + nx[i]];
                if (neighbour > exposed_end) exposed_end = neighbour;
            }
            if (exposed_end > DEPTH) exposed_end = DEPTH;
            // One last span: air from 0 to t - 1, colours for t .. exposed_end - 1, hidden below.
            const uint8_t header[4] = {0, uint8_t(t), uint8_t(exposed_end - 1), 0};
            vxl->insert(vxl->end(), header, header + 4);
            for (int z = t; z < exposed_end; z++) put_color(vxl, seed, x, y, z, t);
        }
}
