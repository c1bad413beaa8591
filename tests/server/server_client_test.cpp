// SPDX-License-Identifier: GPL-3.0-or-later
// server_client_test.cpp -- the client's own connection code, driven by the test, against the real server
#include "app/wiring.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_events.h"
#include "render/chunk.h"
#include "server/support/server_harness.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

float driver_clock() {
    static const double start = harness_time();
    return float(harness_time() - start);
}

// Every message the client dispatches is recorded before its own handler runs.
std::vector<Message> received;
PacketHandler original[256];

template <uint8_t ID>
void record(std::span<const uint8_t> payload) {
    received.push_back({ID, std::vector<uint8_t>(payload.begin(), payload.end())});
    if (original[ID]) original[ID](payload);
}

template <size_t... I>
void install_recorders(std::index_sequence<I...>) {
    ((original[I] = packet_handlers[I], packet_handlers[I] = packet_handlers[I] ? record<I> : nullptr), ...);
}

template <size_t... I>
void remove_recorders(std::index_sequence<I...>) {
    ((packet_handlers[I] = original[I]), ...);
}

struct ClientDriver : ::testing::Test {
    ServerProcess server;
    std::string address;

    void SetUp() override {
        static NetworkHooks installed;
        static bool started = [] {
            chunk_table_init(); // a loaded map marks every chunk for meshing
            bool ok = network_init();
            wiring_connect_network(); // the game's own messages to the server
            installed = network_hooks;
            return ok;
        }();
        ASSERT_TRUE(started);
        network_hooks = installed;
        network_hooks.clock = driver_clock;
        received.clear();
        install_recorders(std::make_index_sequence<256>());
        ASSERT_TRUE(server.start()) << server.log();
        address = "oru://127.0.0.1:" + std::to_string(server.port);
    }
    void TearDown() override {
        if (network_connection.connected) network_disconnect();
        remove_recorders(std::make_index_sequence<256>());
    }

    // Services the client (and `others`) until `done` holds; false after `seconds`.
    template <class Done>
    bool run_until(Done done, double seconds = 8.0, std::vector<TestClient*> others = {}) {
        double deadline = harness_time() + seconds;
        while (harness_time() < deadline) {
            if (!network_update()) return false;
            for (TestClient* other : others) other->pump(0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    const Message* find(uint8_t id, int player = -1) {
        for (const Message& m : received)
            if (m.id == id && (player < 0 || (!m.payload.empty() && m.payload[0] == player))) return &m;
        return nullptr;
    }
    // Connects and waits until the map is in the client's store; returns the local id.
    int connect_and_load() {
        if (network_connect_address(address.c_str()) != 1) return -1;
        if (!run_until([&] { return find(PACKET_STATE_DATA) && !map_transfer.map_loading; })) return -1;
        return find(PACKET_STATE_DATA)->payload[0];
    }
};

TEST_F(ClientDriver, JoinsBuildsAndIsSeenByOthersWhileGarbageIsIgnored) {
    int id = connect_and_load();
    ASSERT_GE(id, 0) << server.log();
    EXPECT_TRUE(server.wait_log("runs client 'g' 0.1.5", 5.0)); // the client's own answers
    // The test stands in for the team and weapon screens: it picks the colour (which the client sends
    // again once it lives) and sends the join request itself.
    match.players[id].block_color[0] = 160, match.players[id].block_color[1] = 80,
    match.players[id].block_color[2] = 40;
    PacketExistingPlayer join = {uint8_t(id), 0, 1, 2, 0, 40, 80, 160, "Driver"};
    network_send_packet(join);
    ASSERT_TRUE(run_until([&] { return find(PACKET_CREATE_PLAYER, id); })) << server.log();

    TestClient other, noisy;
    Joined jo, jn;
    ASSERT_TRUE(harness_join(&other, server.port, 1, "Other", &jo));
    ASSERT_TRUE(harness_join(&noisy, server.port, 1, "Noisy", &jn));
    ASSERT_TRUE(run_until([&] { return find(PACKET_CREATE_PLAYER, jo.id); }, 8.0, {&other, &noisy}));

    // Garbage from one client while the driver plays on.
    uint32_t seed = 99;
    for (int i = 0; i < 250; i++) {
        uint8_t junk[24];
        for (uint8_t& byte : junk) byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        noisy.send_raw(junk, 1 + seed % sizeof junk);
    }

    // A block on the ground, built from just above it with the block tool in hand.
    int ground = 0;
    {
        std::shared_lock lock(map_lock);
        while (ground < 63 && !voxelmap_is_solid(&map, 200, 300, ground)) ground++;
    }
    const int cell = ground - 1;
    network_send_packet(PacketPositionData{{200.5f, 300.5f, float(ground) - 4}});
    match.players[id].held_tool = TOOL_BLOCK; // so that the state sync does not send the gun back first
    network_send_packet(PacketSetTool{uint8_t(id), TOOL_BLOCK});
    network_send_packet(PacketBlockAction{uint8_t(id), BLOCK_BUILD, {200, 300, cell}});
    ASSERT_TRUE(run_until([&] { return find(PACKET_BLOCK_ACTION, id); }, 8.0, {&other, &noisy}))
        << server.log();

    // The echo changed the client's map: the block with the colour the server gave the player.
    {
        std::shared_lock lock(map_lock);
        EXPECT_TRUE(voxelmap_is_solid(&map, 200, 300, cell));
        EXPECT_EQ(voxelmap_get_color(&map, 200, 300, cell) & 0xFFFFFF, 0xA05028u);
    }

    // The other player sees the block and, through world updates, where the driver stands.
    Message echo, update;
    ASSERT_TRUE(other.wait_for(PACKET_BLOCK_ACTION, &echo));
    EXPECT_EQ(echo.payload[0], id);
    bool seen = false;
    double deadline = harness_time() + 5.0;
    while (!seen && harness_time() < deadline) {
        run_until([] { return false; }, 0.05, {&noisy});
        other.pump(0);
        while (!seen && other.wait_for(PACKET_WORLD_UPDATE, &update, 0.0))
            for (size_t at = 0; at + 25 <= update.payload.size(); at += 25)
                seen |= update.payload[at] == id && payload_f32(update, at + 1) == 200.5f &&
                        payload_f32(update, at + 5) == 300.5f;
    }
    EXPECT_TRUE(seen);

    // The server's own map has the block: a newcomer downloads it.
    TestClient late;
    Joined jl;
    ASSERT_TRUE(harness_join(&late, server.port, 99, "", &jl));
    std::vector<uint8_t> vxl = harness_inflate(jl.compressed_map);
    VoxelMap served = {};
    ASSERT_EQ(voxelmap_create(&served, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, vxl.data(), vxl.size()), 1);
    EXPECT_TRUE(voxelmap_is_solid(&served, 200, 300, cell));
    EXPECT_EQ(voxelmap_get_color(&served, 200, 300, cell) & 0xFFFFFF, 0xA05028u);
    voxelmap_free(&served);

    // The noise ended the noisy connection, not the driver's.
    EXPECT_TRUE(noisy.wait_disconnect(5.0));
    EXPECT_TRUE(network_connection.connected);
    EXPECT_TRUE(run_until([&] { return find(PACKET_PLAYER_LEFT, jn.id); }, 5.0, {&other}));
}

} // namespace
