/*
 * Tests ChipSAA1099 through its public interface only, by programming registers with address and
 * data writes, rendering frames and then measuring the output. Each test measures zero crossings
 * to check frequency and peak magnitude to check loudness. Most measurements skip a settling
 * stretch first, because the chip's output removes its slow mean gradually. Each test builds its
 * own chip, so no state is shared between them.
 */
#include "ChipSAA1099.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using Writes = std::initializer_list<std::pair<uint8_t, uint8_t>>;

void Program(ChipSAA1099& chip, Writes writes)
{
    // Each pair is a register address and a value, written in the same two steps a CPU would use,
    // so envelopes clocked by address writes also see these writes.
    for (auto [reg, value] : writes) {
        chip.WriteAddress(reg);
        chip.WriteData(value);
    }
}

std::vector<int16_t> Generate(ChipSAA1099& chip, int frames)
{
    // The nonzero filler makes any frame that GenerateMany leaves unwritten fail the tests that
    // compare with exact zeros.
    std::vector<int16_t> out(size_t(frames) * 2, 0x5A5A);
    chip.GenerateMany(out.data(), frames);
    return out;
}

// Sign changes of one side from frame `from` on, ignoring samples at exactly zero.
int ZeroCrossings(const std::vector<int16_t>& s, int side, int from)
{
    // last starts at 0, so the first nonzero sample only records its sign; for example the signs
    // +, 0, -, + count as 2 crossings.
    int crossings = 0, last = 0;
    // Frames interleave left and right, so side 0 reads even indexes and side 1 odd ones.
    for (size_t i = size_t(from) * 2 + side; i < s.size(); i += 2) {
        int sign = (s[i] > 0) - (s[i] < 0);
        if (sign != 0) {
            crossings += last != 0 && sign != last;
            last = sign;
        }
    }
    return crossings;
}

int Peak(const std::vector<int16_t>& s, int side, int from)
{
    int peak = 0;
    for (size_t i = size_t(from) * 2 + side; i < s.size(); i += 2)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

constexpr int kSecond = ChipSAA1099::kSampleRate;
// A fifth of a second (8820 frames) lets the mean removal settle before anything is measured.
constexpr int kSettle = kSecond / 5;

}  // namespace

struct ToneCase {
    int channel;
    int octave;
    int frequency;
};
class SaaTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(SaaTone, HasTheProgrammedFrequency)
{
    const auto& c = GetParam();
    ChipSAA1099 chip;
    ASSERT_TRUE(chip.SetSoundParameters(ChipSAA1099::kParamsStereo16At44100));
    // Octave registers hold two channels each, the odd channel in the upper nibble, so channel 3
    // goes to 0x11 shifted left by 4.
    uint8_t octaveReg = uint8_t(0x10 + c.channel / 2);
    Program(chip, {{uint8_t(c.channel), 0xFF},
                   {uint8_t(0x08 + c.channel), uint8_t(c.frequency)},
                   {octaveReg, uint8_t(c.octave << (4 * (c.channel & 1)))},
                   {0x14, uint8_t(1 << c.channel)},
                   {0x1C, 0x01}});
    std::vector<int16_t> s = Generate(chip, kSettle + kSecond);
    // A square wave crosses zero twice per cycle, so one second holds about 2 x hz crossings; for
    // example channel 0, octave 2 and frequency 0 give 32e6 / 261632, about 122 Hz.
    double hz = 8e6 * (1 << c.octave) / (512.0 * (511 - c.frequency));
    for (int side : {0, 1})
        EXPECT_NEAR(ZeroCrossings(s, side, kSettle), 2 * hz, 3) << "side " << side;
}

INSTANTIATE_TEST_SUITE_P(Table, SaaTone,
                         ::testing::Values(ToneCase{0, 2, 0},      // 122 Hz
                                           ToneCase{1, 4, 128},    // 653 Hz
                                           ToneCase{2, 3, 40},     // 265 Hz
                                           ToneCase{3, 5, 200},    // 1608 Hz
                                           ToneCase{4, 6, 200},    // 3215 Hz
                                           ToneCase{5, 0, 255}));  // 61 Hz

