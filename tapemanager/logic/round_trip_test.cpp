// A tape played, sent down a line as a real connection would carry it, and recorded again
// comes back as the same records.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tape_decoder.h"
#include "tape_transfer.h"
#include "tarnwick_test_support.h"
#include "common/test_support.h"

namespace {

using namespace tarnwick_test;

// The line between the player and the recorder: a sound card's coupling removes the signal's
// mean (the player's low level is the recorder's middle, so an uncoupled loop never changes
// sign), the recording runs at 36000 Hz against the playing speed, and the line adds noise of
// a tenth of the signal's amplitude.
Bytes Line(const Bytes& played, double speed, uint32_t seed)
{
    const double rateRatio = tape_signal::kPlayRate * speed / tape_signal::kRecordRate;
    const double cutoffHz = 20;
    const double rc = 1 / (2 * M_PI * cutoffHz);
    const double dt = 1.0 / (tape_signal::kPlayRate * speed);
    const double alpha = rc / (rc + dt);
    std::vector<float> coupled(played.size());
    double previousIn = played.empty() ? 0 : played[0];
    double out = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        out = alpha * (out + played[i] - previousIn);
        previousIn = played[i];
        coupled[i] = static_cast<float>(out);
    }
    const double amplitude = (tape_signal::kLevelHigh - tape_signal::kLevelLow) / 2.0;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-amplitude / 10, amplitude / 10);
    Bytes recorded;
    recorded.reserve(static_cast<size_t>(played.size() / rateRatio) + 1);
    for (double t = 0; t + 1 < coupled.size(); t += rateRatio) {
        const size_t i = static_cast<size_t>(t);
        const double f = t - i;
        const double v = coupled[i] + (coupled[i + 1] - coupled[i]) * f + noise(random);
        recorded.push_back(static_cast<uint8_t>(std::clamp<long>(std::lround(v) + 128, 0, 255)));
    }
    return recorded;
}

struct Trip {
    bool swapped;
    double speed;
};

class RoundTrip : public ::testing::TestWithParam<Trip> {};

TEST_P(RoundTrip, RecordsWhatWasPlayedByteForByte)
{
    TempDir dir;
    Bytes tape;
    AppendHeaderBlock(tape, 1, "TWO", Data(1, 1));
    AppendHeaderBlock(tape, 2, "HUNDRED", Data(98, 2), 0x8000);
    AppendHeaderBlock(tape, 3, "LONG", Data(19998, 3));
    AppendHeadless(tape, Data(50, 4));
    AppendHeaderBlock(tape, 42, "LAST", Data(300, 5));
    const std::string source = dir / "source.ptp";
    WriteBytes(source, tape);

    const Bytes played = PlayTape(LoadTape(source), GetParam().swapped);
    const std::string recorded = dir / "recorded.ptp";
    ASSERT_EQ(DecodeToTape(Line(played, GetParam().speed, 27), recorded), 9);   // four header blocks and a headless one
    EXPECT_EQ(ReadWholeFile(recorded), ReadWholeFile(source));
}

INSTANTIATE_TEST_SUITE_P(Speeds, RoundTrip,
                         ::testing::Values(Trip{false, 0.95}, Trip{false, 1.0}, Trip{false, 1.05}, Trip{true, 0.95},
                                           Trip{true, 1.0}, Trip{true, 1.05}));

}  // namespace
