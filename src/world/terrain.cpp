// SPDX-License-Identifier: GPL-3.0-or-later
// terrain.cpp -- builds a map from a seed: a height field, water, sand, grass over dirt over stone,
// buildings, bridges, rock arches, trees and the two team bases, then stores it in the voxel map
#include "world/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int W = 512, D = 512, Z = 64; // store extents: x, y, depth

enum Material : uint8_t {
    AIR = 0,
    WATER,
    SAND,
    GRASS,
    DIRT,
    STONE,
    ROCK, // arches: a paler stone than the ground's
    CONCRETE,
    BRICK,
    ROOF,
    PLANK,
    TRUNK,
    LEAVES,
    TEAM_BLUE,
    TEAM_GREEN,
};

struct Rgb {
    int r, g, b;
};

// Base colours by material; every block varies a little around its base.
const Rgb BASE[] = {
    {0, 0, 0},       {38, 88, 158},   {204, 188, 132}, {72, 138, 52}, {118, 84, 50},
    {116, 116, 112}, {150, 140, 124}, {168, 168, 162}, {152, 72, 56}, {92, 62, 52},
    {132, 96, 58},   {96, 70, 44},    {52, 112, 42},   {52, 82, 192}, {52, 150, 62},
};

uint32_t hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x8da6b343u ^ b * 0xd8163841u ^ c * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

struct Rng {
    uint32_t state;
    uint32_t next() { return state = hash(state, 0x9e3779b9u, 17); }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); } // inclusive
    float unit() { return (next() >> 8) / 16777216.0f; }
};

