// SPDX-License-Identifier: GPL-3.0-or-later
// Every model file is a consistent KV6 file within its size limit, and the player parts assemble.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/file.h"

namespace {

struct Kv6Voxel {
    int x, y, zpos;
    uint8_t r, g, b, vis, dir;
};

struct Kv6File {
    bool ok = false;
    std::string error;
    uint32_t xsiz = 0, ysiz = 0, zsiz = 0;
    float xpivot = 0, ypivot = 0, zpivot = 0; // as stored: zpivot counted from the top
    std::vector<Kv6Voxel> voxels;
    std::set<std::tuple<int, int, int>> positions;

    bool has(int x, int y, int zpos) const { return positions.count({x, y, zpos}) > 0; }
    bool has_team_colour() const {
        for (const Kv6Voxel& v : voxels)
            if (!v.r && !v.g && !v.b) return true;
        return false;
    }
    // Height of the pivot above the model's bottom, in voxels, as the model loader stores it.
    float pivot_height() const { return float(zsiz) - zpivot; }
};

// Reads a file the way the model loader does, checking every count against the file's length.
Kv6File read_kv6(const std::string& name) {
    Kv6File f;
    size_t length = 0;
    std::string path = std::string(GW_SOURCE_DIR) + "/resources/kv6/" + name;
    char* data = file_try_load(path.c_str(), &length);
    if (!data) {
        f.error = "missing";
        return f;
    }
    auto fail = [&](const char* why) {
        f.error = why;
        free(data);
        return f;
    };
    if (length < 32 || memcmp(data, "Kvxl", 4) != 0) return fail("no Kvxl header");
    f.xsiz = read_le32(data, 4), f.ysiz = read_le32(data, 8), f.zsiz = read_le32(data, 12);
    f.xpivot = read_lef32(data, 16), f.ypivot = read_lef32(data, 20), f.zpivot = read_lef32(data, 24);
    uint32_t count = read_le32(data, 28);
    if (!f.xsiz || !f.ysiz || !f.zsiz || f.xsiz > 256 || f.ysiz > 256 || f.zsiz > 256)
        return fail("bad sizes");
    size_t slices = 32 + size_t(count) * 8, columns = slices + 4 * size_t(f.xsiz);
    if (length != columns + 2 * size_t(f.xsiz) * f.ysiz) return fail("length does not match the counts");
    size_t next = 0;
    for (uint32_t x = 0; x < f.xsiz; x++) {
        uint32_t in_slice = 0;
        for (uint32_t y = 0; y < f.ysiz; y++) {
            uint16_t n = read_le16(data, columns + 2 * (size_t(x) * f.ysiz + y));
            int last_zpos = -1;
            for (uint16_t i = 0; i < n; i++, next++) {
                if (next >= count) return fail("columns hold more voxels than the header");
                const uint8_t* rec = reinterpret_cast<const uint8_t*>(data) + 32 + 8 * next;
                Kv6Voxel v{int(x), int(y), rec[4] | rec[5] << 8, rec[2], rec[1], rec[0], rec[6], rec[7]};
                if (v.zpos <= last_zpos || v.zpos >= int(f.zsiz)) return fail("column not sorted top down");
                last_zpos = v.zpos;
                f.voxels.push_back(v);
                f.positions.insert({v.x, v.y, v.zpos});
            }
            in_slice += n;
        }
        if (read_le32(data, slices + 4 * x) != in_slice) return fail("slice count differs from its columns");
    }
    if (next != count) return fail("columns hold fewer voxels than the header");
    free(data);
    f.ok = true;
    return f;
}

struct ModelLimit {
    const char* file;
    float scale, limit; // limit 0: none
    bool team_coloured; // shows the owner's colour through pure black voxels
};

const ModelLimit MODELS[] = {
    {"playerdead.kv6", 0.1f, 0, true},
    {"playerhead.kv6", 0.1f, 1.2f, true},
    {"playertorso.kv6", 0.1f, 1.8f, true},
    {"playertorsoc.kv6", 0.1f, 1.6f, true},
    {"playerarms.kv6", 0.1f, 2, true},
    {"playerleg.kv6", 0.1f, 2, false},
    {"playerlegc.kv6", 0.1f, 1.6f, false},
    {"intel.kv6", 0.2f, 0, true},
    {"cp.kv6", 0.278f, 0, true},
    {"semi.kv6", 0.05f, 2.25f, false},
    {"smg.kv6", 0.05f, 2.25f, false},
    {"shotgun.kv6", 0.05f, 2.25f, false},
    {"spade.kv6", 0.05f, 2.25f, false},
    {"block.kv6", 0.05f, 2.25f, false},
    {"grenade.kv6", 0.05f, 2.25f, false},
    {"semitracer.kv6", 0.05f, 0, false},
    {"smgtracer.kv6", 0.05f, 0, false},
    {"shotguntracer.kv6", 0.05f, 0, false},
    {"semicasing.kv6", 0.0125f, 0, false},
    {"smgcasing.kv6", 0.0125f, 0, false},
    {"shotguncasing.kv6", 0.0125f, 0, false},
};

// The normal directions of the format (z down), as the model loader builds them.
std::tuple<double, double, double> table_normal(int i) {
    if (i == 255) return {0, 0, 1};
    double h = (2.0 * i + 1) / 255 - 1, r = std::sqrt(1 - h * h), phi = i * M_PI * (3 - std::sqrt(5.0));
    return {r * std::cos(phi), r * std::sin(phi), h};
}

TEST(Models, EveryFileIsConsistentAndWithinItsLimit) {
    for (const ModelLimit& m : MODELS) {
        SCOPED_TRACE(m.file);
        Kv6File f = read_kv6(m.file);
        ASSERT_TRUE(f.ok) << f.error;
        EXPECT_FALSE(f.voxels.empty());
        if (m.limit > 0) {
            EXPECT_LE(std::max({f.xsiz, f.ysiz, f.zsiz}) * m.scale, m.limit + 1e-6f);
        }
        EXPECT_EQ(f.has_team_colour(), m.team_coloured);
    }
}

TEST(Models, FaceBitsMatchNeighboursAndNormalsPointOutwards) {
    // Face bits in file axes: 1 -x, 2 +x, 4 -y, 8 +y, 16 -z (top), 32 +z (bottom).
    const int offsets[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (const ModelLimit& m : MODELS) {
        SCOPED_TRACE(m.file);
        Kv6File f = read_kv6(m.file);
        ASSERT_TRUE(f.ok) << f.error;
        for (const Kv6Voxel& v : f.voxels) {
            ASSERT_NE(v.vis & 63, 0) << "a stored voxel shows no face";
            double best = -2;
            auto [nx, ny, nz] = table_normal(v.dir);
            for (int face = 0; face < 6; face++) {
                const int* d = offsets[face];
                bool open = !f.has(v.x + d[0], v.y + d[1], v.zpos + d[2]);
                if (v.vis & (1 << face)) {
                    ASSERT_TRUE(open) << "face " << face << " marked visible against a stored voxel at "
                                      << v.x << "," << v.y << "," << v.zpos;
                    best = std::max(best, nx * d[0] + ny * d[1] + nz * d[2]);
                }
            }
            EXPECT_GT(best, 0) << "normal points into the model at " << v.x << "," << v.y << "," << v.zpos;
        }
    }
}

TEST(Models, PlayerPartsMeetAtTheBasePointAndReachTheGround) {
    // Heights in blocks relative to the base point, placed as the player renderer places them: the
    // head and torso at the base point, a leg moved down by its height (× 0.6 crouched).
    auto bottom = [](const Kv6File& f, float drop) { return -drop - f.pivot_height() * 0.1f; };
    auto top = [](const Kv6File& f, float drop) { return -drop + (float(f.zsiz) - f.pivot_height()) * 0.1f; };
    Kv6File head = read_kv6("playerhead.kv6"), torso = read_kv6("playertorso.kv6");
    Kv6File torso_c = read_kv6("playertorsoc.kv6"), leg = read_kv6("playerleg.kv6");
    Kv6File leg_c = read_kv6("playerlegc.kv6");
    ASSERT_TRUE(head.ok && torso.ok && torso_c.ok && leg.ok && leg_c.ok);
    EXPECT_NEAR(bottom(head, 0), 0, 0.05);
    EXPECT_NEAR(top(torso, 0), 0, 0.05);
    float drop = leg.zsiz * 0.1f, drop_c = leg_c.zsiz * 0.1f * 0.6f;
    // A standing remote player's base is 0.85 above its position, whose feet stand 1.25 below it.
    EXPECT_NEAR(bottom(leg, drop), -2.1, 0.06);
    EXPECT_GE(top(leg, drop), bottom(torso, 0)) << "a gap between the legs and the torso";
    // Crouched: base 0.8 above the position, the ground 0.35 below it.
    EXPECT_NEAR(bottom(leg_c, drop_c), -1.15, 0.06);
    EXPECT_GE(top(leg_c, drop_c), bottom(torso_c, 0));
    // Legs sit side by side under the torso: moved by ±(torso width − leg width) × 0.05.
    EXPECT_GT(torso.xsiz, 2 * leg.xsiz - 1);
}

} // namespace
