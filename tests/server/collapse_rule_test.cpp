// SPDX-License-Identifier: GPL-3.0-or-later
// collapse_rule_test.cpp -- one table of digs run against the practice server's map and the client's:
// both must drop the same floating blocks and end with the same map, colours included.
#include "server.h"

#include "app/wiring.h"
#include "core/file.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_events.h"
#include "world/collapse.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <libdeflate.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A block action in store coordinates, as both sides receive it.
struct Action {
    uint8_t action; // BLOCK_BUILD or BLOCK_DESTROY
    int x, y, z;
    // Red, green, blue. The block packet has no field for it, so the client run stores it on the
    // player first.
    uint8_t color[3];
};

// Both corners are inclusive: 160..162 by 100..102 by 58..62 gives 3 * 3 * 5 = 45 builds. Store z
// grows downwards, so counting from z1 to z0 lets a box that starts at 62 rise from the floor,
// each block touching one already placed.
std::vector<Action> box(int x0, int y0, int z0, int x1, int y1, int z1, uint8_t r = 90, uint8_t g = 90,
                        uint8_t b = 90) {
    std::vector<Action> out;
    for (int z = z1; z >= z0; z--) // bottom up
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) out.push_back({BLOCK_BUILD, x, y, z, {r, g, b}});
    return out;
}

