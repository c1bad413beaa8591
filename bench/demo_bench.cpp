// SPDX-License-Identifier: GPL-3.0-or-later
// demo_bench.cpp -- what recording a demo costs the frame loop in a 32-player match, against copying the
// same bytes into a buffer; how large ten minutes with 16 bots grow, the riverside map included; and
// how long a 20-minute demo takes to open and to seek in, against playing it straight through
#include "core/file.h"
#include "core/log.h"
#include "demo/demo_play.h"
#include "demo/demo_record.h"
#include "net/network.h"
#include "net/network_events.h"
#include "render/chunk.h"
#include "sim/protocol.h"
#include "world/map.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One frame's traffic at 60 frames per second in a busy match: the server's world update (every
// sixth frame), input and fire changes, a tool change, the local player's tick and view, and (more
// than any gun fires) a shotgun shot of eight pellets every frame.
struct FrameTraffic {
    std::vector<std::vector<uint8_t>> messages;
    uint8_t local[DEMO_LOCAL_SIZE] = {};
    uint8_t view[DEMO_VIEW_SIZE] = {};
    WeaponShot shot = {};
};

FrameTraffic frame_traffic(int players) {
    FrameTraffic t;
    std::vector<uint8_t> world(1 + size_t(players) * 24, 0);
    world[0] = PACKET_WORLD_UPDATE;
    t.messages.push_back(world);
    for (int i = 0; i < 4; i++) t.messages.push_back({PACKET_INPUT_DATA, uint8_t(i), 1});
    t.messages.push_back({PACKET_WEAPON_INPUT, 3, 1});
    t.messages.push_back({PACKET_SET_TOOL, 5, 2});
    t.shot.weapon = WEAPON_SHOTGUN;
    t.shot.pellet_count = 8;
    return t;
}

std::string temp_demo_path() {
    char path[] = "/tmp/gw-demo-bench-XXXXXX";
    int fd = mkstemp(path);
    close(fd);
    unlink(path);
    return path;
}

// The riverside map as a server sends it.
std::vector<uint8_t> riverside_zlib() {
    size_t vxl_size = 0;
    char* vxl = file_load(GW_SOURCE_DIR "/resources/maps/riverside.vxl", &vxl_size);
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> zlib(libdeflate_zlib_compress_bound(c, vxl_size));
    zlib.resize(libdeflate_zlib_compress(c, vxl, vxl_size, zlib.data(), zlib.size()));
    libdeflate_free_compressor(c);
    free(vxl);
    return zlib;
}

// The map's chunks as map-chunk messages of 8 KiB.
void add_map_chunks(std::vector<uint8_t>* out, const std::vector<uint8_t>& zlib, bool through_recorder) {
    for (size_t at = 0; at < zlib.size(); at += 8192) {
        std::vector<uint8_t> chunk = {PACKET_MAP_CHUNK};
        chunk.insert(chunk.end(), zlib.begin() + long(at),
                     zlib.begin() + long(std::min(at + 8192, zlib.size())));
        if (through_recorder)
            demo_record_add_at(DEMO_SERVER, 0, chunk.data(), chunk.size());
        else
            demo_record_encode(out, DEMO_SERVER, 0, chunk.data(), chunk.size());
    }
}

void BM_FrameCopiedOnly(benchmark::State& state) {
    FrameTraffic t = frame_traffic(32);
    std::vector<uint8_t> buffer;
    buffer.reserve(64 << 20);
    for (auto _ : state) {
        for (const auto& m : t.messages) demo_record_encode(&buffer, DEMO_SERVER, 1, m.data(), m.size());
        demo_record_encode(&buffer, DEMO_LOCAL, 1, t.local, sizeof t.local);
        demo_record_encode(&buffer, DEMO_VIEW, 1, t.view, sizeof t.view);
        std::vector<uint8_t> shot;
        demo_shot_encode(t.shot, &shot);
        demo_record_encode(&buffer, DEMO_SHOT, 1, shot.data(), shot.size());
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
        demo_record_add_at(DEMO_VIEW, ms, t.view, sizeof t.view);
        std::vector<uint8_t> shot;
        demo_shot_encode(t.shot, &shot);
        demo_record_add_at(DEMO_SHOT, ms, shot.data(), shot.size());
        ms += 16;
    }
    demo_record_stop();
    unlink(path.c_str());
}
BENCHMARK(BM_FrameRecorded)->UseRealTime();

