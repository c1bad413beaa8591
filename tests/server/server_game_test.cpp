// SPDX-License-Identifier: GPL-3.0-or-later
// server_game_test.cpp -- the real server process with raw ENet clients: map, state, join, relays, chat
#include "server.h"
#include "server/support/server_harness.h"
#include "sim/protocol.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <set>

namespace {

// The sender id of the server's own lines (server.h's, which this test does not include).
constexpr uint8_t SERVER_SYSTEM_SENDER_ID = 0;

// Speaks the game protocol to a real server process through raw clients, and checks what reaches
// the sender, the other players and the log. Small builders lay out payload bytes by hand; the
// packet id travels beside the payload, so offsets count from the byte after it, and only raw
// sends include it. Joining through the harness yields the map, the state and the player's id,
// with team 99 and no name where only the first two matter. Tests that expect silence first wait
// for a log line or a later message, then listen briefly.
std::vector<uint8_t> le32(int32_t v) {
    uint32_t u = uint32_t(v);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// Twelve bytes, as positions and orientations need. The floats are copied in the machine's own
// byte order, so they agree with the little-endian integers only on a little-endian machine.
std::vector<uint8_t> floats(float a, float b, float c) {
    std::vector<uint8_t> out(12);
    memcpy(out.data(), &a, 4);
    memcpy(out.data() + 4, &b, 4);
    memcpy(out.data() + 8, &c, 4);
    return out;
}

// Gives 14 bytes: player id, action and three 4-byte coordinates, the length the server demands in
// the garbage test. Action 0 builds a block, 1 digs one, and 2 digs three cells centred on z.
std::vector<uint8_t> block_action(uint8_t id, uint8_t action, int32_t x, int32_t y, int32_t z) {
    std::vector<uint8_t> p = {id, action};
    for (int32_t v : {x, y, z}) {
        auto b = le32(v);
        p.insert(p.end(), b.begin(), b.end());
    }
    return p;
}

// The buffer starts zeroed and is one byte longer than id, type and text need, so the text ends in
// a zero. "hi" becomes five bytes: id, type, h, i, 0.
std::vector<uint8_t> chat(uint8_t id, uint8_t type, const std::string& text) {
    std::vector<uint8_t> p(text.size() + 3, 0);
    p[0] = id;
    p[1] = type;
    memcpy(p.data() + 2, text.data(), text.size());
    return p;
}

// Skips id and type and drops one closing zero if there is one. The payload must hold at least
// three bytes, or the range could run backwards.
std::string chat_text(const Message& m) {
    return std::string(m.payload.begin() + 2, m.payload.end() - (m.payload.back() == 0 ? 1 : 0));
}

// Waits for a chat message whose text contains `needle`.
bool wait_chat(TestClient* client, const std::string& needle, Message* out = nullptr, double seconds = 5.0) {
    // One deadline covers the whole search. Each further wait gets only the time that is left, so
    // a stream of other chat lines cannot prolong it.
    double deadline = harness_time() + seconds;
    Message m;
    while (client->wait_for(PACKET_CHAT_MESSAGE, &m, deadline - harness_time()))
        if (chat_text(m).find(needle) != std::string::npos) {
            // The caller's message is written only on a match and keeps its old content on a
            // timeout.
            if (out) *out = m;
            return true;
        }
    return false;
}

// Each test gets a fresh server with default options, so ids start at 0 and no map changes carry
// over. A failed start in SetUp keeps the test body from running.
struct Game : ::testing::Test {
    ServerProcess server;
    void SetUp() override { ASSERT_TRUE(server.start()) << server.log(); }
};

TEST_F(Game, NewClientGetsTheMapItsChecksumAndTheState) {
    TestClient client;
    Joined joined;
    ASSERT_TRUE(harness_join(&client, server.port, 99, "", &joined)) << server.log();
    // Extended map start: compressed size, CRC-32 of the VXL bytes, the map name.
    const Message& start = joined.map_start;
    // Two 4-byte numbers come before the name, so more than eight bytes are needed before the
    // reads below.
    ASSERT_GT(start.payload.size(), 8u);
    EXPECT_EQ(payload_u32(start, 0), joined.compressed_map.size());
    EXPECT_EQ(start.payload.back(), 0);
    std::vector<uint8_t> vxl = harness_inflate(joined.compressed_map);
    ASSERT_FALSE(vxl.empty());
    // The checksum covers the inflated map, whereas the size at offset 0 counts the compressed
    // bytes.
    EXPECT_EQ(payload_u32(start, 4), libdeflate_crc32(0, vxl.data(), vxl.size()));

    // State data with the capture-the-flag block: 31 fixed bytes and 52 of the mode.
    const Message& state = joined.state;
    ASSERT_EQ(state.payload.size(), 31u + 52u);
    EXPECT_EQ(state.payload[0], 0); // the first player gets id 0
    // The team names sit in fields starting at 10 and 20. "Blue" fills bytes 10 to 13, so byte 14
    // must be the zero that ends it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&state.payload[10]), 4), "Blue");
    EXPECT_EQ(state.payload[14], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&state.payload[20]), 5), "Green");
    EXPECT_EQ(state.payload[30], 0);  // capture the flag
    EXPECT_EQ(state.payload[33], 10); // capture limit
    EXPECT_EQ(state.payload[34], 0);  // nobody carries an intel
    EXPECT_TRUE(joined.existing.empty());
    EXPECT_TRUE(server.wait_log("handshake answered", 5.0));
    EXPECT_TRUE(server.wait_log(
        "runs client 'g' 0.1.5 \"Gravelwing (Linux) " + std::string(VERSION_BUILD_ID) + "\"", 5.0))
        << server.log();
    EXPECT_TRUE(server.wait_log("Player 0: map not in its cache", 5.0));
}