// Smooth value noise in [-1, 1] on a unit lattice.
float value_noise(float x, float y, uint32_t seed) {
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    auto lattice = [&](int i, int j) { return hash(uint32_t(i), uint32_t(j), seed) / 2147483648.0f - 1; };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = lattice(ix, iy), b = lattice(ix + 1, iy), c = lattice(ix, iy + 1), d = lattice(ix + 1, iy + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float fbm(float x, float y, uint32_t seed, int octaves) {
    float sum = 0, amplitude = 1, norm = 0;
    for (int i = 0; i < octaves; i++) {
        sum += amplitude * value_noise(x, y, seed + uint32_t(i) * 101);
        norm += amplitude;
        amplitude *= 0.5f;
        x *= 2.03f, y *= 2.03f;
    }
    return sum / norm;
}

float smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

struct Rect {
    int x0, y0, x1, y1; // inclusive
    bool overlaps(const Rect& o, int margin) const {
        return x0 - margin <= o.x1 && o.x0 <= x1 + margin && y0 - margin <= o.y1 && o.y0 <= y1 + margin;
    }
};

// The map under construction: materials per cell, addressed by world height (0 the bottom layer, 63
// the top), and the ground's top height per column.
struct Builder {
    std::vector<uint8_t> cells = std::vector<uint8_t>(size_t(W) * D * Z, AIR);
    std::vector<int> top = std::vector<int>(size_t(W) * D, 0);
    std::vector<Rect> taken;
    uint32_t seed;

    static bool inside(int x, int y, int h) {
        return x >= 0 && y >= 0 && h >= 0 && x < W && y < D && h < Z - 1;
    }
    uint8_t& at(int x, int y, int h) { return cells[(size_t(y) * W + x) * Z + h]; }
    void set(int x, int y, int h, uint8_t m) {
        if (inside(x, y, h)) at(x, y, h) = m;
    }
    int& ground(int x, int y) { return top[size_t(y) * W + x]; }
    int ground_at(int x, int y) { return ground(std::clamp(x, 0, W - 1), std::clamp(y, 0, D - 1)); }
    bool free_area(const Rect& r, int margin) {
        for (const Rect& t : taken)
            if (t.overlaps(r, margin)) return false;
        return true;
    }
};

// --- Height field ----------------------------------------------------------------------------------

float river_centre(float y, uint32_t seed) {
    float phase = float(seed % 628) / 100.0f;
    return 256 + 34 * std::sin(y / 70.0f + phase) + 13 * std::sin(y / 23.0f + phase * 2);
}

// A plateau around a point, blended into the surroundings.
float flatten(float h, float x, float y, float cx, float cy, float radius, float level) {
    float d = std::hypot(x - cx, y - cy);
    float t = smoothstep((d - radius) / 18.0f);
    return level + (h - level) * t;
}

constexpr int BASE_LEVEL = 12;

void base_sites(MapStyle style, int& ax, int& bx) {
    ax = style == MAP_STYLE_RIVER ? 72 : 104;
    bx = W - ax;
}

void shape_heights(Builder& b, MapStyle style) {
    int base_a, base_b;
    base_sites(style, base_a, base_b);
    for (int y = 0; y < D; y++) {
        for (int x = 0; x < W; x++) {
            float n = fbm(x / 150.0f, y / 150.0f, b.seed, 5);
            float detail = fbm(x / 37.0f, y / 37.0f, b.seed + 7, 3);
            float h;
            if (style == MAP_STYLE_RIVER) {
                h = 14 + 24 * n + 4 * detail;
                float d = std::fabs(x - river_centre(float(y), b.seed));
                h = d < 10 ? 0 : h * smoothstep((d - 10) / 16.0f);
            } else {
                // Two islands whose shores fall into the sea towards the middle and the edges.
                float da = std::hypot((x - 150.0f) / 135.0f, (y - 256.0f) / 215.0f);
                float db = std::hypot((x - 362.0f) / 135.0f, (y - 256.0f) / 215.0f);
                float land = 1 - std::min(da, db) + 0.35f * n;
                h = land <= 0 ? 0 : std::min(40.0f, (8 + 30 * n + 4 * detail) * smoothstep(land * 3.0f));
            }
            h = flatten(h, float(x), float(y), float(base_a), 256, 24, BASE_LEVEL);
            h = flatten(h, float(x), float(y), float(base_b), 256, 24, BASE_LEVEL);
            b.ground(x, y) = std::clamp(int(std::floor(h)), 0, 50);
        }
    }
}

void fill_ground(Builder& b) {
    for (int y = 0; y < D; y++) {
        for (int x = 0; x < W; x++) {
            int t = b.ground(x, y);
            if (t == 0) {
                b.at(x, y, 0) = WATER; // the bottom layer: shallow water to wade through
                continue;
            }
            // Where the ground drops steeply grass does not hold: the slope shows bare earth or rock.
            int drop = 0;
            for (int d : {-1, 1}) {
                drop = std::max(drop, t - b.ground_at(x + d, y));
                drop = std::max(drop, t - b.ground_at(x, y + d));
            }
            for (int h = 0; h <= t; h++) {
                int below_top = t - h;
                uint8_t m = below_top >= 4 ? STONE : below_top >= 1 ? DIRT : GRASS;
                if (below_top == 0 && drop >= 3) m = drop >= 5 ? STONE : DIRT;
                if (t <= 2 && below_top < 2) m = SAND;
                b.at(x, y, h) = m;
            }
        }
    }
}

// --- Structures ------------------------------------------------------------------------------------

// A building of `floors` storeys of 5 blocks on a foundation down to the ground, with windows, a door,
// stairs and a roof that overhangs the walls by one block.
void building(Builder& b, int x0, int y0, int w, int d, int floors, uint8_t wall) {
    int x1 = x0 + w - 1, y1 = y0 + d - 1, floor = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) floor = std::max(floor, b.ground(x, y) + 1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            for (int h = b.ground(x, y) + 1; h < floor; h++) b.set(x, y, h, CONCRETE);
    for (int s = 0; s < floors; s++) {
        int level = floor + 5 * s;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) b.set(x, y, level, CONCRETE);
        for (int h = level + 1; h <= level + 4; h++) {
            for (int x = x0; x <= x1; x++) b.set(x, y0, h, wall), b.set(x, y1, h, wall);
            for (int y = y0; y <= y1; y++) b.set(x0, y, h, wall), b.set(x1, y, h, wall);
        }
        // Windows: two-block openings every four blocks along each wall.
        for (int h = level + 2; h <= level + 3; h++) {
            for (int x = x0 + 2; x + 1 < x1 - 1; x += 4) {
                b.set(x, y0, h, AIR), b.set(x + 1, y0, h, AIR);
                b.set(x, y1, h, AIR), b.set(x + 1, y1, h, AIR);
            }
            for (int y = y0 + 2; y + 1 < y1 - 1; y += 4) {
                b.set(x0, y, h, AIR), b.set(x0, y + 1, h, AIR);
                b.set(x1, y, h, AIR), b.set(x1, y + 1, h, AIR);
            }
        }
        // Stairs up along the inside of the west wall, through a hole in the floor (or roof) above.
        for (int k = 0; k < 5; k++) {
            int y = y0 + 2 + k;
            for (int x = x0 + 1; x <= x0 + 2; x++) {
                for (int h = level + 1; h <= level + k + 1; h++) b.set(x, y, h, PLANK);
                for (int h = level + k + 2; h <= level + 5; h++) b.set(x, y, h, AIR);
            }
        }
    }
    // Door on the south wall of the ground floor.
    int door = x0 + w / 2;
    for (int h = floor + 1; h <= floor + 3; h++) b.set(door, y0, h, AIR), b.set(door + 1, y0, h, AIR);
    int roof = floor + 5 * floors;
    for (int y = y0 - 1; y <= y1 + 1; y++)
        for (int x = x0 - 1; x <= x1 + 1; x++) b.set(x, y, roof, ROOF);
    for (int k = 3; k < 5; k++) // the last stairs come out on the roof
        for (int x = x0 + 1; x <= x0 + 2; x++) b.set(x, y0 + 2 + k, roof, AIR);
}

void place_buildings(Builder& b, Rng& rng, int count) {
    const uint8_t walls[] = {CONCRETE, BRICK, BRICK};
    for (int attempt = 0; attempt < 400 && count > 0; attempt++) {
        int w = rng.range(12, 18), d = rng.range(11, 16);
        int x0 = rng.range(20, W - 20 - w), y0 = rng.range(20, D - 20 - d);
        Rect r{x0 - 1, y0 - 1, x0 + w, y0 + d};
        if (!b.free_area(r, 6)) continue;
        int lo = 99, hi = 0;
        for (int y = y0; y < y0 + d; y++)
            for (int x = x0; x < x0 + w; x++)
                lo = std::min(lo, b.ground(x, y)), hi = std::max(hi, b.ground(x, y));
        if (lo < 3 || hi - lo > 5 || hi > 30) continue; // dry, fairly level ground with room for storeys
        building(b, x0, y0, w, d, rng.range(2, 3), walls[rng.next() % 3]);
        b.taken.push_back(r);
        count--;
    }
}

// A plank bridge at height `deck` along x at row y, from x0 to x1, resting only on its two ends.
void bridge(Builder& b, int y, int x0, int x1, int deck) {
    for (int x = x0; x <= x1; x++) {
        for (int dy = -1; dy <= 1; dy++) {
            b.set(x, y + dy, deck, PLANK);
            for (int h = deck + 1; h <= deck + 3; h++) b.set(x, y + dy, h, AIR); // a way through the banks
        }
        if (x % 2 == 0) b.set(x, y - 2, deck + 1, PLANK), b.set(x, y + 2, deck + 1, PLANK);
        b.set(x, y - 2, deck, PLANK), b.set(x, y + 2, deck, PLANK);
    }
    // Abutments: where the deck meets land, fill down to the ground so the ends are held.
    for (int x : {x0, x0 + 1, x0 + 2, x1 - 2, x1 - 1, x1})
        for (int dy = -2; dy <= 2; dy++)
            for (int h = b.ground_at(x, y + dy) + 1; h < deck; h++) b.set(x, y + dy, h, STONE);
    b.taken.push_back({x0, y - 3, x1, y + 3});
}

// Bridges across the water: from the water's middle outwards until both banks reach the deck.
void place_bridges(Builder& b, MapStyle style, std::initializer_list<int> rows, int deck) {
    for (int y : rows) {
        int centre = style == MAP_STYLE_RIVER ? int(river_centre(float(y), b.seed)) : W / 2;
        if (b.ground(centre, y) >= deck) continue;
        int left = centre, right = centre;
        while (left > 8 && b.ground(left, y) < deck - 1) left--;
        while (right < W - 9 && b.ground(right, y) < deck - 1) right++;
        bridge(b, y, left - 3, right + 3, deck);
    }
}

// A rock arch standing on the ground, in the vertical plane along x or along y.
void arch(Builder& b, int cx, int cy, int radius, bool along_x) {
    int base = b.ground(cx, cy);
    for (int u = -radius - 3; u <= radius + 3; u++) {
        for (int v = 0; v <= radius + 3; v++) {
            float r = std::hypot(float(u), float(v));
            if (r < radius || r > radius + 2.5f) continue;
            for (int w = -1; w <= 1; w++) {
                int x = along_x ? cx + u : cx + w, y = along_x ? cy + w : cy + u;
                if (x < 0 || y < 0 || x >= W || y >= D) continue;
                b.set(x, y, base + v, ROCK);
                if (v <= 1) // feet reach down to the ground, so the arch stands
                    for (int h = b.ground(x, y) + 1; h < base + v; h++) b.set(x, y, h, ROCK);
            }
        }
    }
}

void place_arches(Builder& b, Rng& rng, int count) {
    for (int attempt = 0; attempt < 300 && count > 0; attempt++) {
        int radius = rng.range(5, 8);
        int cx = rng.range(30, W - 30), cy = rng.range(30, D - 30);
        Rect r{cx - radius - 4, cy - radius - 4, cx + radius + 4, cy + radius + 4};
        if (!b.free_area(r, 4) || b.ground(cx, cy) < 3 || b.ground(cx, cy) > 28) continue;
        arch(b, cx, cy, radius, rng.next() % 2);
        b.taken.push_back(r);
        count--;
    }
}

void tree(Builder& b, int x, int y, int trunk) {
    int base = b.ground(x, y);
    for (int h = base + 1; h <= base + trunk; h++) b.set(x, y, h, TRUNK);
    int crown = base + trunk;
    for (int dz = -2; dz <= 3; dz++)
        for (int dy = -3; dy <= 3; dy++)
            for (int dx = -3; dx <= 3; dx++) {
                float r = std::hypot(float(dx), float(dy), dz * 1.2f);
                int h = crown + dz;
                if (r <= 3.1f && b.inside(x + dx, y + dy, h) && b.at(x + dx, y + dy, h) == AIR)
                    b.set(x + dx, y + dy, h, LEAVES);
            }
}

void place_trees(Builder& b, Rng& rng, int count) {
    for (int attempt = 0; attempt < 4000 && count > 0; attempt++) {
        int x = rng.range(6, W - 7), y = rng.range(6, D - 7);
        Rect r{x - 3, y - 3, x + 3, y + 3};
        if (b.ground(x, y) < 3 || b.ground(x, y) > 40 || !b.free_area(r, 1)) continue;
        // Trees stand in groves: far fewer where the grove noise is low.
        if (fbm(x / 60.0f, y / 60.0f, b.seed + 31, 2) < -0.05f && rng.unit() < 0.85f) continue;
        tree(b, x, y, rng.range(5, 8));
        b.taken.push_back(r);
        count--;
    }
}

// A team base on its plateau: a paved, walled yard with gaps, and a tower whose top platform
// overhangs it, reached by a stair along its side.
void team_base(Builder& b, int cx, int cy, uint8_t team, int facing) {
    int level = BASE_LEVEL;
    for (int y = cy - 10; y <= cy + 10; y++)
        for (int x = cx - 10; x <= cx + 10; x++) {
            b.set(x, y, level, std::abs(x - cx) <= 3 && std::abs(y - cy) <= 3 ? team : uint8_t(CONCRETE));
            bool edge = std::abs(x - cx) == 10 || std::abs(y - cy) == 10;
            bool gap = std::abs(y - cy) <= 2 || std::abs(x - cx) <= 2;
            if (edge && !gap)
                for (int h = level + 1; h <= level + 3; h++) b.set(x, y, h, team);
        }
    int tx = cx - 6 * facing;
    for (int y = cy - 1; y <= cy + 1; y++)
        for (int x = tx - 1; x <= tx + 1; x++)
            for (int h = level + 1; h <= level + 10; h++) b.set(x, y, h, CONCRETE);
    for (int y = cy - 3; y <= cy + 3; y++)
        for (int x = tx - 3; x <= tx + 3; x++) {
            b.set(x, y, level + 11, team);
            if (std::abs(x - tx) == 3 || std::abs(y - cy) == 3) b.set(x, y, level + 12, team);
        }
    // One-block steps rising towards the platform's south edge, through a gap in its rail.
    for (int k = 0; k < 10; k++)
        for (int x = tx - 1; x <= tx + 1; x++) {
            int y = cy + 4 + (9 - k);
            for (int h = level + 1; h < level + 1 + k; h++) b.set(x, y, h, CONCRETE);
            b.set(x, y, level + 1 + k, PLANK);
            b.set(x, cy + 3, level + 12, AIR);
        }
    b.taken.push_back({cx - 12, cy - 12, cx + 12, cy + 14});
}

// --- Colours ---------------------------------------------------------------------------------------

uint32_t colour_of(uint8_t m, int x, int y, int h, uint32_t seed) {
    Rgb c = BASE[m];
    int grain = int(hash(uint32_t(x), uint32_t(y), uint32_t(h) ^ seed) % 9) - 4;
    switch (m) {
    case GRASS: {
        float patch = value_noise(x / 23.0f, y / 23.0f, seed + 3);
        c.r += int(14 * patch), c.g += int(20 * patch), c.b += int(6 * patch);
        break;
    }
    case WATER: {
        float ripple = value_noise(x / 9.0f, y / 9.0f, seed + 5);
        c.g += int(10 * ripple), c.b += int(12 * ripple);
        grain /= 2;
        break;
    }
    case BRICK:
        if (h % 2 == 0) c = {128, 118, 108}; // mortar courses
        break;
    case STONE:
    case ROCK:
        grain *= 2;
        break;
    case LEAVES:
        grain *= 3;
        break;
    default:
        break;
    }
    auto channel = [grain](int v) { return std::clamp(v + grain, 1, 255); };
    return uint32_t(channel(c.r)) << 16 | uint32_t(channel(c.g)) << 8 | uint32_t(channel(c.b));
}

void store(const Builder& b, VoxelMap* map) {
    // The bitmap from the cells, then the colours of exactly the exposed blocks, in key order, so
    // each insertion appends to its chunk list.
    size_t words = (size_t(W) * D * Z + 31) / 32;
    memset(map->solid, 0, words * sizeof(uint32_t));
    for (uint32_t i = 0; i < map->list_count; i++) map->lists[i].count = 0;
    for (int y = 0; y < D; y++)
        for (int x = 0; x < W; x++)
            for (int h = 0; h < Z; h++)
                if (b.cells[(size_t(y) * W + x) * Z + h] != AIR) {
                    size_t bit = size_t(Z - 1 - h) + size_t(Z) * (size_t(x) + size_t(W) * y);
                    map->solid[bit >> 5] |= 1u << (bit & 31);
                }
    for (int y = 0; y < D; y++)
        for (int x = 0; x < W; x++)
            for (int z = 0; z < Z; z++) {
                uint8_t m = b.cells[(size_t(y) * W + x) * Z + (Z - 1 - z)];
                if (m != AIR) voxelmap_put_color(map, x, y, z, colour_of(m, x, y, Z - 1 - z, b.seed));
            }
}

} // namespace