// Keeps the order of the parts, which matters because the actions are replayed one by one and the
// dig has to come last.
std::vector<Action> join(std::initializer_list<std::vector<Action>> parts) {
    std::vector<Action> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Action dig(int x, int y, int z) {
    return {BLOCK_DESTROY, x, y, z, {0, 0, 0}};
}

// Serialises the map piece by piece until the writer returns 0, so that the client's map can be
// compared byte for byte with the server's download.
std::vector<uint8_t> vxl_of(const VoxelMap* m) {
    std::vector<uint8_t> out;
    VxlWriter writer;
    vxl_writer_begin(&writer, m);
    uint8_t piece[VXL_PIECE_SIZE];
    while (size_t n = vxl_writer_read(&writer, piece)) out.insert(out.end(), piece, piece + n);
    vxl_writer_end(&writer);
    return out;
}

// Leaves out z 63, the floor layer. Only differences between two counts are used, so whatever else
// the map held at the start cancels out.
int solid_count(const VoxelMap* m) {
    int n = 0;
    for (uint32_t y = 0; y < m->height; y++)
        for (uint32_t x = 0; x < m->width; x++)
            for (int z = 0; z < 63; z++) n += voxelmap_is_solid(m, int(x), int(y), z);
    return n;
}

// The client: every action arrives as the server's echo and goes through the event handlers, whose
// collapse jobs run at once.
std::vector<uint8_t> client_run(const std::vector<Action>& actions, int* removed) {
    // `map` is a global that still holds the previous case's result.
    if (map.solid) voxelmap_free(&map);
    // The same blank map that the test writes to the flat file, so both sides start equal.
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    packet_handlers_init();
    wiring_connect_network();
    static bool queues = false;
    // The queues outlive a single run: they are set up on the first call and reused by the later
    // cases.
    if (!queues) collapse_queues_init();
    queues = true;
    game_reset_players();
    int before = 0;
    for (const Action& a : actions) {
        match.players[0].block_color[0] = a.color[0];
        match.players[0].block_color[1] = a.color[1];
        match.players[0].block_color[2] = a.color[2];
        // Taken before the dig is dispatched, less one for the dug block itself. For the
        // three-block stack that is 3 - 1 = 2 of its blocks, and 0 are left afterwards, so 2 count
        // as removed. Building needs no count, which spares a scan of the whole map per block.
        if (a.action == BLOCK_DESTROY) before = solid_count(&map) - 1;
        PacketBlockAction p = {0, a.action, {a.x, a.y, a.z}};
        uint8_t buffer[PACKET_SEND_BUFFER];
        long n = packet_encode(p, std::span<uint8_t>(buffer));
        network_dispatch(PacketBlockAction::ID, std::span<const uint8_t>(buffer, size_t(n)));
        // Emptied after every action, so a collapse has changed the map before the next action or
        // the final count. A job that yields a falling structure hands it over to be freed here.
        while (channel_size(&collapse_jobs) > 0) {
            CollapseJob job;
            channel_get(&collapse_jobs, &job);
            FallingStructure s;
            if (collapse_run_job(job, &s)) falling_free(&s);
        }
    }
    *removed = before - solid_count(&map);
    return vxl_of(&map);
}

std::vector<uint8_t> server_run(const std::vector<Action>& actions, const char* flat_map, int* removed) {
    static Server server;
    // The static object is reset so that nothing from the previous case carries over.
    server = Server{};
    snprintf(server.options.map_path, sizeof server.options.map_path, "%s", flat_map);
    server.options.log_level = LOG_ERROR;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(server_world_load(&server));
    // The server's map as a client would download it.
    auto download = [] {
        const MapSnapshot* snapshot = server_world_snapshot(&server);
        // Room for 64 MiB of unpacked map. Passing `&size` lets libdeflate accept output shorter
        // than the buffer; the resize then trims the vector to the real length.
        std::vector<uint8_t> bytes(64u << 20);
        size_t size = 0;
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        EXPECT_EQ(
            libdeflate_zlib_decompress(d, snapshot->data, snapshot->size, bytes.data(), bytes.size(), &size),
            LIBDEFLATE_SUCCESS);
        libdeflate_free_decompressor(d);
        bytes.resize(size);
        return bytes;
    };
    int before = 0;
    for (const Action& a : actions) {
        if (a.action == BLOCK_DESTROY) {
            VoxelMap m;
            // The count comes from a fresh download, so the server is measured only through what
            // it would send to a client.
            std::vector<uint8_t> now = download();
            voxelmap_create(&m, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, now.data(), now.size());
            before = solid_count(&m) - 1;
            voxelmap_free(&m);
        }
        server_world_block_action(&server, a.action, a.x, a.y, a.z, a.color);
    }
    std::vector<uint8_t> bytes = download();
    VoxelMap m;
    voxelmap_create(&m, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, bytes.data(), bytes.size());
    *removed = before - solid_count(&m);
    voxelmap_free(&m);
    server_world_free(&server);
    return bytes;
}

TEST(CollapseRule, ServerAndClientDropTheSameBlocks) {
    // Store coordinates: z 63 is the floor, 62 the lowest layer that can be dug (height 1).
    struct Case {
        const char* name;
        std::vector<Action> actions;
        // For the overhang it is the 3 * 3 * 3 = 27 cube, joined to its pillar by the dug block
        // alone. For the map's edge it is 1: the block at x 511 falls although a column stands at
        // x 0, so the two edges are not neighbours.
        int removed; // besides the dug block
    } cases[] = {
        {"the foot of a three-block stack", join({box(100, 100, 60, 100, 100, 62), {dig(100, 100, 62)}}), 2},
        {"an overhang held by one block",
         join({box(120, 100, 50, 120, 100, 62),
               box(121, 100, 55, 121, 100, 55),
               box(122, 99, 54, 124, 101, 56),
               {dig(121, 100, 55)}}),
         27},
        {"an arch keeps its bridge",
         join({box(140, 100, 57, 140, 100, 62),
               box(144, 100, 57, 144, 100, 62),
               box(141, 100, 57, 143, 100, 57),
               {dig(140, 100, 60)}}),
         0},
        {"nothing holds across the map's edge",
         join({box(0, 200, 56, 0, 200, 62),
               box(511, 200, 57, 511, 200, 62),
               box(511, 200, 56, 511, 200, 56),
               {dig(511, 200, 57)}}),
         1},
        {"a red block covered and uncovered is red again",
         join({box(160, 100, 58, 162, 102, 62),
               box(161, 101, 57, 161, 101, 57, 255, 0, 0),
               box(161, 101, 56, 161, 101, 56),
               box(160, 100, 57, 160, 100, 57),
               box(162, 100, 57, 162, 100, 57),
               box(160, 101, 57, 160, 101, 57),
               box(162, 101, 57, 162, 101, 57),
               box(161, 100, 57, 161, 100, 57),
               box(161, 102, 57, 161, 102, 57),
               {dig(161, 101, 56)}}),
         0},
    };
    // A writable array, since mkstemp replaces the X's in place.
    char flat[] = "/tmp/collapse_rule_XXXXXX";
    int fd = mkstemp(flat);
    ASSERT_GE(fd, 0);
    // Only the name is needed from here on: the map writer and the server are both given the path.
    close(fd);
    VoxelMap empty;
    voxelmap_create(&empty, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    ASSERT_GT(voxelmap_write_file(&empty, flat), 0u);
    voxelmap_free(&empty);
    for (const Case& c : cases) {
        int client_removed = -1, server_removed = -1;
        std::vector<uint8_t> client = client_run(c.actions, &client_removed);
        std::vector<uint8_t> server = server_run(c.actions, flat, &server_removed);
        EXPECT_EQ(client_removed, c.removed) << c.name;
        EXPECT_EQ(server_removed, c.removed) << c.name;
        EXPECT_TRUE(client == server) << c.name << ": the maps differ";
    }
    // The covered red block shows its colour again on the client (store order: blue low).
    EXPECT_EQ(map_get_color(161, 101, 57) & 0xFFFFFF, 0xFF0000u);
    remove(flat);
}

} // namespace
