/*
 * Tests the 8080 emulation through its public calls: single steps from hand-set registers and
 * small programs in flat memory, checked against expected registers, memory, cycle counts, device
 * logs and listener calls. CpuFixture gives each test a PMD processor with PMD timing switched
 * off, so standard 8080 counts apply; the PMD timing table and CpuRun build their own processors.
 * LogDevice, Listener and FakeRecorder record what reaches the I/O bus, the clock listeners and a
 * recorder. CpuRun compares Run against repeated Execute calls on two identical machines.
 */
#include "ChipCpu8080.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cpu8080TestSupport.h"

namespace {

// A device that answers reads with a fixed byte and logs what reaches it.
struct LogDevice : PeripheralDevice {
    std::string name;
    uint8_t answer;
    // Shared with the fixture; each entry is decimal text such as "d out 18=51 @7", which the
    // expectations compare literally.
    std::vector<std::string>* log;
    LogDevice(std::string n, uint8_t a, std::vector<std::string>* l) : name(std::move(n)), answer(a), log(l) {}
    void WritePort(uint8_t port, uint8_t value, int clock) override
    {
        log->push_back(name + " out " + std::to_string(port) + "=" + std::to_string(value) + " @" +
                       std::to_string(clock));
    }
    uint8_t ReadPort(uint8_t port, int clock) override
    {
        log->push_back(name + " in " + std::to_string(port) + " @" + std::to_string(clock));
        // Every read returns the same byte, so a test can tell a decoded port from the FFh an
        // unmatched port gives.
        return answer;
    }
    void Reset() override { log->push_back(name + " reset"); }
    int GetType() const override { return kDeviceTimer; }
};

struct Listener {
    std::vector<std::pair<int, int>> calls;
    // Keeps the clock passed after the instruction together with that instruction's cycles, so
    // (14, 4) is a 4-cycle instruction ending at 14.
    void OnClock(int clock, int cycles) { calls.emplace_back(clock, cycles); }
};

struct CpuFixture : ::testing::Test {
    FlatMemory mem;
    ChipCpu8080P cpu{mem};
    std::vector<std::string> log;
    // ChipCpu8080P starts with PMD timing on; turning it off makes every fixture test expect
    // standard 8080 counts.
    CpuFixture() { cpu.SetPmdTiming(false); }
};

TEST_F(CpuFixture, ResetStepCountsNothingAndKeepsRegisters)
{
    Listener listener;
    cpu.AddCycleListener(MakeCallback<&Listener::OnClock>(&listener));
    cpu.A = 0x12;
    cpu.BC = 0x3456;
    cpu.DE = 0x789A;
    cpu.HL = 0xBCDE;
    cpu.SP = 0xF000;
    cpu.PC = 0x1234;
    cpu.inte = true;
    cpu.clock = 100;
    cpu.totalCycles = 500;
    // The flag is consumed by the next Step, which returns 0 and calls no listener.
    cpu.RequestReset();
    EXPECT_EQ(cpu.Step(false), 0);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(cpu.PC, 0);
    EXPECT_FALSE(cpu.inte);
    EXPECT_EQ(cpu.A, 0x12);
    EXPECT_EQ(cpu.BC, 0x3456);
    EXPECT_EQ(cpu.DE, 0x789A);
    EXPECT_EQ(cpu.HL, 0xBCDE);
    EXPECT_EQ(cpu.SP, 0xF000);
    // No cycle ran, so the slice clock and total stay as they were; of the state checked, only PC
    // and inte change.
    EXPECT_EQ(cpu.clock, 100);
    EXPECT_EQ(cpu.totalCycles, 500);
    EXPECT_FALSE(cpu.resetRequest.load());
}

TEST_F(CpuFixture, EiTakesEffectAfterTheFollowingInstruction)
{
    mem.Put(0, {0xFB, 0x00, 0x00});   // EI, NOP, NOP
    cpu.SP = 0x8000;
    // After EI alone the enable is still pending, so Interrupt refuses.
    cpu.Step(false);
    EXPECT_FALSE(cpu.Interrupt());    // still before the NOP
    cpu.Step(false);
    EXPECT_TRUE(cpu.inte);
    EXPECT_TRUE(cpu.Interrupt());
    EXPECT_FALSE(cpu.inte);
    // Accepting clears inte; the next step pushes the return address and jumps to 0038h in 11
    // cycles.
    EXPECT_EQ(cpu.Step(false), 11);   // RST 7
    EXPECT_EQ(cpu.PC, 0x0038);
    EXPECT_EQ(mem.Ram()[0x7FFE], 0x02);   // the address after the NOP
    EXPECT_EQ(cpu.curPc, 1);              // the acknowledge is no fetched instruction
    EXPECT_FALSE(cpu.Interrupt());        // interrupts stay off until the next EI
}

TEST_F(CpuFixture, DiCancelsAPendingEi)
{
    mem.Put(0, {0xFB, 0xF3, 0x00});   // EI, DI, NOP
    cpu.Step(false);
    cpu.Step(false);
    cpu.Step(false);
    EXPECT_FALSE(cpu.inte);
}

TEST_F(CpuFixture, HaltWaitsForAnInterrupt)
{
    mem.Put(0x100, {0x76});
    cpu.PC = 0x100;
    cpu.SP = 0x8000;
    cpu.inte = true;
    // HLT takes 5 cycles and PC stays on it; each further step while halted is a 1-cycle repeat.
    EXPECT_EQ(cpu.Step(false), 5);
    EXPECT_TRUE(cpu.halted);
    EXPECT_EQ(cpu.PC, 0x100);
    EXPECT_EQ(cpu.Step(false), 1);
    EXPECT_EQ(cpu.Step(false), 1);
    EXPECT_EQ(cpu.PC, 0x100);
    EXPECT_TRUE(cpu.Interrupt());
    EXPECT_EQ(cpu.Step(false), 11);
    EXPECT_FALSE(cpu.halted);
    EXPECT_EQ(cpu.PC, 0x0038);
    EXPECT_EQ(cpu.SP, 0x7FFE);
    // The pushed return address is 0101h, the byte after HLT, although PC showed 0100h while
    // halted.
    EXPECT_EQ(mem.Ram()[0x7FFE], 0x01);
    EXPECT_EQ(mem.Ram()[0x7FFF], 0x01);
}

TEST_F(CpuFixture, HaltWithInterruptsOffStays)
{
    mem.Put(0, {0x76});
    cpu.Step(false);
    // With interrupts off no interrupt is accepted; only SetInte ends the halt here.
    EXPECT_FALSE(cpu.Interrupt());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cpu.Step(false), 1);
    EXPECT_TRUE(cpu.halted);
    cpu.SetInte(true);
    EXPECT_FALSE(cpu.halted);
}

