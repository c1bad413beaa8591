// SPDX-License-Identifier: GPL-3.0-or-later
// demo_file_test.cpp -- the demo reader: good files, every way a file can be bad, every cut
#include "demo/demo_file.h"
#include "demo_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A short match: the download, a player, a kill, a chat line, the local state, the end.
std::vector<uint8_t> sample_demo() {
    // The download makes records 0 to 3, the player is 4, the kill 5, the local state 6, the sent
    // chat 7 and the server's chat 8. Other tests use these indices, so a record added in between
    // shifts them. The times must not fall from one record to the next, or the reader stops there.
    DemoBuilder b;
    b.download(0, demo_flat_map_zlib());
    PacketExistingPlayer e = {};
    e.player_id = 1;
    snprintf(e.name, sizeof e.name, "Bot Alder");
    b.server(120, e);
    PacketKillAction k = {1, 1, KILL_FALL, 5};
    b.server(900, k);
    std::vector<uint8_t> local(DEMO_LOCAL_SIZE, 0);
    b.add(DEMO_LOCAL, 916, local);
    b.add(DEMO_SENT, 950, {PACKET_CHAT_MESSAGE, 0, 0, 'h', 'i', 0});
    PacketChatMessage c = {1, 0, "hello"};
    b.server(1500, c);
    b.end(2000);
    return b.bytes;
}

// For recordings that are refused as a whole, where demo_parse returns false and fills the error.
// Damage after a playable start is reported in demo.problem instead, with a true result, and would
// fail the expectation here.
std::string parse_error(std::vector<uint8_t> bytes) {
    DemoFile demo;
    std::string error;
    EXPECT_FALSE(demo_parse(std::move(bytes), &demo, &error));
    return error;
}

// Overwrites four bytes in place, lowest byte first: 50 is stored as 32 00 00 00 in hex. The bytes
// from `at` to `at` + 3 must exist already.
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

TEST(DemoFile, AGoodRecordingReadsBackWholeAndInOrder) {
    DemoFile demo;
    std::string error;
    ASSERT_TRUE(demo_parse(sample_demo(), &demo, &error)) << error;
    EXPECT_TRUE(demo.problem.empty()) << demo.problem;
    EXPECT_TRUE(demo.ended);
    // The length comes from the end record at 2000 ms, not from the last playable record at 1500
    // ms.
    EXPECT_EQ(demo.length_ms, 2000u);
    EXPECT_STREQ(demo.header.server_name, "Practice");
    EXPECT_STREQ(demo.header.map_name, "flat");
    EXPECT_EQ(demo_header_start_time(demo.header), 1767225600);
    ASSERT_EQ(demo.records.size(), 9u) << "the end record is not a playable record";
    EXPECT_EQ(demo.records[0].kind, DEMO_SERVER);
    EXPECT_EQ(demo_payload(demo, demo.records[0])[0], PACKET_MAP_START);
    EXPECT_EQ(demo.records[6].kind, DEMO_LOCAL);
    EXPECT_EQ(demo.records[8].time_ms, 1500u);
    auto chat = demo_payload(demo, demo.records[8]);
    // The text lies after three bytes (message id, player, chat type) and before the closing zero,
    // which is why both ends are trimmed.
    EXPECT_EQ(std::string(chat.begin() + 3, chat.end() - 1), "hello");
}

TEST(DemoFile, HeadersItCannotPlayAreRefusedWithTheReason) {
    std::vector<uint8_t> good = sample_demo();
    std::vector<uint8_t> magic = good, newer = good, cut(good.begin(), good.begin() + 100);
    magic[3] = 'X';
    // The version is a 32-bit number at byte 8 of the header. One above the current 3 gives the 4
    // in the message expected below.
    put32(newer, 8, DEMO_FORMAT_VERSION + 1);
    std::vector<uint8_t> header_only(good.begin(), good.begin() + long(DEMO_HEADER_SIZE));
    // Empty and two-byte inputs report the magic, not a short header, so the magic is judged
    // before the header's length. The 100-byte cut has the right magic and gets as far as the
    // length check.
    struct Case {
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {{}, "wrong magic"},
        {{'G', 'W'}, "wrong magic"},
        {magic, "wrong magic"},
        {newer, "format version 4 is newer than this client reads (3)"},
        {cut, "ends inside its header"},
        {header_only, "no records"},
    };
    for (const Case& c : cases) EXPECT_NE(parse_error(c.bytes).find(c.says), std::string::npos) << c.says;
}

