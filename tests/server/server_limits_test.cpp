// SPDX-License-Identifier: GPL-3.0-or-later
// server_limits_test.cpp -- what one hostile host may cost the practice server: its connection loop,
// its refused messages and its digging must neither fill the log nor keep others out or the CPU busy.
#include "server.h"
#include "server/support/server_harness.h"
#include "server/support/server_sim.h"
#include "sim/protocol.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A raw peer that never blocks, so that many of them and the server's other clients run side by side
// in one thread. An attacker answers the handshake, drops the connection as soon as the map is
// offered and connects again; a player answers as the real client does and is admitted when it has
// the map and the state.
struct Peer {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool attacker = false;
    double attempt_started = 0;
    double started = 0;  // a player: when it first tried
    double admitted = 0; // a player: when the state data arrived
    int cycles = 0;      // an attacker: connections it went through

    Peer(const char* source_ip, bool attacker_) : attacker(attacker_) {
        ENetAddress source = {0, 0};
        enet_address_set_host_ip(&source, source_ip);
        host = enet_host_create(&source, 1, 1, 0, 0);
        if (host) enet_host_compress_with_range_coder(host);
    }
    ~Peer() {
        if (peer) enet_peer_reset(peer);
        if (host) enet_host_destroy(host);
    }

    void connect(uint16_t port) {
        ENetAddress address;
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        peer = enet_host_connect(host, &address, 1, 3);
        attempt_started = harness_time();
        if (started == 0) started = attempt_started;
    }

    void send(uint8_t id, const uint8_t* payload, size_t length) {
        ENetPacket* packet = enet_packet_create(nullptr, length + 1, ENET_PACKET_FLAG_RELIABLE);
        packet->data[0] = id;
        if (length) memcpy(packet->data + 1, payload, length);
        enet_peer_send(peer, 0, packet);
    }

    void drop_and_reconnect(uint16_t port) {
        // Alternately without a word and with an immediate disconnect, as a looping tool does.
        if (cycles % 2)
            enet_peer_disconnect_now(peer, 0);
        else
            enet_peer_reset(peer);
        cycles++;
        connect(port);
    }

    void step(uint16_t port) {
        if (!peer) connect(port);
        if (admitted != 0) {
            enet_host_service(host, nullptr, 0); // keep acknowledging
            ENetEvent ev;
            while (enet_host_check_events(host, &ev) > 0)
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            return;
        }
        ENetEvent ev;
        while (enet_host_service(host, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                peer = nullptr;
                if (attacker) cycles++;
                connect(port);
                return;
            }
            if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
            const uint8_t* data = ev.packet->data;
            size_t length = ev.packet->dataLength;
            uint8_t id = length ? data[0] : 0xFF;
            if (id == PACKET_HANDSHAKE_INIT) send(PACKET_HANDSHAKE_RETURN, data + 1, length - 1);
            bool offered = id == PACKET_MAP_START;
            if (offered && !attacker) {
                uint8_t not_cached = 0;
                send(PACKET_MAP_CACHED, &not_cached, 1);
            }
            if (id == PACKET_STATE_DATA && !attacker) admitted = harness_time();
            enet_packet_destroy(ev.packet);
            if (offered && attacker) {
                drop_and_reconnect(port);
                return;
            }
        }
        // A refused attempt may never hear back; try again.
        if (harness_time() - attempt_started > 1.0) {
            enet_peer_reset(peer);
            connect(port);
        }
    }
};

} // namespace

