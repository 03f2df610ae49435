#include "IifTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ChipCpu8080.h"
#include "ChipUSART8251.h"
#include "Cpu8080TestSupport.h"

namespace {

struct Listener {
    std::vector<std::tuple<int, bool, int>> sound;
    std::vector<bool> usart;
    bool gateAnswer = true;
    int gateAsked = 0;
    void OnSound(int source, bool level, int clock) { sound.emplace_back(source, level, clock); }
    void OnUsart(bool level) { usart.push_back(level); }
    bool OnGate()
    {
        ++gateAsked;
        return gateAnswer;
    }
};

uint16_t Latched(IifTimer& timer, int counter)
{
    timer.WritePort(0x5F, uint8_t(counter << 6), 0);
    uint8_t low = timer.ReadPort(uint8_t(0x5C + counter), 0);
    uint8_t high = timer.ReadPort(uint8_t(0x5C + counter), 0);
    return uint16_t(low | (high << 8));
}

void Program(IifTimer& timer, int counter, int mode, uint16_t count)
{
    timer.WritePort(0x5F, uint8_t((counter << 6) | 0x30 | (mode << 1)), 0);
    timer.WritePort(uint8_t(0x5C + counter), uint8_t(count), 0);
    timer.WritePort(uint8_t(0x5C + counter), uint8_t(count >> 8), 0);
}

TEST(IifTimer, PortsMapOntoCounterRegisters)
{
    IifTimer timer(1, nullptr);
    EXPECT_EQ(timer.GetType(), 3);
    Program(timer, 1, 0, 0x1234);
    timer.Clock(0, 3);   // load and two counts
    EXPECT_EQ(Latched(timer, 1), 0x1232);
    EXPECT_EQ(timer.ReadPort(0x5F, 0), 0xFF);
    EXPECT_EQ(timer.ReadPort(0x60, 0), 0xFF);
    timer.WritePort(0x63, 0x70, 0);   // not ours
    EXPECT_EQ(Latched(timer, 1), 0x1232);
}

TEST(IifTimer, Counter2CountsOneHertzClock)
{
    IifTimer timer(3, nullptr);
    Program(timer, 2, 0, 10);
    // The slow clock starts high: its first falling edge comes after half a second, in ticks of
    // 4096 cycles (1024000 = 250 x 4096).
    for (int i = 0; i < 249; ++i)
        timer.Clock(0, 4096);
    timer.Clock(0, 4095);
    EXPECT_EQ(Latched(timer, 2), 0xFFFF);   // not loaded yet
    timer.Clock(0, 1);
    EXPECT_EQ(Latched(timer, 2), 10);
    for (int i = 0; i < 499; ++i)
        timer.Clock(0, 4096);
    EXPECT_EQ(Latched(timer, 2), 10);
    timer.Clock(0, 4096);
    EXPECT_EQ(Latched(timer, 2), 9);
}

struct UsartCase {
    int model;
    int counter;   // the counter whose output is the USART clock
};

class IifTimerUsartClock : public ::testing::TestWithParam<UsartCase> {};

TEST_P(IifTimerUsartClock, BaudClockComesFromModelsCounter)
{
    const UsartCase& tc = GetParam();
    IifTimer timer(tc.model, nullptr);
    Listener listener;
    Program(timer, tc.counter, 3, 4);
    EXPECT_TRUE(timer.SetUsartClockCallback(MakeCallback<&Listener::OnUsart>(&listener)).IsEmpty());
    timer.Clock(0, 9);   // load, then 2 high, 2 low, 2 high, 2 low
    EXPECT_EQ(listener.usart, (std::vector<bool>{false, true, false, true}));
    timer.SetUsartClockCallback({});
    timer.Clock(0, 8);
    EXPECT_EQ(listener.usart.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Table, IifTimerUsartClock, ::testing::Values(
    UsartCase{0, 1}, UsartCase{1, 1}, UsartCase{2, 1}, UsartCase{3, 1},
    UsartCase{5, 1}, UsartCase{6, 1}, UsartCase{7, 0}));

TEST(IifTimer, ConsulChainsCounter1IntoCounter2WithoutSlowClock)
{
    IifTimer timer(IifTimer::kModelConsul, nullptr);
    Program(timer, 1, 3, 2);    // a full period every 2 cycles
    Program(timer, 2, 0, 100);
    timer.Clock(0, 21);         // counter 1 loads, then 10 falling edges of its output
    EXPECT_EQ(Latched(timer, 2), 100 - 9);
}

TEST(IifTimer, ConsulHasNoSlowClock)
{
    IifTimer timer(IifTimer::kModelConsul, nullptr);
    Program(timer, 1, 0, 0xFFFF);   // output low, rising once at the end of the count
    Program(timer, 2, 0, 100);
    for (int i = 0; i < 300; ++i)
        timer.Clock(0, 4096);
    EXPECT_EQ(Latched(timer, 2), 0xFFFF);
}

struct ModelFlagsCase {
    int model;
    bool takesEffect;
};

class IifTimerModelFlags : public ::testing::TestWithParam<ModelFlagsCase> {};

TEST_P(IifTimerModelFlags, SoundAndInterruptOnlyOnPmd85)
{
    const ModelFlagsCase& tc = GetParam();
    IifTimer timer(tc.model, nullptr);
    Listener listener;
    timer.SetSoundOutput(true);
    timer.SetTimerInterrupt(true);
    timer.SetInterruptGate(true, MakeCallback<&Listener::OnGate>(&listener));
    EXPECT_EQ(timer.SoundOutput(), tc.takesEffect);
    EXPECT_EQ(timer.TimerInterrupt(), tc.takesEffect);
    EXPECT_EQ(timer.InterruptGate(), tc.takesEffect);
}

INSTANTIATE_TEST_SUITE_P(Table, IifTimerModelFlags, ::testing::Values(
    ModelFlagsCase{0, true}, ModelFlagsCase{1, true}, ModelFlagsCase{2, true},
    ModelFlagsCase{3, true}, ModelFlagsCase{5, false}, ModelFlagsCase{6, false},
    ModelFlagsCase{7, false}));

TEST(IifTimer, SoundOutputReportsCounter0WithRunningClock)
{
    IifTimer timer(0, nullptr);
    Listener listener;
    timer.SetSoundCallback(MakeCallback<&Listener::OnSound>(&listener));
    Program(timer, 0, 3, 4);
    timer.Clock(100, 8);
    EXPECT_TRUE(listener.sound.empty());   // counter 0 does not count without a user
    timer.SetSoundOutput(true);
    timer.Clock(100, 7);
    using E = std::tuple<int, bool, int>;
    EXPECT_EQ(listener.sound, (std::vector<E>{E{2, false, 102}, E{2, true, 104}, E{2, false, 106}}));
}

TEST(IifTimer, DidaktikAlfaGivesNoSound)
{
    IifTimer timer(5, nullptr);
    Listener listener;
    timer.SetSoundCallback(MakeCallback<&Listener::OnSound>(&listener));
    timer.SetSoundOutput(true);
    Program(timer, 0, 3, 4);
    timer.Clock(0, 100);
    EXPECT_TRUE(listener.sound.empty());
}

struct CpuFixture : ::testing::Test {
    FlatMemory memory;
    ChipCpu8080 cpu{memory};
    void SetUp() override { cpu.inte = true; }
};

using IifTimerInterrupt = CpuFixture;

// Counter 1 in mode 3 with count 10 gives a falling edge every 10 cycles from cycle 16; counter 0
// in mode 2 with count 2 loads on the first of them and goes low on the second, at cycle 26.
TEST_F(IifTimerInterrupt, Counter0CountsCounter1AndInterruptsOnFallingOutput)
{
    IifTimer timer(2, &cpu);
    Program(timer, 1, 3, 10);
    Program(timer, 0, 2, 2);
    timer.SetTimerInterrupt(true);
    timer.Clock(0, 25);
    EXPECT_FALSE(cpu.intAck);
    timer.Clock(25, 1);
    EXPECT_TRUE(cpu.intAck);
}

TEST_F(IifTimerInterrupt, WithoutChainCounter0StaysStill)
{
    IifTimer timer(2, &cpu);
    Program(timer, 1, 3, 10);
    Program(timer, 0, 2, 2);
    timer.SetTimerInterrupt(true);
    timer.SetTimerInterrupt(false);
    timer.Clock(0, 200);
    EXPECT_FALSE(cpu.intAck);
    EXPECT_EQ(Latched(timer, 0), 0xFFFF);
}

TEST_F(IifTimerInterrupt, GateCallbackDecidesEachInterrupt)
{
    IifTimer timer(3, &cpu);
    Listener listener;
    listener.gateAnswer = false;
    timer.SetInterruptGate(true, MakeCallback<&Listener::OnGate>(&listener));
    Program(timer, 0, 2, 5);
    timer.Clock(0, 5);   // load and down to 1: the output falls
    EXPECT_EQ(listener.gateAsked, 1);
    EXPECT_FALSE(cpu.intAck);
    listener.gateAnswer = true;
    timer.Clock(0, 5);
    EXPECT_EQ(listener.gateAsked, 2);
    EXPECT_TRUE(cpu.intAck);
}

// Whole listener calls against calls of one cycle each, by model and wiring: the sound changes
// come at the same running clocks, the baud clock and the gate questions in the same order, and
// the counters end alike. Counter 1 takes all of a call's cycles before counter 0, so the baud
// clock and counter 0's events are compared each on their own; for the same reason sound or the
// interrupt gate together with the timer interrupt are left out, where counter 1's chain reaches
// counter 0 ahead of the call's own pulses.
struct CyclesCase {
    const char* name;
    int model;
    bool sound;
    bool gate;
    bool timerInterrupt;
    bool usart = true;                 // a baud clock listens to the USART's counter
    bool timerInterruptLater = false;  // the timer interrupt chained in halfway
};

struct WiringLog {
    std::vector<std::string> counter0;   // sound changes and gate questions
    std::vector<bool> usart;
    void OnSound(int source, bool level, int at)
    {
        counter0.push_back("sound " + std::to_string(source) + (level ? " H " : " L ") + std::to_string(at));
    }
    void OnUsart(bool level) { usart.push_back(level); }
    bool OnGate()
    {
        counter0.push_back("gate");
        return false;
    }
};

class IifTimerCycles : public ::testing::TestWithParam<CyclesCase> {};

TEST_P(IifTimerCycles, LongCallsMatchSingleCycles)
{
    const CyclesCase& tc = GetParam();
    std::mt19937 rng(unsigned(tc.model * 8 + tc.sound * 4 + tc.gate * 2 + tc.timerInterrupt));
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    IifTimer whole(tc.model, nullptr), single(tc.model, nullptr);
    WiringLog wholeLog, singleLog;
    for (auto [board, log] : {std::pair{&whole, &wholeLog}, std::pair{&single, &singleLog}}) {
        board->SetSoundCallback(MakeCallback<&WiringLog::OnSound>(log));
        if (tc.usart)
            board->SetUsartClockCallback(MakeCallback<&WiringLog::OnUsart>(log));
        board->SetSoundOutput(tc.sound);
        board->SetInterruptGate(tc.gate, MakeCallback<&WiringLog::OnGate>(log));
        board->SetTimerInterrupt(tc.timerInterrupt);
    }
    static const uint16_t kCounts[] = {1, 2, 3, 5, 16, 107, 500, 0x99, 0};
    for (int step = 0; step < 400; ++step) {
        if (tc.timerInterruptLater && step == 200) {
            whole.SetTimerInterrupt(true);
            single.SetTimerInterrupt(true);
        }
        if (pick(4) == 0) {
            int counter = pick(3);
            int mode = pick(3) == 0 ? pick(6) : 2 + pick(2);
            uint16_t count = kCounts[pick(9)];
            uint8_t control = uint8_t((counter << 6) | 0x30 | (mode << 1) | (pick(4) == 0 ? 1 : 0));
            for (IifTimer* board : {&whole, &single}) {
                board->WritePort(0x5F, control, 0);
                board->WritePort(uint8_t(0x5C + counter), uint8_t(count), 0);
                board->WritePort(uint8_t(0x5C + counter), uint8_t(count >> 8), 0);
            }
        }
        int clock = pick(4096);
        int cycles = pick(10) == 0 ? pick(4096) : 4 + pick(15);
        whole.Clock(clock, cycles);
        for (int i = 0; i < cycles; ++i)
            single.Clock(clock + i, 1);
        ASSERT_EQ(wholeLog.counter0, singleLog.counter0) << "step " << step;
        ASSERT_EQ(wholeLog.usart, singleLog.usart) << "step " << step;
        uint8_t a[ChipPIT8253::kExtendedStateSize], b[ChipPIT8253::kExtendedStateSize];
        whole.SaveState(a, sizeof a);
        single.SaveState(b, sizeof b);
        ASSERT_EQ(std::vector<uint8_t>(a, a + sizeof a), std::vector<uint8_t>(b, b + sizeof b)) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IifTimerCycles, ::testing::Values(
    CyclesCase{"Pmd85Sound", 0, true, false, false},
    CyclesCase{"Pmd852AInterruptGate", 2, false, true, false},
    CyclesCase{"Pmd853TimerInterrupt", 3, false, false, true},
    CyclesCase{"AlfaBaudClockOnly", 5, false, false, false},
    CyclesCase{"Consul", 7, false, false, false},
    CyclesCase{"Pmd851Counter1Unheard", 0, false, false, false, false, true},
    CyclesCase{"Pmd851GateCounter1Unheard", 0, false, true, false, false}),
    [](const ::testing::TestParamInfo<CyclesCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// What Clock answers holds: for as many single cycles as it said, no call changes an output that
// leaves the board (sound, baud clock, gate question, interrupt), whatever the calls within them
// answer, as the processor calls it once for them all.
TEST_P(IifTimerCycles, NothingLeavesTheBoardWithinTheAnswer)
{
    const CyclesCase& tc = GetParam();
    std::mt19937 rng(unsigned(tc.model * 8 + tc.sound * 4 + tc.gate * 2 + tc.timerInterrupt + 100));
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    FlatMemory memory;
    ChipCpu8080 cpu(memory);
    cpu.SetInte(true);
    IifTimer timer(tc.model, &cpu);
    WiringLog log;
    timer.SetSoundCallback(MakeCallback<&WiringLog::OnSound>(&log));
    timer.SetUsartClockCallback(MakeCallback<&WiringLog::OnUsart>(&log));
    timer.SetSoundOutput(tc.sound);
    timer.SetInterruptGate(tc.gate, MakeCallback<&WiringLog::OnGate>(&log));
    timer.SetTimerInterrupt(tc.timerInterrupt);
    static const uint16_t kCounts[] = {2, 3, 5, 16, 107, 500, 0x99};
    int promisedUntil = -1;   // the last cycle an answer so far kept quiet
    for (int cycle = 0; cycle < 30000; ++cycle) {
        if (cycle % 700 == 0) {
            const int counter = pick(3);
            const uint16_t count = kCounts[pick(7)];
            timer.WritePort(0x5F, uint8_t((counter << 6) | 0x30 | ((2 + pick(2)) << 1)), cycle);
            timer.WritePort(uint8_t(0x5C + counter), uint8_t(count), cycle);
            timer.WritePort(uint8_t(0x5C + counter), uint8_t(count >> 8), cycle);
            promisedUntil = -1;   // a port access is followed by a call of its own
        }
        const size_t seen = log.counter0.size() + log.usart.size();
        const int answer = timer.Clock(cycle, 1);
        const bool acted = log.counter0.size() + log.usart.size() != seen || cpu.intAck;
        ASSERT_FALSE(acted && cycle <= promisedUntil) << "cycle " << cycle;
        promisedUntil = std::max(promisedUntil, cycle + answer);
        cpu.SetInte(true);
    }
}

// A USART on counter 1, whose idle edges the board may give by count.
struct UsartOnTimer {
    ChipUSART8251 usart;
    void OnClock(bool level) { usart.SetTxClock(level); }
    int Quiet() const { return usart.QuietTxEdges(); }
    void Skip(int edges, bool level) { usart.SkipTxEdges(edges, level); }
};

struct CountedCase {
    const char* name;
    uint16_t count;
    std::vector<uint8_t> control;   // the USART's mode word, sync characters and command
};

class IifTimerCountedUsart : public ::testing::TestWithParam<CountedCase> {};

// The board that gives an idle USART its edges by count against one that clocks it edge by
// edge: the same TxD, status and registers after every call, through idle stretches, bytes
// sent and counter 1 programmed anew.
TEST_P(IifTimerCountedUsart, CountedEdgesMatchEdgeByEdge)
{
    const CountedCase& tc = GetParam();
    IifTimer counted(2, nullptr), clocked(2, nullptr);
    UsartOnTimer a, b;
    counted.SetUsartClockCallback(MakeCallback<&UsartOnTimer::OnClock>(&a));
    counted.SetUsartQuietCallbacks(MakeCallback<&UsartOnTimer::Quiet>(&a), MakeCallback<&UsartOnTimer::Skip>(&a));
    clocked.SetUsartClockCallback(MakeCallback<&UsartOnTimer::OnClock>(&b));
    for (IifTimer* timer : {&counted, &clocked})
        Program(*timer, 1, 3, tc.count);
    for (UsartOnTimer* u : {&a, &b}) {
        for (uint8_t value : tc.control)
            u->usart.Write(0, value);
        u->usart.SetCts(false);
    }
    std::mt19937 random(uint32_t(tc.count));
    int clock = 0;
    for (int call = 0; call < 3000; ++call) {
        const int cycles = 1 + int(random() % (call % 7 == 0 ? 700 : 40));
        clock += cycles;
        counted.Clock(clock, cycles);
        clocked.Clock(clock, cycles);
        if (call % 150 == 149) {
            for (UsartOnTimer* u : {&a, &b})
                u->usart.Write(1, uint8_t(call));
        }
        if (call == 1700) {
            for (IifTimer* timer : {&counted, &clocked})
                Program(*timer, 1, 2, uint16_t(tc.count + 3));
        }
        uint8_t x[ChipUSART8251::kExtendedStateSize], y[ChipUSART8251::kExtendedStateSize];
        a.usart.SaveState(x, true);
        b.usart.SaveState(y, true);
        ASSERT_EQ(std::vector<uint8_t>(x, x + sizeof x), std::vector<uint8_t>(y, y + sizeof y)) << "call " << call;
        ASSERT_EQ(a.usart.Peek(0), b.usart.Peek(0)) << "call " << call;
        ASSERT_EQ(counted.GetOutput(1), clocked.GetOutput(1)) << "call " << call;
        ASSERT_EQ(Latched(counted, 1), Latched(clocked, 1)) << "call " << call;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IifTimerCountedUsart, ::testing::Values(
    CountedCase{"MonitorSync", 32, {0x8C, 0x16, 0x21}},
    CountedCase{"Async1200x16", 107, {0x4E, 0x21}},
    CountedCase{"AsyncOddCountx64", 5, {0xCF, 0x21}},
    CountedCase{"DoubleSyncParity", 2, {0x38, 0x16, 0x27, 0x21}}),
    [](const ::testing::TestParamInfo<CountedCase>& info) { return std::string(info.param.name); });

}  // namespace
