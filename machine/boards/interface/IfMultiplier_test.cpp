/*
 * Drives the multiplier through its four ports, checking products and that ports outside 2Ch-2Fh
 * change nothing.
 */
#include "IfMultiplier.h"

#include <gtest/gtest.h>

namespace {

TEST(IfMultiplier, PortsSelectModeOperandAndProductByte)
{
    IfMultiplier board;
    EXPECT_EQ(board.GetType(), 15);
    board.WritePort(0x2E, 0x81, 0);
    board.WritePort(0x2F, 0x02, 0);
    EXPECT_EQ(board.ReadPort(0x2E, 0), 0x82);
    EXPECT_EQ(board.ReadPort(0x2F, 0), 0x80);
    // Unsigned 255 × 255 = FE01h, read as low byte 01h on 2Ch and high byte FEh on 2Dh.
    board.WritePort(0x2C, 0xFF, 0);
    board.WritePort(0x2D, 0xFF, 0);
    EXPECT_EQ(board.ReadPort(0x2C, 0), 0x01);
    EXPECT_EQ(board.ReadPort(0x2D, 0), 0xFE);
    board.WritePort(0x30, 0x00, 0);
    EXPECT_EQ(board.ReadPort(0x2C, 0), 0x01);
    EXPECT_EQ(board.ReadPort(0x2B, 0), 0xFF);
}

}  // namespace
