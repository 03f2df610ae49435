#include <gtest/gtest.h>

#include <cstdlib>

#include "Bt100.h"
#include "Gc01.h"
#include "IifGPIO.h"
#include "IifIMS2.h"
#include "LptPort.h"
#include "Minigraf0507.h"
#include "PrinterTestSupport.h"
#include "XY41xx.h"

namespace {

// BT-100 port bits: 7 move left, 5 move right, 4 paper feed, 0 needle; all active low.
constexpr uint8_t kIdle = 0xFF;
constexpr uint8_t kRight = 0xDF;
constexpr uint8_t kLeft = 0x7F;
constexpr uint8_t kBothWays = 0x5F;
constexpr uint8_t kFeed = 0xEF;
constexpr uint8_t kNeedle = 0xFE;

class Bt100Test : public ::testing::Test {
protected:
    Bt100Test()
    {
        board.Reset();
        board.WritePort(0x4F, 0x88, 0);   // mode 0: A output, C upper input for the status
    }
    void Out(uint8_t v) { board.WritePort(0x4C, v, 0); }
    uint8_t Status() { return board.ReadPort(0x4E, 0) >> 4; }
    void Run(int clocks)
    {
        for (; clocks > 0; clocks -= 4)
            printer.Tick(0, clocks < 4 ? clocks : 4);
    }

