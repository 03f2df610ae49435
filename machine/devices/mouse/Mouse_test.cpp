#include <vector>

#include <gtest/gtest.h>

#include "ChipCpu8080.h"
#include "Mouse602.h"
#include "MousePoly08.h"

namespace {

// The signal bytes port 8Ch shows, one per 1707 clocks, until the queue is empty.
std::vector<uint8_t> Signals(Mouse602& mouse)
{
    std::vector<uint8_t> out;
    while (mouse.QueuedSignals() > 0) {
        mouse.Tick(0, Mouse602::kSignalClocks + 1);
        out.push_back(mouse.ReadPort(0x8C, 0));
    }
    return out;
}

constexpr uint8_t kRight[4] = {1 << 2, 3 << 2, 2 << 2, 0};
constexpr uint8_t kLeft[4] = {2 << 2, 3 << 2, 1 << 2, 0};
constexpr uint8_t kDown[4] = {1, 3, 2, 0};
constexpr uint8_t kUp[4] = {2, 3, 1, 0};

std::vector<uint8_t> Steps(std::initializer_list<std::pair<const uint8_t*, const uint8_t*>> steps)
{
    std::vector<uint8_t> out;
    for (auto [x, y] : steps)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t((x ? x[i] : 0) | (y ? y[i] : 0)));
    return out;
}

struct QuadratureCase {
    int sx, sy;
    std::vector<uint8_t> signals;
};
class Mouse602Quadrature : public ::testing::TestWithParam<QuadratureCase> {};

TEST_P(Mouse602Quadrature, QueuesCombinedStepsThenRunsOfTheLeadingAxis)
{
    Mouse602 mouse(1, 0, 0);
    mouse.QueueSteps(GetParam().sx, GetParam().sy);
    EXPECT_EQ(Signals(mouse), GetParam().signals);
}

INSTANTIATE_TEST_SUITE_P(Table, Mouse602Quadrature, ::testing::Values(
    // three right and one down: the first step combines both axes
    QuadratureCase{3, 1, Steps({{kRight, kDown}, {kRight, nullptr}, {kRight, nullptr}})},
    QuadratureCase{-1, 0, Steps({{kLeft, nullptr}})},
    QuadratureCase{0, -2, Steps({{nullptr, kUp}, {nullptr, kUp}})},
    // Y leads on a tie and when it has more steps
    QuadratureCase{1, 1, Steps({{kRight, kDown}})},
    QuadratureCase{2, 4, Steps({{kRight, kDown}, {nullptr, kDown}, {kRight, kDown}, {nullptr, kDown}})},
    QuadratureCase{-5, 1, Steps({{kLeft, kDown}, {kLeft, nullptr}, {kLeft, nullptr},
                                 {kLeft, nullptr}, {kLeft, nullptr}})}));

TEST(Mouse602, SignalsAdvanceOnlyAfterMoreThan1706Clocks)
{
    Mouse602 mouse(1, 0, 0);
    mouse.QueueSteps(1, 0);
    mouse.Tick(0, 1706);
    EXPECT_EQ(mouse.ReadPort(0x8C, 0), 0);
    mouse.Tick(0, 1);
    EXPECT_EQ(mouse.ReadPort(0x8C, 0), kRight[0]);
}

// A movement the processor's last call of a run finds, with thousands of cycles: the first
// signal shows at once, the next one a whole period later, none skipped.
TEST(Mouse602, AMovementFoundByALongCallGoesOutAPeriodAtATime)
{
    Mouse602 mouse(1, 0, 0);
    EXPECT_EQ(mouse.Tick(0, 3000), kQuietNothingDue);
    mouse.QueueSteps(1, 0);
    const int quiet = mouse.Tick(0, 4096);
    EXPECT_EQ(mouse.ReadPort(0x8C, 0), kRight[0]);
    EXPECT_GT(quiet, Mouse602::kSignalClocks - 40);
    EXPECT_EQ(mouse.Tick(0, quiet), 0);
    EXPECT_EQ(mouse.ReadPort(0x8C, 0), kRight[0]);
    mouse.Tick(0, 1);
    EXPECT_EQ(mouse.ReadPort(0x8C, 0), kRight[1]);
}

