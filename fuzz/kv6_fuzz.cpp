// SPDX-License-Identifier: GPL-3.0-or-later
// kv6_fuzz.cpp -- arbitrary bytes as a KV6 model: read, size-checked, and meshed in both merge modes
#include "render/model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Kv6Model model{};
    if (kv6_parse(&model, data, size, "fuzz", 0.1f)) {
        for (uint32_t i = 0; i < model.voxel_count; i++) {
            const Kv6Voxel& v = model.voxels[i];
            if (v.x >= model.xsiz || v.y >= model.ysiz || v.z >= model.zsiz) abort();
            if (kv6_find(&model, v.x, v.y, v.z) == nullptr) abort(); // the order the lookups need
        }
        // Meshing walks every voxel's neighbours; keep the cost of one input bounded.
        if (model.voxel_count <= 20000) {
            Tesselator main, team;
            tesselator_create(&main, VERTEX_INT16, true);
            tesselator_create(&team, VERTEX_INT16, true);
            kv6_build_cubes(&model, true, &main, &team);
            tesselator_clear(&main);
            tesselator_clear(&team);
            kv6_build_cubes(&model, false, &main, &team);
            tesselator_free(&main);
            tesselator_free(&team);
        }
        kv6_check_size(&model, 2.25f);
    }
    free(model.voxels);
    return 0;
}
