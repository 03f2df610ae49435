#include "IifIMS2.h"

#include <gtest/gtest.h>

namespace {

// Port A output, port B input, port C upper input, lower output: the board's usual set-up.
void Configure(IifIMS2& board)
{
    board.WritePort(0x7F, 0x8A, 0);
}

// Port B bits 1-3: handshake lines 1-3.
uint8_t Lines(IifIMS2& board)
{
    return board.ReadPort(0x7D, 0) & 0x0E;
}

TEST(IifIMS2, HandshakeLinesAreWiredOr)
{
    IifIMS2 board;
    EXPECT_EQ(board.GetType(), 12);
    Configure(board);
    EXPECT_EQ(Lines(board), 0x00);
    board.WritePort(0x7E, 0x02, 0);   // the computer drives line 1
    EXPECT_EQ(Lines(board), 0x02);
    board.SetLine(2, false);          // the instrument pulls line 2
    EXPECT_EQ(Lines(board), 0x06);
    board.WritePort(0x7E, 0x00, 0);
    EXPECT_EQ(Lines(board), 0x04);
    board.SetLine(2, true);
    board.SetLine(5, false);          // no such line
    EXPECT_EQ(board.ReadPort(0x7D, 0), 0xF1);
}

TEST(IifIMS2, Line4ReadsInvertedInPortBBit4)
{
    IifIMS2 board;
    Configure(board);
    board.SetLine(4, true);
    EXPECT_EQ(board.ReadPort(0x7D, 0) & 0x10, 0x00);
    board.SetLine(4, false);
    EXPECT_EQ(board.ReadPort(0x7D, 0) & 0x10, 0x10);
}

TEST(IifIMS2, TestLineAndDataFollowPortsAtThePins)
{
    IifIMS2 board;
    Configure(board);
    board.WritePort(0x7C, 0x3C, 0);
    board.WritePort(0x7E, 0x03, 0);
    EXPECT_FALSE(board.TestLine(1));
    EXPECT_TRUE(board.TestLine(2));
    EXPECT_TRUE(board.TestLine(0));
    EXPECT_TRUE(board.TestLine(8));
    EXPECT_EQ(board.ReadData(), 0xFF);
    board.WritePort(0x7E, 0x02, 0);
    // Port C bit 0 is now clear, so the data is port A's 3Ch inverted.
    EXPECT_EQ(board.ReadData(), 0xC3);
}

TEST(IifIMS2, ResetReleasesInstrumentLines)
{
    IifIMS2 board;
    Configure(board);
    board.SetLine(3, false);
    EXPECT_EQ(Lines(board), 0x08);
    board.Reset();
    Configure(board);
    EXPECT_EQ(Lines(board), 0x00);
    EXPECT_EQ(board.ReadPort(0x80, 0), 0xFF);
}

}  // namespace