TEST_F(Game, AClientWithTheMapCachedGetsOnlyTheState) {
    TestClient client;
    // Connects without the join helper because the answer about the cached map has to be given by
    // hand here.
    ASSERT_TRUE(client.connect(server.port));
    Message start;
    ASSERT_TRUE(client.wait_for(PACKET_MAP_START, &start)) << server.log();
    // Nothing of the map is sent before the client has said whether it needs it.
    for (const Message& m : client.inbox) EXPECT_NE(m.id, PACKET_MAP_CHUNK);
    client.send(PACKET_MAP_CACHED, std::vector<uint8_t>{1});
    Message state;
    ASSERT_TRUE(client.wait_for(PACKET_STATE_DATA, &state)) << server.log();
    // The state ends the exchange, so a chunk sent before it would be in the inbox by now.
    for (const Message& m : client.inbox) EXPECT_NE(m.id, PACKET_MAP_CHUNK);
    EXPECT_TRUE(server.wait_log("Player 0: has map", 5.0)) << server.log();
    // A second answer, once in the lobby, changes nothing.
    client.send(PACKET_MAP_CACHED, std::vector<uint8_t>{0});
    // The log line proves that the server has handled the late answer. Only then does a short
    // quiet spell say anything about chunks.
    EXPECT_TRUE(server.wait_log("Player 0: map not in its cache", 5.0));
    client.pump(0.2);
    for (const Message& m : client.inbox) EXPECT_NE(m.id, PACKET_MAP_CHUNK);
}

TEST_F(Game, AWrongHandshakeAnswerIsRefused) {
    TestClient client;
    // Stops the client from answering the handshake itself, so that the wrong answer is the one
    // the server gets.
    client.answer_queries = false;
    ASSERT_TRUE(client.connect(server.port));
    Message init;
    ASSERT_TRUE(client.wait_for(PACKET_HANDSHAKE_INIT, &init));
    ASSERT_FALSE(init.payload.empty());
    std::vector<uint8_t> wrong = init.payload;
    // Flipping all eight bits makes the byte differ whatever its value was, for example 0x12
    // becomes 0xED, while the length stays right.
    wrong[0] ^= 0xFF;
    client.send(PACKET_HANDSHAKE_RETURN, wrong);
    ASSERT_TRUE(client.wait_disconnect());
    EXPECT_EQ(client.disconnect_data, 3u);
    // Discarding returns how many messages were removed, so zero means that no map was offered
    // before the refusal.
    EXPECT_EQ(client.discard(PACKET_MAP_START), 0);
}

TEST(GameModes, TerritoryControlStateCarriesAllSixteenSlots) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--mode", "tc", "--team0-name", "Reds", "--fog-color", "102030"}));
    TestClient client;
    Joined joined;
    ASSERT_TRUE(harness_join(&client, server.port, 99, "", &joined));
    const Message& state = joined.state;
    // The mode block is one count byte and sixteen slots of 13 bytes, 1 + 16 * 13 = 209. Its size
    // does not depend on how many slots are in use.
    ASSERT_EQ(state.payload.size(), 31u + 209u);
    EXPECT_EQ(state.payload[30], 1);
    // Fog as blue, green, red.
    EXPECT_EQ(state.payload[1], 0x30);
    EXPECT_EQ(state.payload[2], 0x20);
    EXPECT_EQ(state.payload[3], 0x10);
    // The explicit length of 5 makes the comparison include the closing zero, which a plain string
    // literal would lose.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&state.payload[10]), 5), std::string("Reds\0", 5));
    uint8_t count = state.payload[31];
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 16);
    for (int i = 0; i < count; i++) {
        // Slots begin after the count byte at 31, with x first and y four bytes later. Slot 1
        // therefore has x at 45 and y at 49.
        float x = payload_f32(state, 32 + 13 * size_t(i)), y = payload_f32(state, 36 + 13 * size_t(i));
        EXPECT_TRUE(x >= 0 && x < 512 && y >= 0 && y < 512) << i;
    }
}

