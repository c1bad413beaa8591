// SPDX-License-Identifier: GPL-3.0-or-later
// The background thread: jobs in order off the calling thread, their reports back on it.
#include "core/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(Background, JobsRunInOrderElsewhereAndReportOnTheCaller) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> order; // touched by the jobs, one after another, then read after the drain
    std::vector<int> reports;
    std::atomic<bool> elsewhere{true};
    for (int i = 0; i < 5; i++)
        background_run(
            [&, i] {
                elsewhere = elsewhere && std::this_thread::get_id() != caller;
                order.push_back(i);
            },
            [&, i] {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                reports.push_back(i);
            });
    background_run([] {}); // a job without a report
    background_drain();
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(reports, (std::vector<int>{0, 1, 2, 3, 4}));
    background_finish(); // nothing left to report
    EXPECT_EQ(reports.size(), 5u);
}
