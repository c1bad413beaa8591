// SPDX-License-Identifier: GPL-3.0-or-later
// Message layouts against hand-written bytes, the length rules, and the dispatch of unknown ids.
#include "net/network.h"
#include "net/support/net_support.h"
#include "sim/protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Buffer = std::vector<uint8_t>;

// One message: its bytes as the layout table lists them, and the record that must produce them.
struct LayoutCase {
    const char* name;
    uint8_t id;
    Buffer bytes;
    // The record's type is hidden behind these two functions, so cases for different messages fit
    // in one vector.
    std::function<long(std::span<uint8_t>)> encode;                     // the record, encoded
    std::function<Buffer(std::span<const uint8_t>, uint8_t*)> reencode; // decode, then encode again
};

// Builds a case for the message type `P`. The record is captured by value, since the functions run
// after `layout_cases` has returned.
template <class P>
LayoutCase layout(const char* name, const Bytes& bytes, P record) {
    return LayoutCase{
        name,
        P::ID,
        bytes.v,
        [record](std::span<uint8_t> out) { return packet_encode(record, out); },
        [](std::span<const uint8_t> in, uint8_t* status) {
            P decoded;
            *status = uint8_t(packet_decode(in, &decoded));
            Buffer out(PACKET_SEND_BUFFER);
            long n = packet_encode(decoded, std::span<uint8_t>(out));
            // A refused encode returns a negative length. It becomes an empty buffer, which fails
            // the comparison, instead of a huge size for `resize`.
            out.resize(n < 0 ? 0 : size_t(n));
            return out;
        },
    };
}