TEST(GameMaps, ASeedServesAGeneratedMapUnderItsName) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--seed", "5"}));
    TestClient client;
    Joined joined;
    ASSERT_TRUE(harness_join(&client, server.port, 99, "", &joined));
    // The name follows the size and the checksum, and is read up to its closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&joined.map_start.payload[8])), "generated-5");
    std::vector<uint8_t> vxl = harness_inflate(joined.compressed_map);
    VoxelMap map = {};
    // A result of 1 means that the whole map was parsed, so the generated map has the same format
    // as one from a file.
    EXPECT_EQ(voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, vxl.data(), vxl.size()), 1);
    voxelmap_free(&map);
}

TEST(GameMaps, AMapThatCannotBeReadStopsTheStart) {
    ServerProcess missing;
    EXPECT_FALSE(missing.start({"--map", "/nonexistent/none.vxl"}));
    EXPECT_NE(missing.log().find("Cannot read the map '/nonexistent/none.vxl'"), std::string::npos);
    ServerProcess broken;
    // The process object has its directory before it is started, so the file can be placed there
    // first.
    std::string path = broken.dir + "/short.vxl";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite("\0\x40\x3f\0", 1, 4, f); // one column of the 262144 a map needs
    fclose(f);
    EXPECT_FALSE(broken.start({"--map", path}));
    EXPECT_NE(broken.log().find("ends early"), std::string::npos) << broken.log();
}

TEST_F(Game, JoiningCreatesThePlayerForEveryoneAndLaterClientsSeeIt) {
    TestClient a, b;
    Joined ja, jb;
    // Colours travel as blue, green, red, so the 200 in last place is the red part.
    const uint8_t red_bgr[3] = {0, 0, 200};
    ASSERT_TRUE(harness_join(&a, server.port, 0, "Alice", &ja, red_bgr));
    ASSERT_TRUE(harness_join(&b, server.port, 1, "Bob", &jb)) << server.log();
    // Alice had joined before Bob connected, and she is the only other player, so exactly one
    // entry is due.
    ASSERT_EQ(jb.existing.size(), 1u);
    const Message& alice = jb.existing[0];
    EXPECT_EQ(alice.payload[0], ja.id);
    EXPECT_EQ(alice.payload[1], 0); // team
    EXPECT_EQ(alice.payload[10], 200);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&alice.payload[11])), "Alice");

    // Alice sees Bob created (team 1, a spawn inside the map) and then his colour.
    Message create;
    ASSERT_TRUE(a.wait_for(PACKET_CREATE_PLAYER, &create));
    EXPECT_EQ(create.payload[0], jb.id);
    EXPECT_EQ(create.payload[2], 1);
    // Three floats follow the three leading bytes, at 3, 7 and 11, and the name starts at 15.
    // Height grows downwards, so a spawn above the top of the map has a negative z.
    float x = payload_f32(create, 3), y = payload_f32(create, 7), z = payload_f32(create, 11);
    EXPECT_TRUE(x >= 0 && x < 512 && y >= 0 && y < 512 && z > -20 && z < 63) << x << " " << y << " " << z;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&create.payload[15])), "Bob");
    // The first creation is followed by the player's chosen colour, for the player itself too.
    Message color;
    // Alice's own colour came before Bob's creation, yet it is expected first here. This relies on
    // the wait for the creation leaving the messages it passed over in the inbox.
    ASSERT_TRUE(a.wait_for(PACKET_SET_COLOR, &color));
    EXPECT_EQ(color.payload, (std::vector<uint8_t>{ja.id, 0, 0, 200}));
    ASSERT_TRUE(a.wait_for(PACKET_SET_COLOR, &color));
    // Bob joined without giving a colour, and this grey is what the others then receive for him.
    EXPECT_EQ(color.payload, (std::vector<uint8_t>{jb.id, 111, 111, 111}));
}

TEST_F(Game, TakenNamesGetANumber) {
    TestClient a, b;
    Joined ja, jb;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "Same", &ja));
    ASSERT_TRUE(harness_join(&b, server.port, 0, "Same", &jb));
    EXPECT_TRUE(server.wait_log("joined as 'Same#1'", 5.0)) << server.log();
}