    IifGPIO board;
    Bt100 printer{&board, 0};
};

TEST_F(Bt100Test, AHeadStepTakes1704ClocksWithItsPulseHighFor568)
{
    Out(kRight);
    EXPECT_EQ(Status() & 4, 4);   // pulse low
    Run(1132);
    EXPECT_EQ(printer.HeadX(), 80);
    Run(4);
    EXPECT_EQ(printer.HeadX(), 81);
    EXPECT_EQ(Status() & 4, 0);   // pulse high
    Run(564);
    EXPECT_EQ(Status() & 4, 0);
    Run(4);
    EXPECT_EQ(Status() & 4, 4);
    Run(1704 * 18 + 1136);
    EXPECT_EQ(printer.HeadX(), 100);
    EXPECT_EQ(Status() & 8, 0);   // column marker high at every 20th column
    Run(568);
    EXPECT_EQ(Status() & 8, 8);
}

TEST_F(Bt100Test, TheHeadStopsAtTheLeftEndWithItsSwitchClosed)
{
    Out(kLeft);
    Run(1704 * 95);
    EXPECT_EQ(printer.HeadX(), -15);
    EXPECT_EQ(Status() & 2, 0);
    Run(1704 * 10);
    EXPECT_EQ(printer.HeadX(), -16);
    EXPECT_EQ(Status() & 2, 2);
    Out(kRight);
    Run(1704);   // the pulse of the last step ends first
    EXPECT_EQ(printer.HeadX(), -15);
    EXPECT_EQ(Status() & 2, 0);
}

TEST_F(Bt100Test, ThePulseOfTheStepThatReachesAnEndStillFalls)
{
    struct End {
        uint8_t direction;
        int x;
    };
    for (const End end : {End{kLeft, Bt100::kLeftEnd}, End{kRight, Bt100::kRightEnd}}) {
        printer.Reset();
        printer.Tick(0, 0);
        Out(end.direction);
        Run(1704 * (std::abs(end.x - 80) - 1) + 1136);
        ASSERT_EQ(printer.HeadX(), end.x);
        EXPECT_EQ(Status() & 4, 0);   // pulse high
        Run(564);
        EXPECT_EQ(Status() & 4, 0);
        Run(4);
        EXPECT_EQ(Status() & 0xC, 0xC) << end.x;   // pulse and column marker low
        Run(1704 * 3);
        EXPECT_EQ(printer.HeadX(), end.x);
        EXPECT_EQ(Status() & 0xC, 0xC) << end.x;
        Out(kIdle);
    }
}

TEST_F(Bt100Test, BothDirectionsAtOnceLeaveTheHeadWhereItIs)
{
    Out(kBothWays);
    Run(1704 * 5);
    EXPECT_EQ(printer.HeadX(), 80);
}

TEST_F(Bt100Test, ThePaperMovesOneDotPer33552ClocksOfFeed)
{
    Out(kFeed);
    Run(33548);
    EXPECT_EQ(printer.PaperY(), 50);
    EXPECT_EQ(Status() & 1, 1);
    Run(4);
    EXPECT_EQ(printer.PaperY(), 51);
    EXPECT_EQ(Status() & 1, 0);
}

TEST_F(Bt100Test, EveryWriteWithTheNeedleDownPrintsADot)
{
    Out(kNeedle);
    Out(kNeedle);
    Out(kRight);
    Run(1704);
    Out(kRight & kNeedle);
    EXPECT_EQ(DrainDots(printer), (std::vector<Dot>{{171, 50}, {171, 50}, {172, 50}}));
}

TEST_F(Bt100Test, ANewSheetBringsTheHeadBackOnTheEmulationThread)
{
    Out(kRight);
    Run(1704 * 3);
    Out(kNeedle);
    printer.Reset();
    EXPECT_TRUE(DrainDots(printer).empty());
    EXPECT_EQ(printer.HeadX(), 83);   // not before the emulation runs
    printer.Tick(0, 4);
    EXPECT_EQ(printer.HeadX(), 80);
}

TEST(Bt100Lpt, WithoutAPortItNeitherWritesNorChangesPortC)
{
    LptClose();
    IifGPIO board;
    board.Reset();
    board.WritePort(0x4F, 0x88, 0);
    board.SetPortInput(2, 0x5A);
    Bt100Lpt printer(&board, 0);
    board.WritePort(0x4C, kNeedle, 0);
    EXPECT_EQ(board.ReadPort(0x4E, 0) & 0xF0, 0x50);
}

TEST(Bt100Removal, DeletingItGivesThePortBack)
{
    IifGPIO board;
    board.Reset();
    board.WritePort(0x4F, 0x88, 0);
    {
        Bt100 printer(&board, 0);
        board.WritePort(0x4C, kNeedle, 0);
        EXPECT_EQ(DrainDots(printer).size(), 1u);
    }
    board.WritePort(0x4C, kNeedle, 0);   // nothing listens any more
    board.ReadPort(0x4E, 0);
}

// Minigraf 0507: port A bits 0-2 X phase, 3-5 Y phase, 7 pen down.
struct PhaseCase {
    std::vector<uint8_t> writes;
    int x, y;
    size_t dots;
};
class MinigrafPhases : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(MinigrafPhases, StepsFollowThePhaseDifferences)
{
    IifGPIO board;
    board.Reset();
    board.WritePort(0x4F, 0x80, 0);
    Minigraf0507 plotter(&board);
    for (uint8_t v : GetParam().writes)
        board.WritePort(0x4C, v, 0);
    EXPECT_EQ(plotter.GetPenX(), GetParam().x);
    EXPECT_EQ(plotter.GetPenY(), GetParam().y);
    EXPECT_EQ(DrainDots(plotter).size(), GetParam().dots);
}

INSTANTIATE_TEST_SUITE_P(Table, MinigrafPhases, ::testing::Values(
    PhaseCase{{0x00, 0x01, 0x02, 0x03}, 3, 2100, 0},
    PhaseCase{{0x00, 0x02, 0x04}, 4, 2100, 0},
    PhaseCase{{0x00, 0x04}, 0, 2100, 0},
    PhaseCase{{0x00, 0x03, 0x01}, 1, 2100, 0},                  // three away is ignored, phase kept
    PhaseCase{{0x00, 0x07, 0x06}, 0, 2100, 0},                  // backwards stops at the left end
    PhaseCase{{0x00, 0x38, 0x30}, 0, 2098, 0},                  // Y back from the top twice
    PhaseCase{{0x80, 0x81, 0x81, 0x82}, 2, 2100, 3}));          // a repeated value draws nothing

TEST(Minigraf, DotsLieInPaperCoordinatesCountedFromTheBottom)
{
    IifGPIO board;
    board.Reset();
    board.WritePort(0x4F, 0x80, 0);
    Minigraf0507 plotter(&board);
    board.WritePort(0x4C, 0x81, 0);
    board.WritePort(0x4C, 0xBA, 0);   // x +1, y back 1
    EXPECT_EQ(DrainDots(plotter), (std::vector<Dot>{{91, 2238}, {92, 2237}}));
    EXPECT_TRUE(plotter.IsYInverted());
}

// XY 41xx: port B bit 0 step, bit 1 axis (1 = Y); port C PC0 ready handshake, PC1 forward, PC2 pen.
class XyTest : public ::testing::Test {
protected:
    XyTest()
    {
        board.Reset();
        board.WritePort(0x4F, 0x80, 0);   // every port an output
    }
    void PortC(uint8_t v) { board.WritePort(0x4E, v, 0); }
    void Step(bool yAxis)
    {
        board.WritePort(0x4D, yAxis ? 2 : 0, 0);
        board.WritePort(0x4D, yAxis ? 3 : 1, 0);
    }
    void Home()
    {
        PortC(0x01);   // backwards, PC0 high
        Step(false);
        PortC(0x00);   // PC0 low at home: ready
    }

