// client_process.h -- the scripted client started in its own working directory, and its log lines
#pragma once

#include "server/support/server_harness.h"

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

namespace e2e {

namespace fs = std::filesystem;

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A working directory with the resources linked in and config.ini copied, like the run script's.
inline std::string make_client_dir() {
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

    // `environment`: extra "NAME=value" entries for the client, on top of the test's own.
    bool start(uint16_t port, const std::vector<std::string>& environment = {}) {
        dir = make_client_dir();
        std::vector<char*> env;
        for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
        for (char** e = environ; *e; e++) env.push_back(*e);
        env.push_back(nullptr);
        log_path = dir + "/client.out";
        std::string binary = GW_DRIVER_BINARY, address = "-oru://127.0.0.1:" + std::to_string(port);
        char* argv[] = {binary.data(), address.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        int failed = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, env.data());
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

} // namespace e2e
