// SPDX-License-Identifier: GPL-3.0-or-later
// Map store figures: reading a whole map against inflating its zlib stream, writing it, copying it, and the
// solid test and colour lookup with and without the world lock.
#include "core/file.h"
#include "world/map.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <random>
#include <vector>

namespace {

// A deterministic stand-in when the sample maps are missing: hills, a few floating slabs.
void make_terrain(VoxelMap* map) {
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            int top = 40 - int(12 * (1 + std::sin(x * 0.031) * std::cos(y * 0.027)));
            for (int z = 62; z >= top; z--) voxelmap_set(map, x, y, z, uint32_t(0x406020 + z + (x & 15)));
        }
    for (int y = 100; y < 140; y++)
        for (int x = 200; x < 260; x++) voxelmap_set(map, x, y, 8, 0x808080);
}

struct Fixture {
    std::vector<uint8_t> vxl;  // the map's bytes
    std::vector<uint8_t> zlib; // the same bytes as the server sends them
    VoxelMap map;
    std::vector<int> surface;

    Fixture() {
        // Freed memory stays with the process, so each read measures the reader and not the kernel
        // handing out and zeroing fresh pages (inflate, too, writes into a buffer that stays mapped).
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        size_t length = 0;
        char* data = file_try_load(GW_SOURCE_DIR "/resources/maps/riverside.vxl", &length);
        if (data) {
            vxl.assign(data, data + length);
            free(data);
        } else {
            VoxelMap generated;
            voxelmap_create(&generated, 512, 512, 64, nullptr, 0);
            make_terrain(&generated);
            VxlWriter writer;
            vxl_writer_begin(&writer, &generated);
            uint8_t piece[VXL_PIECE_SIZE];
            while (size_t n = vxl_writer_read(&writer, piece)) vxl.insert(vxl.end(), piece, piece + n);
            vxl_writer_end(&writer);
            voxelmap_free(&generated);
        }
        libdeflate_compressor* c = libdeflate_alloc_compressor(6);
        zlib.resize(libdeflate_zlib_compress_bound(c, vxl.size()));
        zlib.resize(libdeflate_zlib_compress(c, vxl.data(), vxl.size(), zlib.data(), zlib.size()));
        libdeflate_free_compressor(c);
        voxelmap_create(&map, 512, 512, 64, vxl.data(), vxl.size());
        std::mt19937 rng(1);
        // Cells on the surface, as a renderer or a ray cast asks for them.
        for (int i = 0; i < 1 << 16; i++) {
            int x = int(rng() % 512), y = int(rng() % 512), z = 0;
            while (z < 64 && !voxelmap_is_solid(&map, x, y, z)) z++;
            surface.insert(surface.end(), {x, y, z});
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_InflateMap(benchmark::State& state) {
    Fixture& f = fixture();
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::vector<uint8_t> out(f.vxl.size());
    for (auto _ : state) {
        size_t n = 0;
        if (libdeflate_zlib_decompress(d, f.zlib.data(), f.zlib.size(), out.data(), out.size(), &n) !=
            LIBDEFLATE_SUCCESS)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.vxl.size()));
}
BENCHMARK(BM_InflateMap)->Unit(benchmark::kMillisecond);

void BM_ReadMap(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        VoxelMap m;
        if (!voxelmap_create(&m, 512, 512, 64, f.vxl.data(), f.vxl.size()))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(m.solid);
        voxelmap_free(&m);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.vxl.size()));
}
BENCHMARK(BM_ReadMap)->Unit(benchmark::kMillisecond);

void BM_WriteMap(benchmark::State& state) {
    Fixture& f = fixture();
    uint8_t piece[VXL_PIECE_SIZE];
    for (auto _ : state) {
        VxlWriter writer;
        vxl_writer_begin(&writer, &f.map);
        size_t total = 0;
        while (size_t n = vxl_writer_read(&writer, piece)) total += n;
        vxl_writer_end(&writer);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.vxl.size()));
}
BENCHMARK(BM_WriteMap)->Unit(benchmark::kMillisecond);

// What an export holds the map's lock (and the frame) for: the whole map copied, against writing it
// out under the lock (BM_WriteMap and the file itself).
void BM_CopyMap(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        VoxelMap copy;
        voxelmap_copy(&f.map, &copy);
        benchmark::DoNotOptimize(copy.solid);
        voxelmap_free(&copy);
    }
}
BENCHMARK(BM_CopyMap)->Unit(benchmark::kMillisecond);

template <bool locked>
void BM_IsSolid(benchmark::State& state) {
    Fixture& f = fixture();
    if (locked) map = f.map; // the world's map shares the fixture's storage; nothing frees it
    // Random cells over the whole map from an in-loop generator: a coordinate table would compete
    // with the bitmap for the cache.
    constexpr int N = 1 << 16;
    uint32_t r = 12345;
    for (auto _ : state) {
        int solid = 0;
        for (int i = 0; i < N; i++) {
            r = r * 1664525u + 1013904223u;
            int x = int(r >> 7 & 511), y = int(r >> 16 & 511), z = int(r >> 26);
            solid += locked ? map_is_solid(x, y, z) : voxelmap_is_solid(&f.map, x, y, z);
        }
        benchmark::DoNotOptimize(solid);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * N);
}
BENCHMARK(BM_IsSolid<false>)->Name("BM_IsSolid");
BENCHMARK(BM_IsSolid<true>)->Name("BM_MapIsSolidLocked");

void BM_IsSolidAlongColumns(benchmark::State& state) {
    // Neighbouring cells, as the mesher and physics ask: the bitmap stays in cache.
    Fixture& f = fixture();
    for (auto _ : state) {
        int solid = 0;
        for (int x = 0; x < 64; x++)
            for (int y = 0; y < 64; y++)
                for (int z = 0; z < 64; z++) solid += voxelmap_is_solid(&f.map, x - 1, y, z);
        benchmark::DoNotOptimize(solid);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64 * 64 * 64);
}
BENCHMARK(BM_IsSolidAlongColumns);

void BM_GetColor(benchmark::State& state) {
    Fixture& f = fixture();
    const int* c = f.surface.data();
    size_t n = f.surface.size() / 3;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (size_t i = 0; i < n; i++)
            sum += voxelmap_get_color(&f.map, c[3 * i], c[3 * i + 1], c[3 * i + 2]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_GetColor);

} // namespace
