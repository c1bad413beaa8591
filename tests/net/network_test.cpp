// SPDX-License-Identifier: GPL-3.0-or-later
// Address forms, the state-sync thresholds, disconnect reasons, the cache name and the map buffers.
#include "app/wiring.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_events.h"
#include "net/support/net_support.h"
#include "world/map.h"

#include "core/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Checks the client's network code without a server: addresses, outgoing state sync, disconnect
// texts, the map cache, inflating and packets with extreme values. The sync tests hand record_send
// to network_sync_local, which makes it append packets to the global `sent`; they clear that list
// and count packets by id. NetworkSyncMemory carries the sync state from call to call, so the
// order and the times of the calls matter. The map tests work on the global map_transfer and on
// files in a cache directory below the working directory.
struct Sent {
    uint8_t id;
    std::vector<uint8_t> payload;
};
std::vector<Sent> sent;

void record_send(uint8_t id, const void* payload, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    // The bytes are copied, so a record stays valid whatever the caller does with its buffer
    // afterwards.
    sent.push_back({id, std::vector<uint8_t>(p, p + length)});
}

int count(uint8_t id) {
    int n = 0;
    for (const Sent& s : sent) n += s.id == id;
    return n;
}

// An active player with no keys and no fire pressed, looking along (1, 0, 0). The id 3 returns as
// the first payload byte in the fire test.
NetworkLocalState standing(float x, float height, float z) {
    NetworkLocalState s = {};
    s.active = true;
    s.id = 3;
    s.tool = 2;
    s.pos[0] = x, s.pos[1] = height, s.pos[2] = z;
    s.orientation[0] = 1;
    return s;
}

} // namespace

