// SPDX-License-Identifier: GPL-3.0-or-later
// What the listener hears, through OpenAL Soft's wave-file output measured with sox: the side a sound
// comes from, the maximum distance, local sounds, the volume and followed players.
#include "audio/sound.h"

#include "core/config.h"
#include "support/sox_stat.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// One output file for the whole process: OpenAL Soft reads its configuration once, and each test opens
// and closes the device, which rewrites the file.
std::string output_path() {
    static std::string path;
    if (path.empty()) {
        char pattern[] = "/tmp/gravelwing-sound-XXXXXX";
        std::string dir = mkdtemp(pattern);
        path = dir + "/out.wav";
        std::ofstream conf(dir + "/alsoft.conf");
        conf << "[general]\ndrivers=wave\nchannels=stereo\nsample-type=int16\nfrequency=44100\nhrtf="
                "false\ndither=false\n"
                "[wave]\nfile="
             << path << "\n";
        setenv("ALSOFT_CONF", (dir + "/alsoft.conf").c_str(), 1);
        static std::string remove_dir = dir;
        atexit([] { std::filesystem::remove_all(remove_dir); });
    }
    return path;
}

// sox's figures for one channel (1 left, 2 right) of the output file.
SoxStat measure(int channel) {
    return sox_stat(output_path(), channel);
}

int player_slot_connected = 1;
float player_slot_pos[3];

bool test_player(int player, float pos[3], float velocity[3]) {
    if (player != 7 || !player_slot_connected) return false;
    for (int i = 0; i < 3; i++) pos[i] = player_slot_pos[i], velocity[i] = 0;
    return true;
}

struct Output : ::testing::Test {
    const float listener[3] = {256, 30, 256};
    const float still[3] = {0, 0, 0};

    void SetUp() override {
        output_path();
        settings_defaults(&settings);
        sound_enabled = true;
        locked_array_create(&sound_sources, 256);
        sound_player_state = test_player;
        player_slot_connected = 1;
        sound_init();
        ASSERT_TRUE(sound_enabled) << "the wave-file output did not open";
        // Looking along +z (yaw 0, level): OpenAL's right is at × up = -x, so the left is +x.
        sound_update_listener(listener, still, 0.0f, float(M_PI / 2));
    }
    void TearDown() override {
        sound_shutdown();
        sound_player_state = nullptr;
        free(sound_sources.data);
        sound_sources.data = nullptr;
        sound_sources.count = sound_sources.capacity = 0;
    }
    // Runs the per-frame bookkeeping until every sound has ended, then closes the device so the file is
    // complete. False when they are still playing after a minute.
    bool finish() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (locked_array_size(&sound_sources) > 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            locked_array_update(&sound_sources, sound_update_source);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sound_shutdown();
        return true;
    }
};

} // namespace

TEST_F(Output, ShotTenBlocksLeftIsLouderOnTheLeft) {
    sound_create(0, &sound_weapon_shot[WEAPON_RIFLE], -1, listener[0] + 10, listener[1], listener[2]);
    EXPECT_EQ(locked_array_size(&sound_sources), 1);
    ASSERT_TRUE(finish());
    SoxStat left = measure(1), right = measure(2);
    EXPECT_GT(left.peak, 0.05);
    EXPECT_GT(left.rms, 2 * right.rms) << left.rms << " " << right.rms;
}

TEST_F(Output, BeyondTheMaximumDistanceIsSilent) {
    // Maximum distance 32: nothing at 40 blocks, something at 30.
    sound_create(0, &sound_footstep1, -1, listener[0], listener[1], listener[2] + 40);
    ASSERT_TRUE(finish());
    EXPECT_EQ(measure(1).peak, 0.0);
    EXPECT_EQ(measure(2).peak, 0.0);

    sound_init();
    sound_update_listener(listener, still, 0.0f, float(M_PI / 2));
    sound_create(0, &sound_footstep1, -1, listener[0], listener[1], listener[2] + 30);
    ASSERT_TRUE(finish());
    EXPECT_GT(measure(1).peak, 0.0);
}