std::vector<LayoutCase> layout_cases() {
    // The team of -1 must appear on the wire as 0xFF.
    PacketExistingPlayer existing = {7, -1, 2, 2, 0x01020304, 0x10, 0x20, 0x30, "Deuce"};
    PacketCreatePlayer create = {9, 1, 0, {1.5f, 2.5f, 3.5f}, "Ann"};
    PacketChatMessage chat = {3, CHAT_TEAM, "hi all"};
    PacketStateData ctf = {};
    ctf.player_id = 5;
    ctf.fog_blue = 1, ctf.fog_green = 2, ctf.fog_red = 3;
    ctf.team_0_blue = 4, ctf.team_0_green = 5, ctf.team_0_red = 6;
    ctf.team_1_blue = 7, ctf.team_1_green = 8, ctf.team_1_red = 9;
    strcpy(ctf.team_0_name, "Blue");
    strcpy(ctf.team_1_name, "Greenteam!"); // all ten bytes, no terminator on the wire
    ctf.gamemode = PROTOCOL_MODE_CTF;
    // Flag value 2 is bit 1, so team 1's intel is the carried one. Its slot then holds a player id
    // where the slot of team 0 holds a position.
    ctf.ctf.team_0_score = 1, ctf.ctf.team_1_score = 2, ctf.ctf.capture_limit = 10, ctf.ctf.intel_flags = 2;
    float intel0[3] = {10, 20, 30};
    state_ctf_set_intel_pos(&ctf.ctf, 0, intel0);
    ctf.ctf.intel[1].raw[0] = 33; // carried by player 33
    float bases[2][3] = {{1, 2, 3}, {4, 5, 6}};
    memcpy(ctf.ctf.base, bases, sizeof bases);
    // Starts from the CTF record so that both modes share the same 30-byte header, then replaces
    // the mode and its block.
    PacketStateData tc = ctf;
    tc.gamemode = PROTOCOL_MODE_TC;
    // Cleared first, so that the territories not set below encode as zeros.
    tc.tc = {};
    tc.tc.territory_count = 2;
    tc.tc.territories[0] = {{100, 200, 30}, 0};
    // The last of 16 slots. All of them are sent even though the count is 2, and the owner -1
    // becomes 0xFF.
    tc.tc.territories[15] = {{1, 1, 1}, -1};
    PacketMapStart start_short = {123456, false, 0, ""};
    // The checksum 0x44332211 is expected as the bytes 11 22 33 44, so the lowest byte goes first.
    PacketMapStart start_long = {0x00ABCDEF, true, 0x44332211, "hallway"};
    PacketPlayerProperties props = {0, 4, 90, 40, 2, 8, 50, 1234};
    uint8_t challenge[] = {0xDE, 0xAD, 0xBE, 0xEF};

    // One player id and nine colour bytes, followed by two names of ten bytes each: "Blue" is
    // padded with 6 bytes and "Greenteam!" fills its field.
    Bytes team_header = Bytes().u8(5).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9);
    team_header.text("Blue", false).fill(6).text("Greenteam!", false);
    Bytes ctf_bytes = team_header;
    // After the mode byte the block is 52 bytes: 4 for scores, limit and flags, 24 for the two
    // intel slots and 24 for the bases. The carried intel is one byte for the player plus 11 of
    // padding, as long as a position of three floats.
    ctf_bytes.u8(0).u8(1).u8(2).u8(10).u8(2).f32x3(10, 20, 30).u8(33).fill(11).f32x3(1, 2, 3).f32x3(4, 5, 6);
    Bytes tc_bytes = team_header;
    tc_bytes.u8(1).u8(2).f32x3(100, 200, 30).u8(0);
    // Slots 1 to 14 are empty. Each slot is 13 bytes, three floats and an owner, so the whole list
    // takes 16 × 13 = 208 bytes.
    for (int i = 1; i < 15; i++) tc_bytes.f32x3(0, 0, 0).u8(0);
    tc_bytes.f32x3(1, 1, 1).u8(0xFF);

    return {
        layout("position", Bytes().f32x3(256.5f, 100.25f, 40), PacketPositionData{{256.5f, 100.25f, 40}}),
        layout("orientation", Bytes().f32x3(1, 0, -0.5f), PacketOrientationData{{1, 0, -0.5f}}),
        layout("input", Bytes().u8(3).u8(0x91), PacketInputData{3, 0x91}),
        layout("weapon input", Bytes().u8(3).u8(2), PacketWeaponInput{3, 2}),
        layout("hit received", Bytes().u8(75).u8(1).f32(12).f32(34), PacketHit{75, 1, 12, 34}),
        layout("hit sent", Bytes().u8(8).u8(HIT_HEAD), PacketHitReport{8, HIT_HEAD}),
        layout("grenade", Bytes().u8(2).f32(3).f32x3(1, 2, 3).f32x3(-1, -2, -3),
               PacketGrenade{2, 3, {1, 2, 3}, {-1, -2, -3}}),
        layout("set tool", Bytes().u8(1).u8(3), PacketSetTool{1, 3}),
        layout("set colour", Bytes().u8(1).u8(0xB0).u8(0x60).u8(0x20), PacketSetColor{1, 0xB0, 0x60, 0x20}),
        layout("existing player",
               Bytes().u8(7).u8(0xFF).u8(2).u8(2).u32(0x01020304).u8(0x10).u8(0x20).u8(0x30).text("Deuce"),
               existing),
        layout("move object", Bytes().u8(2).u8(1).f32x3(5, 6, 7), PacketMoveObject{2, 1, {5, 6, 7}}),
        layout("create player", Bytes().u8(9).u8(1).u8(0).f32x3(1.5f, 2.5f, 3.5f).text("Ann"), create),
        layout("block action", Bytes().u8(4).u8(BLOCK_DESTROY_COLUMN).u32(511).u32(0).u32(uint32_t(-1)),
               PacketBlockAction{4, BLOCK_DESTROY_COLUMN, {511, 0, -1}}),
        layout("block line", Bytes().u8(4).u32(1).u32(2).u32(3).u32(4).u32(5).u32(6),
               PacketBlockLine{4, {1, 2, 3}, {4, 5, 6}}),
        layout("state data ctf", ctf_bytes, ctf),
        layout("state data tc", tc_bytes, tc),
        layout("kill action", Bytes().u8(1).u8(2).u8(KILL_HEADSHOT).u8(5),
               PacketKillAction{1, 2, KILL_HEADSHOT, 5}),
        layout("chat", Bytes().u8(3).u8(1).text("hi all"), chat),
        layout("map start short", Bytes().u32(123456), start_short),
        layout("map start extended",
               Bytes().u32(0x00ABCDEF).u8(0x11).u8(0x22).u8(0x33).u8(0x44).text("hallway"), start_long),
        layout("player left", Bytes().u8(12), PacketPlayerLeft{12}),
        layout("territory capture", Bytes().u8(3).u8(1).u8(0xFF), PacketTerritoryCapture{3, 1, -1}),
        layout("progress bar", Bytes().u8(2).u8(1).u8(0xFE).f32(0.5f), PacketProgressBar{2, 1, -2, 0.5f}),
        layout("intel capture", Bytes().u8(6).u8(1), PacketIntelCapture{6, 1}),
        layout("intel pickup", Bytes().u8(6), PacketIntelPickup{6}),
        layout("intel drop", Bytes().u8(6).f32x3(7, 8, 9), PacketIntelDrop{6, {7, 8, 9}}),
        layout("fog colour", Bytes().u8(0).u8(0xFF).u8(0x80).u8(0x10), PacketFogColor{0, 0xFF, 0x80, 0x10}),
        layout("weapon reload", Bytes().u8(1).u8(10).u8(50), PacketWeaponReload{1, 10, 50}),
        layout("change team", Bytes().u8(1).u8(0xFF), PacketChangeTeam{1, -1}),
        layout("change weapon", Bytes().u8(1).u8(2), PacketChangeWeapon{1, 2}),
        layout("map cached", Bytes().u8(1), PacketMapCached{1}),
        layout("handshake", Bytes().u8(0xDE).u8(0xAD).u8(0xBE).u8(0xEF),
               PacketHandshakeInit{std::span<const uint8_t>(challenge)}),
        layout("version send",
               Bytes().u8('g').u8(0).u8(1).u8(5).text(
                   ("Gravelwing (Linux) " + std::string(VERSION_BUILD_ID)).c_str(), false),
               protocol_version_send()),
        layout("ext info", Bytes().u8(4).u8(0x00).u8(1).u8(0xC0).u8(1).u8(0xC1).u8(1).u8(0xC2).u8(1),
               protocol_client_ext_info()),
        layout("player properties", Bytes().u8(0).u8(4).u8(90).u8(40).u8(2).u8(8).u8(50).u32(1234), props),
    };
}

} // namespace

