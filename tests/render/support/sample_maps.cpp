// SPDX-License-Identifier: GPL-3.0-or-later
// sample_maps.cpp -- whole maps for tests and benchmarks
#include "sample_maps.h"

#include "core/file.h"
#include "mesh_scene.h"

#include <algorithm>
#include <filesystem>

// Supplies voxel maps either from the VXL files in the source tree or by replaying a generated
// scene into the map store.
std::vector<std::string> sample_map_paths() {
    std::vector<std::string> paths;
    std::error_code error;
    std::filesystem::path dir = std::filesystem::path(GW_SOURCE_DIR) / "resources" / "maps";
    // With the error code, a missing directory yields an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.path().extension() == ".vxl") paths.push_back(entry.path().string());
    // Directory order is unspecified; sorting keeps runs comparable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool sample_map_load(VoxelMap* map, const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return voxelmap_create(map, 512, 512, 64, bytes.data(), bytes.size()) == 1;
}

void sample_map_generate(VoxelMap* map, uint32_t seed) {
    MeshScene scene;
    mesh_scene_terrain(&scene, seed);
    voxelmap_create(map, 512, 512, 64, nullptr, 0);
    // Bottom up within each column, so that each placed block covers the one below it.
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++)
            for (int z = 63; z >= 0; z--) {
                // The stored colour is used because color() gives 0 for buried blocks. Air above
                // the bottom layer gets no call, so this relies on a new map being empty there;
                // only z = 63 is removed explicitly.
                if (scene.solid(x, y, z))
                    voxelmap_set(map, x, y, z, scene.stored_color(x, y, z));
                else if (z == 63)
                    voxelmap_remove(map, x, y, z);
            }
}