TEST_F(Game, MovementReachesOthersThroughWorldUpdates) {
    TestClient a, b;
    Joined ja, jb;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "Mover", &ja));
    ASSERT_TRUE(harness_join(&b, server.port, 1, "Watcher", &jb));
    // All these values have an exact binary form, so they survive the trip unchanged and can be
    // compared with == below.
    a.send(PACKET_POSITION_DATA, floats(100.5f, 200.25f, 40.0f));
    a.send(PACKET_ORIENTATION_DATA, floats(0.0f, 1.0f, 0.0f));
    double deadline = harness_time() + 3.0;
    bool seen = false;
    Message update;
    while (!seen && b.wait_for(PACKET_WORLD_UPDATE, &update, deadline - harness_time())) {
        // An entry is one id byte and six floats, 1 + 6 * 4 = 25 bytes.
        ASSERT_EQ(update.payload.size() % 25, 0u);
        // A client takes a size divisible by 24 for the form without ids, so an update must avoid
        // such sizes even when its entries are 25 bytes long.
        ASSERT_NE(update.payload.size() % 24, 0u);
        for (size_t at = 0; at < update.payload.size(); at += 25) {
            if (update.payload[at] != ja.id) continue;
            float x = payload_f32(update, at + 1), y = payload_f32(update, at + 5),
                  z = payload_f32(update, at + 9);
            // Position takes offsets 1 to 12 of the entry and orientation starts at 13, which puts
            // its y part at 17.
            float oy = payload_f32(update, at + 17);
            seen = x == 100.5f && y == 200.25f && z == 40.0f && oy == 1.0f;
        }
    }
    EXPECT_TRUE(seen);

    // Impossible positions are refused and do not reach the others.
    a.send(PACKET_POSITION_DATA, floats(NAN, 1, 1));
    // A map side has 512 cells, so 5000 is far outside. NaN needs care of its own, because ordered
    // comparisons with it are false and a check for "too small or too large" would let it through.
    a.send(PACKET_POSITION_DATA, floats(5000, 1, 1));
    EXPECT_TRUE(server.wait_log("outside the map", 5.0));
}

TEST_F(Game, InputsToolsAndColoursAreRelayedWithTheSendersId) {
    TestClient a, b;
    Joined ja, jb;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "A", &ja));
    ASSERT_TRUE(harness_join(&b, server.port, 1, "B", &jb));
    b.pump(0.1);
    // Drops the colours sent for the two joins. Otherwise the colour relay below would be compared
    // with one of those.
    b.discard(PACKET_SET_COLOR);
    // Pairs what the sender transmits with what the other player must receive; the two differ
    // where the server masks bits, as 0xFF & 0x03 gives 0x03.
    struct Relay {
        uint8_t id;
        std::vector<uint8_t> sent, expected;
    };
    const Relay relays[] = {
        {PACKET_INPUT_DATA, {ja.id, 0x81}, {ja.id, 0x81}},
        {PACKET_WEAPON_INPUT, {ja.id, 0xFF}, {ja.id, 0x03}}, // only the two fire bits exist
        {PACKET_SET_TOOL, {ja.id, 1}, {ja.id, 1}},
        {PACKET_SET_COLOR, {ja.id, 10, 20, 30}, {ja.id, 10, 20, 30}},
    };
    for (const Relay& relay : relays) {
        a.send(relay.id, relay.sent);
        Message got;
        ASSERT_TRUE(b.wait_for(relay.id, &got)) << int(relay.id);
        EXPECT_EQ(got.payload, relay.expected) << int(relay.id);
    }
    // Nobody speaks for another player, and tool 4 does not exist.
    a.send(PACKET_INPUT_DATA, std::vector<uint8_t>{jb.id, 1});
    a.send(PACKET_SET_TOOL, std::vector<uint8_t>{ja.id, 4});
    EXPECT_TRUE(server.wait_log("InputData dropped: names player", 5.0));
    EXPECT_TRUE(server.wait_log("SetTool dropped: tool 4", 5.0));
    // Both drops are logged by now, so a wrongly relayed message would arrive within this pause.
    // The valid ones were already taken out by the loop, which is why zero is expected.
    b.pump(0.3);
    EXPECT_EQ(b.discard(PACKET_INPUT_DATA), 0);
    EXPECT_EQ(b.discard(PACKET_SET_TOOL), 0);
}

