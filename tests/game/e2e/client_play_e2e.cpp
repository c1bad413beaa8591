// SPDX-License-Identifier: GPL-3.0-or-later
// The real client, scripted by the driver, plays on the practice server: it downloads the map, flies the
// free camera, joins, falls onto the terrain and walks, and the server sees where it stopped. F5 and F9
// pressed through the window write a screenshot and the map.
#include "core/file.h"
#include "server/support/server_harness.h"
#include "support/x_keys.h"
#include "world/map.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Bounds each wait for a log line or a message; far above what a loaded machine needs (the whole test
// has 300 seconds), so only a fault reaches it.
constexpr double E2E_PATIENCE = 60;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A working directory with the resources linked in and config.ini copied, like the run script's.
std::string make_client_dir() {
    char pattern[] = "/tmp/gravelwing-e2e-XXXXXX";
    std::string dir = mkdtemp(pattern);
    fs::path resources = fs::path(GW_SOURCE_DIR) / "resources";
    for (const auto& entry : fs::directory_iterator(resources)) {
        fs::path target = fs::path(dir) / entry.path().filename();
        if (entry.path().filename() == "config.ini")
            fs::copy_file(entry.path(), target);
        else
            fs::create_symlink(entry.path(), target);
    }
    return dir;
}

struct ClientProcess {
    pid_t pid = -1;
    std::string dir, log_path;

    bool start(uint16_t port) {
        dir = make_client_dir();
        log_path = dir + "/client.out";
        std::string binary = GW_DRIVER_BINARY, address = "-oru://127.0.0.1:" + std::to_string(port);
        char* argv[] = {binary.data(), address.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        int failed = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        return failed == 0;
    }
    std::string log() const { return read_file(log_path); }
    // Waits for a log line containing `marker` and returns the rest of that line after it, or "" after
    // `seconds` or when the client ends. The observer, when given, is serviced meanwhile so the server's
    // updates to it never back up.
    std::string wait_line(const std::string& marker, double seconds, TestClient* observer = nullptr) {
        double deadline = harness_time() + seconds;
        while (harness_time() < deadline) {
            std::string text = log();
            size_t at = text.find(marker);
            size_t end = at == std::string::npos ? at : text.find('\n', at);
            if (end != std::string::npos)
                return text.substr(at + marker.size(), end - at - marker.size()) + " ";
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            if (observer)
                observer->pump(0.1);
            else
                usleep(100 * 1000);
        }
        return "";
    }
    ~ClientProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty() && !getenv("GW_KEEP_E2E")) fs::remove_all(dir);
    }
};

} // namespace

