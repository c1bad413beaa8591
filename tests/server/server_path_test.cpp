// SPDX-License-Identifier: GPL-3.0-or-later
// server_path_test.cpp -- the bots' way over small fixture maps: which moves a way is made of (steps,
// jumps, drops, wading, crouching, digging, bridging), ways that go round rather than dig, a search in
// slices, the nearest way to a goal nobody can reach, and the grid kept in step with changed blocks
#include "server_path.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ROCK = 0x808080;
constexpr int TOP = 50; // store z of the fixture ground's surface

// Rock, or air, over [x0, x1) × [y0, y1) × [z0, z1).
void fill(VoxelMap* map, int x0, int x1, int y0, int y1, int z0, int z1, bool rock = true) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int z = z0; z < z1; z++)
                if (rock)
                    voxelmap_set(map, x, y, z, ROCK);
                else
                    voxelmap_remove(map, x, y, z);
}

// Ground from z = TOP down over x 100..160, y 100..120, in air over the water layer.
void ground(VoxelMap* map) {
    fill(map, 100, 160, 100, 120, TOP, 63);
}

/// A fixture map and one search across it, whole or in slices.
struct Way {
    VoxelMap map;
    PathGrid* grid = nullptr;
    PathSearch* search = nullptr;
    std::vector<PathStep> steps;

    explicit Way(void (*build)(VoxelMap*)) {
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
        build(&map);
        grid = path_grid_create(&map);
        search = path_search_create();
    }
    ~Way() {
        path_search_free(search);
        path_grid_free(grid);
        voxelmap_free(&map);
    }
    Way(const Way&) = delete;
    Way& operator=(const Way&) = delete;

    PathStatus find(const float from[3], const float to[3], int budget = 1 << 30, float reach = 1) {
        PathStatus status = path_search_start(search, grid, from, to, reach);
        while (status == PATH_RUNNING) status = path_search_run(search, grid, budget);
        path_search_result(search, grid, &steps);
        return status;
    }

    int count(PathMove move) const {
        int n = 0;
        for (const PathStep& s : steps) n += s.move == move;
        return n;
    }
    // The moves of the way in order, each run written once: "walk jump walk".
    std::string moves() const {
        static const char* const NAMES[] = {"walk", "jump", "crouch", "dig", "build", "steps"};
        std::string out;
        for (size_t i = 0; i < steps.size(); i++) {
            if (i > 0 && steps[i].move == steps[i - 1].move) continue;
            if (!out.empty()) out += ' ';
            out += NAMES[steps[i].move];
        }
        return out;
    }
};

const float WEST[3] = {105.5f, 110.5f, TOP}, EAST[3] = {150.5f, 110.5f, TOP};
const float EAST_UP_FOUR[3] = {EAST[0], EAST[1], TOP - 4};