TEST_F(Game, BlockChangesAreValidatedAppliedAndEchoedToEveryone) {
    TestClient a, b;
    Joined ja, jb;
    const uint8_t bgr[3] = {30, 60, 200};
    ASSERT_TRUE(harness_join(&a, server.port, 0, "Builder", &ja, bgr));
    ASSERT_TRUE(harness_join(&b, server.port, 1, "Other", &jb));
    std::vector<uint8_t> before = harness_inflate(ja.compressed_map);
    VoxelMap start = {};
    ASSERT_EQ(voxelmap_create(&start, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, before.data(), before.size()), 1);
    auto surface = [&](int x, int y) {
        int z = 0;
        while (z < 63 && !voxelmap_is_solid(&start, x, y, z)) z++;
        return z;
    };
    // A column near the spawn no lower than its neighbours, with dry ground two columns east of it deep
    // enough to dig three cells into (the two bottom layers stay).
    int x = -1, y = int(ja.spawn[1]), s = 0;
    for (int cx = int(ja.spawn[0]) - 20; cx < int(ja.spawn[0]) + 20 && x < 0; cx++) {
        int cs = surface(cx, y);
        if (cs > 8 && cs <= surface(cx + 1, y) && cs <= surface(cx - 1, y) && cs <= surface(cx, y + 1) &&
            cs <= surface(cx, y - 1) && surface(cx + 2, y) < 60)
            x = cx, s = cs;
    }
    ASSERT_GE(x, 0);
    int dig_x = x + 2, ground = surface(dig_x, y);
    // The builder hovers above the column, as close as a person building on it would stand.
    auto stand = [&](float px, float pz) { a.send(PACKET_POSITION_DATA, floats(px, float(y) + 0.5f, pz)); };
    // A neighbour that must stay when the column beside it is dug out.
    bool neighbour = voxelmap_is_solid(&start, dig_x + 1, y, ground + 1);
    voxelmap_free(&start);
    stand(float(x) + 0.5f, float(s) - 4);
    a.send(PACKET_SET_TOOL, std::vector<uint8_t>{ja.id, 1});
    a.send(PACKET_BLOCK_ACTION, block_action(ja.id, 0, x, y, s - 1));
    for (TestClient* c : {&a, &b}) {
        Message echo;
        ASSERT_TRUE(c->wait_for(PACKET_BLOCK_ACTION, &echo)) << server.log();
        EXPECT_EQ(echo.payload, block_action(ja.id, 0, x, y, s - 1));
    }
    // Two more on it and beside the upper one; taking the lowest away leaves them hanging, and they fall
    // as on every client.
    a.send(PACKET_BLOCK_ACTION, block_action(ja.id, 0, x, y, s - 2));
    a.send(PACKET_BLOCK_ACTION, block_action(ja.id, 0, x + 1, y, s - 2));
    a.send(PACKET_SET_TOOL, std::vector<uint8_t>{ja.id, 0});
    a.send(PACKET_BLOCK_ACTION, block_action(ja.id, 1, x, y, s - 1));
    // Digging a column into the ground leaves the ground around it standing.
    stand(float(dig_x) + 0.5f, float(ground) - 3);
    a.send(PACKET_BLOCK_ACTION, block_action(ja.id, 2, dig_x, y, ground + 1));
    // A line of five from the built block's old place, standing on the ground below it.
    stand(float(x) + 2.5f, float(s) - 4);
    a.send(PACKET_SET_TOOL, std::vector<uint8_t>{ja.id, 1});
    a.send(PACKET_BLOCK_ACTION, block_action(ja.id, 0, x, y, s - 1));
    std::vector<uint8_t> line = {ja.id};
    for (int32_t v : {x, y, s - 2, x, y, s - 6}) {
        auto bytes = le32(v);
        line.insert(line.end(), bytes.begin(), bytes.end());
    }
    // A line follows a secondary press with the blocks in hand, one line a press.
    a.send(PACKET_WEAPON_INPUT, std::vector<uint8_t>{ja.id, 2});
    a.send(PACKET_WEAPON_INPUT, std::vector<uint8_t>{ja.id, 0});
    a.send(PACKET_BLOCK_LINE, line);
    Message echo;
    ASSERT_TRUE(b.wait_for(PACKET_BLOCK_LINE, &echo)) << server.log();
    EXPECT_EQ(echo.payload, line);

    // Outside the map, the grenade's cube, or in another player's name: dropped, nobody hears of it.
    a.send(PACKET_BLOCK_ACTION, block_action(ja.id, 0, 512, 0, 0));
    a.send(PACKET_BLOCK_ACTION, block_action(ja.id, 1, 0, -1, 0));
    a.send(PACKET_BLOCK_ACTION, block_action(ja.id, 0, 0, 0, 64));
    a.send(PACKET_BLOCK_ACTION, block_action(ja.id, 3, 10, 10, 10));
    a.send(PACKET_BLOCK_ACTION, block_action(jb.id, 1, 10, 10, 10));
    EXPECT_TRUE(server.wait_log("PacketBlockAction dropped: names player", 5.0)) << server.log();
    b.pump(0.3);
    EXPECT_EQ(b.discard(PACKET_BLOCK_ACTION), 5)
        << server.log(); // after the first: two builds, two digs, one
    std::string log = server.log();
    EXPECT_NE(log.find("cell (512, 0, 0) outside the map"), std::string::npos);
    EXPECT_NE(log.find("cell (0, -1, 0) outside the map"), std::string::npos);
    EXPECT_NE(log.find("cell (0, 0, 64) outside the map"), std::string::npos);
    EXPECT_NE(log.find("action 3"), std::string::npos);

    // The server's own map changed: a newcomer downloads the blocks with the builder's colour.
    TestClient late;
    Joined jl;
    ASSERT_TRUE(harness_join(&late, server.port, 99, "", &jl));
    std::vector<uint8_t> vxl = harness_inflate(jl.compressed_map);
    VoxelMap map = {};
    ASSERT_EQ(voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, vxl.data(), vxl.size()), 1);
    for (int z = s - 6; z <= s - 1; z++) {
        EXPECT_TRUE(voxelmap_is_solid(&map, x, y, z)) << z;
        EXPECT_EQ(voxelmap_get_color(&map, x, y, z) & 0xFFFFFF, 0xC83C1Eu) << z;
    }
    EXPECT_FALSE(voxelmap_is_solid(&map, x + 1, y, s - 2)); // fell
    for (int z = ground; z <= ground + 2; z++) EXPECT_FALSE(voxelmap_is_solid(&map, dig_x, y, z)) << z;
    EXPECT_TRUE(voxelmap_is_solid(&map, dig_x, y, ground + 3));
    EXPECT_EQ(voxelmap_is_solid(&map, dig_x + 1, y, ground + 1), neighbour);
    voxelmap_free(&map);
}

