// SPDX-License-Identifier: GPL-3.0-or-later
// client_process.cpp -- the real client binary as a child process in a throw-away working directory
#include "support/client_process.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs the client binary in a temporary folder and drives it from outside. The constructor lays
// out the folder, a start call spawns the process there, and its output collects in one log file
// that the waiting methods poll. Input goes to a window looked up by process id, so it needs a
// started client. Methods that send input and wait for the answer note the log's length first, so
// that older lines cannot satisfy the wait.
extern char** environ;

namespace fs = std::filesystem;

namespace {

double seconds_now() {
    using namespace std::chrono;
    // The steady clock keeps deadlines right when the system time is changed during a wait.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The shipped config.ini has no name; the tests' player is "DEV_CLIENT" (a name that still counts as
// unchosen, so a client started on its browser asks for one first).
void copy_config(const fs::path& from, const fs::path& to, std::error_code& error) {
    std::ifstream in(from, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string config = text.str();
    // The newline in the pattern ties the match to the start of a line. Replacing from at + 1 up
    // to the next CR or LF keeps both line endings; on a last line without one, the count is cut
    // at the end of the text.
    size_t at = config.find("\nname ");
    if (at != std::string::npos) {
        size_t end = config.find_first_of("\r\n", at + 1);
        config.replace(at + 1, end - at - 1, "name = DEV_CLIENT");
    }
    std::ofstream out(to, std::ios::binary);
    out << config;
    // A failed open also leaves the stream in a failed state, so it is reported here too.
    if (!out) error = std::make_error_code(std::errc::io_error);
}

} // namespace

ClientProcess::ClientProcess() {
    char pattern[] = "/tmp/gravelwing-client-XXXXXX";
    // mkdtemp writes the final name into its argument, hence the writable array. An empty `dir`
    // marks failure, and the destructor then removes nothing.
    const char* made = mkdtemp(pattern);
    dir = made ? made : "";
    log_path = dir + "/client.log";
    if (dir.empty()) return;
    for (const auto& entry : fs::directory_iterator(fs::path(GW_SOURCE_DIR) / "resources")) {
        fs::path target = fs::path(dir) / entry.path().filename();
        std::error_code error;
        // The menus write config.ini, so it is a copy; everything else is shared.
        if (entry.path().filename() == "config.ini")
            copy_config(entry.path(), target, error);
        else
            fs::create_symlink(entry.path(), target, error);
        if (error) ADD_FAILURE() << "cannot lay out " << target << ": " << error.message();
    }
}

ClientProcess::~ClientProcess() {
    // A reaped or never started client has pid -1, which kill would take as every process it may
    // signal. The waitpid after SIGKILL collects the child so that no zombie stays behind.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (!dir.empty() && !::testing::Test::HasFailure()) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
}

bool ClientProcess::start(const std::string& binary, uint16_t port,
                          const std::vector<std::string>& environment) {
    return start_with(binary, {"-oru://127.0.0.1:" + std::to_string(port)}, environment);
}

bool ClientProcess::start_with(const std::string& binary, std::vector<std::string> args,
                               const std::vector<std::string>& environment) {
    // argv needs writable strings, so it points into this copy and into `args`, which is taken by
    // value; both outlive the spawn call.
    std::string program = binary;
    std::vector<char*> argv = {program.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error becomes a duplicate of this descriptor, so both streams share one file in the
    // order written.
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The folder changes before the program is executed, so a relative `binary` would be looked up
    // from `dir`.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // The extra entries come first, so they win over the test's own of the same name.
    std::vector<char*> env;
    for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; *entry; entry++) env.push_back(*entry);
    env.push_back(nullptr);
    // posix_spawn returns an error number instead of -1, so 0 is the only success. After a failure
    // the pid it leaves is not usable and is reset below.
    bool ok = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) pid = -1;
    return ok;
}

std::string ClientProcess::log() const {
    std::ifstream in(log_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ClientProcess::running() {
    if (pid <= 0) return false;
    // With WNOHANG the call returns 0 while the client lives and its pid once it has ended.
    // Setting pid to -1 then stops further waits, so `exit_status` keeps its value.
    if (waitpid(pid, &exit_status, WNOHANG) == pid) pid = -1;
    return pid > 0;
}

bool ClientProcess::wait_log(const std::string& text, double seconds, size_t from) {
    double deadline = seconds_now() + seconds;
    while (seconds_now() < deadline) {
        std::string all = log();
        // The log is searched before the process is checked, so text already written counts even
        // if the client has since ended. The size test makes even an empty `text` wait for new
        // output.
        if (all.size() > from && all.find(text, from) != std::string::npos) return true;
        if (!running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool ClientProcess::find_window() {
    if (!window.empty()) return true;
    // Found once by process, through the helper that skips windows other tests close meanwhile.
    std::string lookup =
        std::string("python3 ") + GW_SOURCE_DIR + "/tests/support/xwindow.py id " + std::to_string(pid);
    FILE* out = popen(lookup.c_str(), "r");
    char id[32] = "";
    // Converting to a number and back drops the trailing newline, which would otherwise split the
    // commands built from the id. Output that is not a number becomes "0" and is treated as not
    // found, so the next call looks again.
    if (out && fgets(id, sizeof id, out)) window = std::to_string(strtoul(id, nullptr, 10));
    if (out) pclose(out);
    if (window.empty() || window == "0") {
        window.clear();
        return false;
    }
    return true;
}

bool ClientProcess::screenshot(std::vector<unsigned char>* rgba, unsigned* w, unsigned* h, double seconds,
                               const std::string& keys) {
    // Measured before the keys are sent, so the line of an earlier screenshot is not taken for
    // this one.
    size_t from = log().size();
    const std::string marker = "Saved screenshot as ";
    if (!xdotool(keys) || !wait_log(marker, seconds, from)) return false;
    std::string text = log();
    size_t at = text.find(marker, from) + marker.size();
    // The name ends at the first space or newline: "Saved screenshot as a.png\n" gives "a.png",
    // which is then read from the client's folder.
    std::string name = text.substr(at, text.find_first_of(" \n", at) - at);
    rgba->clear();
    return lodepng::decode(*rgba, *w, *h, dir + "/" + name) == 0;
}

bool ClientProcess::key(const std::string& name) {
    if (!find_window()) return false;
    std::string command = std::string("python3 ") + GW_SOURCE_DIR + "/tests/support/xwindow.py window-key " +
                          window + " " + name + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

bool ClientProcess::xdotool(const std::string& command) {
    if (!find_window()) return false;
    std::string line = command;
    // Replaces each "%1", as in "windowraise %1 windowfocus --sync %1". The id holds only digits,
    // so searching again from the same position cannot match inside it.
    for (size_t at = line.find("%1"); at != std::string::npos; at = line.find("%1", at))
        line.replace(at, 2, window);
    return system(("xdotool " + line + " >/dev/null 2>&1").c_str()) == 0;
}

bool ClientProcess::answer_name_box(const std::string& name) {
    if (!wait_log("First run: asking for a player name", 60)) return false;
    // Keys reach only a window on the screen; typing goes through the keyboard into the focused one,
    // as a person types.
    std::string visible =
        "timeout 60 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " >/dev/null 2>&1";
    if (system(visible.c_str()) != 0 || !xdotool("windowraise %1 windowfocus --sync %1")) return false;
    size_t from = log().size();
    // Sixteen BackSpaces delete at most sixteen characters, so a longer offered name would keep
    // its start. With an empty `name` both commands are skipped and Return accepts the offer.
    if (!name.empty() &&
        !(xdotool("key --delay 10 --repeat 16 BackSpace") && xdotool("type --delay 10 '" + name + "'")))
        return false;
    return xdotool("key Return") && wait_log("Player name set to '", 30, from);
}
