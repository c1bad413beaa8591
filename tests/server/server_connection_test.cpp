// SPDX-License-Identifier: GPL-3.0-or-later
// server_connection_test.cpp -- the real server process: start-up, the raw ping, version and slot accounting
#include "server/support/server_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sys/wait.h>

namespace {

// Runs the server binary through the shell and waits for it to end, so it suits only arguments
// that make the server exit by itself; a server that went on serving would block the test here.
// Returns the exit code, or -1 when the shell did not end by a normal exit.
int run_server(const std::string& args) {
    std::string command = std::string(GW_SERVER_BINARY) + " " + args + " >/dev/null 2>&1";
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServerProcess, HelpAndBadOptionsExitWithoutServing) {
    EXPECT_EQ(run_server("--help"), 0);
    // Exit code 2 marks a refused command line, which keeps it apart from the 0 of a request for
    // help.
    EXPECT_EQ(run_server("--max-players 99"), 2);
    EXPECT_EQ(run_server("--bind 127.0.0.1 stray"), 2);
}

TEST(ServerProcess, ListensOnLoopbackAndStopsCleanlyOnTerm) {
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    EXPECT_NE(server.log().find("Listening on 127.0.0.1:"), std::string::npos);
    TestClient client;
    ASSERT_TRUE(client.connect(server.port));
    client.pump(0.2);
    // The client is still connected at this point, so the stop has a peer to notify and the
    // disconnect reason can be checked below.
    EXPECT_EQ(server.stop(), 0) << server.log();
    ASSERT_TRUE(client.wait_disconnect(3.0));
    EXPECT_EQ(client.disconnect_data, 5u); // "Server shutdown"
    EXPECT_NE(server.log().find("Server stopped"), std::string::npos);
}

TEST(ServerProcess, APortInUseIsAnError) {
    ServerProcess first;
    ASSERT_TRUE(first.start());
    ServerProcess second;
    // The second server is given the port the first one already holds, so the clash does not
    // depend on a fixed port number being free.
    EXPECT_FALSE(second.start({"--port", std::to_string(first.port)}));
    EXPECT_NE(second.log().find("Cannot listen on 127.0.0.1:"), std::string::npos) << second.log();
}

TEST(ServerPing, HelloOnTheGamePortIsAnsweredWithHi) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    EXPECT_EQ(harness_udp_exchange(server.port, "HELLO", 5.0), "HI");
    // Only the exact datagram is a ping; anything else goes to ENet, which ignores it.
    EXPECT_EQ(harness_udp_exchange(server.port, "HELLOX", 0.3), "");
    // An empty string stands for no answer within the wait. A passing check uses up the whole
    // wait, hence 0.3 seconds here against 5 where a reply is expected.
    EXPECT_EQ(harness_udp_exchange(server.port, "HELL", 0.3), "");
    // The same socket still carries the game.
    TestClient client;
    EXPECT_TRUE(client.connect(server.port));
    EXPECT_EQ(harness_udp_exchange(server.port, "HELLO", 5.0), "HI");
}

TEST(ServerConnection, RefusesVersionsItWasNotToldToAccept) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--versions", "4"}));
    TestClient old_client;
    // Connecting succeeds even for a version that will be refused: the refusal arrives afterwards
    // as a disconnect carrying a reason, so both steps are checked.
    ASSERT_TRUE(old_client.connect(server.port, 3));
    ASSERT_TRUE(old_client.wait_disconnect());
    EXPECT_EQ(old_client.disconnect_data, 3u); // "Wrong protocol"
    EXPECT_TRUE(server.wait_log("protocol version 3 is not accepted", 5.0));

    TestClient new_client;
    ASSERT_TRUE(new_client.connect(server.port, 4));
    // Staying connected has no event to wait for, so the client is pumped for half a second to
    // give a refusal time to arrive.
    new_client.pump(0.5);
    EXPECT_FALSE(new_client.disconnected);
    EXPECT_TRUE(server.wait_log("with protocol version 4", 5.0));
}

TEST(ServerConnection, DefaultAcceptsThreeAndFourOnly) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    for (uint32_t version : {3u, 4u, 5u, 0u, 1000u}) {
        TestClient client;
        ASSERT_TRUE(client.connect(server.port, version));
        // Version 5 gives true and must be disconnected with reason 3; version 4 gives false and
        // must still be connected after 0.3 seconds.
        bool refused = version != 3 && version != 4;
        if (refused) {
            ASSERT_TRUE(client.wait_disconnect()) << version;
            EXPECT_EQ(client.disconnect_data, 3u) << version;
        } else {
            client.pump(0.3);
            EXPECT_FALSE(client.disconnected) << version;
        }
        client.close();
    }
}

TEST(ServerConnection, PlayerLimitRefusesWithServerFullAndFreesSlotsOnLeave) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--max-players", "2"}));
    auto a = std::make_unique<TestClient>();
    TestClient b, c;
    // The server sees a connection a moment after the client does; wait so the order is certain.
    ASSERT_TRUE(a->connect(server.port));
    ASSERT_TRUE(server.wait_log("Player 0 connected", 5.0));
    ASSERT_TRUE(b.connect(server.port));
    ASSERT_TRUE(server.wait_log("Player 1 connected", 5.0)) << server.log();
    // With a limit of 2 and both slots taken, this third connection is the one turned away.
    ASSERT_TRUE(c.connect(server.port));
    ASSERT_TRUE(c.wait_disconnect());
    EXPECT_EQ(c.disconnect_data, 4u); // "Server full"
    EXPECT_TRUE(server.wait_log("server full (2 players)", 5.0));

    a->close();
    ASSERT_TRUE(server.wait_log("Player 0 (127.0.0.1:", 5.0));
    TestClient d;
    ASSERT_TRUE(d.connect(server.port));
    d.pump(0.3);
    EXPECT_FALSE(d.disconnected);
    EXPECT_FALSE(b.disconnected);
    // The freed id is reused.
    EXPECT_TRUE(server.wait_log("Player 0 connected", 5.0));
}

} // namespace
