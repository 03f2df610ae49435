/*
 * Tests the indicator rules. A parameter table walks StepSpeed through each of its branches and
 * checks the label of the result. The lamp tests feed per-step inputs and compare the changes that
 * Update reports, step by step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Indicators.h"

namespace {

struct SpeedCase {
    double from;
    int direction;
    double to;
    const char* label;
};

class SpeedSteps : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedSteps, StepAndLabel)
{
    const SpeedCase& c = GetParam();
    const double to = StepSpeed(c.from, c.direction);
    EXPECT_DOUBLE_EQ(to, c.to);
    EXPECT_EQ(SpeedLabel(to), c.label);
}

// Each row is a starting factor, a direction, the expected factor and its label. The rows cover
// every return of StepSpeed.
INSTANTIATE_TEST_SUITE_P(Table, SpeedSteps, ::testing::Values(
    SpeedCase{1.0, -1, 0.5, "0.50x"},
    SpeedCase{0.5, -1, 0.25, "0.25x"},
    SpeedCase{0.25, -1, 0.25, "0.25x"},   // stays at the slowest
    SpeedCase{0.25, 1, 0.5, "0.50x"},
    SpeedCase{0.5, 1, 1.0, "1x"},
    SpeedCase{1.0, 1, 2.0, "2x"},
    SpeedCase{7.0, 1, 8.0, "8x"},        // no upper bound
    SpeedCase{3.0, -1, 2.0, "2x"},
    SpeedCase{0.25, 0, 1.0, "1x"},
    SpeedCase{5.0, 0, 1.0, "1x"}));

TEST(HostLoad, IsTheBusyShareTruncatedAndAtMostAHundred)
{
    EXPECT_EQ(HostLoadText(0, 1000000), "0%");
    // 379999 * 100 / 1000000 is 37.9999, which integer division truncates to 37.
    EXPECT_EQ(HostLoadText(379999, 1000000), "37%");
    EXPECT_EQ(HostLoadText(1500000, 1000000), "100%");
    // A zero period takes the guard branch rather than dividing.
    EXPECT_EQ(HostLoadText(10, 0), "0%");
}

// Runs the disk lamp over a list of activities; gives the images shown, -1 for no change.
std::vector<int> Shown(DiskLamp& lamp, const std::vector<int>& activities, bool unit = true)
{
    std::vector<int> shown;
    for (int a : activities) {
        int image = -1;
        if (!lamp.Update(unit, a, image))
            image = -1;
        shown.push_back(image);
    }
    return shown;
}

TEST(DiskLamp, KeepsTheLastDriveLitFiftyStepsAfterTheUnitIsIdle)
{
    DiskLamp lamp;
    EXPECT_EQ(Shown(lamp, {2}), std::vector<int>{2});
    // With 51 idle steps, the first sets the hold to 50, the next 49 count it down to 1, and only
    // the 51st reaches zero and shows image 0.
    std::vector<int> idle(DiskLamp::kHoldSteps + 1, 0);
    std::vector<int> shown = Shown(lamp, idle);
    for (int i = 0; i < DiskLamp::kHoldSteps; ++i)
        ASSERT_EQ(shown[i], -1) << i;
    EXPECT_EQ(shown.back(), 0);
    // Shown() is activity + 1, so image 0 reads as 1.
    EXPECT_EQ(lamp.Shown(), 1);
}

TEST(DiskLamp, AnAccessDuringTheHoldStartsItAgain)
{
    DiskLamp lamp;
    Shown(lamp, {1});
    Shown(lamp, std::vector<int>(30, 0));
    // Activity 1 equals shown_ - 1, so no change is reported, but hold_ is reset first. The next
    // idle step therefore starts a full hold of 50.
    EXPECT_EQ(Shown(lamp, {1}), std::vector<int>{-1});   // still shown
    std::vector<int> shown = Shown(lamp, std::vector<int>(DiskLamp::kHoldSteps + 1, 0));
    EXPECT_EQ(shown[DiskLamp::kHoldSteps - 1], -1);
    EXPECT_EQ(shown.back(), 0);
}

TEST(DiskLamp, WritingShowsAtOnceAndNoUnitClearsTheLamp)
{
    DiskLamp lamp;
    // Nonzero activities change the image at once, with no hold between them.
    EXPECT_EQ(Shown(lamp, {1, 5, 3}), (std::vector<int>{1, 5, 3}));
    EXPECT_EQ(Shown(lamp, {0}, false), std::vector<int>{0});
    // The second no-unit step finds shown_ already 0 and reports nothing.
    EXPECT_EQ(Shown(lamp, {0}, false), std::vector<int>{-1});
}

TEST(SoundLamp, AlternatesItsTwoImagesEveryTwentyFiveSteps)
{
    SoundLamp lamp;
    int image = -1;
    EXPECT_FALSE(lamp.Update(image));   // no recording
    // SetTag arms a 25-step countdown. Step 24 reaches zero and shows the low byte 3, and every 25
    // steps after that the image alternates with 7.
    lamp.SetTag(0x0703);
    std::vector<int> changes;
    for (int step = 0; step < 3 * SoundLamp::kBlinkSteps; ++step)
        if (lamp.Update(image))
            changes.push_back(step * 1000 + image);
    // Image 7 (the one the command shows) stands for the first 25 steps.
    EXPECT_EQ(changes, (std::vector<int>{24003, 49007, 74003}));
}

}  // namespace
