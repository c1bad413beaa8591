// demo_bench.cpp -- what recording a demo costs the frame loop in a 32-player match, against copying the
// same bytes into a buffer; and how large ten minutes with 16 bots grow, the riverside map included
#include "core/file.h"
#include "core/log.h"
#include "demo/demo_record.h"
#include "sim/protocol.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One frame's traffic at 60 frames per second in a busy match: the server's world update (every
// sixth frame), input and fire changes, a tool change, and the local player's tick.
struct FrameTraffic {
    std::vector<std::vector<uint8_t>> messages;
    uint8_t local[DEMO_LOCAL_SIZE] = {};
};

FrameTraffic frame_traffic(int players) {
    FrameTraffic t;
    std::vector<uint8_t> world(1 + size_t(players) * 24, 0);
    world[0] = PACKET_WORLD_UPDATE;
    t.messages.push_back(world);
    for (int i = 0; i < 4; i++) t.messages.push_back({PACKET_INPUT_DATA, uint8_t(i), 1});
    t.messages.push_back({PACKET_WEAPON_INPUT, 3, 1});
    t.messages.push_back({PACKET_SET_TOOL, 5, 2});
    return t;
}

std::string temp_demo_path() {
    char path[] = "/tmp/gw-demo-bench-XXXXXX";
    int fd = mkstemp(path);
    close(fd);
    unlink(path);
    return path;
}

void BM_FrameCopiedOnly(benchmark::State& state) {
    FrameTraffic t = frame_traffic(32);
    std::vector<uint8_t> buffer;
    buffer.reserve(64 << 20);
    for (auto _ : state) {
        for (const auto& m : t.messages) demo_record_encode(&buffer, DEMO_SERVER, 1, m.data(), m.size());
        demo_record_encode(&buffer, DEMO_LOCAL, 1, t.local, sizeof t.local);
        if (buffer.size() > (60u << 20)) buffer.clear();
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_FrameCopiedOnly);

// The main thread's share: the records appended under the lock while the writer thread writes.
void BM_FrameRecorded(benchmark::State& state) {
    log_level = LOG_ERROR;
    FrameTraffic t = frame_traffic(32);
    std::string path = temp_demo_path();
    std::string error;
    if (!demo_record_start(path.c_str(), demo_header_new(0), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    uint32_t ms = 0;
    for (auto _ : state) {
        for (const auto& m : t.messages) demo_record_add_at(DEMO_SERVER, ms, m.data(), m.size());
        demo_record_add_at(DEMO_LOCAL, ms, t.local, sizeof t.local);
        ms += 16;
    }
    demo_record_stop();
    unlink(path.c_str());
}
BENCHMARK(BM_FrameRecorded)->UseRealTime();

// Ten minutes with 16 bots at the practice server's rates: world updates ten times a second, each
// player's inputs and fire about twice a second, a block or so a second, a kill every five, the local
// tick sixty times. The riverside map goes in as the server sends it (zlib).
void BM_TenMinutesSixteenBots(benchmark::State& state) {
    log_level = LOG_ERROR;
    size_t vxl_size = 0;
    char* vxl = file_load(GW_SOURCE_DIR "/resources/maps/riverside.vxl", &vxl_size);
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> zlib(libdeflate_zlib_compress_bound(c, vxl_size));
    zlib.resize(libdeflate_zlib_compress(c, vxl, vxl_size, zlib.data(), zlib.size()));
    libdeflate_free_compressor(c);
    free(vxl);
    std::vector<uint8_t> world(1 + 16 * 24, 0);
    world[0] = PACKET_WORLD_UPDATE;
    uint8_t local[DEMO_LOCAL_SIZE] = {};
    uint8_t block[15] = {PACKET_BLOCK_ACTION};
    uint8_t kill[5] = {PACKET_KILL_ACTION, 1, 2, 0, 5};
    size_t bytes = 0;
    for (auto _ : state) {
        std::string path = temp_demo_path();
        std::string error;
        demo_record_start(path.c_str(), demo_header_new(0), &error);
        for (size_t at = 0; at < zlib.size(); at += 8192) {
            std::vector<uint8_t> chunk = {PACKET_MAP_CHUNK};
            chunk.insert(chunk.end(), zlib.begin() + long(at),
                         zlib.begin() + long(std::min(at + 8192, zlib.size())));
            demo_record_add_at(DEMO_SERVER, 0, chunk.data(), chunk.size());
        }
        for (uint32_t tick = 0; tick < 600 * 60; tick++) {
            uint32_t ms = tick * 1000 / 60;
            demo_record_add_at(DEMO_LOCAL, ms, local, sizeof local);
            if (tick % 6 == 0) demo_record_add_at(DEMO_SERVER, ms, world.data(), world.size());
            if (tick % 2 == 0) {
                uint8_t input[3] = {uint8_t(tick % 3 ? PACKET_INPUT_DATA : PACKET_WEAPON_INPUT),
                                    uint8_t(tick % 16), 1};
                demo_record_add_at(DEMO_SERVER, ms, input, sizeof input);
            }
            if (tick % 60 == 0) demo_record_add_at(DEMO_SERVER, ms, block, sizeof block);
            if (tick % 300 == 0) demo_record_add_at(DEMO_SERVER, ms, kill, sizeof kill);
        }
        demo_record_stop();
        struct stat st;
        bytes = stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
        unlink(path.c_str());
    }
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["map_MB"] = double(zlib.size()) / 1e6;
}
BENCHMARK(BM_TenMinutesSixteenBots)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