TEST(ServerLimits, AConnectDropLoopFromOneHostNeitherFloodsTheLogNorKeepsPlayersOut) {
    ServerProcess server;
    // The defaults of a real server, and its usual log level.
    ASSERT_TRUE(server.start({"--address-limit", "8", "--attempt-limit", "5", "--log-level", "info"}));
    TestClient init; // ENet is set up once, here
    std::vector<std::unique_ptr<Peer>> attackers, players;
    for (int i = 0; i < 200; i++) attackers.push_back(std::make_unique<Peer>("127.0.0.2", true));
    for (const auto& a : attackers) ASSERT_TRUE(a->host);

    size_t log_before = server.log().size();
    double attack_start = harness_time();
    auto cycles = [&] {
        int n = 0;
        for (const auto& a : attackers) n += a->cycles;
        return n;
    };
    auto run = [&] {
        for (auto& a : attackers) a->step(server.port);
        for (auto& p : players) p->step(server.port);
        usleep(500); // the server needs the processor more than the loop does
    };
    // The attack is under way before the players come: a thousand connections attempted and dropped.
    while (cycles() < 1000 && harness_time() - attack_start < 60) run();
    ASSERT_GE(cycles(), 1000);
    for (int i = 0; i < 4; i++) players.push_back(std::make_unique<Peer>("127.0.0.1", false));
    auto all_in = [&] {
        for (const auto& p : players)
            if (p->admitted == 0) return false;
        return true;
    };
    double players_start = harness_time();
    while (!all_in() && harness_time() - players_start < 15) run();
    // Then the attack goes on until the server has summed up two whole intervals of it, so that the log
    // is measured over a steady attack and not only its first burst.
    // "127.0.0.2: 3,120 connection lines in the last 10 s"
    auto summaries = [&] {
        std::string log = server.log();
        const std::string head = "127.0.0.2: ", tail = " connection lines in the last 10 s";
        int n = 0;
        for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
            size_t digits = log.find_first_not_of("0123456789,", at + head.size());
            n += digits > at + head.size() && log.compare(digits, tail.size(), tail) == 0;
        }
        return n;
    };
    double checked = 0;
    while (harness_time() - attack_start < 90) {
        run();
        if (harness_time() - checked < 0.2) continue;
        checked = harness_time();
        if (summaries() >= 2) break;
    }
    double seconds = harness_time() - attack_start;
    size_t log_bytes = server.log().size() - log_before;
    double per_minute = double(log_bytes) / seconds * 60.0;

    std::string admissions;
    for (const auto& p : players) {
        ASSERT_NE(p->admitted, 0) << server.log().substr(log_before, 4000);
        admissions += std::to_string(p->admitted - p->started) + " s ";
        EXPECT_LT(p->admitted - p->started, 2.0);
    }
    printf("connect-drop loop: %d connections in %.1f s, %zu log bytes (%.0f bytes per minute); "
           "admissions %s\n",
           cycles(), seconds, log_bytes, per_minute, admissions.c_str());
    // What was held back is summed up, not lost.
    EXPECT_GE(summaries(), 2) << server.log().substr(log_before, 4000);
    EXPECT_LT(per_minute, 150.0 * 1024);
}

TEST(ServerLimits, OneAddressHoldsAtMostItsShareOfConnections) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--address-limit", "2", "--attempt-limit", "0"}));
    TestClient a, b, c, other("127.0.0.2");
    ASSERT_TRUE(a.connect(server.port));
    ASSERT_TRUE(server.wait_log("Player 0 connected", 5.0));
    ASSERT_TRUE(b.connect(server.port));
    ASSERT_TRUE(server.wait_log("Player 1 connected", 5.0));
    ASSERT_TRUE(c.connect(server.port));
    ASSERT_TRUE(c.wait_disconnect());
    EXPECT_EQ(c.disconnect_data, 2u); // "Connection limit"
    EXPECT_TRUE(server.wait_log("too many connections from this address", 5.0));
    // Another host is not affected, and a freed connection may be used again.
    ASSERT_TRUE(other.connect(server.port));
    other.pump(0.3);
    EXPECT_FALSE(other.disconnected);
    a.close();
    ASSERT_TRUE(server.wait_log("Player 0 (127.0.0.1:", 5.0));
    TestClient d;
    ASSERT_TRUE(d.connect(server.port));
    d.pump(0.3);
    EXPECT_FALSE(d.disconnected);
}