// How long a record waits before the writer has handed it to the system (after which killing the
// client loses nothing of it): the writer wakes every 250 ms, so at most that and a write.
void BM_RecordReachesTheFile(benchmark::State& state) {
    log_level = LOG_ERROR;
    std::string path = temp_demo_path();
    std::string error;
    if (!demo_record_start(path.c_str(), demo_header_new(0), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    uint8_t kill[5] = {PACKET_KILL_ACTION, 1, 2, 0, 5};
    double longest = 0;
    // The writer's first wake-up is not waited for: the header is on disk when the start returns.
    while (demo_record_written() < DEMO_HEADER_SIZE) usleep(1000);
    for (auto _ : state) {
        size_t want = demo_record_written() + DEMO_RECORD_HEAD + sizeof kill;
        auto start = std::chrono::steady_clock::now();
        demo_record_add_at(DEMO_SERVER, 0, kill, sizeof kill);
        while (demo_record_written() < want) usleep(200);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        longest = std::max(longest, seconds);
        state.SetIterationTime(seconds);
    }
    demo_record_stop();
    unlink(path.c_str());
    state.counters["longest_ms"] = longest * 1000;
}
BENCHMARK(BM_RecordReachesTheFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

// Ten minutes with 16 bots at the practice server's rates: world updates ten times a second, each
// player's inputs and fire about twice a second, a block or so a second, a kill every five, the local
// tick and view sixty times, two rifle shots a second. The riverside map goes in as the server sends it
// (zlib).
void BM_TenMinutesSixteenBots(benchmark::State& state) {
    log_level = LOG_ERROR;
    std::vector<uint8_t> zlib = riverside_zlib();
    std::vector<uint8_t> world(1 + 16 * 24, 0);
    world[0] = PACKET_WORLD_UPDATE;
    uint8_t local[DEMO_LOCAL_SIZE] = {}, view[DEMO_VIEW_SIZE] = {};
    uint8_t block[15] = {PACKET_BLOCK_ACTION};
    uint8_t kill[5] = {PACKET_KILL_ACTION, 1, 2, 0, 5};
    WeaponShot rifle = {};
    rifle.pellet_count = 1;
    std::vector<uint8_t> shot;
    demo_shot_encode(rifle, &shot);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string path = temp_demo_path();
        std::string error;
        demo_record_start(path.c_str(), demo_header_new(0), &error);
        add_map_chunks(nullptr, zlib, true);
        for (uint32_t tick = 0; tick < 600 * 60; tick++) {
            uint32_t ms = tick * 1000 / 60;
            demo_record_add_at(DEMO_LOCAL, ms, local, sizeof local);
            demo_record_add_at(DEMO_VIEW, ms, view, sizeof view);
            if (tick % 6 == 0) demo_record_add_at(DEMO_SERVER, ms, world.data(), world.size());
            if (tick % 2 == 0) {
                uint8_t input[3] = {uint8_t(tick % 3 ? PACKET_INPUT_DATA : PACKET_WEAPON_INPUT),
                                    uint8_t(tick % 16), 1};
                demo_record_add_at(DEMO_SERVER, ms, input, sizeof input);
            }
            if (tick % 60 == 0) demo_record_add_at(DEMO_SERVER, ms, block, sizeof block);
            if (tick % 300 == 0) demo_record_add_at(DEMO_SERVER, ms, kill, sizeof kill);
            if (tick % 30 == 0) demo_record_add_at(DEMO_SHOT, ms, shot.data(), shot.size());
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

// A 20-minute match of 16 players on the riverside map: world updates ten times a second, inputs, a
// block built or dug every second, a kill every five, the local tick sixty times a second.
std::vector<uint8_t> twenty_minutes() {
    std::vector<uint8_t> zlib = riverside_zlib();
    std::vector<uint8_t> out(DEMO_HEADER_SIZE);
    demo_header_encode(demo_header_new(0), out.data());
    auto add = [&](uint8_t kind, uint32_t ms, const auto& packet) {
        uint8_t buffer[PACKET_SEND_BUFFER + 1];
        long n = packet_encode(packet, std::span<uint8_t>(buffer + 1, PACKET_SEND_BUFFER));
        buffer[0] = std::remove_reference_t<decltype(packet)>::ID;
        demo_record_encode(&out, kind, ms, buffer, size_t(n) + 1);
    };
    PacketMapStart start = {};
    start.size = uint32_t(zlib.size());
    add(DEMO_SERVER, 0, start);
    add_map_chunks(&out, zlib, false);
    PacketStateData state = {};
    state.gamemode = PROTOCOL_MODE_CTF;
    add(DEMO_SERVER, 1, state);
    for (uint8_t id = 0; id < 16; id++) {
        PacketCreatePlayer p = {};
        p.player_id = id;
        p.team = int8_t(id % 2);
        p.pos[0] = 200 + id * 4, p.pos[1] = 256, p.pos[2] = 30;
        snprintf(p.name, sizeof p.name, "Bot %u", unsigned(id));
        add(DEMO_SERVER, 2, p);
    }
    std::vector<WorldUpdateEntry> entries(16);
    uint8_t world[1 + 16 * 24];
    world[0] = PACKET_WORLD_UPDATE;
    uint8_t local[DEMO_LOCAL_SIZE] = {}, view[DEMO_VIEW_SIZE] = {};
    std::mt19937 rng(7);
    for (uint32_t tick = 60; tick < 20 * 60 * 60; tick++) {
        uint32_t ms = tick * 1000 / 60;
        demo_record_encode(&out, DEMO_LOCAL, ms, local, sizeof local);
        demo_record_encode(&out, DEMO_VIEW, ms, view, sizeof view);
        if (tick % 6 == 0) {
            for (size_t i = 0; i < entries.size(); i++) {
                float t = float(tick) / 600.0f + float(i);
                entries[i].pos[0] = 256 + 100 * std::sin(t), entries[i].pos[1] = 256 + 100 * std::cos(t);
                entries[i].pos[2] = 30, entries[i].orientation[0] = 1;
            }
            world_update_encode(entries.data(), entries.size(), true, std::span<uint8_t>(world + 1, 16 * 24));
            demo_record_encode(&out, DEMO_SERVER, ms, world, sizeof world);
        }
        if (tick % 20 == 0) add(DEMO_SERVER, ms, PacketInputData{uint8_t(rng() % 16), uint8_t(rng() % 16)});
        if (tick % 60 == 0) {
            int32_t x = int32_t(rng() % 512), y = int32_t(rng() % 512);
            add(DEMO_SERVER, ms, PacketBlockAction{uint8_t(rng() % 16), uint8_t(rng() % 2), {x, y, 40}});
        }
        if (tick % 300 == 0) {
            uint8_t victim = uint8_t(rng() % 16);
            add(DEMO_SERVER, ms, PacketKillAction{victim, uint8_t((victim + 1) % 16), 0, 1});
        }
    }
    demo_record_encode(&out, DEMO_END, 20 * 60 * 1000, nullptr, 0);
    return out;
}

void game_up() {
    static bool ready = [] {
        log_level = LOG_FATAL;
        chunk_table_init();
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
        packet_handlers_init();
        return true;
    }();
    (void)ready;
}

// Written once per run and removed when the run ends.
struct TempFile {
    std::string path;
    ~TempFile() { unlink(path.c_str()); }
};

const std::string& twenty_minute_file() {
    static TempFile file{[] {
        std::string p = temp_demo_path();
        std::vector<uint8_t> bytes = twenty_minutes();
        FILE* f = fopen(p.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return p;
    }()};
    return file.path;
}

// Opening a demo: the file read and checked (its map inflated once), then its first second played,
// whose state data inflates and reads the map into the world. The chunks are meshed by the workers
// after that, as after a download.
void BM_OpenTwentyMinutes(benchmark::State& state) {
    game_up();
    const std::string& path = twenty_minute_file();
    for (auto _ : state) {
        std::string error;
        if (!demo_play_open(path.c_str(), &error)) state.SkipWithError(error.c_str());
        demo_play_advance(1000);
        state.PauseTiming();
        demo_play_close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTwentyMinutes)->Unit(benchmark::kMillisecond);

// The baseline: playing the whole demo straight through without ticks (what a seek to its end costs
// when nothing has been kept yet).
void BM_PlayTwentyMinutesThrough(benchmark::State& state) {
    game_up();
    const std::string& path = twenty_minute_file();
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        demo_play_open(path.c_str(), &error);
        state.ResumeTiming();
        demo_play_seek(20 * 60 * 1000);
        state.PauseTiming();
        demo_play_close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayTwentyMinutesThrough)->Unit(benchmark::kMillisecond);

// Seeks to random moments once the snapshots exist (a demo watched, or seeked through, once).
void BM_SeekAnywhereInTwentyMinutes(benchmark::State& state) {
    game_up();
    const std::string& path = twenty_minute_file();
    std::string error;
    demo_play_open(path.c_str(), &error);
    demo_play_seek(20 * 60 * 1000);
    std::mt19937 rng(3);
    for (auto _ : state) demo_play_seek(double(rng() % (20 * 60 * 1000)));
    state.counters["snapshots"] = double(demo_play_snapshots());
    state.counters["snapshot_MB"] = double(demo_play_snapshot_bytes()) / 1e6;
    demo_play_close();
}
BENCHMARK(BM_SeekAnywhereInTwentyMinutes)->Unit(benchmark::kMillisecond);

} // namespace
