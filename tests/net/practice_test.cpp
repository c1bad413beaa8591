// SPDX-License-Identifier: GPL-3.0-or-later
// The "Practice" button's server: started beside the program, found answering, stopped.
#include "net/practice.h"

#include "core/file.h"
#include "core/process.h"
#include "net/ping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The practice server reads and writes relative to the client's working directory.
struct InScratchFolder {
    // An empty string means that the old directory could not be read; the destructor then stays
    // where it is.
    char saved[PATH_MAX];
    std::string dir;
    InScratchFolder() {
        // `mkdtemp` replaces the six X characters in place, so this must be a writable array.
        char templ[] = "/tmp/gravelwing-practiceXXXXXX";
        dir = mkdtemp(templ);
        if (!getcwd(saved, sizeof saved)) saved[0] = 0;
        EXPECT_EQ(chdir(dir.c_str()), 0);
        dir_create("logs");
    }
    ~InScratchFolder() {
        if (saved[0] && chdir(saved) != 0) ADD_FAILURE() << "cannot return to " << saved;
    }
};

// Any state other than starting ends the loop, so a failed start comes back as a value the caller
// can compare. There is no time limit here; the loop relies on `practice_poll` leaving the
// starting state.
int poll_until_settled() {
    while (practice_poll() == PRACTICE_STARTING) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return practice.state;
}

} // namespace

TEST(Practice, StartsBesideTheProgramAnswersAndStops) {
    char path[4096];
    ASSERT_TRUE(practice_server_path(path, sizeof path)) << "gravelwing-server beside the test program";
    InScratchFolder folder;
    ASSERT_TRUE(practice_start());
    EXPECT_EQ(practice.state, PRACTICE_STARTING);
    ASSERT_EQ(poll_until_settled(), PRACTICE_READY);
    EXPECT_EQ(std::string(practice.identifier), "oru://127.0.0.1:" + std::to_string(practice.port));
    // Kept in a local so that the same process can still be checked after the stop.
    pid_t pid = practice.pid;
    EXPECT_TRUE(process_running(pid));
    // Pressing the button again keeps the running server.
    EXPECT_TRUE(practice_start());
    EXPECT_EQ(practice.pid, pid);
    practice_stop();
    EXPECT_EQ(practice.state, PRACTICE_OFF);
    // Checked straight after the stop, so `practice_stop` must not return while the process is
    // still running.
    EXPECT_FALSE(process_running(pid));
    size_t length = 0;
    char* log = file_try_load(PRACTICE_LOG, &length);
    ASSERT_NE(log, nullptr);
    EXPECT_NE(std::string(log, length).find("Listening on 127.0.0.1:"), std::string::npos);
    free(log);
}