// Each fixture changes the ground between WEST and EAST at x = 130.
void step_up(VoxelMap* map) {
    ground(map);
    fill(map, 130, 160, 100, 120, TOP - 1, TOP);
}
void rise_of_two(VoxelMap* map) {
    ground(map);
    fill(map, 130, 160, 100, 120, TOP - 2, TOP);
}
void drop_of_four(VoxelMap* map) {
    ground(map);
    fill(map, 130, 160, 100, 120, TOP, TOP + 4, false); // the east part lies four lower
}
void cliff_of(VoxelMap* map, int height) {
    ground(map);
    fill(map, 130, 160, 100, 120, TOP - height, TOP);
}
void cliff_of_four(VoxelMap* map) {
    cliff_of(map, 4);
}
void cliff_of_nine(VoxelMap* map) {
    cliff_of(map, 9);
}
void cliff_under_a_roof(VoxelMap* map) { // four up, but a wide roof over the way leaves no room
    cliff_of(map, 4);
    fill(map, 40, 130, 40, 180, TOP - 7, TOP - 6);
    fill(map, 130, 170, 40, 100, TOP - 7, TOP - 6); // and beside the cliff, where a bridge could go
    fill(map, 130, 170, 120, 180, TOP - 7, TOP - 6);
}
void wall_with_gap_near(VoxelMap* map) {
    ground(map);
    fill(map, 130, 131, 100, 117, TOP - 4, TOP); // open at y 117..119, a few steps aside
}
void wall_everywhere(VoxelMap* map) {
    ground(map);
    fill(map, 130, 131, 100, 120, TOP - 4, TOP);
}
void low_ceiling(VoxelMap* map) { // a tunnel with two cells of headroom through rock up to the sky
    ground(map);
    fill(map, 120, 140, 100, 120, 0, TOP - 2);
}
void river(VoxelMap* map) { // a cut down to the water layer: wade, then jump out
    fill(map, 100, 125, 100, 120, 62, 63);
    fill(map, 135, 160, 100, 120, 62, 63);
}
void chasm(VoxelMap* map) { // ten columns of air down to the water, far too deep to drop into
    fill(map, 100, 125, 100, 120, TOP, 63);
    fill(map, 135, 160, 100, 120, TOP, 63);
}