TEST_F(Output, LocalSoundIsFullVolumeWhereverTheListenerIs) {
    sound_play_local(&sound_horn);
    ASSERT_TRUE(finish());
    SoxStat near_origin = measure(1);
    ASSERT_GT(near_origin.peak, 0.05);

    sound_init();
    const float far_away[3] = {5000, -300, 9000};
    sound_update_listener(far_away, still, 2.0f, 0.3f);
    sound_play_local(&sound_horn);
    ASSERT_TRUE(finish());
    SoxStat far = measure(1);
    EXPECT_NEAR(far.energy(), near_origin.energy(), near_origin.energy() * 0.02);
    EXPECT_NEAR(far.peak, near_origin.peak, near_origin.peak * 0.05);
}

TEST_F(Output, VolumeZeroSilencesEverythingAndTheConfigurationReachesIt) {
    sound_set_volume(0);
    sound_play_local(&sound_horn);
    sound_create(0, &sound_weapon_shot[WEAPON_RIFLE], -1, listener[0] + 3, listener[1], listener[2]);
    ASSERT_TRUE(finish());
    EXPECT_EQ(measure(1).peak, 0.0);
    EXPECT_EQ(measure(2).peak, 0.0);

    // A "vol" line read while the device is open sets the gain at once (the application's volume hook).
    sound_init();
    sound_set_volume(10);
    sound_play_local(&sound_horn);
    ASSERT_TRUE(finish());
    EXPECT_GT(measure(1).peak, 0.05);
    EXPECT_FALSE(sound_enabled); // closed: nothing plays or sets a gain any more
}

TEST_F(Output, FollowedPlayerMovesItsSoundAndAFreedSlotEndsIt) {
    // The horn starts at slot 7 and moves with it, in OpenAL units of 0.6 blocks.
    player_slot_pos[0] = 100, player_slot_pos[1] = 20, player_slot_pos[2] = 50;
    sound_play_at_player(&sound_horn, 7);
    ASSERT_EQ(locked_array_size(&sound_sources), 1);
    SoundSource& s = sound_sources.data[0];
    EXPECT_EQ(s.player, 7);
    EXPECT_EQ(s.local, 0);
    float at[3];
    alGetSource3f(s.source, AL_POSITION, &at[0], &at[1], &at[2]);
    EXPECT_FLOAT_EQ(at[0], 60.0f);
    EXPECT_FLOAT_EQ(at[2], 30.0f);
    player_slot_pos[0] = 200;
    ASSERT_FALSE(sound_update_source(s));
    alGetSource3f(s.source, AL_POSITION, &at[0], &at[1], &at[2]);
    EXPECT_FLOAT_EQ(at[0], 120.0f);
    EXPECT_FLOAT_EQ(at[1], 12.0f);

    // Once the slot is freed the source goes at the next update, though the horn is still sounding.
    player_slot_connected = 0;
    EXPECT_TRUE(sound_update_source(s));
    sound_sources.count = 0;

    // A slot nobody holds gives no sound at all.
    sound_play_at_player(&sound_horn, 8);
    EXPECT_EQ(locked_array_size(&sound_sources), 0);
}

TEST(SoundDisabled, NoPlayFunctionCreatesASource) {
    // What the game is left with when no device opened: every play function returns before OpenAL.
    locked_array_create(&sound_sources, 256);
    sound_enabled = false;
    sound_player_state = test_player;
    player_slot_connected = 1;
    const float pos[3] = {1, 2, 3};
    sound_play_local(&sound_horn);
    sound_play_at(&sound_horn, pos);
    sound_play_at_player(&sound_horn, 7);
    sound_set_volume(5);
    EXPECT_EQ(locked_array_size(&sound_sources), 0);
    sound_enabled = true;
    sound_player_state = nullptr;
    free(sound_sources.data);
    sound_sources.data = nullptr;
    sound_sources.capacity = 0;
}
