// What the real client, scripted by the driver, sounds like on the practice server: OpenAL Soft writes
// the mix to a WAV file and sox measures it. Walking gives footsteps, standing is silent; without an
// audio device the game still runs and plays nothing.
#include "game/e2e/client_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using e2e::ClientProcess;

namespace {

struct Scratch {
    std::string dir;
    Scratch() {
        char pattern[] = "/tmp/gravelwing-sound-e2e-XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Scratch() {
        if (!getenv("GW_KEEP_E2E")) e2e::fs::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
};

// sox's figures for a stretch of the file (seconds from its start), both channels mixed.
struct Stretch {
    double length = -1, rms = -1, peak = -1;
};

Stretch measure(const std::string& wav, double from = 0, double seconds = -1) {
    std::string cmd = "sox " + wav + " -n";
    if (seconds > 0) cmd += " trim " + std::to_string(from) + " " + std::to_string(seconds);
    cmd += " stat 2>&1";
    Stretch s;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return s;
    char line[256];
    while (fgets(line, sizeof line, p)) {
        sscanf(line, "Length (seconds): %lf", &s.length);
        sscanf(line, "RMS amplitude: %lf", &s.rms);
        sscanf(line, "Maximum amplitude: %lf", &s.peak);
    }
    pclose(p);
    return s;
}

bool wait_exit(ClientProcess* client, double seconds) {
    double deadline = harness_time() + seconds;
    while (harness_time() < deadline) {
        int status;
        if (waitpid(client->pid, &status, WNOHANG) == client->pid) {
            client->pid = -1;
            return true;
        }
        usleep(50 * 1000);
    }
    return false;
}

} // namespace

TEST(ClientSound, FootstepsWhileWalkingSilenceWhileStanding) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    Scratch scratch;
    std::string wav = scratch.dir + "/out.wav";
    std::string conf =
        scratch.write("alsoft.conf", "[general]\ndrivers=wave\nchannels=stereo\nsample-type=int16\n"
                                     "hrtf=false\ndither=false\n[wave]\nfile=" +
                                         wav + "\n");
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(server.port, {"ALSOFT_CONF=" + conf, "GW_DRIVER_QUIT=1"}));

    double walking = 0, stopped = 0, quit = 0;
    ASSERT_EQ(sscanf(client.wait_line("DRIVER walking at ", 120).c_str(), "%lf", &walking), 1)
        << client.log();
    ASSERT_EQ(sscanf(client.wait_line("DRIVER stopped at ", 30).c_str(), "%lf", &stopped), 1) << client.log();
    ASSERT_EQ(sscanf(client.wait_line("DRIVER quit at ", 30).c_str(), "%lf", &quit), 1) << client.log();
    int most = -1;
    ASSERT_EQ(sscanf(client.wait_line("DRIVER sounds at most ", 5).c_str(), "%d", &most), 1);
    EXPECT_GE(most, 1);
    // Closing the window ends the client, which closes the device and so completes the file.
    ASSERT_TRUE(wait_exit(&client, 30)) << client.log();

    // The file runs in real time up to the close, moments after the quit: its times are counted back
    // from its end.
    Stretch whole = measure(wav);
    ASSERT_GT(whole.length, quit - walking) << client.log();
    auto at = [&](double t) { return whole.length - (quit - t); };
    // Walking: the first step waits for speed, then one comes every half second.
    Stretch walk = measure(wav, at(walking + 0.5), stopped - walking - 0.5);
    // Standing: after the last step has died away.
    Stretch stand = measure(wav, at(stopped + 1.0), quit - stopped - 1.3);
    EXPECT_GT(walk.rms, 0.005) << "walking " << walk.rms << " standing " << stand.rms;
    EXPECT_LT(stand.peak, 0.001) << "walking " << walk.rms << " standing " << stand.rms;
}

TEST(ClientSound, WithoutAnAudioDeviceTheGameRunsSilently) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    Scratch scratch;
    // Names no driver that exists, so no device can open.
    std::string conf = scratch.write("alsoft.conf", "[general]\ndrivers=none\n");
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(server.port, {"ALSOFT_CONF=" + conf}));

    ASSERT_FALSE(client.wait_line("DRIVER rest ", 120).empty()) << client.log();
    int most = -1;
    ASSERT_EQ(sscanf(client.wait_line("DRIVER sounds at most ", 5).c_str(), "%d", &most), 1);
    EXPECT_EQ(most, 0);
    EXPECT_NE(client.log().find("Could not open sound device!"), std::string::npos);
}
