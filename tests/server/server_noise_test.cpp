// SPDX-License-Identifier: GPL-3.0-or-later
// server_noise_test.cpp -- the server's message handling in-process, fed a long stream of plausible junk
#include "server.h"
#include "server/support/server_harness.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Messages of the right lengths, often naming the sender and cells inside the map, so that they get
// past the length checks into every handler and the block rules, over and over, in every stage.
TEST(ServerNoise, AcceptedLengthsWithRandomContentNeverBreakTheServer) {
    static Server server; // large; as in the program, one per process
    std::string map = std::string(GW_SOURCE_DIR) + "/resources/maps/riverside.vxl";
    std::vector<std::string> args = {"gravelwing-server", "--port", "0", "--map", map, "--log-level", "error",
                                     "--refused-limit",   "0"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    char error[128];
    ASSERT_EQ(server_parse_options(int(argv.size()), argv.data(), &server.options, error, sizeof error),
              SERVER_PARSE_RUN);
    log_level = server.options.log_level;
    ASSERT_TRUE(server_world_load(&server));
    ASSERT_TRUE(server_host_start(&server));

    TestClient peer;
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = server.host->address.port;
    peer.peer = enet_host_connect(peer.host, &address, 1, 3);
    Client* client = &server.clients[0];
    double deadline = harness_time() + 10.0;
    while (client->stage == STAGE_FREE && harness_time() < deadline) {
        peer.pump(0);
        server_host_service(&server, 1);
    }
    ASSERT_EQ(client->stage, STAGE_HANDSHAKE);

    std::vector<uint8_t> ids;
    for (int id = 0; id < 256; id++) {
        size_t min_length, max_length;
        // A wrong handshake answer ends the connection on purpose.
        if (id != 32 && server_game_accepted_lengths(uint8_t(id), &min_length, &max_length))
            ids.push_back(uint8_t(id));
    }
    std::mt19937 rng(2024);
    const ClientStage stages[] = {STAGE_HANDSHAKE, STAGE_LOBBY, STAGE_PLAYING, STAGE_PLAYING};
    std::vector<uint8_t> message;
    for (int i = 0; i < 60000; i++) {
        uint8_t id = rng() % 8 == 0 ? uint8_t(rng()) : ids[rng() % ids.size()];
        if (id == 32) continue;
        size_t min_length = 0, max_length = 40;
        server_game_accepted_lengths(id, &min_length, &max_length);
        size_t length = min_length + rng() % (std::min<size_t>(max_length, min_length + 40) - min_length + 1);
        message.assign(length + 1, 0);
        message[0] = id;
        for (size_t b = 1; b < message.size(); b++) message[b] = uint8_t(rng());
        if (length > 0 && rng() % 4 != 0) message[1] = client->id;
        // Mostly existing actions, teams and weapons.
        if (id == 13 && length > 1 && rng() % 4) message[2] = uint8_t(rng() % 4);
        if (id == 9 && length > 2 && rng() % 4) {
            message[2] = uint8_t(int(rng() % 3) - 1);
            message[3] = uint8_t(rng() % 3);
        }
        // Block coordinates near the middle of the map and its edges.
        if ((id == 13 || id == 14) && rng() % 2)
            for (size_t at = id == 13 ? 3 : 2, k = 0; at + 4 <= message.size(); at += 4, k++) {
                bool height = k % 3 == 2;
                int32_t v =
                    height ? int32_t(rng() % 66) - 1 : int32_t(rng() % 70) - 3 + (rng() % 2 ? 0 : 440);
                memcpy(&message[at], &v, 4);
            }
        if (client->stage == STAGE_FREE) break; // kicked: the counter below should prevent it
        client->stage = stages[rng() % 4];
        client->bad_messages = 0;
        server_game_receive(&server, client, message.data(), message.size());
        if (i % 500 == 0) {
            server_game_update(&server, server_time());
            server_host_service(&server, 0);
            peer.pump(0);
            peer.inbox.clear();
        }
    }
    EXPECT_NE(client->stage, STAGE_FREE);
    // The map still makes a complete snapshot that reads back.
    const MapSnapshot* snapshot = server_world_snapshot(&server);
    std::vector<uint8_t> compressed(snapshot->data, snapshot->data + snapshot->size);
    EXPECT_FALSE(harness_inflate(compressed).empty());
    server_host_stop(&server);
    server_world_free(&server);
}

} // namespace
