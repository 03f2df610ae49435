/*
 * Drives the board through its ports to test the two-step latched reads, a command timed by the
 * clock listener, and Reset.
 */
#include "IfAPU.h"

#include <gtest/gtest.h>

namespace {

TEST(IfAPU, ReadsGoThroughTheLatchInTwoSteps)
{
    IfAPU board;
    EXPECT_EQ(board.GetType(), 14);
    board.WritePort(0x3C, 0x12, 0);
    board.WritePort(0x3C, 0x34, 0);
    // Data comes back last written first: this read latches 34h, and the next 3Ch read latches
    // 12h.
    EXPECT_EQ(board.ReadPort(0x3C, 5), 0xFF);
    EXPECT_EQ(board.ReadPort(0x3E, 6), 0x34);
    EXPECT_EQ(board.ReadPort(0x3F, 7), 0x34);   // the latch keeps its value
    EXPECT_EQ(board.LastAccessClock(), 7);
    EXPECT_EQ(board.ReadPort(0x3C, 0), 0xFF);
    EXPECT_EQ(board.ReadPort(0x3E, 0), 0x12);
    EXPECT_EQ(board.ReadPort(0x40, 0), 0xFF);
}

TEST(IfAPU, CommandRunsOnTheClockListener)
{
    IfAPU board;
    board.WritePort(0x3C, 0x05, 0);   // 16-bit 5
    board.WritePort(0x3C, 0x00, 0);
    board.WritePort(0x3D, 0x74, 0);   // CHSS
    board.ReadPort(0x3D, 0);
    EXPECT_EQ(board.ReadPort(0x3E, 0) & ChipAPU8231::kBusy, ChipAPU8231::kBusy);
    // 23 cycles end the busy status; the 16-bit result then reads high byte first.
    board.Clock(0, 23);
    board.ReadPort(0x3D, 0);
    EXPECT_EQ(board.ReadPort(0x3E, 0), ChipAPU8231::kSign);
    board.ReadPort(0x3C, 0);
    EXPECT_EQ(board.ReadPort(0x3E, 0), 0xFF);   // -5 = FFFBh, high byte first
    board.ReadPort(0x3C, 0);
    EXPECT_EQ(board.ReadPort(0x3E, 0), 0xFB);
}

TEST(IfAPU, ResetClearsTheChip)
{
    IfAPU board;
    board.WritePort(0x3C, 0x01, 0);
    board.WritePort(0x3D, 0x01, 0);   // SQRT, long
    // After Reset no command runs and the status reads 00h.
    board.Reset();
    EXPECT_FALSE(board.Busy());
    board.ReadPort(0x3D, 0);
    EXPECT_EQ(board.ReadPort(0x3E, 0), 0x00);
}

}  // namespace