// A snapshot may restore the halted flag over any code.
struct RestoredHaltCase {
    const char* name;
    uint8_t opcode;
    bool run;          // Run with a budget, else single steps
    bool staysHalted;
};
class RestoredHalt : public CpuFixture, public ::testing::WithParamInterface<RestoredHaltCase> {};

TEST_P(RestoredHalt, TheClockGoesOn)
{
    const RestoredHaltCase& c = GetParam();
    mem.Put(0x200, {c.opcode, c.opcode, c.opcode, c.opcode});
    // Byte 0 carries the flip-flops, 08h being the halted bit (StateRecordRoundTrips adds 01h for
    // inte), and byte 10 is PC's high byte, giving PC 0200h.
    uint8_t rec[13] = {0x08};   // halted, PC 0200h
    rec[10] = 0x02;
    cpu.LoadState(rec);
    // Either way the clock must keep advancing; the case then checks that the halt survives only
    // when the code at PC is HLT.
    if (c.run) {
        EXPECT_GE(cpu.Run(100, nullptr).cycles, 100);
    } else {
        EXPECT_GT(cpu.Step(false), 0);
        EXPECT_GT(cpu.Step(false), 0);
    }
    EXPECT_EQ(cpu.halted, c.staysHalted);
}

INSTANTIATE_TEST_SUITE_P(Table, RestoredHalt, ::testing::Values(
    RestoredHaltCase{"NopStepped", 0x00, false, false},
    RestoredHaltCase{"NopRun", 0x00, true, false},
    RestoredHaltCase{"HltStepped", 0x76, false, true},
    RestoredHaltCase{"HltRun", 0x76, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct PmdCase {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t f;
    int clock;
    int want;
};
class PmdTiming : public ::testing::TestWithParam<PmdCase> {};

TEST_P(PmdTiming, AddsTheOddClockPenalty)
{
    const PmdCase& c = GetParam();
    FlatMemory mem;
    ChipCpu8080P cpu(mem);
    for (size_t i = 0; i < c.code.size(); ++i)
        mem.Ram()[i] = c.code[i];
    cpu.SP = 0x8000;
    cpu.F = c.f;
    cpu.clock = c.clock;
    // Uses its own ChipCpu8080P, which keeps PMD timing on; the starting clock chooses whether the
    // instruction begins on an odd cycle.
    EXPECT_EQ(cpu.Step(false), c.want) << c.name;
}

// Pairs that differ only in clock parity show the extra cycle: CALL is 20 at clock 4 and 21 at
// clock 5, HLT 5 at 2 and 6 at 3. F 42h sets Z so RNZ falls through; F 02h leaves Z clear so CZ
// falls through too.
INSTANTIATE_TEST_SUITE_P(Table, PmdTiming, ::testing::Values(
    PmdCase{"CALL even", {0xCD, 0x00, 0x10}, 0x02, 4, 20},
    PmdCase{"CALL odd", {0xCD, 0x00, 0x10}, 0x02, 5, 21},
    PmdCase{"RNZ taken even", {0xC0}, 0x02, 0, 13},
    PmdCase{"RNZ taken odd", {0xC0}, 0x02, 1, 14},
    PmdCase{"RNZ not taken odd", {0xC0}, 0x42, 1, 6},
    PmdCase{"CNZ taken odd", {0xC4, 0, 0}, 0x02, 7, 21},
    PmdCase{"CZ not taken", {0xCC, 0, 0}, 0x02, 0, 13},
    PmdCase{"HLT even", {0x76}, 0x02, 2, 5},
    PmdCase{"HLT odd", {0x76}, 0x02, 3, 6},
    PmdCase{"MOV M,A odd", {0x77}, 0x02, 9, 9},
    PmdCase{"OUT keeps its count", {0xD3, 0x10}, 0x02, 0, 10}
));

TEST_F(CpuFixture, StandardTimingOfTakenBranches)
{
    mem.Put(0, {0xC4, 0x00, 0x10});   // CNZ taken
    mem.Put(0x1000, {0xC0});          // RNZ taken
    cpu.SP = 0x8000;
    cpu.F = 0x02;
    // F 02h keeps Z clear, so both are taken: the CNZ costs 17, the RNZ 11, and the return lands
    // on 3, after the CNZ.
    EXPECT_EQ(cpu.Step(false), 17);
    EXPECT_EQ(cpu.Step(false), 11);
    EXPECT_EQ(cpu.PC, 3);
}

TEST_F(CpuFixture, ClockWrapsOnlyWhenAsked)
{
    mem.Put(0, {0xC3, 0x00, 0x00});   // JMP 0: 10 cycles
    cpu.clock = 4090;
    // 4090 + 10 = 4100; with wrap the clock drops by 4096 to 4, while Execute leaves 4100.
    EXPECT_EQ(cpu.Step(true), 10);
    EXPECT_EQ(cpu.clock, 4);
    cpu.clock = 4090;
    cpu.Execute();
    EXPECT_EQ(cpu.clock, 4100);
}

TEST_F(CpuFixture, TotalCyclesFoldBackBelowTheSignedLimit)
{
    mem.Put(0, {0x00});
    cpu.totalCycles = 0x7FFFFFFE;
    cpu.Step(false);
    // 7FFFFFFEh + 4 turns negative as 80000002h; adding 7FFFFFFFh folds it to 1 in 32 bits.
    EXPECT_EQ(cpu.totalCycles, 1);
    cpu.clock = 0x7FFFFFFE;   // the slice clock wraps too, without overflow
    cpu.PC = 0;
    cpu.Step(false);
    EXPECT_EQ(cpu.clock, int32_t(0x80000002u));
}

TEST_F(CpuFixture, PortsSeeTheClockFromBeforeTheInstruction)
{
    LogDevice dev("d", 0x5A, &log);
    // Base 10h with mask F0h decodes ports 10h to 1Fh, so 12h and 1Fh reach the device and 20h
    // does not.
    cpu.AddIoDevice(0x10, 0xF0, &dev, false);
    mem.Put(0, {0xD3, 0x12, 0xDB, 0x1F, 0xDB, 0x20});   // OUT 12h, IN 1Fh, IN 20h
    cpu.A = 0x33;
    cpu.clock = 7;
    cpu.Step(false);
    cpu.Step(false);
    EXPECT_EQ(cpu.A, 0x5A);
    cpu.Step(false);
    EXPECT_EQ(cpu.A, 0xFF);   // nothing decodes 20h
    // OUT sees clock 7 from before the instruction; the IN after it sees 17, past OUT's 10 cycles.
    // Ports and values print in decimal: 12h is 18, 33h is 51.
    EXPECT_EQ(log, (std::vector<std::string>{"d out 18=51 @7", "d in 31 @17"}));
}

TEST_F(CpuFixture, DeviceListOrderDecides)
{
    LogDevice first("first", 1, &log), second("second", 2, &log), third("third", 3, &log);
    cpu.AddIoDevice(0x00, 0x80, &first, true);    // 00h-7Fh
    cpu.AddIoDevice(0x40, 0xC0, &second, true);   // 40h-7Fh, shadowed by the first
    // 45h AND 80h is 0, matching first's base before second is looked at.
    EXPECT_EQ(cpu.FindIoDevice(0x45), &first);
    cpu.AddIoDevice(0x00, 0xC0, &third, false);   // same base: replaces first, goes to the end
    // Now second leads: 45h AND C0h is 40h. 05h matches third, and 85h matches no entry.
    EXPECT_EQ(cpu.FindIoDevice(0x45), &second);
    EXPECT_EQ(cpu.FindIoDevice(0x05), &third);
    EXPECT_EQ(cpu.FindIoDevice(0x85), nullptr);
    cpu.AddIoDevice(0x80, 0x00, &first, true);    // mask 0: ignored
    cpu.AddIoDevice(0x80, 0x80, nullptr, true);   // no device: ignored
    EXPECT_EQ(cpu.FindIoDevice(0x85), nullptr);

    cpu.AddIoDevice(0x80, 0x80, &first, true);
    cpu.Reset();
    // Only entries added with resetWithCpu are reset, in list order; third was added with false.
    EXPECT_EQ(log, (std::vector<std::string>{"second reset", "first reset"}));
    cpu.RemoveIoDevice(0x40);
    // With second gone, 45h matches neither third (45h AND C0h is 40h, not 0) nor first (45h AND
    // 80h is 0, not 80h).
    EXPECT_EQ(cpu.FindIoDevice(0x45), nullptr);
}

TEST_F(CpuFixture, ListenersRunInOrderAfterEachStep)
{
    Listener a, b;
    auto cbA = MakeCallback<&Listener::OnClock>(&a);
    cpu.AddCycleListener(cbA);
    cpu.AddCycleListener(MakeCallback<&Listener::OnClock>(&b));
    // An empty {} still resolves to the plain overload; the steps below show a and b are called
    // all the same.
    cpu.AddCycleListener({});
    mem.Put(0, {0x00, 0x06, 0x01, 0x00});   // NOP, MVI B, NOP
    cpu.clock = 10;
    cpu.Step(false);
    cpu.Step(false);
    // Clock 10 plus NOP's 4 gives (14, 4), then MVI's 7 gives (21, 7).
    EXPECT_EQ(a.calls, (std::vector<std::pair<int, int>>{{14, 4}, {21, 7}}));
    EXPECT_EQ(b.calls, a.calls);
    cpu.RemoveCycleListener(MakeCallback<&Listener::OnClock>(&a));   // a fresh copy finds it
    cpu.Step(false);
    EXPECT_EQ(a.calls.size(), 2u);
    EXPECT_EQ(b.calls.size(), 3u);
}

TEST_F(CpuFixture, StateRecordRoundTrips)
{
    cpu.SetAF(0x12D7);
    cpu.BC = 0x3456;
    cpu.DE = 0x789A;
    cpu.HL = 0xBCDE;
    cpu.PC = 0xF00D;
    cpu.SP = 0xBEEF;
    cpu.inte = true;
    cpu.halted = true;
    uint8_t rec[13];
    EXPECT_EQ(cpu.SaveState(nullptr), 13);
    ASSERT_EQ(cpu.SaveState(rec), 13);
    // Byte 0 holds the flip-flops (09h with inte and halted), then F, A and the pairs low byte
    // first in the order BC, DE, HL, PC, SP.
    const uint8_t want[13] = {0x09, 0xD7, 0x12, 0x56, 0x34, 0x9A, 0x78, 0xDE, 0xBC, 0x0D, 0xF0, 0xEF, 0xBE};
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + 13), std::vector<uint8_t>(want, want + 13));

    FlatMemory other;
    ChipCpu8080 copy(other);
    copy.clock = 77;
    copy.LoadState(rec);
    // A null record changes nothing, and loading leaves the slice clock alone.
    copy.LoadState(nullptr);
    EXPECT_EQ(copy.AF(), 0x12D7);
    EXPECT_EQ(copy.PC, 0xF00D);
    EXPECT_EQ(copy.SP, 0xBEEF);
    EXPECT_TRUE(copy.inte);
    EXPECT_TRUE(copy.halted);
    EXPECT_EQ(copy.clock, 77);
}

TEST_F(CpuFixture, AddressesWrapAtSixtyFourKilobytes)
{
    mem.Put(0xFFFF, {0xC3});   // JMP with its operand wrapping to 0000h
    mem.Put(0x0000, {0x34, 0x12});
    cpu.PC = 0xFFFF;
    cpu.Step(false);
    // The JMP's operand comes from 0000h and 0001h, so the fetch wraps past FFFFh.
    EXPECT_EQ(cpu.PC, 0x1234);
    mem.Put(0x1234, {0xE5});   // PUSH H with SP at 0001h
    cpu.SP = 0x0001;
    cpu.HL = 0xABCD;
    cpu.Step(false);
    // SP 0001h minus 2 wraps to FFFFh; L goes to FFFFh and H to 0000h.
    EXPECT_EQ(cpu.SP, 0xFFFF);
    EXPECT_EQ(mem.Ram()[0xFFFF], 0xCD);
    EXPECT_EQ(mem.Ram()[0x0000], 0xAB);
    // prevPc and curPc are the addresses of the last two instructions, the JMP and the PUSH.
    EXPECT_EQ(cpu.prevPc, 0xFFFF);
    EXPECT_EQ(cpu.curPc, 0x1234);
}

// A small program: sums 1..10 with a subroutine and the stack, then stores it.
TEST_F(CpuFixture, RunsAProgram)
{
    // C counts down from 10 and the subroutine adds it to A, so A ends at 10 + 9 + ... + 1 = 55.
    mem.Put(0x0000, {
        0x31, 0x00, 0x80,   // LXI SP,8000h
        0x0E, 0x0A,         // MVI C,10
        0xAF,               // XRA A
        0xCD, 0x20, 0x00,   // loop: CALL add
        0x0D,               // DCR C
        0xC2, 0x06, 0x00,   // JNZ loop
        0x32, 0x00, 0x90,   // STA 9000h
        0x2A, 0x00, 0x90,   // LHLD 9000h
        0xEB,               // XCHG
        0x76,               // HLT
    });
    mem.Put(0x0020, {0xC5, 0x81, 0xC1, 0xC9});   // PUSH B, ADD C, POP B, RET
    while (!cpu.halted)
        cpu.Step(false);
    EXPECT_EQ(mem.Ram()[0x9000], 55);
    // LHLD reads the stored byte back into L and XCHG moves it to E; SP back at 8000h shows every
    // CALL met its RET.
    EXPECT_EQ(cpu.DE & 0xFF, 55);
    EXPECT_EQ(cpu.SP, 0x8000);
}

struct FakeRecorder : CpuRecorder {
    bool recording = false, playing = false;
    int instructions = 0, cycles = 0, played = 0;
    std::vector<uint8_t> events;
    std::vector<uint8_t> playback;
    bool IsRecording() const override { return recording; }
    bool IsPlaying() const override { return playing; }
    void CountInstruction() override { ++instructions; }
    void CountCycles(int c) override { cycles += c; }
    void RecordEvent(uint8_t v) override { events.push_back(v); }
    // Gives FFh with nothing queued, otherwise the queued bytes in turn.
    uint8_t ReadPlaybackEvent() override { return playback.empty() ? 0xFF : playback[played++ % playback.size()]; }
    // Subtracts, so a net drop in the tally shows the playback path ran.
    void AdvancePlaybackClock(int c) override { cycles -= c; }
};

TEST_F(CpuFixture, RecorderSeesInputBytesAndReplacesThemOnPlayback)
{
    LogDevice dev("d", 0x42, &log);
    // Mask 01h with base 0 decodes the even ports: IN 2 reaches the device and IN 3 reads FFh.
    cpu.AddIoDevice(0x00, 0x01, &dev, false);   // even ports
    FakeRecorder rec;
    rec.recording = true;
    cpu.SetRecorder(&rec);
    mem.Put(0, {0xDB, 0x02, 0xDB, 0x03, 0x00});   // IN 2, IN 3, NOP
    cpu.Step(false);
    cpu.Step(false);
    cpu.Step(false);
    EXPECT_EQ(rec.events, (std::vector<uint8_t>{0x42, 0xFF}));
    EXPECT_EQ(rec.instructions, 3);
    // Two INs of 10 cycles and a NOP of 4 make 24, with one count per instruction.
    EXPECT_EQ(rec.cycles, 24);

    rec.recording = false;
    rec.playing = true;
    rec.playback = {0x99};
    log.clear();
    cpu.PC = 0;
    cpu.Step(false);
    // Playing back, the IN takes 99h from the recorder without reading the device; the tally falls
    // by the IN's 10 cycles and the instruction count stays 3.
    EXPECT_EQ(cpu.A, 0x99);
    EXPECT_TRUE(log.empty());   // no device was read
    EXPECT_EQ(rec.cycles, 14);
    EXPECT_EQ(rec.instructions, 3);
}

}  // namespace

