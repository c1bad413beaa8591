// SPDX-License-Identifier: GPL-3.0-or-later
// main.cpp -- writes the sample maps (or one map from a seed), or checks the committed sample maps
#include "preview.h"
#include "world/terrain.h"

#include "core/file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs in one of three modes picked from the command line: drawing an existing map as a picture,
// generating one map from a seed, or writing or checking a fixed table of sample maps. Both
// generating modes share one path from seed and style to encoded bytes in memory, so a check can
// compare those bytes with the files on disk and write nothing. The exit status is 0 for success,
// 1 for a failed write, a map that ends early or a sample that differs, and 2 for unusable
// arguments.
struct SampleMap {
    const char* file; // under the resources folder
    uint32_t seed;
    MapStyle style;
};

const SampleMap SAMPLES[] = {
    {"maps/riverside.vxl", 1, MAP_STYLE_RIVER},
    {"maps/islands.vxl", 2, MAP_STYLE_ISLANDS},
};

void usage() {
    fprintf(stderr,
            "usage: mapgen [--check] RESOURCES_DIR     the sample maps in RESOURCES_DIR/maps/\n"
            "       mapgen --seed N [--islands] FILE   one 512 x 512 x 64 map from a seed\n"
            "       mapgen --preview MAP.vxl OUT.png [X Y SIZE]\n"
            "                                          a plan and an oblique view of a map, or a\n"
            "                                          close view of the SIZE x SIZE square at X, Y\n");
}

std::vector<uint8_t> make(uint32_t seed, MapStyle style) {
    VoxelMap map;
    // No map data is passed in here; the terrain comes from the generator call that follows.
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    terrain_generate(&map, seed, style);
    // The encoded bytes are held in their own vector, so the map can be freed before they are
    // returned.
    std::vector<uint8_t> bytes = terrain_encode_vxl(&map);
    voxelmap_free(&map);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    bool check = false, islands = false, seeded = false;
    uint32_t seed = 0;
    const char* target = nullptr;
    // The count includes the program name: 4 means a map and an output, 7 adds X, Y and SIZE. With
    // another count, --preview reaches the option loop below, matches nothing there and prints the
    // usage.
    if ((argc == 4 || argc == 7) && strcmp(argv[1], "--preview") == 0) {
        size_t length = 0;
        char* data = file_load(argv[2], &length);
        VoxelMap map;
        int complete = voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, data, length);
        free(data);
        bool ok = argc == 4
                      ? preview_write(&map, argv[3])
                      : preview_write_region(&map, atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), argv[3]);
        voxelmap_free(&map);
        // A map that ends early is still drawn, so there is a picture to look at, but the exit
        // status reports the failure.
        if (!complete) fprintf(stderr, "%s: the map data ends early\n", argv[2]);
        return ok && complete ? 0 : 1;
    }
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--check") == 0)
            check = true;
        else if (strcmp(argv[i], "--islands") == 0)
            islands = true;
        else if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            seeded = true, seed = uint32_t(strtoul(argv[++i], nullptr, 10));
        else if (!target && argv[i][0] != '-')
            target = argv[i];
        else {
            usage();
            return 2;
        }
    }
    if (!target || (seeded && check)) {
        usage();
        return 2;
    }
    if (seeded) {
        std::vector<uint8_t> bytes = make(seed, islands ? MAP_STYLE_ISLANDS : MAP_STYLE_RIVER);
        if (!file_write(target, bytes.data(), bytes.size())) {
            fprintf(stderr, "cannot write %s\n", target);
            return 1;
        }
        printf("%s: %zu bytes\n", target, bytes.size());
        return 0;
    }
    // Checking goes through the whole table, so one run names each sample that differs; writing
    // stops at the first failure.
    int differences = 0;
    for (const SampleMap& sample : SAMPLES) {
        std::vector<uint8_t> bytes = make(sample.seed, sample.style);
        std::string path = std::string(target) + "/" + sample.file;
        if (check) {
            size_t length = 0;
            char* data = file_try_load(path.c_str(), &length);
            // The lengths are compared first, so memcmp stays within both buffers. Null data
            // counts as a difference.
            bool same = data && length == bytes.size() && memcmp(data, bytes.data(), length) == 0;
            free(data);
            if (!same) fprintf(stderr, "differs from the generator: %s\n", sample.file), differences++;
        } else {
            std::string dir = std::string(target) + "/maps";
            if (!dir_exists(dir.c_str())) dir_create(dir.c_str());
            if (!file_write(path.c_str(), bytes.data(), bytes.size())) {
                fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            printf("%s: %zu bytes\n", path.c_str(), bytes.size());
        }
    }
    return differences ? 1 : 0;
}
