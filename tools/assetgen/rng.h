// SPDX-License-Identifier: GPL-3.0-or-later
// rng.h -- a small seeded generator, so every generated asset is the same on every run
#pragma once

#include <cstdint>

struct Rng {
    uint64_t state;

    /// The next 32 random bits (xorshift64*).
    uint32_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return uint32_t((state * 2685821657736338717ull) >> 32);
    }

    /// Uniform in [0, 1).
    float unit() { return (next() >> 8) * (1.0f / 16777216.0f); }

    /// Uniform in [-1, 1).
    float signed_unit() { return unit() * 2 - 1; }
};