TEST(PathSearch, MovesFollowTheGround) {
    const struct {
        const char* name;
        void (*build)(VoxelMap*);
        const float* from;
        const float* to;
        const char* moves;
    } cases[] = {
        {"flat", ground, WEST, EAST, "walk"},
        {"a one-block step is walked", step_up, WEST, EAST, "walk"},
        {"two blocks up is a jump", rise_of_two, WEST, EAST, "walk jump walk"},
        {"four blocks down is walked", drop_of_four, WEST, EAST, "walk"},
        {"round a wall when the gap is near", wall_with_gap_near, WEST, EAST, "walk"},
        {"through a wall with no way round", wall_everywhere, WEST, EAST, "walk dig walk"},
        {"crouched under a low ceiling", low_ceiling, WEST, EAST, "walk crouch walk"},
        {"steps built up a cliff", cliff_of_four, WEST, EAST_UP_FOUR, "walk steps walk"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Way way(test.build);
        const float east_low[3] = {EAST[0], EAST[1], TOP + 4};
        const float* to = test.build == drop_of_four ? east_low : test.to;
        ASSERT_EQ(way.find(test.from, to), PATH_FOUND);
        EXPECT_EQ(way.moves(), test.moves);
        // Every place is the block the feet stand on, next to the one before.
        for (size_t i = 1; i < way.steps.size(); i++) {
            EXPECT_LE(std::abs(way.steps[i].x - way.steps[i - 1].x), 1);
            EXPECT_LE(std::abs(way.steps[i].y - way.steps[i - 1].y), 1);
        }
        EXPECT_NEAR(way.steps.back().x, to[0], 1.5f);
    }
}

TEST(PathSearch, NoStepsBeyondEightBlocksOrWithoutRoomToBuild) {
    const struct {
        const char* name;
        void (*build)(VoxelMap*);
        int height;
    } cases[] = {{"nine up", cliff_of_nine, 9}, {"under a roof", cliff_under_a_roof, 4}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Way way(test.build);
        const float top[3] = {EAST[0], EAST[1], float(TOP - test.height)};
        way.find(WEST, top);
        EXPECT_EQ(way.count(PATH_STEPS), 0) << way.moves();
    }
}

// One block up under a ceiling that leaves two cells: a crouched body climbs no step.
void step_under_ceiling(VoxelMap* map) {
    step_up(map);
    fill(map, 130, 140, 100, 120, TOP - 4, TOP - 3);
}

TEST(PathSearch, NoClimbIntoACrouchingSpace) {
    Way way(step_under_ceiling);
    ASSERT_EQ(way.find(WEST, EAST), PATH_FOUND);
    for (size_t i = 1; i < way.steps.size(); i++) {
        bool rise = way.steps[i].z < way.steps[i - 1].z;
        EXPECT_FALSE(rise && way.steps[i].move == PATH_CROUCH) << way.moves() << " at " << way.steps[i].x;
    }
}

TEST(PathSearch, WadesARiverAndBridgesAChasm) {
    const float west[3] = {110.5f, 110.5f, 62}, east[3] = {150.5f, 110.5f, 62};
    Way wet(river);
    ASSERT_EQ(wet.find(west, east), PATH_FOUND);
    EXPECT_EQ(wet.moves(), "walk jump walk"); // down into the water, out with a jump
    bool waded = false;
    for (const PathStep& s : wet.steps) waded |= s.z == 63;
    EXPECT_TRUE(waded);

    const float top_west[3] = {110.5f, 110.5f, TOP}, top_east[3] = {150.5f, 110.5f, TOP};
    Way deep(chasm);
    ASSERT_EQ(deep.find(top_west, top_east), PATH_FOUND);
    EXPECT_EQ(deep.count(PATH_BUILD), 10) << deep.moves();
    for (const PathStep& s : deep.steps) EXPECT_EQ(s.z, TOP) << "the bridge runs level";
}

TEST(PathSearch, ASearchInSlicesFindsTheSameWay) {
    Way whole(wall_with_gap_near), sliced(wall_with_gap_near);
    ASSERT_EQ(whole.find(WEST, EAST), PATH_FOUND);
    ASSERT_EQ(sliced.find(WEST, EAST, 3), PATH_FOUND);
    ASSERT_EQ(whole.steps.size(), sliced.steps.size());
    for (size_t i = 0; i < whole.steps.size(); i++) {
        EXPECT_EQ(whole.steps[i].x, sliced.steps[i].x);
        EXPECT_EQ(whole.steps[i].y, sliced.steps[i].y);
    }
}

TEST(PathSearch, NoStandingPlaceOrNoWay) {
    Way way(ground);
    const float in_the_air[3] = {300.5f, 300.5f, 20};
    // The start stands nowhere: an empty column below the feet is still the water's floor, but one
    // outside the map is nothing.
    const float outside[3] = {-3, 110, TOP};
    EXPECT_EQ(way.find(outside, EAST), PATH_NONE);
    EXPECT_TRUE(way.steps.empty());
    // A goal high in the air: the way to the place nearest to it.
    EXPECT_EQ(way.find(WEST, in_the_air), PATH_PARTIAL);
    ASSERT_FALSE(way.steps.empty());
    EXPECT_NEAR(way.steps.back().x, 300, 2);
    EXPECT_NEAR(way.steps.back().y, 300, 2);
}

TEST(PathGrid, ChangedBlocksAreReadAgain) {
    Way way(ground);
    ASSERT_EQ(way.find(WEST, EAST), PATH_FOUND);
    EXPECT_EQ(way.moves(), "walk");
    uint32_t found = path_grid_serial(way.grid);
    // A wall across the whole ground: until the grid reads the columns the search walks through it.
    fill(&way.map, 130, 131, 100, 120, TOP - 4, TOP);
    ASSERT_EQ(way.find(WEST, EAST), PATH_FOUND);
    EXPECT_EQ(way.moves(), "walk");
    path_grid_update(way.grid, &way.map, 130, 100, 130, 119);
    EXPECT_GT(path_grid_column_version(way.grid, 130, 110), found);
    EXPECT_EQ(path_grid_column_version(way.grid, 131, 110), 0u);
    ASSERT_EQ(way.find(WEST, EAST), PATH_FOUND);
    EXPECT_EQ(way.moves(), "walk dig walk");
    EXPECT_EQ(path_grid_place(way.grid, 130, 110, TOP), TOP - 4); // on top of the wall now
    EXPECT_EQ(path_grid_place(way.grid, 131, 110, TOP), TOP);
}

} // namespace
