// SPDX-License-Identifier: GPL-3.0-or-later
// The weapon table against the shipped game data: every row names files that exist, and the rules
// both programs read from it stay in the order the hit types give.
#include "sim/protocol.h"
#include "sim/weapon_table.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

bool shipped(const std::string& path) {
    struct stat st;
    return stat((std::string(GW_SOURCE_DIR) + "/resources/" + path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(WeaponTable, EveryRowNamesShippedFiles) {
    for (const WeaponInfo& w : weapon_info) {
        SCOPED_TRACE(w.name);
        for (const char* sound : {w.shot_sound, w.reload_sound})
            EXPECT_TRUE(shipped(std::string("wav/") + sound + ".wav")) << sound;
        for (const char* file : {w.model, w.tracer, w.casing, w.sight, w.ammo})
            EXPECT_TRUE(shipped(file)) << file;
    }
}

TEST(WeaponTable, RowsAreUsableByBothPrograms) {
    for (int i = 0; i < WEAPON_COUNT; i++) {
        const WeaponInfo& w = weapon_info[i];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(weapon_find(i), &w);
        EXPECT_GT(w.clip, 0);
        EXPECT_LE(w.clip + w.reserve, 255) << "the wire carries clip and reserve in one byte each";
        EXPECT_GT(w.interval, 0);
        EXPECT_GE(w.pellets, 1);
        EXPECT_GE(w.damage[HIT_HEAD], w.damage[HIT_TORSO]);
        EXPECT_GE(w.damage[HIT_TORSO], w.damage[HIT_ARMS]);
        EXPECT_LE(w.full_range, w.far_range);
    }
    EXPECT_EQ(weapon_find(WEAPON_COUNT), nullptr);
    EXPECT_EQ(weapon_find(-1), nullptr);
    EXPECT_EQ(weapon_name(WEAPON_COUNT), nullptr);
    EXPECT_EQ(weapon_clip_size(255), 0);
}

} // namespace
