#include <gtest/gtest.h>

#include "TickSchedule.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const TickClock::time_point t0 = TickClock::time_point() + std::chrono::hours(1);

TEST(DeadlineTicker, FiresOnEachDeadlineAndNotBefore)
{
    DeadlineTicker ticker(milliseconds(2));
    ticker.Start(t0);
    EXPECT_FALSE(ticker.Due(t0 + microseconds(1999)));
    EXPECT_TRUE(ticker.Due(t0 + milliseconds(2)));
    EXPECT_FALSE(ticker.Due(t0 + milliseconds(3)));
    EXPECT_TRUE(ticker.Due(t0 + microseconds(4100)));   // a little late
    EXPECT_EQ(ticker.Next(), t0 + milliseconds(6));    // the deadlines stay absolute
    EXPECT_EQ(ticker.Skipped(), 0);
}

TEST(DeadlineTicker, SkipsDeadlinesThatHavePassedInsteadOfCatchingUp)
{
    DeadlineTicker ticker(milliseconds(2));
    ticker.Start(t0);
    // The thread wakes 9.5 ms late: one tick runs, the four other passed deadlines are dropped.
    EXPECT_TRUE(ticker.Due(t0 + microseconds(11500)));
    EXPECT_EQ(ticker.Skipped(), 4);
    EXPECT_EQ(ticker.Next(), t0 + milliseconds(12));
    EXPECT_FALSE(ticker.Due(t0 + microseconds(11900)));
    EXPECT_TRUE(ticker.Due(t0 + milliseconds(12)));
    EXPECT_EQ(ticker.Skipped(), 4);
}

TEST(DeadlineTicker, StartedAtNowIsDueAtOnce)
{
    DeadlineTicker ticker(milliseconds(2));
    ticker.StartAt(t0);
    EXPECT_TRUE(ticker.Due(t0));
    EXPECT_EQ(ticker.Next(), t0 + milliseconds(2));
}

TEST(SlicePacer, AllowsAFewSlicesATickAndTheAudioRateOverTime)
{
    SlicePacer pacer;
    pacer.Reset(t0);
    EXPECT_EQ(pacer.Allowance(t0), SlicePacer::kMaxSlicesPerTick);

    // Ticks that use every slice they may: the long-run rate is the audio device's.
    int slices = 0;
    const int ticks = 5000;   // 10 s of 2 ms ticks
    for (int i = 0; i < ticks; ++i) {
        const int allowed = pacer.Allowance(t0 + milliseconds(2 * i));
        ASSERT_LE(allowed, SlicePacer::kMaxSlicesPerTick);
        for (int k = 0; k < allowed; ++k)
            pacer.Take();
        slices += allowed;
    }
    const double expected = 10.0 * SlicePacer::kSlicesPerSecond;
    EXPECT_LE(slices, expected + SlicePacer::kBurst + 1);
    EXPECT_GE(slices, expected - 2);
}

TEST(SlicePacer, APauseDoesNotTurnIntoABurst)
{
    SlicePacer pacer;
    pacer.Reset(t0);
    for (int k = 0; k < 8; ++k)
        pacer.Take();
    EXPECT_EQ(pacer.Allowance(t0), 0);
    // A minute later the credit is the burst at most, spent a few slices a tick.
    const TickClock::time_point later = t0 + std::chrono::minutes(1);
    int slices = 0;
    for (int i = 0; i < 4; ++i) {
        const int allowed = pacer.Allowance(later);
        for (int k = 0; k < allowed; ++k)
            pacer.Take();
        slices += allowed;
    }
    EXPECT_EQ(slices, static_cast<int>(SlicePacer::kBurst));
}

}  // namespace
