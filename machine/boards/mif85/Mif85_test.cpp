/*
 * Tests the board's port decoding, its reset, its snapshot round trip and its samples as played
 * through the sound driver. Each test drives the board with raw port writes and checks the
 * register copy, the enable gate or the generated stereo frames.
 */
#include "Mif85.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "SoundDriver.h"
#include "TestAudioOutput.h"

namespace {

using PortWrite = std::pair<uint8_t, uint8_t>;

void Out(Mif85& board, std::initializer_list<PortWrite> writes)
{
    for (auto [port, value] : writes)
        board.WritePort(port, value, 0);
}

// A 1608 Hz tone on channel 0 at full amplitude, sound on.
void ProgramTone(Mif85& board)
{
    // Writes select (EFh) and data (EEh) pairs: amplitude FFh to register 0, frequency 200 to 08h,
    // octave 5 to 10h, frequency enable to 14h and sound enable to 1Ch. Octave 5 and frequency 200
    // give 15625 × 32 / (511 − 200) ≈ 1607.7 Hz.
    Out(board, {{0xEF, 0x00}, {0xEE, 0xFF}, {0xEF, 0x08}, {0xEE, 200}, {0xEF, 0x10}, {0xEE, 0x05},
                {0xEF, 0x14}, {0xEE, 0x01}, {0xEF, 0x1C}, {0xEE, 0x01}});
}

std::vector<int16_t> Samples(Mif85& board, int frames)
{
    std::vector<int16_t> s(size_t(frames) * 2);
    // Generate fills count interleaved stereo frames, so the vector holds two samples per frame.
    board.Generate(s.data(), frames);
    return s;
}

}  // namespace

struct PortCase {
    const char* name;
    std::vector<PortWrite> writes;
    bool enabled;
    uint8_t address;
    int reg;           // register to look at
    uint8_t regValue;
};
class Mif85Ports : public ::testing::TestWithParam<PortCase> {};

TEST_P(Mif85Ports, DecodeAsTheBoardDoes)
{
    const auto& c = GetParam();
    Mif85 board;
    for (auto [port, value] : c.writes)
        board.WritePort(port, value, 123);
    EXPECT_EQ(board.IsEnabled(), c.enabled);
    EXPECT_EQ(board.Address(), c.address);
    uint8_t regs[32];
    ASSERT_EQ(board.GetRegisters(regs), 32);
    EXPECT_EQ(regs[c.reg], c.regValue);
}

// EFh 25h keeps only its low five bits and so selects register 5. A later FEh on ECh clears bit 0,
// which disables the board. EDh and ports outside ECh-EFh fall to the default case and change
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Mif85Ports,
    ::testing::Values(PortCase{"EnableBitZero", {{0xEC, 0x03}}, true, 0, 0, 0},
                      PortCase{"EnableOtherBitsIgnored", {{0xEC, 0x01}, {0xEC, 0xFE}}, false, 0, 0, 0},
                      PortCase{"AddressKeepsFiveBits", {{0xEF, 0x25}}, false, 5, 5, 0},
                      PortCase{"DataGoesToSelectedRegister", {{0xEF, 0x25}, {0xEE, 0x77}}, false, 5, 5, 0x77},
                      PortCase{"EDIsNotDecoded", {{0xEF, 0x03}, {0xED, 0x44}}, false, 3, 3, 0},
                      PortCase{"OtherPortsIgnored", {{0x5C, 0x01}, {0xF0, 0x09}}, false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mif85, ReadsFFAndReportsItsType)
{
    Mif85 board;
    for (int port = 0xEC; port <= 0xEF; ++port)
        EXPECT_EQ(board.ReadPort(uint8_t(port), 0), 0xFF);
    EXPECT_EQ(board.GetType(), 10);
}

TEST(Mif85, ResetDisablesAndSilences)
{
    Mif85 board;
    ProgramTone(board);
    Out(board, {{0xEC, 0x01}});
    ASSERT_TRUE(board.IsEnabled());
    board.Reset();
    EXPECT_FALSE(board.IsEnabled());
    EXPECT_EQ(board.Address(), 0);
    uint8_t regs[32];
    board.GetRegisters(regs);
    EXPECT_EQ(std::vector<uint8_t>(regs, regs + 32), std::vector<uint8_t>(32, 0));
    // Reset clears the chip, so 500 frames come out as 1000 zero samples.
    EXPECT_EQ(Samples(board, 500), std::vector<int16_t>(1000, 0));
}

TEST(Mif85, RestoredStateSoundsAsTheOriginal)
{
    Mif85 original;
    ProgramTone(original);
    // envelope 0 repeating triangle on channel 2, noise on channel 4
    Out(original, {{0xEF, 0x02}, {0xEE, 0xEE}, {0xEF, 0x18}, {0xEE, 0x8A}, {0xEF, 0x04}, {0xEE, 0x9C},
                   {0xEF, 0x15}, {0xEE, 0x10}, {0xEF, 0x14}, {0xEE, 0x05}, {0xEC, 0x01}});
    std::array<uint8_t, 32> regs{};
    original.GetRegisters(regs.data());

    Mif85 restored;
    // The raw enable byte and the 32 registers are all a snapshot holds. Replaying them must give
    // the same chip state, which is checked over 4410 frames, a tenth of a second at 44100 Hz.
    restored.LoadState(original.EnableByte(), regs.data());
    EXPECT_TRUE(restored.IsEnabled());
    std::array<uint8_t, 32> again{};
    restored.GetRegisters(again.data());
    EXPECT_EQ(again, regs);
    EXPECT_EQ(Samples(restored, 4410), Samples(original, 4410));
}

TEST(Mif85, DriverPlaysTheBoardAsSourceTwo)
{
    auto out = std::make_unique<TestAudioOutput>();
    TestAudioOutput* sink = out.get();
    const int volumes[6] = {90, 50, 90, 90, 90, 90};
    SoundDriver driver(std::move(out), 0, 3, volumes);
    Mif85 board;
    driver.SetGeneratorCallback(SoundDriver::Generator::Bind<&Mif85::Generate>(&board));
    ProgramTone(board);
    for (int i = 0; i < SoundDriver::kRingChunks; ++i)
        ASSERT_FALSE(driver.MixChunk());
    std::vector<int16_t> s = sink->Pull(SoundDriver::kRingFrames);

    const int gain = driver.Gain(2);
    int crossings = 0, last = 0, peak = 0;
    for (int f = 1000; f < SoundDriver::kRingFrames; ++f) {
        // Even indices are the left channel of each interleaved frame.
        int v = s[2 * f];
        peak = std::max(peak, std::abs(v));
        int sign = (v > 0) - (v < 0);
        // Zero samples keep the last sign, so a wave that passes through zero counts one crossing,
        // not two.
        if (sign) {
            crossings += last && sign != last;
            last = sign;
        }
    }
    // 1608 Hz over 3400 frames: 124 half periods
    EXPECT_NEAR(crossings, 2 * 1607.7 * 3400 / 44100, 3);
    EXPECT_GT(peak, 0);
    // The driver's gain for source 2 bounds the mixed amplitude.
    EXPECT_LE(peak, gain);

    // sound enable off: silence
    Out(board, {{0xEF, 0x1C}, {0xEE, 0x00}});
    for (int i = 0; i < SoundDriver::kRingChunks; ++i)
        ASSERT_FALSE(driver.MixChunk());
    s = sink->Pull(SoundDriver::kRingFrames);
    EXPECT_EQ(s, std::vector<int16_t>(size_t(SoundDriver::kRingFrames) * 2, 0));
}