TEST_F(Game, ChatGoesToAllOrToTheTeam) {
    TestClient a, b, c;
    Joined ja, jb, jc;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "A", &ja));
    ASSERT_TRUE(harness_join(&b, server.port, 0, "B", &jb));
    ASSERT_TRUE(harness_join(&c, server.port, 1, "C", &jc));
    a.send(PACKET_CHAT_MESSAGE, chat(ja.id, 0, "hello all"));
    for (TestClient* client : {&a, &b, &c}) {
        Message m;
        ASSERT_TRUE(wait_chat(client, "hello all", &m));
        EXPECT_EQ(m.payload[0], ja.id);
        EXPECT_EQ(m.payload[1], 0);
    }
    a.send(PACKET_CHAT_MESSAGE, chat(ja.id, 1, "team only"));
    EXPECT_TRUE(wait_chat(&b, "team only"));
    // The teammate has already received the line, so half a second is enough to show that the
    // other team does not.
    EXPECT_FALSE(wait_chat(&c, "team only", nullptr, 0.5));
    // Control characters are stripped; over-long lines are refused whole.
    a.send(PACKET_CHAT_MESSAGE, chat(ja.id, 0, "bell\x07 rings"));
    EXPECT_TRUE(wait_chat(&c, "bell rings"));
    a.send(PACKET_CHAT_MESSAGE, chat(ja.id, 0, std::string(400, 'x')));
    // 400 characters plus id, type and closing zero make 403 bytes.
    EXPECT_TRUE(server.wait_log("ChatMessage dropped: 403 bytes", 5.0)) << server.log();
}

TEST(GameText, CodePageTextIsRelayedAsSentAndLoggedInUtf8) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--team1-name", "Grün"})) << server.log();
    TestClient a, b;
    Joined ja, jb;
    // Names and chat travel as code page 437: "Jürgen", "grüße ä ö ▒", the DEL byte dropped.
    ASSERT_TRUE(harness_join(&a, server.port, 1, "J\x81rgen", &ja));
    ASSERT_TRUE(harness_join(&b, server.port, 0, "B", &jb));
    EXPECT_TRUE(server.wait_log("joined as 'Jürgen' on team Grün", 5.0)) << server.log();
    a.send(PACKET_CHAT_MESSAGE, chat(ja.id, 0,
                                     "gr\x81\xE1"
                                     "e \x84 \x94\x7F \xB1"));
    Message m;
    ASSERT_TRUE(wait_chat(&b, "gr", &m));
    EXPECT_EQ(chat_text(m), "gr\x81\xE1"
                            "e \x84 \x94 \xB1");
    EXPECT_TRUE(server.wait_log("Chat all 'Jürgen' (Grün): grüße ä ö ▒\n", 5.0)) << server.log();
    // The team's name reaches the clients in the code page too.
    std::string state(jb.state.payload.begin(), jb.state.payload.end());
    EXPECT_NE(state.find("Gr\x81n"), std::string::npos);
}

