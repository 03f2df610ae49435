/*
 * Tests PrinterOutput, which drains the event queue of an attached printer device onto a paper
 * sheet and reports at each tick what changed on the sheet, the lamps, the pen labels and the
 * beep. The helpers turn a sheet into the set of its black (x, y) dots and build expected squares,
 * so each drawing case compares a whole picture. The table cases push events straight into a
 * device's queue and check that one Tick draws them with the device's pen square: 2 dots wide for
 * the Bt100, 3 for the Minigraf0507 and the XY41xx. The static helpers FollowAxis,
 * FeedStepAfterPress and PictureFormat are checked against value tables.
 */
#include "printer_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Bt100.h"
#include "Centronics.h"
#include "IifGPIO.h"
#include "Minigraf0507.h"
#include "XY41xx.h"

namespace {

using Dots = std::set<std::pair<int, int>>;

// Asks every pixel of the sheet once, so a 2100 x 2970 plotter sheet costs about 6.2 million
// IsBlack calls; the set's ordering makes the comparison independent of the scan order.
Dots BlackDots(const PrinterPaper& paper)
{
    Dots dots;
    for (int y = 0; y < paper.Height(); ++y)
        for (int x = 0; x < paper.Width(); ++x)
            if (paper.IsBlack(x, y))
                dots.insert({x, y});
    return dots;
}

// The dots of a size x size square whose top left corner is (left, top).
Dots Square(int left, int top, int size)
{
    Dots dots;
    for (int y = top; y < top + size; ++y)
        for (int x = left; x < left + size; ++x)
            dots.insert({x, y});
    return dots;
}

// The union of the parts, so a dot covered by two squares is counted once.
Dots Joined(std::initializer_list<Dots> parts)
{
    Dots all;
    for (const Dots& part : parts)
        all.insert(part.begin(), part.end());
    return all;
}

// ---- The drain ----

enum DeviceKind { kBt100, kMinigraf, kXy41xx };

// Every device is built with no host or board; any kind other than kBt100 and kMinigraf falls to
// the default and gives an XY41xx.
std::unique_ptr<PrinterDevice> MakeDevice(DeviceKind kind)
{
    switch (kind) {
    case kBt100:
        return std::make_unique<Bt100>(nullptr, 0);
    case kMinigraf:
        return std::make_unique<Minigraf0507>(nullptr);
    default:
        return std::make_unique<XY41xx>(nullptr);
    }
}

// The name also becomes the test's name, so it must be unique and a valid identifier; an empty
// drawn set means the tick must report nothing drawn.
struct DrainCase {
    const char* name;
    DeviceKind device;
    std::vector<PrinterEvent> events;
    Dots drawn;
};

class Drain : public ::testing::TestWithParam<DrainCase> {};

TEST_P(Drain, DrawsTheQueuedEventsWithThePenOfTheDotSize)
{
    const DrainCase& c = GetParam();
    std::unique_ptr<PrinterDevice> device = MakeDevice(c.device);
    PrinterOutput output;
    output.SetDevice(device.get());
    for (const PrinterEvent& e : c.events)
        device->GetQueue()->Push(e);
    // One tick drains the whole queue: drawn is true exactly when the expected picture has a dot.
    EXPECT_EQ(output.Tick().drawn, !c.drawn.empty());
    EXPECT_EQ(BlackDots(output.Paper()), c.drawn);
}

// A kDot event at (x, y) with its last two fields zero.
constexpr PrinterEvent DotAt(int x, int y) { return {PrinterEvent::kDot, x, y, 0, 0}; }

// The pen's square covers x-1 onward and y-1 onward: on the Bt100 the dot (10, 20) fills x 9..10,
// y 19..20; on the XY41xx (125, 185) fills 124..126, 184..186. The first event has kind 7, which
// is not drawn. On the inverted Minigraf the y of 138 becomes sheet row 2238, the centre of rows
// 2237..2239. A dot at (0, 0) with a 3 pen would cover -1..1, so only the 2 x 2 part on the sheet
// stays. The line's squares cover x 9..14 on rows 9..10.
INSTANTIATE_TEST_SUITE_P(
    Table, Drain,
    ::testing::Values(
        DrainCase{"AnotherKindIsSkippedAndTheDotDrawn", kBt100, {{7, 1, 10, 20, 0}, DotAt(10, 20)}, Square(9, 19, 2)},
        DrainCase{"AnInvertedDeviceCountsYFromTheBottom", kMinigraf, {DotAt(100, 138)}, Square(99, 2237, 3)},
        DrainCase{"ADotOfSize3", kXy41xx, {DotAt(125, 185)}, Square(124, 184, 3)},
        DrainCase{"ADotAtTheEdgeIsClipped", kXy41xx, {DotAt(0, 0)}, Square(0, 0, 2)},
        DrainCase{"ALine", kBt100, {{PrinterEvent::kLine, 10, 10, 14, 10}},
                  Joined({Square(9, 9, 2), Square(11, 9, 2), Square(13, 9, 2)})},
        DrainCase{"NothingQueued", kBt100, {}, {}}),
    [](const ::testing::TestParamInfo<DrainCase>& info) { return info.param.name; });

// An empty drain does not stop later ones: the dot pushed after it is drawn at the next tick.
TEST(Drain, ADotQueuedAfterADrainIsDrawnAtTheNextTick)
{
    Bt100 printer(nullptr, 0);
    PrinterOutput output;
    output.SetDevice(&printer);
    EXPECT_FALSE(output.Tick().drawn);
    printer.GetQueue()->PushDot(50, 60);
    EXPECT_TRUE(output.Tick().drawn);
    EXPECT_EQ(BlackDots(output.Paper()), Square(49, 59, 2));
}

// The Bt100's dot at its far corner (639, 819) fills 638..639, 818..819, still whole on its 640 x
// 820 sheet. The plotter's larger sheet keeps that square and adds its own 3 x 3 one.
TEST(Drain, ANewDeviceKeepsTheDrawingAndWhitensTheAddedArea)
{
    Bt100 bt100(nullptr, 0);
    XY41xx plotter(nullptr);
    PrinterOutput output;
    output.SetDevice(&bt100);
    ASSERT_EQ(output.Paper().Width(), 640);
    ASSERT_EQ(output.Paper().Height(), 820);
    bt100.GetQueue()->PushDot(639, 819);
    output.Drain();
    output.SetDevice(&plotter);
    EXPECT_EQ(output.Paper().Width(), 2100);
    EXPECT_EQ(output.Paper().Height(), 2970);
    plotter.GetQueue()->PushDot(1000, 2000);
    output.Drain();
    EXPECT_EQ(BlackDots(output.Paper()), Joined({Square(638, 818, 2), Square(999, 1999, 3)}));
    output.SetDevice(nullptr);   // none: the sheet stays
    EXPECT_EQ(output.Paper().Width(), 2100);
    // 13 black dots: the 2 x 2 square's 4 plus the 3 x 3 square's 9.
    EXPECT_EQ(output.Paper().BlackDots(), 13);
    output.SetDevice(&bt100);
    // Back on the 640 x 820 sheet only the Bt100's square remains; the plotter's square at x
    // 999..1001 lies outside it.
    EXPECT_EQ(BlackDots(output.Paper()), Square(638, 818, 2));
}

// ---- Lamps, pen labels, beep ----

TEST(Lamps, PaperOutBlinksRedAndGreyFor600msEachAndGoesGreyAtTheTickAfterItClears)
{
    Centronics printer(nullptr, 0, false, nullptr);
    PrinterOutput output;
    output.SetDevice(&printer);
    // A Centronics printer shows only the paper-out lamp.
    const PrinterControls shown = output.ShowControls();
    ASSERT_TRUE(shown.paperOutLamp);
    EXPECT_FALSE(shown.readyLamp || shown.penLamp || shown.penPosition || shown.penButton);

    // After the form feed and more clocks than one character takes, the device raises its
    // paper-out flag, which the output picks up at its next ticks.
    printer.Receive(0x0C);   // form feed: the sheet ends
    printer.Tick(0, Centronics::kCharClocks + 100);
    ASSERT_TRUE(printer.QueryFlag(PrinterDevice::kPaperOutLamp));
    std::vector<int> images;
    int beeps = 0;
    // Twelve ticks sample the lamp image: two ticks of 0, then three of 2, three of 0, three of 2
    // and one of 0; the beep sounds once for the whole paper-out state, not at every blink.
    for (int tick = 0; tick < 12; ++tick) {
        const PrinterOutput::TickChanges changes = output.Tick();
        beeps += changes.beep;
        images.push_back(output.LampImage(PrinterOutput::kPaperOut));
    }
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(images, (std::vector<int>{0, 0, 2, 2, 2, 0, 0, 0, 2, 2, 2, 0}));
    // Ticks 12 and 13 end the run of 0 and tick 14 shows the red image again.
    for (int tick = 0; tick < 3; ++tick)   // red again
        output.Tick();
    ASSERT_EQ(output.LampImage(PrinterOutput::kPaperOut), kLampPaperOut);
    // A new sheet clears the paper-out state; the next tick reports the lamp off and does not beep
    // again.
    output.NewPaper();
    const PrinterOutput::TickChanges changes = output.Tick();
    EXPECT_EQ(changes.lamps[PrinterOutput::kPaperOut], std::optional<int>(kLampOff));
    EXPECT_FALSE(changes.beep);
}

// The XY41xx shows the pen, ready and position controls but no paper-out lamp. Only values that
// differ from what was last reported appear in a tick's changes: the ready lamp and penX already
// match their starting grey and 0.
TEST(Lamps, ThePlottersPenAndReadyLampsAndPenPosition)
{
    XY41xx plotter(nullptr);
    PrinterOutput output;
    output.SetDevice(&plotter);
    const PrinterControls shown = output.ShowControls();
    EXPECT_TRUE(shown.penPosition && shown.readyLamp && shown.penLamp && shown.penButton && shown.upButton &&
                shown.downButton);
    EXPECT_FALSE(shown.paperOutLamp);
    PrinterOutput::TickChanges changes = output.Tick();
    EXPECT_EQ(changes.lamps[PrinterOutput::kPen], std::optional<int>(kLampPen));
    EXPECT_FALSE(changes.lamps[PrinterOutput::kReady]);   // not ready: stays grey
    EXPECT_FALSE(changes.penX);   // 0, as the labels start
    EXPECT_FALSE(output.Tick().lamps[PrinterOutput::kPen]);   // only changes are drawn

    output.SwitchPen(false);   // acts at once, with no guest
    EXPECT_EQ(output.Tick().lamps[PrinterOutput::kPen], std::optional<int>(kLampOff));
    // Feeding 16 moves only the pen's y, so the next tick reports penY 16 and no penX.
    output.Feed(16);
    changes = output.Tick();
    EXPECT_EQ(changes.penY, std::optional<int>(16));
    EXPECT_FALSE(changes.penX);
}

// ControlsForFlags takes a flag word alone, with no device; the controls expected here match those
// asserted above for the plotter and for the Centronics printer.
TEST(Lamps, ControlsFollowTheFlags)
{
    const PrinterControls xy = ControlsForFlags(0x105083);
    EXPECT_TRUE(xy.penPosition && xy.paperOutLamp == false && xy.readyLamp && xy.penLamp && xy.penButton &&
                xy.upButton && xy.downButton);
    const PrinterControls centronics = ControlsForFlags(0x80000);
    EXPECT_TRUE(centronics.paperOutLamp);
    EXPECT_FALSE(centronics.penPosition || centronics.readyLamp || centronics.penLamp || centronics.penButton ||
                 centronics.upButton || centronics.downButton);
}

// ---- Following the pen ----

struct FollowCase {
    int position, viewSize, pen, want;
};

class Follow : public ::testing::TestWithParam<FollowCase> {};

TEST_P(Follow, CentresThePenNearTheEdge)
{
    const FollowCase& c = GetParam();
    EXPECT_EQ(PrinterOutput::FollowAxis(c.position, c.viewSize, c.pen), c.want);
}

// FollowAxis keeps the view while the pen is at least 50 inside either edge and otherwise centres
// it on the pen, using half the view size rounded down. With view 0..599, pen 550 stays (0) but
// 551 gives 551 - 300 = 251; from position 400, pen 450 stays but 449 gives 149. A view of 601
// still uses 300: 560 - 300 = 260.
INSTANTIATE_TEST_SUITE_P(Table, Follow,
                         ::testing::Values(FollowCase{0, 600, 560, 260}, FollowCase{0, 600, 300, 0},
                                           FollowCase{0, 600, 550, 0}, FollowCase{0, 600, 551, 251},
                                           FollowCase{400, 600, 449, 149}, FollowCase{400, 600, 450, 400},
                                           FollowCase{0, 601, 560, 260}));

// The inverse of the Drain table's Minigraf case: that one puts a dot at y 138 on sheet row 2238,
// and here the raw y 2238 reads back as 138.
TEST(Follow, ThePensPlaceOnAnInvertedSheetCountsFromTheTop)
{
    Minigraf0507 plotter(nullptr);
    PrinterOutput output;
    output.SetDevice(&plotter);
    // After reset the pen stands at the area's top left: raw (90, 2238).
    EXPECT_EQ(output.PenPaperX(), 90);
    EXPECT_EQ(output.PenPaperY(), 138);   // the area's top (138) plus its height less the pen's 2100
}

// ---- Buttons ----

struct StepCase {
    int step;
    bool left, doubleClick, shift, ctrl;
    int want;
};

class FeedStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(FeedStep, FollowsTheModifiersOfTheMousePress)
{
    const StepCase& c = GetParam();
    EXPECT_EQ(PrinterOutput::FeedStepAfterPress(c.step, c.left, c.doubleClick, c.shift, c.ctrl), c.want);
}

// The sign of step is always kept. A plain left press keeps the step; shift gives 8 (-16 to -8),
// ctrl gives 16 (1 to 16), both together give 8, a press with the other button gives 1 even with
// shift (-8 to -1), and a double click gives 1 even with ctrl (16 to 1).
INSTANTIATE_TEST_SUITE_P(Table, FeedStep,
                         ::testing::Values(StepCase{-1, true, false, false, false, -1},
                                           StepCase{1, true, false, false, false, 1},
                                           StepCase{-16, true, false, true, false, -8},
                                           StepCase{1, true, false, false, true, 16},
                                           StepCase{8, true, false, true, true, 8},
                                           StepCase{-8, false, false, true, false, -1},
                                           StepCase{16, true, true, false, true, 1}));

// 16 + 8 + 1 - 1 = 24; feeding 64 back stops at 0, not -40.
TEST(Buttons, FeedMovesAPlotterWhoseGuestIsIdle)
{
    XY41xx plotter(nullptr);
    PrinterOutput output;
    output.SetDevice(&plotter);
    for (int step : {16, 8, 1, -1})
        output.Feed(step);
    EXPECT_EQ(plotter.GetPenY(), 24);
    output.Feed(-16 * 4);
    EXPECT_EQ(plotter.GetPenY(), 0);
}

// The board's port writes drive the Bt100's head; one pass with the needle down is drawn at the
// tick. The second pass is queued but not drained when the sheet is changed, and the next tick
// leaves the new sheet white, so NewPaper does not draw what was queued before it.
TEST(Buttons, ANewSheetWhileABt100PrintsLeavesItWhite)
{
    IifGPIO board;
    board.Reset();
    board.WritePort(0x4F, 0x88, 0);
    Bt100 printer(&board, 0);
    printer.Tick(0, 0);
    PrinterOutput output;
    output.SetDevice(&printer);
    board.WritePort(0x4C, 0xDE, 0);   // moving right with the needle down
    printer.Tick(0, 1704);
    board.WritePort(0x4C, 0xDE, 0);
    output.Tick();
    ASSERT_GT(output.Paper().BlackDots(), 0);
    printer.Tick(0, 1704);
    board.WritePort(0x4C, 0xDE, 0);   // queued, not yet drawn
    output.NewPaper();
    EXPECT_EQ(printer.HeadX(), 80);   // the head is back at once
    output.Tick();
    EXPECT_EQ(output.Paper().BlackDots(), 0);
}

// ---- Saving ----

struct FormatCase {
    const char* path;
    const char* format;
};

class Format : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Format, IsPngOnlyForThePngExtension)
{
    EXPECT_STREQ(PrinterOutput::PictureFormat(GetParam().path), GetParam().format);
}

// PNG only when the last path part ends in ".png" in any letter case; no extension, ".pngx",
// ".jpg" or a directory named x.png all give BMP.
INSTANTIATE_TEST_SUITE_P(Table, Format,
                         ::testing::Values(FormatCase{"/tmp/out.png", "PNG"}, FormatCase{"/tmp/OUT.PNG", "PNG"},
                                           FormatCase{"out.Png", "PNG"}, FormatCase{"/tmp/out.bmp", "BMP"},
                                           FormatCase{"/tmp/out.jpg", "BMP"}, FormatCase{"/tmp/out", "BMP"},
                                           FormatCase{"/tmp/x.png/out", "BMP"}, FormatCase{"/tmp/out.pngx", "BMP"}));

}  // namespace