TEST(Mouse602, HostMovesBecomeStepsDividedByTheSensitivity)
{
    Mouse602 mouse(2, 10, 20);   // two host pixels per emulated pixel
    mouse.SetSensitivity(4);
    mouse.Move(10, 20, 0, 0, 0);   // the first position is only taken
    EXPECT_EQ(mouse.QueuedSignals(), 0);
    mouse.Move(16, 20, 0, 0, 0);   // three emulated pixels: not yet a step
    EXPECT_EQ(mouse.QueuedSignals(), 0);
    mouse.Move(18, 20, 0, 0, 0);   // the fourth makes one
    EXPECT_EQ(Signals(mouse), Steps({{kRight, nullptr}}));
}

TEST(Mouse602, ButtonsShowOnBits6And7AndTheMiddleOneIsIgnored)
{
    Mouse602 mouse(1, 0, 0);
    mouse.Move(0, 0, 1, 0, 1);
    EXPECT_EQ(mouse.ReadPort(0x8C, 0), 0x40);
    mouse.Move(0, 0, 0, 1, 0);
    EXPECT_EQ(mouse.ReadPort(0x8C, 0), 0xC0);
    mouse.Move(0, 0, 0, 0, -1);
    EXPECT_EQ(mouse.ReadPort(0x8C, 0), 0x80);
}

TEST(Mouse602, AFarMoveFillsTheQueueAndDropsTheRest)
{
    Mouse602 mouse(1, 0, 0);
    mouse.QueueSteps(100000, -70000);
    EXPECT_EQ(mouse.QueuedSignals(), Mouse602::kQueueSize);
    mouse.Tick(0, Mouse602::kSignalClocks + 1);
    EXPECT_EQ(mouse.QueuedSignals(), Mouse602::kQueueSize - 1);
}

class Poly08 : public ::testing::Test {
protected:
    Poly08() : memory(4), cpu(memory), mouse(1, 0, 0) { mouse.SetCpu(&cpu); }

    // Reads 30 bits and returns the three bytes, checking start and stop bits.
    std::vector<uint8_t> ReadPacket()
    {
        std::vector<uint8_t> bytes;
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(mouse.ReadPort(0x8C, 0), 0x00) << "start bit";
            uint8_t v = 0;
            for (int i = 0; i < 8; ++i)
                v |= (mouse.ReadPort(0x8C, 0) == 0x80 ? 1 : 0) << i;
            EXPECT_EQ(mouse.ReadPort(0x8C, 0), 0x80) << "stop bit";
            bytes.push_back(v);
        }
        return bytes;
    }
    // Runs 20 ms and a little more with interrupts on; true when the mouse asked for one.
    bool RunUntilInterrupt(bool interruptsOn)
    {
        cpu.SetInte(interruptsOn);
        mouse.Tick(0, MousePoly08::kPacketClocks + 1);
        return cpu.intAck;
    }

    ChipMemory12 memory;
    ChipCpu8080 cpu;
    MousePoly08 mouse;
};

TEST_F(Poly08, WithNoPacketTheLineRestsHigh)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(mouse.ReadPort(0x8C, 0), 0x80);
    EXPECT_FALSE(RunUntilInterrupt(true));
}

TEST_F(Poly08, AButtonPressAloneSendsAPacketWithNoMovement)
{
    mouse.Move(5, 5, 0, 0, 1);
    ASSERT_TRUE(RunUntilInterrupt(true));
    EXPECT_EQ(ReadPacket(), (std::vector<uint8_t>{0x83, 0, 0}));
    EXPECT_FALSE(mouse.PacketPending());
    EXPECT_EQ(mouse.ReadPort(0x8C, 0), 0x80);
}

