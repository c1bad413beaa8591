// SPDX-License-Identifier: GPL-3.0-or-later
// network_bench.cpp -- the end of a map download (inflate plus VXL read into the store) against the
// inflate alone, on the same compressed map in the same run
#include "core/file.h"
#include "core/log.h"
#include "net/network.h"
#include "render/chunk.h"
#include "world/map.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// Rolling hills with cliffs: the top z of column (x, y), wrapped so the edges meet.
int hill_top(int x, int y) {
    x &= 511, y &= 511;
    double a = 2 * M_PI / 512;
    double h = 38 + 9 * std::sin(x * a * 2) * std::cos(y * a * 3) + 6 * std::sin((x + 2 * y) * a * 5) +
               3 * std::cos((3 * x - y) * a * 11);
    int top = int(h);
    if (((x / 32) ^ (y / 32)) % 5 == 0) top -= 8; // blocky terraces
    return top < 1 ? 1 : top > 62 ? 62 : top;
}

// A generated 512 × 512 × 64 VXL map whose columns colour every block that air can see: the top and the
// cliff faces down to the lowest neighbour.
std::vector<uint8_t> generated_map() {
    std::vector<uint8_t> out;
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) {
            int top = hill_top(x, y);
            int lowest = top;
            for (int n : {hill_top(x + 1, y), hill_top(x - 1, y), hill_top(x, y + 1), hill_top(x, y - 1)})
                if (n > lowest) lowest = n;
            int end = lowest > top ? lowest - 1 : top;
            out.insert(out.end(), {0, uint8_t(top), uint8_t(end), 0});
            for (int z = top; z <= end; z++) {
                uint8_t shade = uint8_t(120 + 2 * z + (x * 3 + y) % 16);
                out.insert(out.end(), {uint8_t(40 + z), shade, uint8_t(90 - z), 0x7F});
            }
        }
    }
    return out;
}

// A sample map shipped under resources/maps when there is one, else the generated map.
std::vector<uint8_t> sample_map(std::string* name) {
    std::string folder = std::string(GW_SOURCE_DIR) + "/resources/maps";
    if (DIR* dir = opendir(folder.c_str())) {
        std::string best;
        while (dirent* entry = readdir(dir)) {
            std::string file = entry->d_name;
            if (file.size() > 4 && file.substr(file.size() - 4) == ".vxl" && (best.empty() || file < best))
                best = file;
        }
        closedir(dir);
        size_t length = 0;
        if (!best.empty())
            if (char* data = file_try_load((folder + "/" + best).c_str(), &length)) {
                std::vector<uint8_t> bytes(data, data + length);
                free(data);
                *name = best;
                return bytes;
            }
    }
    *name = "generated hills";
    return generated_map();
}

struct Fixture {
    std::string name;
    std::vector<uint8_t> plain, compressed;
    Fixture() {
        log_level = LOG_WARN;
        plain = sample_map(&name);
        libdeflate_compressor* c = libdeflate_alloc_compressor(9);
        compressed.resize(libdeflate_zlib_compress_bound(c, plain.size()));
        compressed.resize(
            libdeflate_zlib_compress(c, plain.data(), plain.size(), compressed.data(), compressed.size()));
        libdeflate_free_compressor(c);
        chunk_table_init();
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
        packet_handlers_init();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

constexpr size_t PIECE = 8192;

// Everything of the download but its last piece has arrived.
void receive_all_but_last(const std::vector<uint8_t>& z) {
    uint8_t start[4] = {uint8_t(z.size()), uint8_t(z.size() >> 8), uint8_t(z.size() >> 16),
                        uint8_t(z.size() >> 24)};
    network_dispatch(PACKET_MAP_START, std::span<const uint8_t>(start));
    size_t last = (z.size() - 1) / PIECE * PIECE;
    for (size_t pos = 0; pos < last; pos += PIECE)
        network_dispatch(PACKET_MAP_CHUNK, std::span<const uint8_t>(z.data() + pos, PIECE));
}

// The last piece, the state data, and with it the inflate and the VXL read into the store.
void finish_download(const std::vector<uint8_t>& z) {
    size_t last = (z.size() - 1) / PIECE * PIECE;
    network_dispatch(PACKET_MAP_CHUNK, std::span<const uint8_t>(z.data() + last, z.size() - last));
    static const uint8_t state[83] = {};
    network_dispatch(PACKET_STATE_DATA, std::span<const uint8_t>(state));
}

double inflate_only(const std::vector<uint8_t>& z, std::vector<uint8_t>* out) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t actual = 0;
    auto t0 = std::chrono::steady_clock::now();
    libdeflate_zlib_decompress(d, z.data(), z.size(), out->data(), out->size(), &actual);
    auto t1 = std::chrono::steady_clock::now();
    libdeflate_free_decompressor(d);
    benchmark::DoNotOptimize(actual);
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_InflateOnly(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> out(f.plain.size());
    for (auto _ : state) {
        state.SetIterationTime(inflate_only(f.compressed, &out));
    }
    state.SetLabel(f.name);
    state.counters["compressed_bytes"] = double(f.compressed.size());
    state.counters["vxl_bytes"] = double(f.plain.size());
}

void BM_LastChunkToStore(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        receive_all_but_last(f.compressed);
        auto t0 = std::chrono::steady_clock::now();
        finish_download(f.compressed);
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        hashtable_clear(&chunk_dirty);
    }
    state.SetLabel(f.name);
}

// Both in alternation, so the ratio comes from one run on one machine state.
void BM_DownloadOverInflateRatio(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> out(f.plain.size());
    double inflate = 0, download = 0;
    for (auto _ : state) {
        inflate += inflate_only(f.compressed, &out);
        receive_all_but_last(f.compressed);
        auto t0 = std::chrono::steady_clock::now();
        finish_download(f.compressed);
        auto t1 = std::chrono::steady_clock::now();
        download += std::chrono::duration<double>(t1 - t0).count();
        hashtable_clear(&chunk_dirty);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ratio"] = inflate > 0 ? download / inflate : 0;
    state.SetLabel(f.name);
}

} // namespace

BENCHMARK(BM_InflateOnly)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastChunkToStore)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadOverInflateRatio)->UseManualTime()->Unit(benchmark::kMillisecond);