TEST(Protocol, EveryLayoutMatchesItsTableAndDecodesBackToTheSameBytes) {
    for (const LayoutCase& c : layout_cases()) {
        SCOPED_TRACE(c.name);
        Buffer encoded(PACKET_SEND_BUFFER);
        long n = c.encode(std::span<uint8_t>(encoded));
        // Must hold before the resize, because -1 converted to `size_t` would ask for an enormous
        // buffer.
        ASSERT_GE(n, 0);
        encoded.resize(size_t(n));
        EXPECT_EQ(encoded, c.bytes);
        // Preset to a value other than the expected one, so the check below passes only if
        // decoding really set it.
        uint8_t status = 0xFF;
        // Decoding starts from the hand-written bytes and not from the encoder's output, so a
        // mistake shared by both directions cannot cancel itself out.
        EXPECT_EQ(c.reencode(c.bytes, &status), c.bytes);
        EXPECT_EQ(status, PACKET_OK);
        EXPECT_NE(packet_name(c.id), nullptr);
    }
}

// The build id is the commit's first seven hex digits (or seven zeros without git), whatever the
// configure step found; the layout table above checks the text around it.
TEST(Protocol, BuildIdIsSevenHexDigits) {
    std::string id = VERSION_BUILD_ID;
    ASSERT_EQ(id.size(), 7u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
}

TEST(Protocol, EveryFixedLayoutShorterByOneByteIsShort) {
    for (const LayoutCase& c : layout_cases()) {
        SCOPED_TRACE(c.name);
        // Layouts that end in text or free bytes, or whose length selects the form, have their own rules.
        std::string name = c.name;
        // Ext info and player properties answer a wrong length with PACKET_IGNORED and not
        // PACKET_SHORT. A handshake has no fixed length, and an extended map start that loses its
        // final NUL is still complete.
        if (name == "handshake" || name == "version send" || name == "map start extended" ||
            name == "map start short" || name == "ext info" || name == "player properties")
            continue;
        Buffer cut(c.bytes.begin(), c.bytes.end() - 1);
        if (c.bytes.back() == 0 && (name == "chat" || name == "existing player" || name == "create player"))
            continue; // a text may end at the payload instead of its NUL
        uint8_t status = 0;
        c.reencode(cut, &status);
        EXPECT_EQ(status, PACKET_SHORT);
    }
}

TEST(Protocol, DecodedFieldsAreTheTablesValues) {
    Buffer bytes =
        Bytes().u8(7).u8(0xFF).u8(2).u8(2).u32(0x01020304).u8(0x10).u8(0x20).u8(0x30).text("Deuce").v;
    PacketExistingPlayer p;
    ASSERT_EQ(packet_decode(bytes, &p), PACKET_OK);
    // The byte 0xFF has to be read as a signed value.
    EXPECT_EQ(p.team, -1);
    EXPECT_EQ(p.score, 0x01020304u);
    EXPECT_EQ(p.blue, 0x10);
    EXPECT_EQ(p.red, 0x30);
    EXPECT_STREQ(p.name, "Deuce");

    // Team names are 10 bytes without a terminator; the record adds one.
    Buffer state = Bytes().fill(10).text("ABCDEFGHIJ", false).text("KLMNOPQRST", false).u8(7).v;
    PacketStateData s;
    ASSERT_EQ(packet_decode(state, &s), PACKET_OK); // an unknown mode has no block to read
    EXPECT_STREQ(s.team_0_name, "ABCDEFGHIJ");
    EXPECT_STREQ(s.team_1_name, "KLMNOPQRST");
    EXPECT_EQ(s.gamemode, 7);
    // Only the mode changes. The same 31 bytes are now too few, because CTF promises a block that
    // is not there.
    state[30] = PROTOCOL_MODE_CTF; // now 52 bytes of block are missing
    EXPECT_EQ(packet_decode(state, &s), PACKET_SHORT);
}

TEST(Protocol, TextsAreBoundedByThePayloadAndTheRecord) {
    // Chat without a NUL runs to the payload end; a NUL ends it early.
    PacketChatMessage chat;
    ASSERT_EQ(packet_decode(Bytes().u8(255).u8(2).text("bye now", false).v, &chat), PACKET_OK);
    EXPECT_STREQ(chat.text, "bye now");
    // The payload holds "a", a NUL, "b" and another NUL; what follows the first NUL is not part of
    // the text.
    ASSERT_EQ(packet_decode(Bytes().u8(1).u8(0).text("a").text("b").v, &chat), PACKET_OK);
    EXPECT_STREQ(chat.text, "a");
    // The text may be missing, but the two bytes in front of it may not.
    EXPECT_EQ(packet_decode(Bytes().u8(1).v, &chat), PACKET_SHORT);

    // A 1000-character line is cut to the record; nothing past it is read or written.
    std::string long_text(1000, 'x');
    ASSERT_EQ(packet_decode(Bytes().u8(1).u8(0).text(long_text.c_str(), false).v, &chat), PACKET_OK);
    // One place in the record is kept for the terminator, so the longest text is one shorter than
    // the array.
    EXPECT_EQ(strlen(chat.text), sizeof chat.text - 1);

    PacketCreatePlayer create;
    std::string long_name(100, 'n');
    ASSERT_EQ(
        packet_decode(Bytes().u8(1).u8(0).u8(0).f32x3(0, 0, 0).text(long_name.c_str(), false).v, &create),
        PACKET_OK);
    // PACKET_NAME_SIZE includes the terminator, so at most one character fewer survives.
    EXPECT_EQ(strlen(create.name), PACKET_NAME_SIZE - 1);

    // A record that does not fit the caller's buffer is refused whole.
    uint8_t small[4];
    // `chat` still holds the long text from above, far more than four bytes. The result is -1 and
    // not the length of a partial message.
    EXPECT_EQ(packet_encode(chat, std::span<uint8_t>(small)), -1);
}

TEST(Protocol, WorldUpdateLengthSelectsTheForm) {
    // An update is a plain run of entries without a count, so the length has to tell the forms
    // apart: 600 is both 25 × 24 and 24 × 25, 175 is 7 × 25, and 49 fits neither. An ignored
    // update must report an entry size and a count of 0.
    struct Case {
        size_t length;
        PacketStatus status;
        size_t entry_size, count;
    } cases[] = {
        {600, PACKET_OK, 24, 25}, // divisible by both: 24-byte entries win
        {24, PACKET_OK, 24, 1},    {50, PACKET_OK, 25, 2},     {49, PACKET_IGNORED, 0, 0},
        {0, PACKET_IGNORED, 0, 0}, {25 * 7, PACKET_OK, 25, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Buffer bytes(c.length, 0);
        PacketWorldUpdate p;
        EXPECT_EQ(packet_decode(bytes, &p), c.status);
        EXPECT_EQ(p.entry_size, c.entry_size);
        EXPECT_EQ(p.count, c.count);
    }

    // Two 25-byte entries name their players; 24-byte entries are players by position.
    Bytes two;
    // Each entry is one id byte and six floats, 1 + 24 = 25 bytes. The total of 50 is not a
    // multiple of 24, so the form is unambiguous.
    two.u8(17).f32x3(1, 2, 3).f32x3(0, 1, 0).u8(200).f32x3(4, 5, 6).f32x3(1, 0, 0);
    PacketWorldUpdate p;
    ASSERT_EQ(packet_decode(two.v, &p), PACKET_OK);
    int index;
    WorldUpdateEntry e = world_update_entry(p, 1, &index);
    EXPECT_EQ(index, 200);
    EXPECT_EQ(e.pos[2], 6);
    EXPECT_EQ(e.orientation[0], 1);
    // Entries are numbered from 0, so with two of them index 2 is the first one past the end.
    world_update_entry(p, 2, &index);
    EXPECT_EQ(index, -1); // past the entries

    // 7200 bytes are also 288 × 25, so this again relies on the 24-byte form being tried first.
    Buffer by_slot(24 * 300, 0);
    ASSERT_EQ(packet_decode(by_slot, &p), PACKET_OK);
    world_update_entry(p, 299, &index);
    EXPECT_EQ(index, 299); // no such player: the caller skips ids above 255

    WorldUpdateEntry entries[2] = {{17, {1, 2, 3}, {0, 1, 0}}, {200, {4, 5, 6}, {1, 0, 0}}};
    Buffer out(64);
    // Two entries in the form that carries ids take 50 of the 64 bytes, and that length is what
    // the call returns.
    EXPECT_EQ(world_update_encode(entries, 2, false, std::span<uint8_t>(out)), 50);
    // Cuts off the unused rest of the buffer, which would otherwise make the comparison fail.
    out.resize(50);
    EXPECT_EQ(out, two.v);
}

TEST(Protocol, LengthRulesOfMapStartExtInfoAndPlayerProperties) {
    PacketMapStart start;
    // Exactly four bytes is the short form, which carries nothing but the map's size field.
    EXPECT_EQ(packet_decode(Bytes().u32(9).v, &start), PACKET_OK);
    EXPECT_FALSE(start.extended);
    EXPECT_EQ(packet_decode(Bytes().u32(9).u8(0xAB).v, &start), PACKET_OK); // 5 bytes: extended
    EXPECT_TRUE(start.extended);
    // Only the lowest of the four checksum bytes was sent; the absent ones count as zero, and the
    // name is empty.
    EXPECT_EQ(start.checksum, 0xABu);
    EXPECT_STREQ(start.name, "");
    EXPECT_EQ(packet_decode(Bytes().u8(1).u8(2).u8(3).v, &start), PACKET_SHORT);

    PacketExtInfo ext;
    EXPECT_EQ(packet_decode(Bytes().u8(3).u8(1).u8(1).u8(2).u8(1).u8(3).v, &ext), PACKET_IGNORED); // 6 of 7
    // Three entries need 1 + 3 × 2 = 7 bytes, which is what this message has.
    EXPECT_EQ(packet_decode(Bytes().u8(3).u8(1).u8(1).u8(2).u8(1).u8(0xC3).u8(2).v, &ext), PACKET_OK);
    EXPECT_EQ(ext.entries[2].id, 0xC3);
    EXPECT_EQ(ext.entries[2].version, 2);
    // Without even a count byte the message is ignored, whereas a count of 0 in a single byte is a
    // complete message.
    EXPECT_EQ(packet_decode(Buffer{}, &ext), PACKET_IGNORED);
    EXPECT_EQ(packet_decode(Bytes().u8(0).v, &ext), PACKET_OK);

    PacketPlayerProperties props;
    // Seven single bytes and a 32-bit score make 11, the length this message must have.
    Buffer eleven = Bytes().u8(0).u8(4).u8(90).u8(40).u8(2).u8(8).u8(50).u32(1234).v;
    EXPECT_EQ(packet_decode(eleven, &props), PACKET_OK);
    EXPECT_EQ(props.score, 1234u);
    EXPECT_EQ(packet_decode(std::span<const uint8_t>(eleven).first(10), &props), PACKET_IGNORED);
    // The first byte has to be 0: with 1 there, the same 11 bytes are ignored although the length
    // is right.
    eleven[0] = 1;
    EXPECT_EQ(packet_decode(eleven, &props), PACKET_IGNORED);
}

TEST(Protocol, DispatchLogsUnknownIdsAndShortMessages) {
    packet_handlers_init();
    // Ids without a message keep a null handler, which the dispatch below has to catch before
    // calling.
    for (int id : {29, 32, 34, 200}) EXPECT_EQ(packet_handlers[id], nullptr);
    for (int id : {0, 2, 10, 15, 18, 19, 26, 28, 30, 31, 33, 60, 64}) EXPECT_NE(packet_handlers[id], nullptr);

    LogCapture log;
    // The logged length covers the payload alone: two bytes here, without the id.
    network_dispatch(29, Bytes().u8(1).u8(0).v);
    network_dispatch(200, Buffer(7, 0));
    EXPECT_TRUE(log.contains("Invalid packet id 29, length: 2"));
    EXPECT_TRUE(log.contains("Invalid packet id 200, length: 7"));

    // A tool message needs two bytes, the player and the tool. The log line names the record type,
    // which the checks for silence below rely on.
    network_dispatch(PACKET_SET_TOOL, Bytes().u8(1).v);
    EXPECT_TRUE(log.contains("PacketSetTool too short (1 bytes), dropped"));
    // Length rules that say "changes nothing" are silent.
    network_dispatch(PACKET_PLAYER_PROPERTIES, Buffer(10, 0));
    network_dispatch(PACKET_WORLD_UPDATE, Buffer(49, 0));
    // A dropped message would have put its record's name in the log, so the missing name shows
    // that nothing was reported.
    EXPECT_EQ(log.text().find("PacketPlayerProperties"), std::string::npos);
    EXPECT_EQ(log.text().find("PacketWorldUpdate"), std::string::npos);
}