void terrain_generate(VoxelMap* map, uint32_t seed, MapStyle style) {
    Builder b;
    b.seed = seed;
    Rng rng{hash(seed, 1, 2)};
    shape_heights(b, style);
    fill_ground(b);
    int base_a, base_b;
    base_sites(style, base_a, base_b);
    team_base(b, base_a, 256, TEAM_BLUE, 1);
    team_base(b, base_b, 256, TEAM_GREEN, -1);
    if (style == MAP_STYLE_RIVER)
        place_bridges(b, style, {96, 256, 410}, 7);
    else
        place_bridges(b, style, {150, 256, 362}, 8);
    place_buildings(b, rng, style == MAP_STYLE_RIVER ? 5 : 4);
    place_arches(b, rng, 4);
    place_trees(b, rng, style == MAP_STYLE_RIVER ? 140 : 110);
    store(b, map);
}

std::vector<uint8_t> terrain_encode_vxl(const VoxelMap* map) {
    std::vector<uint8_t> out;
    VxlWriter writer;
    vxl_writer_begin(&writer, map);
    uint8_t piece[VXL_PIECE_SIZE];
    for (size_t n; (n = vxl_writer_read(&writer, piece)) > 0;) out.insert(out.end(), piece, piece + n);
    vxl_writer_end(&writer);
    return out;
}