TEST(DemoFile, ABadRecordEndsThePlayableRecordsThereAndSaysWhy) {
    std::vector<uint8_t> good = sample_demo();
    DemoFile reference;
    std::string error;
    ASSERT_TRUE(demo_parse(good, &reference, &error));
    // The record after the existing player (the kill at 0:00.9) is broken in each way.
    size_t kill = reference.records[5].offset - DEMO_RECORD_HEAD;
    // If the sample's order changes, these two checks stop the test before it damages some other
    // record.
    ASSERT_EQ(good[kill], DEMO_SERVER);
    ASSERT_EQ(good[kill + DEMO_RECORD_HEAD], PACKET_KILL_ACTION);
    // A length of 1 << 20 passes the limit for one record but runs past the file, while 0xFFFFFFF0
    // breaks the limit itself, so the two give different reasons. Time 50 lies before the player's
    // 120. Length 2 leaves the kill's id, 16, and a single byte of its fields.
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&, size_t);
        const char* says;
    } cases[] = {
        {"longer than the file", [](auto& b, size_t at) { put32(b, at + 5, 1u << 20); },
         "longer than the file"},
        {"longer than any record", [](auto& b, size_t at) { put32(b, at + 5, 0xFFFFFFF0u); },
         "longer than any record"},
        {"back in time", [](auto& b, size_t at) { put32(b, at + 1, 50); }, "the times run backwards"},
        {"unknown kind", [](auto& b, size_t at) { b[at] = 77; }, "unknown kind"},
        {"unknown message", [](auto& b, size_t at) { b[at + DEMO_RECORD_HEAD] = 200; },
         "(id 200) does not decode"},
        {"short message", [](auto& b, size_t at) { put32(b, at + 5, 2); }, "(id 16) does not decode"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes, kill);
        DemoFile demo;
        // The map and the player before the damage are whole, so the file still parses; the damage
        // is told in demo.problem, and `error` is only printed if the parse fails.
        ASSERT_TRUE(demo_parse(bytes, &demo, &error)) << c.name << ": " << error;
        // Four records of the download and the player; the broken kill and all that follows it are
        // dropped, even records that are intact.
        EXPECT_EQ(demo.records.size(), 5u) << c.name;
        EXPECT_NE(demo.problem.find(c.says), std::string::npos) << c.name << ": " << demo.problem;
        // The kill's 900 ms are rounded down to 0:00.
        EXPECT_EQ(demo.problem.rfind("the demo stops at 0:00", 0), 0u) << demo.problem;
        // Reading stops before it gets to the end record.
        EXPECT_FALSE(demo.ended);
    }
}

TEST(DemoFile, AMapThatDoesNotInflateIsRefused) {
    std::vector<uint8_t> garbage(300, 0x5A);
    DemoBuilder b;
    b.download(0, garbage).end(100);
    EXPECT_NE(parse_error(b.bytes).find("the map does not inflate"), std::string::npos);
    // A second map that does not inflate leaves the first match playable up to it.
    DemoBuilder two;
    two.download(0, demo_flat_map_zlib()).download(5000, garbage).end(6000);
    DemoFile demo;
    std::string error;
    ASSERT_TRUE(demo_parse(two.bytes, &demo, &error)) << error;
    // Only the first download's four records remain. The second download is dropped from its first
    // record on, not just from the map data that fails.
    EXPECT_EQ(demo.records.size(), 4u);
    EXPECT_NE(demo.problem.find("the map does not inflate"), std::string::npos);
}