TEST(ChipSAA1099, SoundEnableOffIsSilent)
{
    ChipSAA1099 chip;
    // Tone, noise and amplitude are all set, but register 0x1C is never written, so the sound
    // enable stays off.
    Program(chip, {{0x00, 0xFF}, {0x08, 0x80}, {0x10, 0x04}, {0x14, 0x3F}, {0x15, 0x3F}});
    std::vector<int16_t> s = Generate(chip, kSettle);
    EXPECT_EQ(Peak(s, 0, 0), 0);
    EXPECT_EQ(Peak(s, 1, 0), 0);

    Program(chip, {{0x1C, 0x01}});
    EXPECT_GT(Peak(Generate(chip, kSettle), 0, 0), 0);
    Program(chip, {{0x1C, 0x00}});
    s = Generate(chip, 100);
    // Disabling the sound must give exact zeros at once, with no decaying offset left from the
    // mean removal.
    EXPECT_EQ(s, std::vector<int16_t>(200, 0));
}

TEST(ChipSAA1099, ClearSilencesTheChip)
{
    ChipSAA1099 chip;
    // Channel 0 at octave 4 and frequency 128 plays about 653 Hz before Clear.
    Program(chip, {{0x00, 0xFF}, {0x08, 0x80}, {0x10, 0x04}, {0x14, 0x01}, {0x1C, 0x01}});
    Generate(chip, 1000);
    chip.Clear();
    // Clear also resets the address register.
    EXPECT_EQ(chip.Address(), 0);
    std::vector<int16_t> s = Generate(chip, 1000);
    EXPECT_EQ(s, std::vector<int16_t>(2000, 0));
}

TEST(ChipSAA1099, EachSideHasItsOwnAmplitude)
{
    ChipSAA1099 chip;
    // left 15, right 5
    Program(chip, {{0x01, 0x5F}, {0x09, 0x80}, {0x10, 0x40}, {0x14, 0x02}, {0x1C, 0x01}});
    std::vector<int16_t> s = Generate(chip, kSettle + kSecond / 10);
    // Register 0x01 = 0x5F puts 15 on the left and 5 on the right of channel 1, so the peaks
    // should stand in a ratio of 3.
    int left = Peak(s, 0, kSettle), right = Peak(s, 1, kSettle);
    EXPECT_GT(left, 0);
    EXPECT_NEAR(double(left) / right, 3.0, 0.1);

    Program(chip, {{0x01, 0x0F}});
    s = Generate(chip, kSecond);
    // Only the second half is checked, since the right side's old mean takes time to decay after
    // its amplitude drops to 0.
    EXPECT_EQ(Peak(s, 1, kSecond / 2), 0);
}

TEST(ChipSAA1099, EverythingAtFullStaysWithinFullScale)
{
    ChipSAA1099 chip;
    // All six channels play the same tone (frequency 0x10, octave 1) at full amplitude, starting
    // in step, so their swings add up.
    Program(chip, {{0x00, 0xFF}, {0x01, 0xFF}, {0x02, 0xFF}, {0x03, 0xFF}, {0x04, 0xFF}, {0x05, 0xFF},
                   {0x08, 0x10}, {0x09, 0x10}, {0x0A, 0x10}, {0x0B, 0x10}, {0x0C, 0x10}, {0x0D, 0x10},
                   {0x10, 0x11}, {0x11, 0x11}, {0x12, 0x11}, {0x14, 0x3F}, {0x1C, 0x01}});
    std::vector<int16_t> s = Generate(chip, kSecond);
    // six tones in step swing half the scale each way
    EXPECT_GT(Peak(s, 0, kSettle), ChipSAA1099::kFullScale / 2);
    // Adds noise on every channel, noise generator 1 clocked by channel 3's tone, and both
    // envelopes switched on, envelope 1 with 3-bit steps and an inverted right side.
    Program(chip, {{0x15, 0x3F}, {0x16, 0x30}, {0x18, 0x8A}, {0x19, 0x9B}});
    s = Generate(chip, kSecond);
    for (int16_t v : s)
        ASSERT_LE(std::abs(int(v)), ChipSAA1099::kFullScale);
}