// Every command the client completes is answered, to the sender alone, and never shown as chat.
TEST_F(Game, ChatCommandsAreAnsweredToTheSenderAlone) {
    TestClient a, b;
    Joined ja, jb;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "A", &ja));
    ASSERT_TRUE(harness_join(&b, server.port, 1, "B", &jb));
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"/help", "/switch: moves you to the other team"},
        {"/ratio", "0 kills, no deaths"},
        {"/intel", "Blue intel: at home"},
        {"/votekick B", "/votekick is not available on this server"},
        {"/login secret", "/login is not available on this server"},
        {"/fly", "Unknown command /fly; /help lists them"},
    };
    for (const auto& c : cases) {
        a.send(PACKET_CHAT_MESSAGE, chat(ja.id, 0, c.command));
        Message m;
        ASSERT_TRUE(wait_chat(&a, c.answer, &m)) << c.command << "\n" << server.log();
        EXPECT_EQ(m.payload[0], SERVER_SYSTEM_SENDER_ID);
        EXPECT_EQ(m.payload[1], CHAT_SYSTEM);
    }
    // /kill is a death like any other: everyone sees it, and the ratio counts it.
    a.send(PACKET_CHAT_MESSAGE, chat(ja.id, 0, "/kill"));
    Message death;
    ASSERT_TRUE(b.wait_for(PACKET_KILL_ACTION, &death)) << server.log();
    EXPECT_EQ(death.payload[0], ja.id);
    a.send(PACKET_CHAT_MESSAGE, chat(ja.id, 0, "/ratio"));
    EXPECT_TRUE(wait_chat(&a, "0 kills, 1 deaths")) << server.log();
    // Nothing of it reached the other player as chat.
    EXPECT_FALSE(wait_chat(&b, "/", nullptr, 0.3));
    EXPECT_FALSE(wait_chat(&b, "available", nullptr, 0.1));
}

TEST_F(Game, TheServersOwnLinesAreShownNotTakenAsADisconnectReason) {
    TestClient client;
    Joined joined;
    ASSERT_TRUE(harness_join(&client, server.port, 99, "", &joined));
    Message welcome;
    ASSERT_TRUE(wait_chat(&client, "Welcome", &welcome));
    // Id 255 with type 2 is how the reason for a kick is sent, so an ordinary greeting has to come
    // from another id.
    EXPECT_NE(welcome.payload[0], 255);
    EXPECT_EQ(welcome.payload[1], 2);
}

TEST_F(Game, LeavingIsAnnouncedToThoseStillThere) {
    TestClient a, b;
    Joined ja, jb;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "Stays", &ja));
    ASSERT_TRUE(harness_join(&b, server.port, 1, "Goes", &jb));
    b.close();
    Message left;
    ASSERT_TRUE(a.wait_for(PACKET_PLAYER_LEFT, &left));
    EXPECT_EQ(left.payload, std::vector<uint8_t>{jb.id});
}

TEST_F(Game, GarbageIsDroppedWhileOthersKeepPlaying) {
    TestClient a, b, bad;
    Joined ja, jb, jbad;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "A", &ja));
    ASSERT_TRUE(harness_join(&b, server.port, 1, "B", &jb));
    ASSERT_TRUE(harness_join(&bad, server.port, 1, "Noise", &jbad));
    // Here the first byte of each entry is the packet id, because the raw send adds nothing in
    // front.
    const std::vector<std::vector<uint8_t>> garbage = {
        {200},                                      // unknown id
        {15, 1, 2, 3},                              // state data, which only servers send
        {PACKET_BLOCK_ACTION, jbad.id, 0, 1},       // short
        {PACKET_INPUT_DATA, jbad.id, 0, 0, 0, 0},   // oversized
        {PACKET_EXISTING_PLAYER, jbad.id, 0, 0, 2}, // a second join, short as well
        {0},                                        // position with no payload
        {PACKET_CHAT_MESSAGE, jbad.id},             // chat without a type
        {PACKET_SET_COLOR, ja.id, 1, 2, 3},         // another player's colour
    };
    for (const auto& bytes : garbage) bad.send_raw(bytes.data(), bytes.size());
    // A fixed seed makes every run send the same noise, so a failure can be repeated. Unsigned
    // arithmetic wraps, which the generator relies on.
    uint32_t seed = 12345;
    for (int i = 0; i < 300 && !bad.disconnected; i++) {
        // Lengths run from 1 to 40. The first is 1 + 48 % 40 = 9, as 12345 >> 8 is 48.
        std::vector<uint8_t> noise(1 + (seed >> 8) % 40);
        for (uint8_t& byte : noise) {
            seed = seed * 1103515245u + 12345u;
            byte = uint8_t(seed >> 16);
        }
        bad.send_raw(noise.data(), noise.size());
        // The client notices a disconnect only while it handles network events, so regular short
        // pumps let the loop stop early.
        if (i % 20 == 0) bad.pump(0.005);
    }
    // The others still talk to each other.
    a.send(PACKET_CHAT_MESSAGE, chat(ja.id, 0, "still here"));
    EXPECT_TRUE(wait_chat(&b, "still here"));
    a.send(PACKET_SET_TOOL, std::vector<uint8_t>{ja.id, 1});
    Message echo;
    EXPECT_TRUE(b.wait_for(PACKET_SET_TOOL, &echo));
    // So much noise ends the noisy connection with a reason the client shows.
    ASSERT_TRUE(bad.wait_disconnect(5.0)) << server.log();
    EXPECT_EQ(bad.disconnect_data, 10u);
    // Before it, the line the client keeps as the reason: a system line from the server's id 255.
    bool reason = false;
    // The connection is closed by now, so the reason is looked for among the messages already
    // received. The size check comes before the text is read, which needs three bytes.
    for (const Message& m : bad.inbox)
        reason |= m.id == PACKET_CHAT_MESSAGE && m.payload.size() > 2 && m.payload[0] == 255 &&
                  m.payload[1] == 2 && chat_text(m) == "Bad messages";
    EXPECT_TRUE(reason);
    Message left;
    EXPECT_TRUE(a.wait_for(PACKET_PLAYER_LEFT, &left));
    EXPECT_TRUE(server.running());
    std::string log = server.log();
    EXPECT_NE(log.find("message dropped: unknown id 200"), std::string::npos);
    // Four raw bytes less the packet id leave 3, and the oversized input below comes to 5 in the
    // same way.
    EXPECT_NE(log.find("BlockAction dropped: 3 bytes, expected 14 to 14"), std::string::npos);
    EXPECT_NE(log.find("InputData dropped: 5 bytes"), std::string::npos);
    EXPECT_NE(log.find("Kicking player " + std::to_string(jbad.id)), std::string::npos);
}

} // namespace