TEST(DemoFile, EveryCutOfARecordingIsRefusedOrPlaysToTheCut) {
    std::vector<uint8_t> good = sample_demo();
    DemoFile whole;
    std::string error;
    ASSERT_TRUE(demo_parse(good, &whole, &error));
    // The first length at which a cut file is playable: the end of record 3, the last one of the
    // download.
    size_t map_end = whole.records[3].offset + whole.records[3].length; // after the state data
    for (size_t n = 0; n < good.size(); n++) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        DemoFile demo;
        bool playable = demo_parse(cut, &demo, &error);
        // Below map_end there is no complete map to play on, so the file is refused; from map_end
        // itself, with no record after it, it plays.
        ASSERT_EQ(playable, n >= map_end) << "cut at " << n << ": " << error;
        if (!playable) continue;
        EXPECT_FALSE(demo.ended);
        // Only records that lie whole before the cut are played.
        for (const DemoRecord& r : demo.records) ASSERT_LE(r.offset + r.length, n);
        // This holds for a cut exactly between two records too, such as n == map_end: without an
        // end record the recording counts as cut short.
        EXPECT_NE(demo.problem.find("cut short"), std::string::npos) << n << ": " << demo.problem;
    }
}

TEST(DemoFile, ShotsAndBodiesThatDoNotDecodeEndThePlayThere) {
    WeaponShot shot = {};
    shot.weapon = WEAPON_SHOTGUN;
    shot.pellet_count = 8;
    std::vector<uint8_t> good_shot;
    demo_shot_encode(shot, &good_shot);
    DemoBodies bodies = {3, {{1, 0, {1, 2, 3}, {0, 0, 1}}, {4, 1, {5, 6, 7}, {1, 0, 0}}}};
    std::vector<uint8_t> good_bodies;
    demo_bodies_encode(bodies, &good_bodies);
    std::vector<uint8_t> good_lines;
    demo_lines_encode({{0, 0xFFFFFF, 2.5f, 0, "Alder (Blue): hi"}, {2, 0xFF, 1, 10, "Green wins"}},
                      &good_lines);
    // The cases below damage bytes at fixed offsets, so the encoded sizes are checked first: a
    // head plus 8 pellets, and one byte of respawn seconds plus two bodies.
    ASSERT_EQ(good_shot.size(), DEMO_SHOT_HEAD + 8 * DEMO_SHOT_PELLET);
    ASSERT_EQ(good_bodies.size(), 1 + 2 * DEMO_BODY_SIZE);
    // Both helpers take the payload by value and return the changed copy, so the good payloads
    // stay intact for the other cases and for the decoding at the end.
    auto with = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    auto cut = [](std::vector<uint8_t> bytes) {
        bytes.pop_back();
        return bytes;
    };
    // The last byte of a shot's head is its pellet count, here 9 with only 8 stored. WEAPON_COUNT
    // is the first value past the guns. An empty payload is valid for lines, meaning none, but not
    // for bodies, which need the respawn byte. The last case is a whole number of bodies long, one
    // more than PLAYERS_MAX, so its length alone does not look broken.
    struct Case {
        const char* name;
        uint8_t kind;
        std::vector<uint8_t> payload;
        const char* says; // null: it plays
    } cases[] = {
        {"a shot", DEMO_SHOT, good_shot, nullptr},
        {"bodies", DEMO_BODIES, good_bodies, nullptr},
        {"a shot a byte short", DEMO_SHOT, cut(good_shot), "shot does not decode"},
        {"a shot with more pellets than it holds", DEMO_SHOT, with(good_shot, DEMO_SHOT_HEAD - 1, 9),
         "shot does not decode"},
        {"a shot of no known gun", DEMO_SHOT, with(good_shot, 0, WEAPON_COUNT), "shot does not decode"},
        {"a pellet that met something unknown", DEMO_SHOT, with(good_shot, DEMO_SHOT_HEAD + 12, 3),
         "shot does not decode"},
        {"no bodies at all", DEMO_BODIES, {}, "bodies does not decode"},
        {"a body a byte short", DEMO_BODIES, cut(good_bodies), "bodies does not decode"},
        {"lines", DEMO_LINES, good_lines, nullptr},
        {"no lines", DEMO_LINES, {}, nullptr},
        {"a line of no list", DEMO_LINES, with(good_lines, 0, 3), "lines on screen does not decode"},
        {"a line longer than the record", DEMO_LINES, with(good_lines, 13, 200),
         "lines on screen does not decode"},
        {"a line a byte short", DEMO_LINES, cut(good_lines), "lines on screen does not decode"},
        {"a line from before time", DEMO_LINES, with(good_lines, 8, 0xFF), "lines on screen does not decode"},
        {"more bodies than players", DEMO_BODIES,
         std::vector<uint8_t>(1 + (PLAYERS_MAX + 1) * DEMO_BODY_SIZE, 0), "bodies does not decode"},
    };
    for (const Case& c : cases) {
        DemoBuilder b;
        b.download(0, demo_flat_map_zlib()).add(c.kind, 500, c.payload).end(600);
        DemoFile demo;
        std::string error;
        ASSERT_TRUE(demo_parse(b.bytes, &demo, &error)) << c.name << ": " << error;
        if (!c.says) {
            // The download's four records plus the one under test; a payload that does not decode
            // leaves just the four.
            EXPECT_EQ(demo.records.size(), 5u) << c.name;
            EXPECT_TRUE(demo.problem.empty()) << c.name << ": " << demo.problem;
            continue;
        }
        EXPECT_EQ(demo.records.size(), 4u) << c.name;
        EXPECT_NE(demo.problem.find(c.says), std::string::npos) << c.name << ": " << demo.problem;
    }
    // The undamaged payloads are decoded back to show that the fields keep their values, not only
    // that the reader accepts them.
    WeaponShot back;
    ASSERT_TRUE(demo_shot_decode(good_shot, &back));
    EXPECT_EQ(back.pellet_count, 8);
    DemoBodies bodies_back;
    ASSERT_TRUE(demo_bodies_decode(good_bodies, &bodies_back));
    ASSERT_EQ(bodies_back.bodies.size(), 2u);
    EXPECT_EQ(bodies_back.respawn_seconds, 3);
    EXPECT_EQ(bodies_back.bodies[1].id, 4);
    EXPECT_EQ(bodies_back.bodies[1].pos[2], 7.0f);
}

