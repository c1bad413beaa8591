// SPDX-License-Identifier: GPL-3.0-or-later
// containers.cpp -- hash and compare functions of the hash table
#include "core/containers.h"

// Byte-wise and 4-byte-integer callbacks for the hash table, used in pairs: keys that compare
// equal must hash equal, or lookups search the wrong bucket.
uint32_t hash_bytes(const void* key, int size) {
    const int8_t* bytes = static_cast<const int8_t*>(key);
    uint32_t hash = 5381;
    for (int i = 0; i < size; i++) hash = (hash * 33) ^ uint32_t(int32_t(bytes[i]));
    return hash;
}

int compare_bytes(const void* a, const void* b, int size) {
    // Struct padding counts too, so keys with equal fields can still differ.
    return memcmp(a, b, size_t(size)) != 0;
}

uint32_t hash_int(const void* key, int) {
    uint32_t x;
    // Reads four bytes at any alignment, ignoring the size argument.
    memcpy(&x, key, sizeof x);
    x ^= x >> 16;
    x *= 0x45D9F3B;
    x ^= x >> 16;
    x *= 0x45D9F3B;
    x ^= x >> 16;
    return x;
}

int compare_int(const void* a, const void* b, int) {
    int32_t x, y;
    memcpy(&x, a, sizeof x);
    memcpy(&y, b, sizeof y);
    return x == y ? 0 : 1;
}
