// SPDX-License-Identifier: GPL-3.0-or-later
// What a person hears: the real client on the practice server, played through its window with xdotool,
// with OpenAL Soft writing the mix to a WAV file that sox measures. Walking gives footsteps, standing is
// silent, and after the volume keys take it to 0 walking is silent too; a rifle shot sounds at the
// listener; without an audio device a whole match still plays, silently.
#include "server/support/server_harness.h"
#include "support/client_process.h"
#include "support/sox_stat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Bounds every wait for an event; far above what a loaded machine needs.
constexpr double PATIENCE = 60;

// A folder for OpenAL Soft's configuration and output, removed at the end.
struct Scratch {
    std::string dir;
    Scratch() {
        char pattern[] = "/tmp/gravelwing-sound-e2e-XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "";
    }
    ~Scratch() {
        std::error_code ignored;
        if (!dir.empty() && !::testing::Test::HasFailure()) std::filesystem::remove_all(dir, ignored);
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
};

// The position of the last "Player N: position (x, y, z)" line after byte `from`.
bool last_position(const std::string& log, size_t from, float out[3]) {
    const std::string prefix = ": position ";
    bool found = false;
    for (size_t at = log.find(prefix, from); at != std::string::npos; at = log.find(prefix, at + 1)) {
        if (log.find('\n', at) == std::string::npos) break; // a line still being written
        found |= sscanf(log.c_str() + at + prefix.size(), "(%f, %f, %f)", &out[0], &out[1], &out[2]) == 3;
    }
    return found;
}

// Joins team 0 with the rifle through the team and weapon screens, as a person does: the window has
// the keyboard focus before the keys go to it, as the other played-through-the-window tests make sure.
bool join(ClientProcess& client, const ServerProcess& server) {
    return client.wait_log("map data was ", 120) && client.xdotool("windowraise %1 windowfocus --sync %1") &&
           client.xdotool("key --window %1 1") && client.xdotool("key --window %1 1") &&
           server.wait_log("joined as 'DEV_CLIENT'", PATIENCE);
}

// Holds `key` until the server has seen the player walk more than a block from where it last saw it,
// which it can only do on the ground; returns the time of that sighting, or a negative value.
double walk_until_seen(ClientProcess& client, const ServerProcess& server, const char* key = "w") {
    float start[3], now[3];
    double deadline = harness_time() + PATIENCE;
    while (!last_position(server.log(), 0, start)) {
        if (harness_time() > deadline) return -1;
        server.wait_log("\n", 0.05, server.log().size());
    }
    if (!client.xdotool(std::string("keydown --window %1 ") + key)) return -1;
    while (harness_time() < deadline) {
        if (last_position(server.log(), 0, now) && std::hypot(now[0] - start[0], now[1] - start[1]) > 1.0f)
            return harness_time();
        server.wait_log("\n", 0.05, server.log().size());
    }
    return -1;
}

// OpenAL Soft configured to write the mix, as plain 16-bit stereo, to `wav`.
std::string wave_output(const Scratch& scratch, const std::string& wav) {
    return scratch.write("alsoft.conf", "[general]\ndrivers=wave\nchannels=stereo\nsample-type=int16\n"
                                        "hrtf=false\ndither=false\n[wave]\nfile=" +
                                            wav + "\n");
}

// Waits until the last half second of the output is silent (the sounds of the join and the fall have
// ended); returns how much output was written then, in seconds, or a negative value after PATIENCE.
double wait_quiet(const std::string& wav) {
    double deadline = harness_time() + PATIENCE;
    while (harness_time() < deadline) {
        SoxStat whole = sox_stat(wav);
        if (whole.seconds > 1 && sox_stat(wav, 0, whole.seconds - 0.5, 0.5).peak < 0.001)
            return whole.seconds;
        usleep(50 * 1000);
    }
    return -1;
}

// Waits until the output holds `seconds` of sound; false after PATIENCE.
bool wait_written(const std::string& wav, double seconds) {
    double deadline = harness_time() + PATIENCE;
    while (harness_time() < deadline) {
        if (sox_stat(wav).seconds >= seconds) return true;
        usleep(50 * 1000);
    }
    return false;
}

} // namespace