TEST(ClientPlay, JoinsWalksAndSavesScreenshotAndMap) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();

    // A spectator that watches the world updates the server sends about the driven player.
    TestClient observer;
    Joined joined;
    ASSERT_TRUE(harness_join(&observer, server.port, -1, "observer", &joined));

    ClientProcess client;
    ASSERT_TRUE(client.start(server.port));
    ASSERT_FALSE(client.wait_line("Connection to oru://127.0.0.1:", E2E_PATIENCE, &observer).empty())
        << client.log();
    ASSERT_FALSE(client.wait_line("DRIVER spectated to", E2E_PATIENCE, &observer).empty()) << client.log();
    float land[3], pos[3];
    unsigned driver_id;
    std::string landed = client.wait_line("DRIVER landed at ", E2E_PATIENCE, &observer);
    ASSERT_EQ(sscanf(landed.c_str(), "%f %f %f", &land[0], &land[1], &land[2]), 3) << client.log();
    std::string rest = client.wait_line("DRIVER rest ", E2E_PATIENCE, &observer);
    ASSERT_EQ(sscanf(rest.c_str(), "%f %f %f id %u", &pos[0], &pos[1], &pos[2], &driver_id), 4)
        << client.log();

    // It walked, and stands on solid ground of the server's map: feet 2.25 below the position.
    EXPECT_GT(std::hypot(pos[0] - land[0], pos[2] - land[2]), 2.0f);
    size_t length = 0;
    char* bytes = file_load(GW_SOURCE_DIR "/resources/maps/riverside.vxl", &length);
    VoxelMap served;
    ASSERT_EQ(voxelmap_create(&served, 512, 512, 64, bytes, length), 1);
    int feet = int(63 - pos[1] + 2.25f + 0.01f);
    if (feet == 63) feet = 62; // the bottom layer is water: its cell counts as the one above
    // Physics stands a player on the ground when any corner of its 0.9-block footprint is over a solid
    // cell: where the walk ends on a ledge, the centre hangs over air.
    bool supported = feet >= 63;
    for (float dx : {-0.45f, 0.45f})
        for (float dz : {-0.45f, 0.45f})
            supported = supported || voxelmap_is_solid(&served, int(pos[0] + dx), int(pos[2] + dz), feet);
    EXPECT_TRUE(supported) << rest << client.log();
    EXPECT_FALSE(voxelmap_is_solid(&served, int(pos[0]), int(pos[2]), feet - 1)) << rest << client.log();
    voxelmap_free(&served);

    // The server relays the position it received: a world update about the resting player agrees with
    // the client, up to the 0.2 blocks the state sync lets a resting player drift before it sends again.
    // Updates from while it walked are dropped; one still on its way may come first, so the wait ends at
    // the first that agrees.
    observer.discard(2);
    Message update;
    float seen[3] = {-1, -1, -1}, drift = -1;
    double deadline = harness_time() + E2E_PATIENCE;
    while (!(drift >= 0 && drift <= 0.2f + 1e-3f) &&
           observer.wait_for(2, &update, deadline - harness_time())) {
        size_t entry = update.payload.size() % 24 == 0 ? 24 : 25;
        for (size_t off = 0; off + entry <= update.payload.size(); off += entry) {
            bool by_slot = entry == 24;
            size_t id = by_slot ? off / 24 : update.payload[off];
            size_t base = by_slot ? off : off + 1;
            if (id != driver_id) continue;
            // Store coordinates on the wire: world = (x, 63 − z, y).
            seen[0] = payload_f32(update, base);
            seen[2] = payload_f32(update, base + 4);
            seen[1] = 63 - payload_f32(update, base + 8);
            drift =
                std::sqrt((seen[0] - pos[0]) * (seen[0] - pos[0]) + (seen[1] - pos[1]) * (seen[1] - pos[1]) +
                          (seen[2] - pos[2]) * (seen[2] - pos[2]));
        }
    }
    EXPECT_TRUE(drift >= 0 && drift <= 0.2f + 1e-3f) << seen[0] << " " << seen[1] << " " << seen[2];

    // F5: a screenshot of the window's size, opaque.
    ASSERT_TRUE(press_key(client.pid, "F5"));
    char shot[64] = "";
    ASSERT_EQ(sscanf(client.wait_line("Saved screenshot as ", E2E_PATIENCE).c_str(), "%63s", shot), 1)
        << client.log();
    std::vector<unsigned char> image;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(image, w, h, client.dir + "/" + shot), 0u);
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
    bool opaque = true;
    for (size_t i = 3; i < image.size(); i += 4) opaque = opaque && image[i] == 255;
    EXPECT_TRUE(opaque);
    // Top row first: looking level, the top of the picture is the sky in the server's fog colour
    // (80E8FF by default), the bottom is the ground at the player's feet.
    auto near_sky = [&](size_t row) {
        const unsigned char* p = &image[row * w * 4 + (w / 2) * 4];
        return std::abs(p[0] - 0x80) <= 3 && std::abs(p[1] - 0xE8) <= 3 && std::abs(p[2] - 0xFF) <= 3;
    };
    EXPECT_TRUE(near_sky(0));
    EXPECT_FALSE(near_sky(h - 1));

    // F9: the map as the client holds it, byte for byte the canonical file the server sent.
    ASSERT_TRUE(press_key(client.pid, "F9"));
    char saved[64] = "";
    ASSERT_EQ(sscanf(client.wait_line("Saved map as ", E2E_PATIENCE).c_str(), "%63s", saved), 1)
        << client.log();
    std::string exported = read_file(client.dir + "/" + saved);
    std::string original = read_file(GW_SOURCE_DIR "/resources/maps/riverside.vxl");
    EXPECT_EQ(exported.size(), original.size());
    EXPECT_TRUE(exported == original);
    free(bytes);
}