TEST(ChipSAA1099, EnvelopeShapesChannelTwo)
{
    // tone on channel 2, envelope 0 clocked by address writes
    auto make = [](uint8_t envelope) {
        // Each envelope setting gets its own chip, so the cases cannot disturb each other.
        auto chip = std::make_unique<ChipSAA1099>();
        Program(*chip, {{0x02, 0xFF}, {0x0A, 0x80}, {0x11, 0x04}, {0x14, 0x04}, {0x1C, 0x01}, {0x18, envelope}});
        return chip;
    };
    // Shape 0 holds the amplitude at zero, so even channel 2's full amplitude stays silent.
    auto zero = make(0x80 | 0x20 | (0 << 1));
    EXPECT_EQ(Peak(Generate(*zero, kSecond / 4), 0, 0), 0);

    // With shape 1 held at maximum and the right side inverted, the right side is silent.
    auto full = make(0x80 | 0x20 | (1 << 1) | 0x01);   // maximum, right side inverted
    std::vector<int16_t> s = Generate(*full, kSecond / 2);
    EXPECT_GT(Peak(s, 0, kSettle), 0);
    EXPECT_EQ(Peak(s, 1, 0), 0);

    // single decay: quieter with every step, silent once its 16 steps are done
    auto decay = make(0x80 | 0x20 | (2 << 1));
    int before = Peak(Generate(*decay, kSecond / 2), 0, kSettle);
    // Eight address writes move the decay halfway through its 16 steps.
    for (int i = 0; i < 8; ++i)
        decay->WriteAddress(0x00);
    int half = Peak(Generate(*decay, kSecond / 2), 0, kSettle);
    EXPECT_LT(half, before);
    EXPECT_GT(half, 0);
    for (int i = 0; i < 8; ++i)
        decay->WriteAddress(0x00);
    // A full second lets the mean removal settle after the last step, so the next stretch can be
    // checked for exact zeros.
    Generate(*decay, kSecond);
    EXPECT_EQ(Peak(Generate(*decay, kSecond / 10), 0, 0), 0);
}

TEST(ChipSAA1099, EnvelopeClockedByChannelOneRepeats)
{
    ChipSAA1099 chip;
    // channel 1 at about 120 Hz drives a repeating triangle on channel 2's 3.2 kHz tone
    Program(chip, {{0x02, 0xFF}, {0x0A, 0xC8}, {0x11, 0x06}, {0x09, 0x00}, {0x10, 0x20},
                   {0x14, 0x04}, {0x1C, 0x01}, {0x18, 0x80 | (5 << 1)}});
    std::vector<int16_t> s = Generate(chip, kSecond);
    // the loudness rises and falls: compare 10 ms windows across the first quarter second
    std::vector<int> peaks;
    // There are 25 windows of 441 frames (10 ms each); the first 5 are left out of the comparison
    // while the mean settles.
    for (int w = 0; w < 25; ++w) {
        int p = 0;
        for (int f = w * 441; f < (w + 1) * 441; ++f)
            p = std::max(p, std::abs(int(s[2 * f])));
        peaks.push_back(p);
    }
    auto [lo, hi] = std::minmax_element(peaks.begin() + 5, peaks.end());
    EXPECT_LT(*lo * 2, *hi);
}

TEST(ChipSAA1099, NoiseRunsAtItsClock)
{
    auto crossings = [](uint8_t clock) {
        ChipSAA1099 chip;
        // Only channel 3 is heard, on noise alone, with generator 1's clock taken from bits 4-5 of
        // 0x16: 0 selects 31.25 kHz and 2 selects 7.8 kHz.
        Program(chip, {{0x03, 0xFF}, {0x15, 0x08}, {0x16, uint8_t(clock << 4)}, {0x1C, 0x01}});
        return ZeroCrossings(Generate(chip, kSettle + kSecond), 0, kSettle);
    };
    int fast = crossings(0), slow = crossings(2);
    // A fourfold clock ratio should give well over twice the crossings.
    EXPECT_GT(slow, 1000);
    EXPECT_GT(fast, slow * 2);
}

TEST(ChipSAA1099, ResetBitHoldsTheGenerators)
{
    ChipSAA1099 chip;
    // 0x03 turns on the sound and also holds every generator in reset.
    Program(chip, {{0x00, 0xFF}, {0x08, 0x80}, {0x10, 0x04}, {0x14, 0x01}, {0x1C, 0x03}});
    std::vector<int16_t> s = Generate(chip, kSecond);
    EXPECT_EQ(ZeroCrossings(s, 0, 0), 0);
    // With the generators held, the output is a constant level, and the mean removal brings it
    // down to zero by the end of the second.
    EXPECT_EQ(Peak(s, 0, kSecond - 100), 0);
    Program(chip, {{0x1C, 0x01}});
    EXPECT_GT(ZeroCrossings(Generate(chip, kSecond), 0, kSettle), 100);
}

TEST(ChipSAA1099, OnlyTheOneOutputFormatIsAccepted)
{
    ChipSAA1099 chip;
    EXPECT_TRUE(chip.SetSoundParameters(0x13F));
    EXPECT_FALSE(chip.SetSoundParameters(0x13E));
    // The address register keeps only 5 bits, so 0x25 reads back as 0x05.
    chip.WriteAddress(0x25);
    EXPECT_EQ(chip.Address(), 0x05);
}
