// SPDX-License-Identifier: GPL-3.0-or-later
// Every sound file the client loads is mono 16-bit PCM, audible, click-free and of a plausible length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"

namespace {

// Result of read_wav: ok turns true only once a data chunk has been read after a format chunk; on
// failure, error holds the reason for the test's message.
struct Wav {
    bool ok = false;
    std::string error;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;

    // Counts every stored value, so this is the playing time only for one channel; a rate of 0
    // gives 0 instead of a division by zero.
    double seconds() const { return rate ? double(samples.size()) / rate : 0; }
};

Wav read_wav(const std::string& name) {
    Wav w;
    size_t length = 0;
    std::string path = std::string(GW_SOURCE_DIR) + "/resources/wav/" + name + ".wav";
    char* data = file_try_load(path.c_str(), &length);
    if (!data) {
        w.error = "missing";
        return w;
    }
    // The length check comes first so that the reads after it stay inside the buffer. The stated
    // size leaves out the 8 bytes of the tag and the size itself: a 44-byte file must state 36.
    if (length < 12 || memcmp(data, "RIFF", 4) || memcmp(data + 8, "WAVE", 4) ||
        read_le32(data, 4) != length - 8) {
        w.error = "not a RIFF WAVE file of its stated length";
        free(data);
        return w;
    }
    // Data counts only after a format chunk; a data chunk that comes earlier is skipped like an
    // unknown one.
    bool have_format = false;
    for (size_t pos = 12; pos + 8 <= length;) {
        uint32_t size = read_le32(data, pos + 4);
        if (pos + 8 + size > length) {
            w.error = "chunk runs past the end";
            break;
        }
        // The bit depth ends at byte 16 of the chunk body, so a shorter chunk cannot hold all the
        // fields.
        if (!memcmp(data + pos, "fmt ", 4) && size >= 16) {
            w.format = read_le16(data, pos + 8), w.channels = read_le16(data, pos + 10);
            w.rate = read_le32(data, pos + 12), w.bits = read_le16(data, pos + 22);
            have_format = true;
        } else if (!memcmp(data + pos, "data", 4) && have_format) {
            // Reads pairs of bytes as 16-bit values whatever the format says, which is why the
            // caller checks bits. A lone last byte is dropped: size 5 gives two samples.
            for (uint32_t i = 0; i + 1 < size; i += 2)
                w.samples.push_back(int16_t(read_le16(data, pos + 8 + i)));
            w.ok = true;
        }
        // RIFF pads chunks to an even length without counting the pad byte: size 5 moves on by 14.
        pos += 8 + size + (size & 1);
    }
    // Keeps a more precise reason set in the loop.
    if (!w.ok && w.error.empty()) w.error = "no format and data chunks";
    free(data);
    return w;
}

// Names carry no folder or extension, as read_wav adds both; both bounds are inclusive.
struct SoundLength {
    const char* name;
    double min_seconds, max_seconds;
};

// Every sound the client loads, with the length a player expects of it.
const SoundLength SOUNDS[] = {
    {"footstep1", 0.08, 0.4},     {"footstep2", 0.08, 0.4},
    {"footstep3", 0.08, 0.4},     {"footstep4", 0.08, 0.4},
    {"wade1", 0.15, 0.6},         {"wade2", 0.15, 0.6},
    {"wade3", 0.15, 0.6},         {"wade4", 0.15, 0.6},
    {"jump", 0.1, 0.5},           {"land", 0.1, 0.6},
    {"waterjump", 0.2, 0.8},      {"waterland", 0.2, 1.0},
    {"explode", 1.0, 3.5},        {"waterexplode", 0.8, 3.0},
    {"grenadebounce", 0.05, 0.5}, {"pin", 0.1, 0.8},
    {"fallhurt", 0.2, 1.0},       {"pickup", 0.2, 1.0},
    {"horn", 0.8, 3.0},           {"semishoot", 0.3, 1.5},
    {"semireload", 0.8, 3.0},     {"smgshoot", 0.1, 0.6},
    {"smgreload", 0.8, 3.0},      {"shotgunshoot", 0.4, 1.8},
    {"shotgunreload", 0.15, 0.5}, {"cock", 0.15, 0.8},
    {"hitground", 0.08, 0.5},     {"hitplayer", 0.08, 0.5},
    {"build", 0.05, 0.4},         {"woosh", 0.15, 0.6},
    {"whack", 0.08, 0.5},         {"death", 0.4, 1.5},
    {"beep1", 0.08, 0.4},         {"beep2", 0.15, 0.8},
    {"switch", 0.05, 0.4},        {"empty", 0.05, 0.3},
    {"intro", 1.0, 4.0},          {"debris", 0.5, 2.0},
    {"bounce", 0.05, 0.4},        {"impact", 0.08, 0.5},
};

TEST(Sounds, EveryFileIsMonoPcmAudibleAndOfPlausibleLength) {
    for (const SoundLength& s : SOUNDS) {
        SCOPED_TRACE(s.name);
        Wav w = read_wav(s.name);
        ASSERT_TRUE(w.ok) << w.error;
        EXPECT_EQ(w.format, 1);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.bits, 16);
        EXPECT_GE(w.rate, 22050u);
        EXPECT_GE(w.seconds(), s.min_seconds);
        EXPECT_LE(w.seconds(), s.max_seconds);
        int peak = 0;
        // Widened to int first, so -32768 gives 32768, which int16_t cannot hold.
        for (int16_t v : w.samples) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 32767 * 0.3) << "too quiet to hear";
        // Starting or stopping away from zero clicks.
        ASSERT_FALSE(w.samples.empty());
        EXPECT_LT(std::abs(w.samples.front()), 100);
        EXPECT_LT(std::abs(w.samples.back()), 100);
    }
}

// The length ranges in SOUNDS overlap (smgshoot may last 0.6 s, semishoot only 0.3 s), so they
// alone do not prove this order.
TEST(Sounds, TheThreeGunshotsAreDistinct) {
    Wav semi = read_wav("semishoot"), smg = read_wav("smgshoot"), shotgun = read_wav("shotgunshoot");
    ASSERT_TRUE(semi.ok && smg.ok && shotgun.ok);
    // The bigger the gun, the longer its report rings.
    EXPECT_LT(smg.seconds(), semi.seconds());
    EXPECT_LT(semi.seconds(), shotgun.seconds());
    EXPECT_NE(semi.samples, smg.samples);
}

} // namespace
