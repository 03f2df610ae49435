#include "CpmHarness.h"

#include <gtest/gtest.h>

#include <string>

#include "ChipCpu8080.h"

namespace {

std::string RunProgram(CpmHarness& h, const std::vector<uint8_t>& program, CpmHarness::Stop* stop = nullptr,
                       uint64_t limit = 0)
{
    std::string out;
    h.SetOutputSink([&out](char ch) { out += ch; });
    EXPECT_TRUE(h.Load(program));
    CpmHarness::Stop s = h.Run(limit);
    if (stop)
        *stop = s;
    return out;
}

// Prints "Hi!" and a line through function 9, a line end through function 2, and returns to CP/M.
const std::vector<uint8_t> kHello = {
    0x11, 0x10, 0x01,   // LXI D,msg
    0x0E, 0x09,         // MVI C,9
    0xCD, 0x05, 0x00,   // CALL 5
    0x1E, 0x0A,         // MVI E,0Ah
    0x0E, 0x02,         // MVI C,2
    0xCD, 0x05, 0x00,   // CALL 5
    0xC9,               // RET to the warm boot
    'H', 'i', '!', '\n', 'O', 'K', '$'};

TEST(CpmHarness, ServesPrintFunctionsAndCountsCycles)
{
    CpmHarness h(false);
    CpmHarness::Stop stop;
    EXPECT_EQ(RunProgram(h, kHello, &stop), "Hi!\nOK\n");
    EXPECT_EQ(stop, CpmHarness::Stop::WarmBoot);
    EXPECT_EQ(h.Instructions(), 7u);
    EXPECT_EQ(h.Cycles(), 10u + 7 + 17 + 7 + 7 + 17 + 10);
}

TEST(CpmHarness, PmdTimingCountsTheLongerBusCycles)
{
    CpmHarness h(true);
    EXPECT_EQ(RunProgram(h, kHello), "Hi!\nOK\n");
    // LXI 11, MVI 7 (+1 on the odd clock), CALL 20 (+1), MVI 7, MVI 7 (+1), CALL 20, RET 11 (+1)
    EXPECT_EQ(h.Cycles(), 11u + 8 + 21 + 7 + 8 + 20 + 12);
}

TEST(CpmHarness, CycleSumDoesNotFoldLikeTheProcessorCounter)
{
    CpmHarness h(false);
    ASSERT_TRUE(h.Load(kHello));
    h.Cpu().totalCycles = 0x7FFFFFF0;   // the processor's total folds during this run
    h.Run();
    EXPECT_EQ(h.Cycles(), 75u);
    EXPECT_EQ(h.Cpu().totalCycles, 58);   // 7FFFFFF0h + 75 passes 31 bits and gets 7FFFFFFFh added
}

TEST(CpmHarness, StopsOnHaltAndAtTheLimit)
{
    CpmHarness h(false);
    CpmHarness::Stop stop;
    RunProgram(h, {0xF3, 0x76}, &stop);
    EXPECT_EQ(stop, CpmHarness::Stop::Halted);
    RunProgram(h, {0xC3, 0x00, 0x01}, &stop, 1000);
    EXPECT_EQ(stop, CpmHarness::Stop::Limit);
    EXPECT_EQ(h.Instructions(), 1000u);
}

TEST(CpmHarness, RefusesProgramsThatDoNotFit)
{
    CpmHarness h(false);
    EXPECT_FALSE(h.Load({}));
    EXPECT_FALSE(h.Load(std::vector<uint8_t>(CpmHarness::kBdosAddress - CpmHarness::kLoadAddress + 1)));
    EXPECT_TRUE(h.Load(std::vector<uint8_t>(CpmHarness::kBdosAddress - CpmHarness::kLoadAddress)));
}

TEST(CpmHarness, TopOfMemoryIsReadableFromThePageZeroJump)
{
    // LHLD 6; SHLD 200h; JMP 0, as the exercisers set their stack.
    CpmHarness h(false);
    RunProgram(h, {0x2A, 0x06, 0x00, 0x22, 0x00, 0x02, 0xC3, 0x00, 0x00});
    EXPECT_EQ(h.Cpu().Memory().ReadWord(0x200), CpmHarness::kBdosAddress);
}

}  // namespace
