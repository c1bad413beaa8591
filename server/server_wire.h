// server_wire.h -- message ids and a payload builder (provisional)
#pragma once

#include "core/file.h"

#include <cstdint>
#include <cstring>

// Names the message ids and chat kinds, builds payloads in a fixed buffer and reads integers and
// float triples back. Fields land in the order of the calls, multi-byte ones lowest byte first.
// ID_MAP_CACHED and ID_HANDSHAKE_INIT are both 31, so one switch cannot have a case for each.
enum : uint8_t {
    ID_POSITION_DATA = 0,
    ID_ORIENTATION_DATA = 1,
    ID_WORLD_UPDATE = 2,
    ID_INPUT_DATA = 3,
    ID_WEAPON_INPUT = 4,
    ID_HIT = 5,
    ID_GRENADE = 6,
    ID_SET_TOOL = 7,
    ID_SET_COLOR = 8,
    ID_EXISTING_PLAYER = 9,
    ID_CREATE_PLAYER = 12,
    ID_BLOCK_ACTION = 13,
    ID_BLOCK_LINE = 14,
    ID_STATE_DATA = 15,
    ID_CHAT_MESSAGE = 17,
    ID_MAP_START = 18,
    ID_MAP_CHUNK = 19,
    ID_PLAYER_LEFT = 20,
    ID_WEAPON_RELOAD = 28,
    ID_CHANGE_TEAM = 29,
    ID_CHANGE_WEAPON = 30,
    ID_MAP_CACHED = 31,
    ID_HANDSHAKE_INIT = 31,
    ID_HANDSHAKE_RETURN = 32,
    ID_VERSION_GET = 33,
    ID_VERSION_SEND = 34,
    ID_EXT_INFO = 60,
};

enum : uint8_t { CHAT_ALL = 0, CHAT_TEAM = 1, CHAT_SYSTEM = 2 };

// The length is also the next write position. Callers keep the sum of their fields within 1024
// bytes.
struct Payload {
    uint8_t bytes[1024];
    size_t length = 0;
    void u8(uint8_t v) { bytes[length++] = v; }
    void s8(int8_t v) { bytes[length++] = uint8_t(v); }
    // 0x01020304 goes out as 04 03 02 01.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; i++) bytes[length++] = uint8_t(v >> (8 * i));
    }
    void s32(int32_t v) { u32(uint32_t(v)); }
    // Sends the float's bit pattern: 1.0 is 0x3F800000, so 00 00 80 3F.
    void f32(float v) {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        u32(bits);
    }
    void vec3(const float v[3]) {
        for (int i = 0; i < 3; i++) f32(v[i]);
    }
    // Red, green, blue in; blue, green, red on the wire.
    void color(const uint8_t rgb[3]) {
        u8(rgb[2]);
        u8(rgb[1]);
        u8(rgb[0]);
    }
    void raw(const void* data, size_t n) {
        memcpy(bytes + length, data, n);
        length += n;
    }
    // Includes the terminating zero: "ab" takes three bytes.
    void text(const char* s) { raw(s, strlen(s) + 1); }
};

inline int32_t read_s32(const uint8_t* p, size_t offset) {
    return int32_t(read_le32(p, offset));
}

// Needs 12 readable bytes at p.
inline void read_vec3(const uint8_t* p, float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = read_lef32(p, 4 * size_t(i));
}
