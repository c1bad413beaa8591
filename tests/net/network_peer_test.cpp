// SPDX-License-Identifier: GPL-3.0-or-later
// The connection against a scripted ENet server on 127.0.0.1: versions, reasons and the query answers.
#include "core/file.h"
#include "game/chat.h"
#include "game/player.h"
#include "net/network.h"
#include "net/support/net_support.h"
#include "render/chunk.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sockets this process holds open, whichever thread opened them.
int open_sockets() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(dir)) {
            char path[300], target[64];
            snprintf(path, sizeof path, "/proc/self/fd/%s", e->d_name);
            ssize_t length = readlink(path, target, sizeof target - 1);
            if (length > 0 && strncmp(target, "socket:", 7) == 0) n++;
        }
        closedir(dir);
    }
    return n;
}

} // namespace

namespace {

// Bounds every wait for an event; far above what a loaded machine needs, so only a fault reaches it.
constexpr float NET_PATIENCE = 60;

struct Shown {
    std::string text;
    uint32_t color;
    float seconds;
};
std::vector<Shown> shown;
int server_list_shown = 0;

class NetworkPeer : public ::testing::Test {
  protected:
    ScriptedServer server;
    std::string address;

    void SetUp() override {
        static bool started = network_init();
        ASSERT_TRUE(started);
        network_hooks = NetworkHooks{};
        network_hooks.clock = test_clock;
        center_message_recorder = [](const char* text, uint32_t color, float seconds) {
            shown.push_back({text, color, seconds});
        };
        network_hooks.show_server_list = [] { server_list_shown++; };
        // The scripted server's thread answers at a loaded machine's pace.
        network_connect_wait_ms = uint32_t(NET_PATIENCE * 1000);
        shown.clear();
        server_list_shown = 0;
    }
    void TearDown() override {
        if (network_connection.connected) network_disconnect();
        network_hooks = NetworkHooks{};
        center_message_recorder = nullptr;
        network_connect_wait_ms = NETWORK_CONNECT_WAIT_MS;
    }
    void start() {
        server.start();
        address = "oru://127.0.0.1:" + std::to_string(server.port);
    }
    // Services the connection until the server drops it or `seconds` pass; true when it dropped.
    bool run_until_disconnect(float seconds) {
        float end = test_clock() + seconds;
        while (test_clock() < end) {
            if (!network_update()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // The connections the server's thread has taken so far.
    size_t server_connections() {
        std::lock_guard guard(server.lock);
        return server.connect_versions.size();
    }
    // Services the connection until the server has received `count` packets with `id`.
    bool wait_for(uint8_t id, size_t count, float seconds = NET_PATIENCE) {
        float end = test_clock() + seconds;
        while (test_clock() < end) {
            network_update();
            if (server.packets(id).size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

} // namespace

TEST_F(NetworkPeer, VersionThreeRefusedThenAcceptedAsFour) {
    server.on_connect = [](ENetPeer* peer, uint32_t version) {
        if (version == 3) enet_peer_disconnect(peer, 3);
    };
    start();
    LogCapture log(0);
    ENetHost* first_host = network_host;
    int sockets_before = open_sockets();
    ASSERT_EQ(network_connect_address(address.c_str()), 1) << log.text();
    // The refusal arrives while the frames go on; the client then connects again with version 4. The
    // server sees the second connection only after the client does (it waits for the client's
    // acknowledgement), so both sides are waited for.
    auto server_saw_both = [&] {
        std::lock_guard guard(server.lock);
        return server.connect_versions.size() >= 2;
    };
    float end = test_clock() + NET_PATIENCE;
    while (network_connection.version != 4 || !network_connection.connected || !server_saw_both()) {
        ASSERT_LT(test_clock(), end) << log.text();
        ASSERT_EQ(network_update(), 1) << log.text();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(network_connection.connected);
    // The client is connected once the server's answer arrives; the server's thread learns of it when
    // the client's acknowledgement reaches it, a moment later.
    for (;;) {
        {
            std::lock_guard guard(server.lock);
            if (server.connect_versions.size() >= 2 || test_clock() > end) {
                EXPECT_EQ(server.connect_versions, (std::vector<uint32_t>{3, 4}));
                break;
            }
        }
        ASSERT_EQ(network_update(), 1) << log.text();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The second attempt went out from a host of its own, and the first one's socket is closed.
    EXPECT_NE(network_host, first_host);
    EXPECT_EQ(open_sockets(), sockets_before);
    EXPECT_EQ(server_list_shown, 0); // the player never sees the refused attempt's screen
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Wrong protocol");
    EXPECT_TRUE(log.contains("Connecting to 127.0.0.1 at port " + std::to_string(server.port)));
    EXPECT_TRUE(log.contains("server disconnected! reason: Wrong protocol"));
}

TEST_F(NetworkPeer, RefusedByBothVersionsShowsTheServerList) {
    server.on_connect = [](ENetPeer* peer, uint32_t) { enet_peer_disconnect(peer, 3); };
    start();
    LogCapture log(0);
    ASSERT_EQ(network_connect_address(address.c_str()), 1) << log.text();
    ASSERT_TRUE(run_until_disconnect(NET_PATIENCE)) << log.text();
    {
        std::lock_guard guard(server.lock);
        EXPECT_EQ(server.connect_versions, (std::vector<uint32_t>{3, 4}));
    }
    EXPECT_EQ(server_list_shown, 1);
    EXPECT_FALSE(network_connection.connected);
}

TEST_F(NetworkPeer, DisconnectDataSevenIsUnknown) {
    start();
    ASSERT_EQ(network_connect_address(address.c_str()), 1);
    server.post([this] { enet_peer_disconnect(server.last_peer, 7); });
    ASSERT_TRUE(run_until_disconnect(NET_PATIENCE));
    EXPECT_FALSE(network_connection.connected);
    EXPECT_EQ(server_list_shown, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Unknown");
    EXPECT_EQ(shown[0].color, 0x0000FFu);
    EXPECT_EQ(shown[0].seconds, 10.0f);
    EXPECT_EQ(network_update(), 1); // nothing left to service
}

// A server that says goodbye without a reason is "Unknown" even after a quiet spell, since its pings
// were answered; one that stops answering is a time-out.
TEST_F(NetworkPeer, SilentServerTimesOutAndAQuietOneSaysUnknown) {
    start();
    ASSERT_EQ(network_connect_address(address.c_str()), 1);
    EXPECT_FALSE(run_until_disconnect(NETWORK_SILENCE_MS / 1000.0f + 0.5f));
    server.post([this] { enet_peer_disconnect(server.last_peer, 0); });
    ASSERT_TRUE(run_until_disconnect(NET_PATIENCE));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Unknown");

    shown.clear();
    ASSERT_EQ(network_connect_address(address.c_str()), 1);
    // The server thread stops: nothing is answered any more. ENet's time-out is shortened so the
    // test does not wait its default 5 to 30 s. The flags outlive this test body (the server thread
    // is joined by the fixture), and the thread is let go however the test ends.
    auto frozen = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    struct Release {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } release_at_exit{release};
    server.post([frozen, release] {
        *frozen = true;
        while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    float end = test_clock() + NET_PATIENCE;
    while (!*frozen) {
        ASSERT_LT(test_clock(), end);
        network_update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    enet_peer_timeout(network_connection.peer, 1, NETWORK_SILENCE_MS + 500, NETWORK_SILENCE_MS + 1000);
    LogCapture log(0);
    ASSERT_TRUE(run_until_disconnect(NET_PATIENCE));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Connection timed out");
    EXPECT_TRUE(log.contains("server disconnected! reason: Connection timed out")) << log.text();
}

TEST_F(NetworkPeer, SystemLineOfPlayer255BecomesTheReason) {
    start();
    ASSERT_EQ(network_connect_address(address.c_str()), 1);
    server.post([this] {
        server_send(server.last_peer, PACKET_CHAT_MESSAGE,
                    Bytes().u8(255).u8(2).text("Kicked for spamming chat").v);
        enet_peer_disconnect_later(server.last_peer, 10);
    });
    ASSERT_TRUE(run_until_disconnect(NET_PATIENCE));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Kicked for spamm"); // the first 16 characters

    // A new attempt forgets the old reason, whether or not it gets through in time on a loaded machine
    // (the reset happens when the attempt starts).
    network_connect_address(address.c_str());
    EXPECT_STREQ(network_connection.custom_reason, "");
}

TEST_F(NetworkPeer, WhatAServerMakesUsLogComesOutOfAQuota) {
    static double now;
    now = 5000;
    network_log_quota.clock = [] { return now; };
    network_log_quota.window = -1;
    server.on_connect = [](ENetPeer* peer, uint32_t) {
        // Five hundred messages the client has no handler for, each worth a log line, then a query whose
        // answer shows that all of them were read.
        for (int i = 0; i < 500; i++) server_send(peer, 250, Bytes().u8(uint8_t(i)).v);
        server_send(peer, PACKET_HANDSHAKE_INIT, {1, 2, 3, 4});
    };
    start();
    LogCapture log;
    ASSERT_EQ(network_connect_address(address.c_str()), 1);
    ASSERT_TRUE(wait_for(PACKET_HANDSHAKE_RETURN, 1));
    std::string text = log.text();
    int lines = 0;
    for (size_t at = text.find("Invalid packet id 250"); at != std::string::npos;
         at = text.find("Invalid packet id 250", at + 1))
        lines++;
    EXPECT_EQ(lines, 100);
    // The interval ends: one line sums up what was held back. Our own lines were never held back.
    now += 10;
    network_update();
    EXPECT_TRUE(log.contains("400 lines caused by the server not logged in the last 10 s")) << log.text();
    EXPECT_TRUE(log.contains("Connecting to 127.0.0.1"));
    network_log_quota = LogQuota{100, 10.0, nullptr, "the server"};
}

TEST_F(NetworkPeer, AnswersHandshakeVersionAndExtensionQueries) {
    server.on_connect = [](ENetPeer* peer, uint32_t) {
        server_send(peer, PACKET_HANDSHAKE_INIT, {9, 8, 7, 6, 5});
        server_send(peer, PACKET_VERSION_GET, {});
        server_send(peer, PACKET_EXT_INFO, Bytes().u8(3).u8(1).u8(1).u8(2).u8(1).u8(3).v); // short: ignored
        server_send(peer, PACKET_EXT_INFO, Bytes().u8(2).u8(0x03).u8(1).u8(0xC0).u8(1).v);
    };
    start();
    LogCapture log;
    ASSERT_EQ(network_connect_address(address.c_str()), 1);
    // The answers arrive in the order they were sent: the extension answer comes last.
    ASSERT_TRUE(wait_for(PACKET_EXT_INFO, 1));

    auto handshake = server.packets(PACKET_HANDSHAKE_RETURN);
    ASSERT_EQ(handshake.size(), 1u);
    EXPECT_EQ(handshake[0], (std::vector<uint8_t>{32, 9, 8, 7, 6, 5}));
    auto version = server.packets(PACKET_VERSION_SEND);
    ASSERT_EQ(version.size(), 1u);
    std::string text(version[0].begin() + 5, version[0].end());
    EXPECT_EQ(version[0][1], 'g');
    EXPECT_EQ(text, "Gravelwing (Linux) " + std::string(VERSION_BUILD_ID));
    auto ext = server.packets(PACKET_EXT_INFO);
    ASSERT_EQ(ext.size(), 1u) << "the short announcement is not answered";
    EXPECT_EQ(ext[0], (std::vector<uint8_t>{60, 4, 0x00, 1, 0xC0, 1, 0xC1, 1, 0xC2, 1}));
    EXPECT_TRUE(log.contains("Server supports the following extensions:"));
    EXPECT_TRUE(log.contains("Extension 0x03 of version 1\n"));
    EXPECT_TRUE(log.contains("Extension 0xC0 of version 1 (which is packetless)"));
    // Bytes out count the id byte of every message.
    int outs = 0;
    for (const NetworkStat& s : network_connection.stats) outs += s.outs;
    EXPECT_EQ(outs, 6 + 31 + 10); // the version text is 26 bytes
}

TEST_F(NetworkPeer, NoAnswerWithinTwoAndAHalfSecondsIsNoResponseUnlessCancelled) {
    // A bound host that is never serviced never completes the handshake.
    ENetAddress silent_address;
    enet_address_set_host(&silent_address, "127.0.0.1");
    silent_address.port = 0;
    ENetHost* silent = enet_host_create(&silent_address, 1, 1, 0, 0);
    ASSERT_NE(silent, nullptr);
    enet_socket_get_address(silent->socket, &silent_address);
    network_connect_wait_ms = NETWORK_CONNECT_WAIT_MS;
    float start = test_clock();
    EXPECT_EQ(network_connect("127.0.0.1", silent_address.port, 3), 0);
    EXPECT_GE(test_clock() - start, 2.4f);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "No response");
    EXPECT_EQ(shown[0].seconds, 3.0f);
    EXPECT_FALSE(network_connection.connected);

    // Meanwhile the window draws: the wait is handed out in slices, and the hook can give up.
    static int waits;
    waits = 0;
    shown.clear();
    network_hooks.connect_wait = [](const char* host, uint16_t) {
        EXPECT_STREQ(host, "127.0.0.1");
        return ++waits < 5;
    };
    start = test_clock();
    EXPECT_EQ(network_connect("127.0.0.1", silent_address.port, 3), 0);
    EXPECT_EQ(waits, 5);
    EXPECT_LT(test_clock() - start, 2.0f);
    EXPECT_TRUE(shown.empty()) << "a cancelled attempt is no missing answer";
    EXPECT_FALSE(network_connection.connected);
    enet_host_destroy(silent);
}

namespace {

std::vector<uint8_t> state_data_ctf() {
    return Bytes().fill(10).text("Blue", false).fill(6).text("Green", false).fill(5).u8(0).fill(52).v;
}

// Sends a whole download: map start (extended when a checksum is given), the pieces, the state data.
void send_download(ENetPeer* peer, const std::vector<uint8_t>& compressed, const uint32_t* checksum) {
    Bytes start = Bytes().u32(uint32_t(compressed.size()));
    if (checksum) start.u32(*checksum).text("test map");
    server_send(peer, PACKET_MAP_START, start.v);
    for (size_t pos = 0; pos < compressed.size(); pos += 8192) {
        size_t n = std::min<size_t>(8192, compressed.size() - pos);
        server_send(peer, PACKET_MAP_CHUNK,
                    std::vector<uint8_t>(compressed.begin() + long(pos), compressed.begin() + long(pos + n)));
    }
    server_send(peer, PACKET_STATE_DATA, state_data_ctf());
}

// A map download starts the game over: a player slot taken before it is empty after it.
constexpr int MARKED_SLOT = 7;
void mark_the_game() {
    match.players[MARKED_SLOT].connected = true;
}
bool game_was_reset() {
    return !match.players[MARKED_SLOT].connected;
}

} // namespace

TEST_F(NetworkPeer, DownloadReplacesTheMapAndACorruptOneKeepsIt) {
    chunk_table_init();
    mark_the_game();
    start();
    ASSERT_EQ(network_connect_address(address.c_str()), 1);

    std::vector<uint8_t> first = test_zlib(test_vxl(1));
    uint32_t checksum = 0x0BADF00D; // not in the cache
    remove("cache/0DF0AD0B.vxl");
    {
        LogCapture log;
        server.post([&] { send_download(server.last_peer, first, &checksum); });
        float end = test_clock() + NET_PATIENCE;
        while (!log.contains("map data was")) {
            ASSERT_LT(test_clock(), end);
            network_update();
        }
    }
    ASSERT_EQ(server.packets(PACKET_MAP_CACHED).size(), 1u);
    EXPECT_EQ(server.packets(PACKET_MAP_CACHED)[0], (std::vector<uint8_t>{31, 0}));
    EXPECT_TRUE(game_was_reset());
    EXPECT_TRUE(world_is_test_vxl(1));
    mark_the_game();

    // A damaged stream: the checksum at its end no longer matches.
    std::vector<uint8_t> second = test_zlib(test_vxl(2));
    second[second.size() / 2] ^= 0x10;
    second.back() ^= 0xFF;
    LogCapture log;
    server.post([&] { send_download(server.last_peer, second, nullptr); });
    float end = test_clock() + NET_PATIENCE;
    while (!log.contains("map data was")) {
        ASSERT_LT(test_clock(), end);
        network_update();
    }
    EXPECT_FALSE(map_transfer.map_loading);
    EXPECT_TRUE(game_was_reset());
    EXPECT_EQ(server.packets(PACKET_MAP_CACHED).size(), 1u) << "the short map start is not answered";
    EXPECT_TRUE(world_is_test_vxl(1));
}

TEST_F(NetworkPeer, CachedMapIsAnsweredWithOneAndNothingIsInflated) {
    chunk_table_init();
    if (!dir_exists("cache")) dir_create("cache");
    std::vector<uint8_t> cached = test_vxl(3);
    uint32_t checksum = uint32_t(libdeflate_crc32(0, cached.data(), cached.size()));
    char path[32];
    network_cache_path(checksum, path, sizeof path);
    ASSERT_TRUE(file_write(path, cached.data(), cached.size()));
    start();
    ASSERT_EQ(network_connect_address(address.c_str()), 1);

    // The pieces hold a valid different map: inflating it would show.
    std::vector<uint8_t> other = test_zlib(test_vxl(4));
    LogCapture log;
    server.post([&] { send_download(server.last_peer, other, &checksum); });
    float end = test_clock() + NET_PATIENCE;
    while (!log.contains("map data was")) {
        ASSERT_LT(test_clock(), end);
        network_update();
    }
    remove(path);
    ASSERT_EQ(server.packets(PACKET_MAP_CACHED).size(), 1u);
    EXPECT_EQ(server.packets(PACKET_MAP_CACHED)[0], (std::vector<uint8_t>{31, 1}));
    EXPECT_TRUE(log.contains("map name: test map"));
    char crc_line[32];
    snprintf(crc_line, sizeof crc_line, "map crc32: 0x%08X", checksum);
    EXPECT_TRUE(log.contains(crc_line));
    EXPECT_TRUE(log.contains(path));
    EXPECT_TRUE(world_is_test_vxl(3));
    EXPECT_EQ(map_transfer.compressed_map, nullptr);
}

TEST_F(NetworkPeer, ADamagedCachedMapOrAFifoIsDownloadedAndTheDownloadCached) {
    chunk_table_init();
    if (!dir_exists("cache")) dir_create("cache");
    std::vector<uint8_t> served = test_vxl(4);
    uint32_t checksum = uint32_t(libdeflate_crc32(0, served.data(), served.size()));
    char path[32];
    network_cache_path(checksum, path, sizeof path);
    std::vector<uint8_t> z = test_zlib(served);
    start();
    // Another map under this map's name, and a FIFO there, which an ordinary open would wait on for
    // ever (the test would hang).
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "another map");
        remove(path);
        std::vector<uint8_t> damaged = test_vxl(3);
        if (fifo)
            ASSERT_EQ(mkfifo(path, 0644), 0);
        else
            ASSERT_TRUE(file_write(path, damaged.data(), damaged.size()));
        size_t answers = server.packets(PACKET_MAP_CACHED).size();
        size_t connections = server_connections();
        ASSERT_EQ(network_connect_address(address.c_str()), 1);
        // The server's thread has the new connection once the client's acknowledgement reaches it; until
        // then its last peer is the one just closed, and the download would go there.
        float taken = test_clock() + NET_PATIENCE;
        while (server_connections() == connections) {
            ASSERT_LT(test_clock(), taken);
            network_update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        LogCapture log;
        server.post([&] { send_download(server.last_peer, z, &checksum); });
        float end = test_clock() + NET_PATIENCE;
        while (!log.contains("Map kept in")) {
            ASSERT_LT(test_clock(), end) << log.text();
            network_update();
        }
        ASSERT_EQ(server.packets(PACKET_MAP_CACHED).size(), answers + 1);
        EXPECT_EQ(server.packets(PACKET_MAP_CACHED)[answers], (std::vector<uint8_t>{31, 0}));
        EXPECT_TRUE(log.contains(fifo ? "is not a regular file" : "does not match its checksum"))
            << log.text();
        EXPECT_TRUE(world_is_test_vxl(4));
        size_t length = 0;
        char* kept = file_try_load(path, &length);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(length == served.size() && memcmp(kept, served.data(), length) == 0);
        free(kept);
        network_disconnect();
    }
    remove(path);
}