namespace {

// Twenty-four 25-byte entries make 600 bytes, which a client reads as twenty-five 24-byte entries.
TEST(GameCrowd, TwentyFourPlayersStillGetTheIdForm) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    std::vector<std::unique_ptr<TestClient>> clients;
    // Collects the ids handed out at the joins, to be compared with those seen in the updates.
    std::set<uint8_t> ids;
    for (int i = 0; i < 24; i++) {
        clients.push_back(std::make_unique<TestClient>());
        Joined joined;
        ASSERT_TRUE(harness_join(clients.back().get(), server.port, i % 2, ("P" + std::to_string(i)).c_str(),
                                 &joined))
            << i;
        ids.insert(joined.id);
        // The others keep acknowledging (or the server would time them out) with small inboxes.
        for (auto& c : clients) {
            c->pump(0);
            c->inbox.clear();
        }
    }
    TestClient& watcher = *clients.front();
    double deadline = harness_time() + 5.0;
    Message update;
    std::set<uint8_t> seen;
    // Ids are gathered over several updates if need be, all under one deadline.
    while (seen.size() < 24 && watcher.wait_for(PACKET_WORLD_UPDATE, &update, deadline - harness_time())) {
        if (update.payload.size() < 24 * 25) continue; // from before the last join
        // One entry more than there are players: 625 bytes leave a remainder of 1 when divided by
        // 24, so the size can no longer be mistaken for the form without ids.
        ASSERT_EQ(update.payload.size(), 25u * 25u);
        for (size_t at = 0; at < update.payload.size(); at += 25) seen.insert(update.payload[at]);
    }
    // The extra entry has to repeat a known player's id, since a foreign one would make the sets
    // differ.
    EXPECT_EQ(seen, ids);
}

} // namespace

TEST(ServerDatagrams, OnlyThoseCarryingFragmentsGoUncompressed) {
    // Datagrams as ENet hands them to the compressor: each command, then its packet data if it has one.
    auto command = [](int kind) {
        ENetProtocol p = {};
        p.header.command = uint8_t(kind | int(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
        return p;
    };
    ENetProtocol ack = command(ENET_PROTOCOL_COMMAND_ACKNOWLEDGE);
    ENetProtocol reliable = command(ENET_PROTOCOL_COMMAND_SEND_RELIABLE);
    ENetProtocol fragment = command(ENET_PROTOCOL_COMMAND_SEND_FRAGMENT);
    // A data buffer whose first bytes would read as a fragment command if taken for a command.
    uint8_t data[16] = {ENET_PROTOCOL_COMMAND_SEND_FRAGMENT};
    auto buffer = [](const void* p, size_t n) { return ENetBuffer{const_cast<void*>(p), n}; };
    const ENetBuffer game[] = {buffer(&ack, sizeof ack.acknowledge),
                               buffer(&reliable, sizeof reliable.sendReliable), buffer(data, sizeof data)};
    const ENetBuffer map[] = {buffer(&ack, sizeof ack.acknowledge),
                              buffer(&reliable, sizeof reliable.sendReliable), buffer(data, sizeof data),
                              buffer(&fragment, sizeof fragment.sendFragment), buffer(data, sizeof data)};
    EXPECT_FALSE(server_datagram_has_fragment(game, 3));
    EXPECT_TRUE(server_datagram_has_fragment(map, 5));
    EXPECT_FALSE(server_datagram_has_fragment(map, 0));
}