TEST(SoundPlay, FootstepsWhileWalkingSilenceWhileStandingAndAtVolumeZero) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    Scratch scratch;
    std::string wav = scratch.dir + "/out.wav";
    std::string conf = wave_output(scratch, wav);
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port, {"ALSOFT_CONF=" + conf}));
    ASSERT_TRUE(join(client, server)) << server.log() << client.log();

    // Every moment is taken from the output itself (how much of it is written), never from the wall
    // clock: on a loaded machine the mixer may write late, and the file is then behind the clock.
    ASSERT_GT(walk_until_seen(client, server), 0) << server.log();
    double walk_from = sox_stat(wav).seconds;
    ASSERT_TRUE(wait_written(wav, walk_from + 3.0)) << client.log();
    ASSERT_TRUE(client.xdotool("keyup --window %1 w"));
    double walk_to = sox_stat(wav).seconds;
    // Walking: a footstep every half second.
    SoxStat walk = sox_stat(wav, 0, walk_from, walk_to - walk_from);

    // Standing: the last step dies away within a few seconds of the output, then all stays silent.
    double quiet = wait_quiet(wav);
    ASSERT_GT(quiet, 0) << client.log();
    EXPECT_LT(quiet - walk_to, 4.0) << "footsteps went on after the player stopped";
    ASSERT_TRUE(wait_written(wav, quiet + 2.0));
    SoxStat stand = sox_stat(wav, 0, quiet, 2.0);

    // Keypad minus ten times from the shipped volume 10; once the output is quiet at volume 0 the
    // player walks back the way it came, unheard.
    for (int i = 0; i < 10; i++) ASSERT_TRUE(client.xdotool("key --window %1 KP_Subtract"));
    ASSERT_TRUE(client.wait_log("Volume: 0", PATIENCE)) << client.log();
    double muted = wait_quiet(wav);
    ASSERT_GT(muted, 0) << client.log();
    ASSERT_GT(walk_until_seen(client, server, "s"), 0) << server.log();
    double mute_walk_from = sox_stat(wav).seconds;
    ASSERT_TRUE(wait_written(wav, mute_walk_from + 2.0));
    ASSERT_TRUE(client.xdotool("keyup --window %1 s"));
    double mute_to = sox_stat(wav).seconds;
    SoxStat mute = sox_stat(wav, 0, muted, mute_to - muted);
    printf("walking: rms %.4f peak %.4f; standing: peak %.6f; muted walk: peak %.6f\n", walk.rms, walk.peak,
           stand.peak, mute.peak);
    EXPECT_GT(walk.rms, 0.005) << "walking " << walk.rms << " standing " << stand.rms;
    EXPECT_LT(stand.peak, 0.001) << "walking " << walk.rms << " standing " << stand.rms;
    EXPECT_LT(mute.peak, 0.001) << "walking at volume 0: rms " << mute.rms;
}

TEST(SoundPlay, ARifleShotSoundsAtTheListener) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    Scratch scratch;
    std::string wav = scratch.dir + "/out.wav";
    std::string conf = wave_output(scratch, wav);
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port, {"ALSOFT_CONF=" + conf}));
    ASSERT_TRUE(join(client, server)) << server.log() << client.log();
    std::string log = server.log();
    size_t line = log.rfind("Player ", log.find("joined as 'DEV_CLIENT'"));
    std::string me = "Player " + std::to_string(atoi(log.c_str() + line + 7));
    ASSERT_GT(wait_quiet(wav), 0) << client.log();

    // One click: pressed until the server has seen the trigger pulled, then released. Whatever the
    // output holds after this point was mixed after the click.
    double fired = sox_stat(wav).seconds;
    size_t from = server.log().size();
    ASSERT_TRUE(client.xdotool("mousedown --window %1 1"));
    ASSERT_TRUE(server.wait_log(me + ": fire bits 1", PATIENCE, from)) << server.log().substr(from);
    ASSERT_TRUE(client.xdotool("mouseup --window %1 1"));
    ASSERT_TRUE(server.wait_log(me + ": fire bits 0", PATIENCE, from)) << server.log().substr(from);
    // What the shot sounded like, once it has had time to end: the output between the click and the
    // quiet after it.
    SoxStat sample = sox_stat(GW_SOURCE_DIR "/resources/wav/semishoot.wav");
    ASSERT_GT(sample.seconds, 0);
    double after = wait_quiet(wav);
    ASSERT_GT(after, 0);
    SoxStat shot = sox_stat(wav, 0, fired, after - fired);
    // R then reloads from the clip the shot left: proof that exactly the one shot was fired.
    from = server.log().size();
    ASSERT_TRUE(client.xdotool("key --window %1 r"));
    EXPECT_TRUE(server.wait_log(me + " reloads with 9 in the clip", PATIENCE, from))
        << server.log().substr(from);

    printf("shot: energy %.5f peak %.3f; the file: energy %.5f peak %.3f\n", shot.energy(), shot.peak,
           sample.energy(), sample.peak);
    // A sound at the listener reaches both channels, each about 3 dB below the file.
    EXPECT_GT(shot.peak, 0.4 * sample.peak);
    EXPECT_GT(shot.energy(), 0.2 * sample.energy());
    EXPECT_LT(shot.energy(), 2.0 * sample.energy());
}

TEST(SoundPlay, WithoutAnAudioDeviceAWholeMatchPlaysSilently) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    Scratch scratch;
    // Names no driver that exists, so no device can open.
    std::string conf = scratch.write("alsoft.conf", "[general]\ndrivers=none\n");
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port, {"ALSOFT_CONF=" + conf}));
    ASSERT_TRUE(join(client, server)) << server.log() << client.log();
    EXPECT_NE(client.log().find("Could not open sound device!"), std::string::npos) << client.log();

    // It walks (footsteps would be played now), then leaves the match and stays up.
    ASSERT_GT(walk_until_seen(client, server), 0) << server.log();
    ASSERT_TRUE(client.xdotool("keyup --window %1 w"));
    ASSERT_TRUE(client.xdotool("key --window %1 Escape"));
    ASSERT_TRUE(client.xdotool("key --window %1 y"));
    ASSERT_TRUE(server.wait_log("'DEV_CLIENT' left", PATIENCE)) << server.log();
    EXPECT_TRUE(client.running());
}