TEST_F(Poly08, MovementIsSentAsSignedBytesAndWhatDoesNotFitFollows)
{
    mouse.Move(0, 400, 0, 0, 0);
    mouse.Move(300, 397, 0, 0, 0);
    ASSERT_TRUE(RunUntilInterrupt(true));
    EXPECT_EQ(ReadPacket(), (std::vector<uint8_t>{0x87, 127, 0xFD}));
    ASSERT_TRUE(RunUntilInterrupt(true));
    EXPECT_EQ(ReadPacket(), (std::vector<uint8_t>{0x87, 127, 0}));
    ASSERT_TRUE(RunUntilInterrupt(true));
    EXPECT_EQ(ReadPacket(), (std::vector<uint8_t>{0x87, 46, 0}));
    EXPECT_FALSE(RunUntilInterrupt(true));
}

TEST_F(Poly08, ARefusedInterruptIsAskedAgainWhileThePacketWaits)
{
    mouse.Move(0, 0, 0, 1, 0);
    EXPECT_FALSE(RunUntilInterrupt(false));
    EXPECT_TRUE(mouse.PacketPending());
    EXPECT_TRUE(RunUntilInterrupt(true));
    EXPECT_EQ(ReadPacket(), (std::vector<uint8_t>{0x86, 0, 0}));
}

TEST_F(Poly08, AClickMadeWhileAPacketWaitsComesInTheNextPackets)
{
    mouse.Move(0, 0, 0, 0, 0);
    mouse.Move(4, 0, 0, 0, 0);
    ASSERT_TRUE(RunUntilInterrupt(true));   // the move's packet waits to be read
    mouse.Move(4, 0, 0, 0, 1);
    mouse.Move(4, 0, 0, 0, -1);
    EXPECT_EQ(ReadPacket(), (std::vector<uint8_t>{0x87, 4, 0}));
    ASSERT_TRUE(RunUntilInterrupt(true));
    EXPECT_EQ(ReadPacket(), (std::vector<uint8_t>{0x83, 0, 0}));
    ASSERT_TRUE(RunUntilInterrupt(true));
    EXPECT_EQ(ReadPacket(), (std::vector<uint8_t>{0x87, 0, 0}));
}

// A packet the processor's last call of a run finds, with thousands of cycles, after the last
// one waited unread most of 20 ms: one interrupt at once, the next 20 ms later.
TEST_F(Poly08, APacketFoundByALongCallAsksForOneInterruptAndTheNext20MsLater)
{
    mouse.Move(0, 0, 0, 1, 0);
    ASSERT_TRUE(RunUntilInterrupt(true));
    EXPECT_EQ(mouse.Tick(0, 40000), MousePoly08::kPacketClocks - 40001);
    EXPECT_EQ(ReadPacket(), (std::vector<uint8_t>{0x86, 0, 0}));
    EXPECT_EQ(mouse.Tick(0, 100), kQuietNothingDue);
    mouse.Move(0, 0, 0, -1, 0);
    cpu.SetInte(true);
    const int quiet = mouse.Tick(0, 4096);
    EXPECT_TRUE(cpu.intAck);
    EXPECT_GT(quiet, MousePoly08::kPacketClocks - 40);
    cpu.SetInte(true);
    mouse.Tick(0, quiet);
    EXPECT_FALSE(cpu.intAck);
    mouse.Tick(0, 1);
    EXPECT_TRUE(cpu.intAck);
}

TEST_F(Poly08, AnInterruptStartsThePacketOver)
{
    mouse.Move(0, 0, 1, 0, 0);
    ASSERT_TRUE(RunUntilInterrupt(true));
    mouse.ReadPort(0x8C, 0);
    mouse.ReadPort(0x8C, 0);
    ASSERT_TRUE(RunUntilInterrupt(true));
    EXPECT_EQ(ReadPacket(), (std::vector<uint8_t>{0x85, 0, 0}));
}

}  // namespace