namespace {

// Run must leave the machine exactly as the same number of Execute calls would.
TEST(CpuRun, MatchesSingleSteps)
{
    // Counts down with memory, stack, port and EI traffic; a device raises an interrupt on OUT.
    const std::initializer_list<uint8_t> program = {
        0x31, 0x00, 0x80,   // 0000 LXI SP,8000h
        0xFB,               // 0003 EI
        0x21, 0x00, 0x40,   // 0004 LXI H,4000h
        0x34,               // 0007 loop: INR M
        0x7E,               // 0008 MOV A,M
        0xD3, 0x10,         // 0009 OUT 10h
        0xDB, 0x10,         // 000B IN 10h
        0xE5,               // 000D PUSH H
        0xE1,               // 000E POP H
        0xC3, 0x07, 0x00,   // 000F JMP loop
    };
    // Raises an interrupt on every seventh OUT and answers IN with the clock's low byte, so any
    // timing difference between the machines changes the data and where interrupts land.
    struct Kicker : PeripheralDevice {
        ChipCpu8080* cpu = nullptr;
        int outs = 0;
        void WritePort(uint8_t, uint8_t value, int clock) override
        {
            if (++outs % 7 == 0)
                cpu->Interrupt();
        }
        uint8_t ReadPort(uint8_t, int clock) override { return uint8_t(clock); }
        int GetType() const override { return kDeviceTimer; }
    };

    // Two identical machines with the same program, handler and device: a is stepped, b is run.
    FlatMemory memA, memB;
    memA.Put(0, program);
    memB.Put(0, program);
    memA.Put(0x38, {0xFB, 0xC9});   // RST 7 handler: EI, RET
    memB.Put(0x38, {0xFB, 0xC9});
    ChipCpu8080P a(memA), b(memB);
    Kicker ka, kb;
    ka.cpu = &a;
    kb.cpu = &b;
    a.AddIoDevice(0x10, 0xFF, &ka, false);
    b.AddIoDevice(0x10, 0xFF, &kb, false);

    int64_t stepped = 0, steps = 0;
    // Stepping stops once at least 100000 cycles have passed, the same rule Run applies to its
    // budget.
    while (stepped < 100000) {
        stepped += a.Execute();
        ++steps;
    }
    const ChipCpu8080::RunResult run = b.Run(100000);
    EXPECT_EQ(run.cycles, stepped);
    EXPECT_EQ(run.instructions, steps);
    uint8_t sa[13], sb[13];
    a.SaveState(sa);
    b.SaveState(sb);
    EXPECT_EQ(std::vector<uint8_t>(sa, sa + 13), std::vector<uint8_t>(sb, sb + 13));
    EXPECT_EQ(a.clock, b.clock);
    EXPECT_EQ(a.totalCycles, b.totalCycles);
    EXPECT_EQ(a.prevPc, b.prevPc);
    EXPECT_EQ(a.curPc, b.curPc);
    EXPECT_EQ(memA.Ram()[0x4000], memB.Ram()[0x4000]);
    EXPECT_EQ(ka.outs, kb.outs);
    // More than 100 OUTs means at least 14 interrupts took the RST 7 path.
    EXPECT_GT(ka.outs, 100);
}

TEST(CpuRun, StopsBeforeAStopAddress)
{
    FlatMemory mem;
    mem.Put(0, {0x00, 0x00, 0xC3, 0x00, 0x00});   // NOP, NOP, JMP 0
    ChipCpu8080 cpu(mem);
    std::vector<uint8_t> stops(8192);
    // Address 1 is byte 1 / 8 = 0, bit 1 AND 7 = 1, so 02h.
    stops[0] = 0x02;   // address 1
    ChipCpu8080::RunResult r = cpu.Run(1000, stops.data());
    EXPECT_EQ(cpu.PC, 1);
    // The NOP at 0 runs, then the run stops with PC on the stop address.
    EXPECT_EQ(r.instructions, 1);
    r = cpu.Run(1000, stops.data());   // checked before the first instruction too
    EXPECT_EQ(r.instructions, 0);
    stops[0] = 0;
    Listener listener;   // a listener hears every instruction, also in a run
    cpu.AddCycleListener(MakeCallback<&Listener::OnClock>(&listener));
    r = cpu.Run(30);
    // From PC 1: NOP 4, JMP 10, NOP 4 and NOP 4 reach 22, under 30, so the JMP making 32 is the
    // last; the plain listener hears all five.
    EXPECT_EQ(r.cycles, 4 + 10 + 4 + 4 + 10);
    EXPECT_EQ(listener.calls.size(), 5u);
}

}  // namespace