// A bare number is an IPv4 address with the lowest byte first: 16777343 is 0x0100007F, so its
// bytes 7F 00 00 01 give 127.0.0.1. Without a port, 32887 is used.
TEST(NetworkAddress, Forms) {
    struct Case {
        std::string text;
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"oru://16777343", true, "127.0.0.1", 32887},
        {"oru://16777343:1234", true, "127.0.0.1", 1234},
        {"oru://127.0.0.1:32888", true, "127.0.0.1", 32888},
        {"oru://localhost.localdomain", true, "localhost.localdomain", 32887},
        {"see oru://10.0.0.7:99 now", true, "10.0.0.7", 99}, // found anywhere in the text
        {"oru://0", true, "0.0.0.0", 32887},
        {"oru://4294967295:1", true, "255.255.255.255", 1},
        {"127.0.0.1:32887", false, "", 0},
        {"udp://16777343", false, "", 0},
        {"oru://127.0.0.1:70000", false, "", 0},             // would wrap to another port
        {"oru://localhost:32890", true, "localhost", 32890}, // a name without a dot is resolved too
        {"oru://game-server_2", true, "game-server_2", 32887},
        {"oru://4294967296", false, "", 0}, // beyond 32 bits: no wrap to 0.0.0.0
        {"oru://" + std::string(300, '9'), false, "", 0},
        {"oru://-1", false, "", 0},
        {"oru://", false, "", 0},
        {"oru://:32887", false, "", 0},
        {"oru://127.0.0.1:", false, "", 0}, // an empty port is not 0
        {"oru://127.0.0.1:abc", false, "", 0},
        {"oru://127.0.0.1:12ab", false, "", 0},
        {"oru://127.0.0.1:0", false, "", 0},
        {"oru://127.0.0.1:1:2", false, "", 0},
        {"oru://bad;rm -rf", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both outputs start afresh for each case, so a value left by the case before cannot make
        // this one pass.
        char host[64] = "";
        uint16_t port = 0;
        ASSERT_EQ(network_parse_address(c.text.c_str(), host, sizeof host, &port), c.ok);
        // What a rejected address leaves in host and port is not checked, so callers should go by
        // the return value.
        if (!c.ok) continue;
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
    // Without "oru://" the connection fails at once, before any network activity.
    EXPECT_EQ(network_connect_address("127.0.0.1"), 0);
}

TEST(NetworkSync, PositionIsSentOncePerSecondAndOnlyAfterRealMovement) {
    sent.clear();
    // Zeroed memory stands for nothing sent yet.
    NetworkSyncMemory memory = {};
    NetworkLocalState s = standing(100, 30, 200);
    network_sync_local(&memory, s, 2.0f, record_send); // first sync: everything new goes out
    ASSERT_EQ(count(PACKET_POSITION_DATA), 1);
    // World (x, height, z) = (100, 30, 200) is store (100, 200, 33).
    PacketPositionData p;
    // The position is read from the second record, so this test also depends on the order in which
    // the first sync sends its packets.
    ASSERT_EQ(packet_decode(sent[1].payload, &p), PACKET_OK);
    EXPECT_EQ(p.pos[0], 100);
    EXPECT_EQ(p.pos[1], 200);
    // The height is turned over, not just moved to another axis: 63 - 30 = 33.
    EXPECT_EQ(p.pos[2], 33);

    sent.clear();
    // Forty calls over ten seconds: time alone must not cause a position packet.
    for (float t = 2.0f; t < 12.0f; t += 0.25f) network_sync_local(&memory, s, t, record_send);
    EXPECT_EQ(count(PACKET_POSITION_DATA), 0) << "standing still";

    s.pos[0] += 0.05f; // 0.0025 squared: below the 0.01 threshold
    for (float t = 12.0f; t < 20.0f; t += 0.25f) network_sync_local(&memory, s, t, record_send);
    EXPECT_EQ(count(PACKET_POSITION_DATA), 0) << "0.05 blocks";

    // Moving 0.2 blocks every quarter second: one position per second, not four.
    for (float t = 20.0f; t < 30.0f; t += 0.25f) {
        // A single step already passes the distance threshold, as 0.2 squared is 0.04, so the time
        // limit alone holds packets back.
        s.pos[2] += 0.2f;
        network_sync_local(&memory, s, t, record_send);
    }
    // There are 40 calls. If exactly 1.0 s is enough, every fourth call sends, 40 / 4 = 10; if 1.0
    // s must be exceeded, every fifth does, 40 / 5 = 8. Both readings pass.
    EXPECT_GE(count(PACKET_POSITION_DATA), 8);
    EXPECT_LE(count(PACKET_POSITION_DATA), 10);
}

TEST(NetworkSync, FireWaitsForSprintToEnd) {
    sent.clear();
    NetworkSyncMemory memory = {};
    NetworkLocalState s = standing(1, 1, 1);
    network_sync_local(&memory, s, 5.0f, record_send);
    // Drops the packets of the first sync, so the counts below cover changes alone.
    sent.clear();

    s.keys = 0x81; // forward + sprint
    s.fire = 1;
    network_sync_local(&memory, s, 5.1f, record_send);
    network_sync_local(&memory, s, 5.2f, record_send);
    // Two calls with the same keys give one packet, because input goes out on change. Fire is held
    // back as long as the sprint bit 0x80 is set.
    EXPECT_EQ(count(PACKET_INPUT_DATA), 1);
    EXPECT_EQ(count(PACKET_WEAPON_INPUT), 0);

    s.keys = 0x01; // sprint released, fire still held
    network_sync_local(&memory, s, 5.3f, record_send);
    ASSERT_EQ(count(PACKET_WEAPON_INPUT), 1);
    // The payload is the player id 3 followed by the fire bits.
    EXPECT_EQ(sent.back().payload, (std::vector<uint8_t>{3, 1}));

    // Only bits 0 and 1 go out; the tool goes out once per change.
    s.fire = 0xFE;
    // A change from the 2 set by standing(), so one tool packet is due.
    s.tool = 0;
    network_sync_local(&memory, s, 5.4f, record_send);
    network_sync_local(&memory, s, 5.5f, record_send);
    // 0xFE & 3 is 2, which differs from the 1 sent before, so a second packet goes out. The
    // repeated call at 5.5 adds none.
    EXPECT_EQ(count(PACKET_WEAPON_INPUT), 2);
    EXPECT_EQ(count(PACKET_SET_TOOL), 1);
    for (const Sent& m : sent) {
        if (m.id == PACKET_WEAPON_INPUT) {
            EXPECT_LE(m.payload[1], 3);
        }
    }
}

TEST(NetworkSync, OrientationNeedsHalfADegreeAndAHundredTwentiethOfASecond) {
    sent.clear();
    NetworkSyncMemory memory = {};
    NetworkLocalState s = standing(1, 1, 1);
    network_sync_local(&memory, s, 1.0f, record_send);
    ASSERT_EQ(count(PACKET_ORIENTATION_DATA), 1);

    // Angles count from the starting direction (1, 0, 0) in the horizontal plane; they are
    // absolute and do not add up from call to call.
    auto turn = [&](float degrees) {
        float a = degrees * 3.14159265f / 180.0f;
        s.orientation[0] = std::cos(a);
        s.orientation[1] = 0;
        s.orientation[2] = std::sin(a);
    };
    sent.clear();
    turn(0.4f);
    network_sync_local(&memory, s, 2.0f, record_send);
    EXPECT_EQ(count(PACKET_ORIENTATION_DATA), 0) << "0.4 degrees";
    // This is 0.2 degrees past the previous call, yet it is sent: the comparison is with the last
    // direction sent, so a slow turn adds up and is not lost.
    turn(0.6f);
    network_sync_local(&memory, s, 2.001f, record_send);
    EXPECT_EQ(count(PACKET_ORIENTATION_DATA), 1) << "0.6 degrees from the last sent";
    turn(5.0f);
    network_sync_local(&memory, s, 2.005f, record_send); // 4 ms later: too soon
    EXPECT_EQ(count(PACKET_ORIENTATION_DATA), 1);
    // 10 ms after the last packet, more than 1/120 s = 8.3 ms. The turn held back at 2.005 goes
    // out now without any further movement.
    network_sync_local(&memory, s, 2.011f, record_send);
    ASSERT_EQ(count(PACKET_ORIENTATION_DATA), 2);
    // World direction (x, y, z) goes out as store (x, z, -y).
    s.orientation[0] = 0, s.orientation[1] = 1, s.orientation[2] = 0;
    network_sync_local(&memory, s, 3.0f, record_send);
    PacketOrientationData o;
    ASSERT_EQ(packet_decode(sent.back().payload, &o), PACKET_OK);
    EXPECT_EQ(o.orientation[0], 0);
    EXPECT_EQ(o.orientation[1], 0);
    EXPECT_EQ(o.orientation[2], -1);
}

TEST(Network, DisconnectReasonsAndCachePath) {
    const char* expected[21] = {
        "Unknown", "Banned",  "Connection limit", "Wrong protocol", "Server full", "Server shutdown",
        "Unknown", "Unknown", "Unknown",          "Unknown",        "Kicked"};
    // The initialiser fills 0 to 10 and leaves the rest null, which EXPECT_STREQ would not match.
    // This loop must run before entry 20 gets its own text.
    for (int i = 11; i < 21; i++) expected[i] = "Unknown";
    expected[20] = "Invalid name";
    for (uint32_t i = 0; i < 21; i++) EXPECT_STREQ(network_disconnect_reason(i), expected[i]) << i;
    // Codes beyond the table, up to the largest 32-bit value, must fall back to the default text
    // and not index past the end.
    EXPECT_STREQ(network_disconnect_reason(21), "Unknown");
    EXPECT_STREQ(network_disconnect_reason(0xFFFFFFFF), "Unknown");

    char path[64];
    network_cache_path(0x44332211, path, sizeof path);
    EXPECT_STREQ(path, "cache/11223344.vxl"); // lowest byte first
    network_cache_path(0xDEADBEEF, path, sizeof path);
    // The hex digits are upper case, which matters where file names are case-sensitive.
    EXPECT_STREQ(path, "cache/EFBEADDE.vxl");
}

TEST(NetworkMap, InflateGrowsPastOneMebibyteAndRejectsCorruptData) {
    // Three steps of 1 MiB and a remainder, so one step is too small and the result is no multiple
    // of the step.
    std::vector<uint8_t> plain(3 * MAP_BUFFER_STEP + 12345);
    // The pattern repeats every 256 bytes and shifts by one every 4096, so it compresses well
    // while misplaced blocks still show up in memcmp.
    for (size_t i = 0; i < plain.size(); i++) plain[i] = uint8_t(i * 7 + (i >> 12));
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    // Room for the worst case, since libdeflate returns 0 when the output does not fit. The vector
    // is then cut to the real length.
    std::vector<uint8_t> z(libdeflate_zlib_compress_bound(c, plain.size()));
    z.resize(libdeflate_zlib_compress(c, plain.data(), plain.size(), z.data(), z.size()));
    libdeflate_free_compressor(c);

    size_t size = 0;
    uint8_t* out = network_inflate(z, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, plain.size());
    EXPECT_EQ(memcmp(out, plain.data(), size), 0);
    // The inflated buffer belongs to the caller, who releases it with free().
    free(out);

    std::vector<uint8_t> corrupt = z;
    corrupt[corrupt.size() / 2] ^= 0x5A;
    corrupt[corrupt.size() - 1] ^= 0xFF; // the Adler-32 check catches what the stream does not
    EXPECT_EQ(network_inflate(corrupt, &size), nullptr);
    // A stream cut in half yields null, not the part that could be inflated. Empty input is
    // refused in the same way.
    EXPECT_EQ(network_inflate(std::span<const uint8_t>(z).first(z.size() / 2), &size), nullptr);
    EXPECT_EQ(network_inflate(std::span<const uint8_t>(), &size), nullptr);
}

TEST(NetworkMap, InflateStartsFromAnEstimateWithinTheLimit) {
    // The estimate is twelve times the input, held between 1 and 128 steps: 1000 × 12 = 12000 is
    // raised to one step, 2000000 × 12 = 24000000 stands, and 2^40 × 12 is cut to 128 steps.
    EXPECT_EQ(network_inflate_estimate(0), MAP_BUFFER_STEP);
    EXPECT_EQ(network_inflate_estimate(1000), MAP_BUFFER_STEP);
    EXPECT_EQ(network_inflate_estimate(2000000), 24000000u); // a sample map: one call
    EXPECT_EQ(network_inflate_estimate(size_t(1) << 40), 128 * MAP_BUFFER_STEP);

    // 64 MiB of one byte compresses to a few kilobytes: far past the estimate, reached by doubling.
    std::vector<uint8_t> plain(64 * MAP_BUFFER_STEP, 0x2A);
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> z(libdeflate_zlib_compress_bound(c, plain.size()));
    z.resize(libdeflate_zlib_compress(c, plain.data(), plain.size(), z.data(), z.size()));
    libdeflate_free_compressor(c);
    size_t size = 0;
    uint8_t* out = network_inflate(z, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, plain.size());
    EXPECT_EQ(memcmp(out, plain.data(), size), 0);
    free(out);
}

TEST(NetworkMap, TheCacheKeepsTheNewestMapsWithinItsLimit) {
    ASSERT_TRUE(dir_exists("cache") || dir_create("cache"));
    // Three old maps of 30 MiB each (sparse files: only their size counts), oldest first.
    const char* old_maps[] = {"cache/00000001.vxl", "cache/00000002.vxl", "cache/00000003.vxl"};
    for (int i = 0; i < 3; i++) {
        FILE* f = fopen(old_maps[i], "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ftruncate(fileno(f), off_t(30) << 20), 0);
        fclose(f);
        // Access and modification times are set by hand, 1000 s apart, so the order of age does
        // not depend on how quickly the files were written.
        struct timespec times[2] = {{1000000 + i * 1000, 0}, {1000000 + i * 1000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, old_maps[i], times, 0), 0);
    }
    std::vector<uint8_t> vxl(5u << 20, 7);
    ASSERT_TRUE(network_cache_store(0x0A0B0C0D, vxl.data(), vxl.size()));
    // 90 + 5 MiB is too much: the two oldest go, the newest old one stays beside the new map.
    EXPECT_NE(access(old_maps[0], F_OK), 0);
    // Removing one old map would leave 60 + 5 = 65 MiB, which is still too much; removing two
    // leaves 35.
    EXPECT_NE(access(old_maps[1], F_OK), 0);
    EXPECT_EQ(access(old_maps[2], F_OK), 0);
    EXPECT_EQ(access("cache/0D0C0B0A.vxl", F_OK), 0);
    // No partial file may stay behind under the .part name after a successful store.
    EXPECT_NE(access("cache/0D0C0B0A.vxl.part", F_OK), 0);
    // A map larger than the whole cache is not kept, and removes nothing.
    std::vector<uint8_t> huge(MAP_CACHE_LIMIT + 1);
    // One byte above the limit is enough for a refusal.
    EXPECT_FALSE(network_cache_store(0x01020304, huge.data(), huge.size()));
    EXPECT_EQ(access(old_maps[2], F_OK), 0);
    // Files left here would count towards the cache in the next run.
    for (const char* path : {old_maps[2], "cache/0D0C0B0A.vxl"}) remove(path);
}

TEST(NetworkMap, ChunksAppendInOrderAndTheBufferGrowsInMebibyteSteps) {
    network_on_map_start(Bytes().u32(5000000).v); // short form: no cache, no answer
    EXPECT_TRUE(map_transfer.map_loading);
    EXPECT_FALSE(map_transfer.map_cached);
    EXPECT_EQ(map_transfer.map_expected_size, 5000000u);
    // The announced 5000000 bytes are recorded but not reserved: the buffer starts at one step and
    // grows with the data that arrives.
    EXPECT_EQ(map_transfer.compressed_map_capacity, MAP_BUFFER_STEP);

    std::vector<uint8_t> piece(700000);
    for (int i = 0; i < 3; i++) {
        // Each piece has its own fill value, so the checks at the seams show a gap, an overlap or
        // a wrong order.
        std::fill(piece.begin(), piece.end(), uint8_t(i + 1));
        network_on_map_chunk(piece);
    }
    EXPECT_EQ(map_transfer.compressed_map_size, 2100000u);
    // 3 × 700000 = 2100000 bytes, just above two steps (2097152), so a third is needed.
    EXPECT_EQ(map_transfer.compressed_map_capacity, 3 * MAP_BUFFER_STEP);
    EXPECT_EQ(map_transfer.compressed_map[699999], 1);
    EXPECT_EQ(map_transfer.compressed_map[700000], 2);
    EXPECT_EQ(map_transfer.compressed_map[2099999], 3);

    // One piece larger than a step still fits.
    std::vector<uint8_t> big(2 * MAP_BUFFER_STEP + 1, 9);
    network_on_map_chunk(big);
    // 2100000 + 2097153 = 4197153 bytes pass four steps (4194304), so one more step would not have
    // been enough. How far the buffer grows is left open, as long as it stays a multiple of the
    // step.
    EXPECT_GE(map_transfer.compressed_map_capacity, map_transfer.compressed_map_size);
    EXPECT_EQ(map_transfer.compressed_map_capacity % MAP_BUFFER_STEP, 0u);

    // The corrupt download ends the load and frees the buffer.
    LogCapture log;
    // The collected bytes are plain fill values and no zlib stream, so inflating them fails.
    network_map_finish();
    EXPECT_FALSE(map_transfer.map_loading);
    EXPECT_EQ(map_transfer.compressed_map, nullptr);
    EXPECT_TRUE(log.contains("map data was 4197153 bytes"));
}

// The message table lets map pieces count only inside a download: before the first map start and
// after the state data they are dropped, between them they append.
TEST(NetworkMap, PiecesCountOnlyInsideADownload) {
    packet_handlers_init();
    network_map_finish();
    std::vector<uint8_t> piece(100, 7);
    network_dispatch(PACKET_MAP_CHUNK, piece);
    EXPECT_EQ(map_transfer.compressed_map_size, 0u);
    EXPECT_EQ(map_transfer.compressed_map, nullptr);

    network_dispatch(PACKET_MAP_START, Bytes().u32(100).v);
    network_dispatch(PACKET_MAP_CHUNK, piece);
    EXPECT_EQ(map_transfer.compressed_map_size, 100u);

    LogCapture log;
    network_map_finish(); // not a map: the download ends without one
    network_dispatch(PACKET_MAP_CHUNK, piece);
    EXPECT_EQ(map_transfer.compressed_map, nullptr);
    EXPECT_FALSE(map_transfer.map_loading);
}

TEST(NetworkMap, CacheNameComesFromTheChecksumOnly) {
    LogCapture log;
    // The long form: size, checksum, then the map's name.
    network_on_map_start(Bytes().u32(10).u32(0x44332211).text("../../x\nINFO fake line").v);
    std::string text = log.text();
    // The line break in the name has become '?', so a name cannot begin a log line of its own.
    EXPECT_NE(text.find("map name: ../../x?INFO fake line\n"), std::string::npos) << text;
    EXPECT_NE(text.find("cache/11223344.vxl\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("cache/.."), std::string::npos);
    // Ends the load begun above, so map_transfer is not left loading for the tests that follow.
    network_map_finish();
}

TEST(NetworkHostile, CoordinatesAtTheEndsOfTheirRangeChangeNothing) {
    if (!map.solid) voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    packet_handlers_init();
    wiring_connect_network();
    game_reset_players();
    const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1000000, 1000000, INT32_MAX - 1, INT32_MAX};
    for (int32_t a : extremes) {
        for (int32_t b : extremes) {
            for (int action = 0; action < 4; action++)
                network_dispatch(PACKET_BLOCK_ACTION, Bytes().u8(0).u8(action).u32(a).u32(b).u32(a).v);
            network_dispatch(PACKET_BLOCK_LINE, Bytes().u8(0).u32(a).u32(b).u32(a).u32(b).u32(a).u32(b).v);
        }
    }
    // A territory far outside the map (or NaN) is still named without an overflowing cast.
    Bytes state = Bytes().fill(10).fill(20).u8(PROTOCOL_MODE_TC).u8(2).f32x3(3e34f, -3e34f, 0).u8(0);
    state.f32x3(NAN, NAN, NAN).u8(1).fill(13 * 14);
    network_dispatch(PACKET_STATE_DATA, state.v);
    network_dispatch(PACKET_TERRITORY_CAPTURE, Bytes().u8(0).u8(0).u8(1).v);
    network_dispatch(PACKET_TERRITORY_CAPTURE, Bytes().u8(1).u8(0).u8(0).v);
    packet_handlers_init();
    network_hooks = NetworkHooks{};
    // The floor is whole: no block of the bottom layer was touched.
    for (int x = 0; x < 512; x += 37) EXPECT_TRUE(voxelmap_is_solid(&map, x, x, 63));
}