TEST(DemoFile, RecordingsOfTheOlderFormatStillRead) {
    // Format 2 kept the local state without the counters; each format takes only its own size.
    struct Case {
        uint32_t version;
        size_t local_size;
        bool plays;
    } cases[] = {{2, DEMO_LOCAL_SIZE_BEFORE_3, true},
                 {2, DEMO_LOCAL_SIZE, false},
                 {3, DEMO_LOCAL_SIZE, true},
                 {3, DEMO_LOCAL_SIZE_BEFORE_3, false}};
    for (const Case& c : cases) {
        DemoBuilder b;
        // The builder already holds a header at this point, so its version can be overwritten
        // before records are added.
        put32(b.bytes, 8, c.version);
        b.download(0, demo_flat_map_zlib())
            .add(DEMO_LOCAL, 500, std::vector<uint8_t>(c.local_size, 0))
            .end(600);
        DemoFile demo;
        std::string error;
        ASSERT_TRUE(demo_parse(b.bytes, &demo, &error)) << error;
        // A local state of the wrong size does not refuse the file: the play ends before that
        // record, with the download's four left.
        EXPECT_EQ(demo.problem.empty(), c.plays) << c.version << " " << c.local_size << ": " << demo.problem;
        EXPECT_EQ(demo.records.size(), c.plays ? 5u : 4u);
    }
}

TEST(DemoFile, TimesPrintAsMinutesAndSeconds) {
    char text[16];
    struct Case {
        uint32_t ms;
        const char* text;
    } cases[] = {{0, "0:00"}, {59999, "0:59"}, {61000, "1:01"}, {3600000, "1:00:00"}, {4000000, "1:06:40"}};
    for (const Case& c : cases) {
        demo_format_time(c.ms, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}