namespace {

// One instruction from a known state: registers as AF, BC, DE, HL, SP, PC; memory 4000h-4001h
// starts as 11h 22h and the stack top at 8000h holds 3456h.
struct Regs6 {
    uint16_t af, bc, de, hl, sp, pc;
};
struct InstrCase {
    const char* name;
    std::vector<uint8_t> code;   // at 0100h
    Regs6 before;
    Regs6 after;
    uint16_t memAt4000 = 0x2211;   // word at 4000h afterwards
};
class Instructions : public ::testing::TestWithParam<InstrCase> {};

TEST_P(Instructions, ChangeExactlyWhatTheyShould)
{
    const InstrCase& c = GetParam();
    FlatMemory mem;
    ChipCpu8080 cpu(mem);
    for (size_t i = 0; i < c.code.size(); ++i)
        mem.Ram()[0x100 + i] = c.code[i];
    // Memory 4000h reads as word 2211h and the stack top at 8000h as 3456h, low byte first.
    mem.Put(0x4000, {0x11, 0x22});
    mem.Put(0x8000, {0x56, 0x34});
    cpu.SetAF(c.before.af);
    cpu.BC = c.before.bc;
    cpu.DE = c.before.de;
    cpu.HL = c.before.hl;
    cpu.SP = c.before.sp;
    cpu.PC = c.before.pc;
    cpu.Step(false);
    EXPECT_EQ(cpu.AF(), c.after.af) << c.name;
    EXPECT_EQ(cpu.BC, c.after.bc) << c.name;
    EXPECT_EQ(cpu.DE, c.after.de) << c.name;
    EXPECT_EQ(cpu.HL, c.after.hl) << c.name;
    EXPECT_EQ(cpu.SP, c.after.sp) << c.name;
    EXPECT_EQ(cpu.PC, c.after.pc) << c.name;
    EXPECT_EQ(mem.ReadWord(0x4000), c.memAt4000) << c.name;
}

constexpr uint16_t P = 0x0100;
// In the AF values 02h is bit 1 alone; S, Z, P or CY beside it choose the branch. ADD M: F0h + 11h
// = 101h leaves A 01h with CY and odd parity, so F is 03h. CPI 42h on A 42h gives 0, setting Z, AC
// and P (56h). PUSH and CALL from SP 4002h write the pushed word over 4000h.
INSTANTIATE_TEST_SUITE_P(Table, Instructions, ::testing::Values(
    InstrCase{"MOV D,E", {0x53}, {0x0002, 0, 0x1234, 0, 0x8000, P}, {0x0002, 0, 0x3434, 0, 0x8000, P + 1}},
    InstrCase{"MOV L,H", {0x6C}, {0x0002, 0, 0, 0xAB01, 0x8000, P}, {0x0002, 0, 0, 0xABAB, 0x8000, P + 1}},
    InstrCase{"MOV M,C", {0x71}, {0x0002, 0x0099, 0, 0x4001, 0x8000, P}, {0x0002, 0x0099, 0, 0x4001, 0x8000, P + 1}, 0x9911},
    InstrCase{"MOV B,M", {0x46}, {0x0002, 0, 0, 0x4000, 0x8000, P}, {0x0002, 0x1100, 0, 0x4000, 0x8000, P + 1}},
    InstrCase{"MVI M", {0x36, 0x77}, {0x0002, 0, 0, 0x4000, 0x8000, P}, {0x0002, 0, 0, 0x4000, 0x8000, P + 2}, 0x2277},
    InstrCase{"INR M", {0x34}, {0x0003, 0, 0, 0x4001, 0x8000, P}, {0x0003, 0, 0, 0x4001, 0x8000, P + 1}, 0x2311},
    InstrCase{"DCR M", {0x35}, {0x0002, 0, 0, 0x4000, 0x8000, P}, {0x0012, 0, 0, 0x4000, 0x8000, P + 1}, 0x2210},
    InstrCase{"LXI D", {0x11, 0xCD, 0xAB}, {0x0002, 0, 0, 0, 0x8000, P}, {0x0002, 0, 0xABCD, 0, 0x8000, P + 3}},
    InstrCase{"LDAX D", {0x1A}, {0x0002, 0, 0x4001, 0, 0x8000, P}, {0x2202, 0, 0x4001, 0, 0x8000, P + 1}},
    InstrCase{"STAX B", {0x02}, {0x5502, 0x4000, 0, 0, 0x8000, P}, {0x5502, 0x4000, 0, 0, 0x8000, P + 1}, 0x2255},
    InstrCase{"LHLD", {0x2A, 0x00, 0x40}, {0x0002, 0, 0, 0, 0x8000, P}, {0x0002, 0, 0, 0x2211, 0x8000, P + 3}},
    InstrCase{"SHLD", {0x22, 0x00, 0x40}, {0x0002, 0, 0, 0xBEEF, 0x8000, P}, {0x0002, 0, 0, 0xBEEF, 0x8000, P + 3}, 0xBEEF},
    InstrCase{"LDA", {0x3A, 0x01, 0x40}, {0x0002, 0, 0, 0, 0x8000, P}, {0x2202, 0, 0, 0, 0x8000, P + 3}},
    InstrCase{"STA", {0x32, 0x01, 0x40}, {0x9902, 0, 0, 0, 0x8000, P}, {0x9902, 0, 0, 0, 0x8000, P + 3}, 0x9911},
    InstrCase{"INX SP", {0x33}, {0x0002, 0, 0, 0, 0xFFFF, P}, {0x0002, 0, 0, 0, 0x0000, P + 1}},
    InstrCase{"DCX B", {0x0B}, {0x00D7, 0x0000, 0, 0, 0x8000, P}, {0x00D7, 0xFFFF, 0, 0, 0x8000, P + 1}},
    InstrCase{"XCHG", {0xEB}, {0x0002, 0, 0x1111, 0x2222, 0x8000, P}, {0x0002, 0, 0x2222, 0x1111, 0x8000, P + 1}},
    InstrCase{"XTHL", {0xE3}, {0x0002, 0, 0, 0xAAAA, 0x8000, P}, {0x0002, 0, 0, 0x3456, 0x8000, P + 1}},
    InstrCase{"SPHL", {0xF9}, {0x0002, 0, 0, 0x1234, 0x8000, P}, {0x0002, 0, 0, 0x1234, 0x1234, P + 1}},
    InstrCase{"PCHL", {0xE9}, {0x0002, 0, 0, 0x1234, 0x8000, P}, {0x0002, 0, 0, 0x1234, 0x8000, 0x1234}},
    InstrCase{"POP D", {0xD1}, {0x0002, 0, 0, 0, 0x8000, P}, {0x0002, 0, 0x3456, 0, 0x8002, P + 1}},
    InstrCase{"PUSH B", {0xC5}, {0x0002, 0x2211, 0, 0, 0x4002, P}, {0x0002, 0x2211, 0, 0, 0x4000, P + 1}, 0x2211},
    InstrCase{"RET", {0xC9}, {0x0002, 0, 0, 0, 0x8000, P}, {0x0002, 0, 0, 0, 0x8002, 0x3456}},
    InstrCase{"RZ not taken", {0xC8}, {0x0002, 0, 0, 0, 0x8000, P}, {0x0002, 0, 0, 0, 0x8000, P + 1}},
    InstrCase{"RPE taken", {0xE8}, {0x0006, 0, 0, 0, 0x8000, P}, {0x0006, 0, 0, 0, 0x8002, 0x3456}},
    InstrCase{"JC not taken", {0xDA, 0x00, 0x20}, {0x0002, 0, 0, 0, 0x8000, P}, {0x0002, 0, 0, 0, 0x8000, P + 3}},
    InstrCase{"JM taken", {0xFA, 0x00, 0x20}, {0x0082, 0, 0, 0, 0x8000, P}, {0x0082, 0, 0, 0, 0x8000, 0x2000}},
    InstrCase{"CPO taken", {0xE4, 0x00, 0x20}, {0x0002, 0, 0, 0, 0x4002, P}, {0x0002, 0, 0, 0, 0x4000, 0x2000}, 0x0103},
    InstrCase{"CALL", {0xCD, 0x00, 0x20}, {0x0002, 0, 0, 0, 0x4002, P}, {0x0002, 0, 0, 0, 0x4000, 0x2000}, 0x0103},
    InstrCase{"RST 5", {0xEF}, {0x0002, 0, 0, 0, 0x4002, P}, {0x0002, 0, 0, 0, 0x4000, 0x0028}, 0x0101},
    InstrCase{"ADD M", {0x86}, {0xF002, 0, 0, 0x4000, 0x8000, P}, {0x0103, 0, 0, 0x4000, 0x8000, P + 1}},
    InstrCase{"CPI equal", {0xFE, 0x42}, {0x4202, 0, 0, 0, 0x8000, P}, {0x4256, 0, 0, 0, 0x8000, P + 2}}
));

}  // namespace