TEST(ServerLimits, RefusedMessagesAreSummedUpAndTooManyEndTheConnection) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--log-level", "info"}));
    TestClient client;
    Joined joined;
    ASSERT_TRUE(harness_join(&client, server.port, 0, "Thrower", &joined));
    // A grenade while holding the gun is refused by the rules, each time.
    PacketGrenade grenade = {joined.id, 1.0f, {joined.spawn[0], joined.spawn[1], joined.spawn[2]}, {0, 0, 0}};
    uint8_t buffer[PACKET_SEND_BUFFER];
    long length = packet_encode(grenade, buffer);
    ASSERT_GT(length, 0);
    for (int i = 0; i < 150 && !client.disconnected; i++) {
        client.send(PACKET_GRENADE, buffer, size_t(length));
        client.pump(0.002);
    }
    ASSERT_TRUE(client.wait_disconnect()) << server.log();
    EXPECT_EQ(client.disconnect_data, 10u); // "Kicked"
    std::string who = "Player " + std::to_string(joined.id);
    ASSERT_TRUE(server.wait_log(who + ": 101 messages refused in the last 10 s", 5.0)) << server.log();
    std::string log = server.log();
    size_t lines = 0;
    for (size_t at = log.find("grenade refused"); at != std::string::npos;
         at = log.find("grenade refused", at + 1))
        lines++;
    EXPECT_EQ(lines, 30u);
    EXPECT_NE(log.find("more than 100 refused or malformed messages in 10 s"), std::string::npos);
}

TEST(ServerLimits, EveryConnectionGetsItsOwnChallenge) {
    std::vector<std::vector<uint8_t>> seen;
    for (int run = 0; run < 2; run++) {
        ServerProcess server;
        ASSERT_TRUE(server.start());
        for (int i = 0; i < 2; i++) {
            TestClient client;
            client.answer_queries = false;
            ASSERT_TRUE(client.connect(server.port));
            Message init;
            ASSERT_TRUE(client.wait_for(PACKET_HANDSHAKE_INIT, &init));
            seen.push_back(init.payload);
            client.close();
        }
    }
    for (size_t i = 0; i < seen.size(); i++)
        for (size_t j = i + 1; j < seen.size(); j++) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
}

TEST(ServerSnapshot, JoinsShareOneSnapshotASecondAndChangesOfNothingCostNone) {
    SimServer sim;
    ASSERT_TRUE(sim_start(&sim, sim_options()));
    Server* server = sim.server;
    // A block of our own above the middle column (a map file's blocks carry more than their colour).
    int top = server_world_surface(server, 256, 256) - 1;
    ASSERT_GT(top, 1);
    const uint8_t red[3] = {200, 30, 30};
    server_world_block_action(server, 0, 256, 256, top, red);
    const MapSnapshot* first = server_world_snapshot(server);
    uint32_t crc = first->crc;
    // Digging air, building what is there, a line of one cell that is there: nothing to rebuild.
    server_world_block_action(server, 1, 256, 256, 0, red);
    server_world_block_action(server, 0, 256, 256, top, red);
    int32_t cell[3] = {256, 256, top};
    server_world_block_line(server, cell, cell, red);
    EXPECT_EQ(server_world_snapshot_ready(server, sim.now), first);

    server_world_block_action(server, 1, 256, 256, top, red); // a real dig
    EXPECT_EQ(server_world_snapshot_ready(server, sim.now), nullptr);
    // Two joins within that second wait, and are offered the same new snapshot together.
    Client* joiners[2] = {&server->clients[10], &server->clients[11]};
    for (Client* j : joiners) {
        *j = Client{};
        j->id = uint8_t(j - server->clients);
        j->stage = STAGE_HANDSHAKE;
        j->stage_time = sim.now;
        server_game_send_world(server, j);
        EXPECT_TRUE(j->map_waiting);
    }
    auto offers = [&] {
        std::vector<uint32_t> crcs;
        for (const SimMessage& m : sim.sent)
            if (m.id == PACKET_MAP_START && (m.to == 10 || m.to == 11))
                crcs.push_back(uint32_t(m.payload[4]) | uint32_t(m.payload[5]) << 8 |
                               uint32_t(m.payload[6]) << 16 | uint32_t(m.payload[7]) << 24);
        return crcs;
    };
    EXPECT_TRUE(offers().empty());
    sim_run(&sim, 1.1);
    std::vector<uint32_t> crcs = offers();
    ASSERT_EQ(crcs.size(), 2u);
    EXPECT_EQ(crcs[0], crcs[1]);
    EXPECT_NE(crcs[0], crc);
    for (Client* j : joiners) {
        EXPECT_FALSE(j->map_waiting);
        EXPECT_EQ(j->stage, STAGE_MAP_OFFERED);
        *j = Client{};
    }
    sim_stop(&sim);
}