    IifGPIO board;
    XY41xx plotter{&board};
};

TEST_F(XyTest, NothingIsDrawnBeforeThePlotterHasBeenHomed)
{
    PortC(0x04);
    Step(false);
    EXPECT_TRUE(DrainDots(plotter).empty());
    EXPECT_FALSE(plotter.QueryFlag(PrinterDevice::kReadyLamp));
}

TEST_F(XyTest, AfterHomingThePenDrawsOnceAsItLandsAndAtEveryStep)
{
    Home();
    EXPECT_TRUE(plotter.QueryFlag(PrinterDevice::kReadyLamp));
    PortC(0x06);   // forward, pen down
    PortC(0x06);
    Step(false);
    Step(true);
    EXPECT_EQ(DrainDots(plotter), (std::vector<Dot>{{125, 185}, {125, 185}, {126, 185}, {126, 185}, {126, 186}}));
    EXPECT_EQ(plotter.GetPenX(), 1);
    EXPECT_EQ(plotter.GetPenY(), 1);
}

TEST_F(XyTest, StatusReadShowsNotReadyOnPC0)
{
    board.WritePort(0x4F, 0x81, 0);   // port C lower as input
    EXPECT_EQ(board.ReadPort(0x4E, 0) & 3, 3);
    board.WritePort(0x4F, 0x80, 0);
    Home();
    PortC(0x04);   // pen down
    DrainDots(plotter);
    board.WritePort(0x4F, 0x81, 0);
    EXPECT_EQ(board.ReadPort(0x4E, 0) & 3, 2);
    EXPECT_TRUE(DrainDots(plotter).empty()) << "the input levels are not the computer's pen";
}

TEST_F(XyTest, FeedingThePaperStopsAtTheEdgeAndMakesItNotReady)
{
    Home();
    PortC(0x02);
    for (int i = 0; i < 5; ++i)
        Step(true);
    EXPECT_EQ(plotter.GetPenY(), 5);
    plotter.FeedPaper(-16);
    plotter.ApplyRequests();   // as the emulation thread does at the next port access
    EXPECT_EQ(plotter.GetPenY(), 0);
    EXPECT_FALSE(plotter.QueryFlag(PrinterDevice::kReadyLamp));
}

TEST_F(XyTest, ThePenButtonDisablesThePen)
{
    Home();
    plotter.ClearControl(PrinterDevice::kPenButton);
    PortC(0x04);
    EXPECT_TRUE(DrainDots(plotter).empty());
    EXPECT_FALSE(plotter.QueryFlag(PrinterDevice::kPenLamp));
    plotter.SetControl(PrinterDevice::kPenButton);
    PortC(0x00);
    PortC(0x04);
    EXPECT_EQ(DrainDots(plotter).size(), 1u);
}

// GAMACENTRUM 01 on the IMS-2: lines are port C bits, active low; a line goes inactive when
// the computer sets its bit.
class Gc01Test : public ::testing::Test {
protected:
    // Set up before the printer hangs on: a reset leaves port C floating high, which the
    // printer would take for every line released.
    static IifIMS2* Prepared(IifIMS2& ims)
    {
        ims.Reset();
        ims.WritePort(0x7F, 0x82, 0);   // A out, B in, C out
        ims.WritePort(0x7E, 0x00, 0);
        return &ims;
    }
    void Lines(uint8_t v) { ims.WritePort(0x7E, v, 0); }
    void Run(int clocks)
    {
        while (clocks-- > 0)
            printer.Tick(0, 1);
    }
    bool SignalOnPortB() { return !(ims.ReadPort(0x7D, 0) & 0x10); }

    IifIMS2 ims;
    Gc01 printer{Prepared(ims)};
};

TEST_F(Gc01Test, BothNeedlesFireTogether207DotsApart)
{
    Lines(0xA0);   // lines 7 and 5
    EXPECT_EQ(DrainDots(printer), (std::vector<Dot>{{0, 22}, {207, 22}}));
    Lines(0x00);
    Lines(0xA0);   // still latched: nothing until 1365 clocks have passed
    EXPECT_TRUE(DrainDots(printer).empty());
    Run(1368);
    Lines(0x00);
    Lines(0x80);
    EXPECT_EQ(DrainDots(printer), (std::vector<Dot>{{0, 22}}));
}

TEST_F(Gc01Test, PaperStepsOncePerLatchAndRunsOutAfterRow748)
{
    Lines(0x40);
    EXPECT_EQ(printer.PaperY(), 23);
    Lines(0x00);
    Lines(0x40);
    EXPECT_EQ(printer.PaperY(), 23);
    for (int i = 0; i < 730; ++i) {
        Run(412);
        Lines(0x00);
        Lines(0x40);
    }
    EXPECT_TRUE(printer.QueryFlag(PrinterDevice::kPaperOutLamp));
    printer.Reset();
    printer.Tick(0, 1);
    EXPECT_FALSE(printer.QueryFlag(PrinterDevice::kPaperOutLamp));
    EXPECT_EQ(printer.PaperY(), 22);
}

TEST_F(Gc01Test, TheHeadCrossesThePrintZoneAtOneDotPer3974Clocks)
{
    Lines(0x10);   // line 4 released: the head runs
    Run(3413 * 33);
    EXPECT_EQ(printer.HeadX(), 33);
    EXPECT_TRUE(SignalOnPortB());
    Run(1700);
    EXPECT_EQ(printer.HeadX(), 33);
    Run(8);
    EXPECT_EQ(printer.HeadX(), 34);
    EXPECT_FALSE(SignalOnPortB());
    Run(3974 * 10);
    EXPECT_EQ(printer.HeadX(), 44);
}

TEST_F(Gc01Test, TheHeadTurnsAt294AndComesToRestAt0)
{
    Lines(0x10);
    Run(1200000);   // past the turn
    EXPECT_TRUE(printer.HeadRunning());
    EXPECT_LT(printer.HeadX(), 294);
    EXPECT_GT(printer.HeadX(), 262);
    Run(1200000);
    EXPECT_FALSE(printer.HeadRunning());
    EXPECT_EQ(printer.HeadX(), 0);
}

}  // namespace
