/*
 * Checks that only 4Ch-4Fh reach the 8255 and stamp the clock, and that mode words reach both
 * sides' callbacks as the processor wrote them. It also checks that a reset runs both
 * before-hooks, then resets the chip, then runs both after-hooks.
 */
#include "IifGPIO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs each hook call as a short tag, in order, and collects every mode word it is handed.
struct Device {
    std::string log;
    std::vector<uint8_t> controlWords;
    void BeforeA() { log += "bA "; }
    void BeforeB() { log += "bB "; }
    void AfterA() { log += "aA "; }
    void AfterB() { log += "aB "; }
    void OnControl(uint8_t value) { controlWords.push_back(value); }
    void OnPortA() { log += "wA "; }
};

TEST(IifGPIO, PortsReachThe8255AndStampTheClock)
{
    IifGPIO board;
    EXPECT_EQ(board.GetType(), 11);
    board.WritePort(0x4F, 0x80, 100);   // all outputs
    board.WritePort(0x4C, 0x5A, 120);
    EXPECT_EQ(board.GetPortOutput(0), 0x5A);
    EXPECT_TRUE(board.TestPortBit(0, 1));
    EXPECT_EQ(board.LastAccessClock(), 120);
    board.WritePort(0x4F, 0x9B, 130);   // all inputs
    board.SetPortInput(1, 0x3C);
    board.SetInputBit(1, 0, true);
    // 9Bh made every port an input, so port B input 3Ch with bit 0 set reads back 3Dh.
    EXPECT_EQ(board.ReadPort(0x4D, 140), 0x3D);
    EXPECT_EQ(board.LastAccessClock(), 140);
    // 50h lies outside 4Ch-4Fh, so FFh comes back and the stamp stays at 140.
    EXPECT_EQ(board.ReadPort(0x50, 150), 0xFF);
    EXPECT_EQ(board.LastAccessClock(), 140);
}

TEST(IifGPIO, ControlWordsReachBothSidesAsWritten)
{
    IifGPIO board;
    Device a, b;
    EXPECT_TRUE(board.AttachPortC(IifGPIO::kSideA, MakeCallback<&Device::OnControl>(&a)).IsEmpty());
    board.AttachPortC(IifGPIO::kSideB, MakeCallback<&Device::OnControl>(&b));
    board.WritePort(0x4F, 0xE0, 0);   // mode 2 written as 11b
    board.WritePort(0x4F, 0x09, 0);   // bit set: not a mode word
    // The chip keeps mode 2 as C0h, yet both hooks saw E0h; the bit-set word 09h reached neither.
    EXPECT_EQ(board.Control(), 0xC0);
    EXPECT_EQ(a.controlWords, std::vector<uint8_t>{0xE0});
    EXPECT_EQ(b.controlWords, std::vector<uint8_t>{0xE0});
    EXPECT_TRUE(board.AttachPortC(2, MakeCallback<&Device::OnControl>(&a)).IsEmpty());
}

TEST(IifGPIO, ResetLetsDevicesUnhookAndHookAgain)
{
    IifGPIO board;
    Device d;
    board.AttachPort(IifGPIO::kSideA, IifGPIO::kBeforeReset, MakeCallback<&Device::BeforeA>(&d));
    board.AttachPort(IifGPIO::kSideB, IifGPIO::kBeforeReset, MakeCallback<&Device::BeforeB>(&d));
    board.AttachPort(IifGPIO::kSideA, IifGPIO::kAfterReset, MakeCallback<&Device::AfterA>(&d));
    auto old = board.AttachPort(IifGPIO::kSideB, IifGPIO::kAfterReset, MakeCallback<&Device::AfterB>(&d));
    EXPECT_TRUE(old.IsEmpty());
    board.AttachPortC(IifGPIO::kSideA, MakeCallback<&Device::OnControl>(&d));
    board.WritePort(0x4F, 0x80, 0);
    board.Reset();
    EXPECT_EQ(d.log, "bA bB aA aB ");
    // 80h comes from the port write and 9Bh from the reset, which the control register then reads
    // back.
    EXPECT_EQ(d.controlWords, (std::vector<uint8_t>{0x80, 0x9B}));
    EXPECT_EQ(board.ReadPort(0x4F, 0), 0x9B);
}

}  // namespace