// Refused and malformed messages count against one rate: a long game's stray broken messages never add
// up to a kick, but a burst of either kind or of both together ends the connection with a reason.
TEST(ServerLimits, RefusedAndMalformedMessagesShareOneRate) {
    SimServer sim;
    ServerOptions options = sim_options();
    options.log_level = LOG_ERROR;
    ASSERT_TRUE(sim_start(&sim, options));
    Server* server = sim.server;
    Client* client = sim_add_player(&sim, 0, 0, "Ann");
    const uint8_t unknown[] = {200};
    // A grenade while holding the spade is refused by the rules.
    PacketGrenade grenade = {0, 1.0f, {256, 256, 30}, {0, 0, 0}};
    uint8_t thrown[PACKET_SEND_BUFFER] = {PACKET_GRENADE};
    long thrown_length = packet_encode(grenade, std::span<uint8_t>(thrown).subspan(1));
    ASSERT_GT(thrown_length, 0);
    thrown_length++;
    auto reason = [&]() -> std::string {
        for (const SimMessage& m : sim.sent)
            if (m.to == 0 && m.id == PACKET_CHAT_MESSAGE && m.payload.size() > 2) {
                std::string text(m.payload.begin() + 2, m.payload.end());
                return text.substr(0, text.find('\0'));
            }
        return "";
    };

    // 60 broken messages every 10 s for a minute: 360 in all, never 100 within 10 s.
    for (int interval = 0; interval < 6; interval++) {
        for (int i = 0; i < 60; i++) server_game_receive(server, client, unknown, sizeof unknown);
        sim_run(&sim, 10.5, 0.1);
    }
    EXPECT_EQ(client->stage, STAGE_PLAYING);
    EXPECT_EQ(client->bad_messages, 360);

    struct Burst {
        int refused, malformed;
        const char* shown; // the last message over the limit decides the reason
    };
    for (Burst burst :
         {Burst{101, 0, "Too many refused"}, Burst{0, 101, "Bad messages"}, Burst{60, 41, "Bad messages"}}) {
        client = sim_add_player(&sim, 0, 0, "Ann");
        sim.sent.clear();
        for (int i = 0; i < burst.refused + burst.malformed; i++) {
            EXPECT_EQ(client->stage, STAGE_PLAYING) << burst.refused << " + " << burst.malformed << ": " << i;
            if (i < burst.refused)
                server_game_receive(server, client, thrown, size_t(thrown_length));
            else
                server_game_receive(server, client, unknown, sizeof unknown);
        }
        EXPECT_EQ(client->stage, STAGE_FREE) << burst.refused << " + " << burst.malformed;
        EXPECT_EQ(reason(), burst.shown) << burst.refused << " + " << burst.malformed;
        sim_run(&sim, 10.5, 0.1);
    }
    sim_stop(&sim);
}
