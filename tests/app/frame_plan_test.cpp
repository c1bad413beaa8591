// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed-tick and effect-step accounting of the frame loop.
#include "app/main_loop.h"

#include <gtest/gtest.h>

TEST(FramePlan, FiveMillisecondFrames) {
    FrameClock clock;
    int ticks = 0;
    for (int frame = 0; frame < 12; frame++) {
        FramePlan plan = frame_plan(&clock, 0.005);
        EXPECT_EQ(plan.steps, 1);
        EXPECT_FLOAT_EQ(plan.step, 0.005f);
        EXPECT_LE(plan.ticks, 1);
        ticks += plan.ticks;
    }
    EXPECT_EQ(ticks, 3); // 60 ms: a tick every third or fourth frame
}

TEST(FramePlan, LongStallRunsWholeTicksAndCarriesTheRest) {
    FrameClock clock;
    FramePlan plan = frame_plan(&clock, 10 * TICK + 0.004);
    EXPECT_EQ(plan.ticks, 10);
    EXPECT_EQ(plan.steps, 10);
    EXPECT_FLOAT_EQ(plan.step, TICK_F);
    EXPECT_NEAR(clock.tick_accumulator, 0.004, 1e-9);
    EXPECT_NEAR(clock.step_accumulator, 0.004, 1e-9);
}

TEST(FramePlan, FirstFrameSimulatesTheWholeStartUp) {
    FrameClock clock;
    FramePlan plan = frame_plan(&clock, 2.5); // last_time starts at 0
    EXPECT_NEAR(plan.ticks, 150, 1);          // 2.5 s of 1/60 s ticks, up to rounding of the last one
    EXPECT_EQ(plan.steps, plan.ticks);
}

TEST(FramePlan, ZeroFrameTimeDoesNotSpin) {
    FrameClock clock;
    frame_plan(&clock, 0.003);
    FramePlan plan = frame_plan(&clock, 0.0);
    EXPECT_EQ(plan.ticks, 0);
    EXPECT_EQ(plan.steps, 0);
    plan = frame_plan(&clock, 0.003); // the owed time is consumed by the next real frame
    EXPECT_EQ(plan.steps, 1);
}
