// The debugger's run control and breakpoints on the real processor and runtime: the commands
// set up their mode and temporary breakpoint, the slices run, the hooks stop the CPU, and the
// debugger opens again as the shell's controls step opens it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <pugixml.hpp>

#include "DebuggerTestSupport.h"

namespace {

constexpr uint8_t kNop = 0x00, kCall = 0xCD, kRet = 0xC9, kInrA = 0x3C, kXraA = 0xAF, kJmp = 0xC3;
constexpr uint8_t kCnz = 0xC4, kRnz = 0xC0, kRz = 0xC8, kRst7 = 0xFF, kOut = 0xD3, kIn = 0xDB;
constexpr uint8_t kLxiH = 0x21, kMviM = 0x36, kInxH = 0x23, kShld = 0x22;

void SetPcBreakpoint(Debugger& core, int slot, uint16_t address)
{
    core.PcBreakpoints()[slot].address = address;
    core.PcBreakpoints().SetActive(slot, true);
}

// ---- What the hooks ask ----

TEST(Hooks, NothingActiveAsksNothingPerInstruction)
{
    std::atomic<int> mode{kDebuggerStopped};
    FakeDebuggerUi ui;
    Debugger core(mode, ui);
    EXPECT_FALSE(core.WantsEveryInstruction());
    core.MemBreakpoints().SetActive(3, true);
    EXPECT_TRUE(core.WantsEveryInstruction());
    core.MemBreakpoints().SetActive(3, true);
    core.MemBreakpoints().SetActive(3, false);
    EXPECT_FALSE(core.WantsEveryInstruction());
    core.IoBreakpoints().SetActive(0, true);
    EXPECT_TRUE(core.WantsEveryInstruction());
    core.IoBreakpoints().SetActive(0, false);
    // The temporary breakpoint counts too, until the debugger stops the machine again.
    core.PcBreakpoints().SetActive(0, true);
    EXPECT_TRUE(core.WantsEveryInstruction());
    core.EnterStopped();
    EXPECT_FALSE(core.WantsEveryInstruction());
    EXPECT_EQ(mode, kDebuggerStopped);
}

TEST(Hooks, WithoutAMachineOnlyThePcBreakpointAnswers)
{
    std::atomic<int> mode{kDebuggerRunning};
    FakeDebuggerUi ui;
    Debugger core(mode, ui);
    SetPcBreakpoint(core, 2, 0x1234);
    core.IoBreakpoints()[0].mask = 0;
    core.IoBreakpoints()[0].onIn = true;
    core.IoBreakpoints().SetActive(0, true);
    core.MemBreakpoints()[0].lastValue = 0x55;
    core.MemBreakpoints().SetActive(0, true);
    int cycles = -7;
    EXPECT_TRUE(core.IsPcBreakpoint(0x1234));
    EXPECT_FALSE(core.IsPcBreakpoint(0x1235));
    EXPECT_FALSE(core.IsIoBreakpoint(0x0000));
    EXPECT_FALSE(core.IsMemBreakpoint());
    EXPECT_FALSE(core.TraceStep(cycles));
    EXPECT_EQ(cycles, -7);
    EXPECT_EQ(core.MemBreakpoints()[0].lastValue, 0x55);
}

TEST(Hooks, CanControlRefusesWhileAnEditorIsOpenOrTheMachineRuns)
{
    std::atomic<int> mode{kDebuggerStopped};
    FakeDebuggerUi ui;
    Debugger core(mode, ui);
    EXPECT_TRUE(core.CanControl(true, true));
    ui.assembler = true;
    EXPECT_TRUE(core.CanControl(false, true));   // the assembler line counts only when asked
    EXPECT_FALSE(core.CanControl(true, true));
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_FALSE(core.CanControl(true, false));
    EXPECT_EQ(ui.beeps, 1);
    ui.assembler = false;
    ui.editor = true;
    EXPECT_FALSE(core.CanControl(false, true));
    EXPECT_EQ(ui.beeps, 2);
    ui.editor = false;
    for (int running : {kDebuggerRunning, kDebuggerBreak, kDebuggerStepOver, kDebuggerStepOut, kDebuggerRunRequest}) {
        mode = running;
        EXPECT_FALSE(core.CanControl(true, true)) << running;
    }
    EXPECT_EQ(ui.beeps, 2);   // refused silently
}

// ---- Steps ----

TEST(RunControl, StepRunsOneInstructionAndStopsAgain)
{
    DebuggedMachine dm;
    dm.Put(0x4000, {kInrA, kInrA});
    dm.At(0x4000);
    dm.cpu().A = 0;
    const int stops = dm.ui.stops;
    dm.core->Step();
    EXPECT_EQ(dm.cpu().PC, 0x4001);
    EXPECT_EQ(dm.cpu().A, 1);
    EXPECT_EQ(dm.cpu().curPc, 0x4000);
    EXPECT_EQ(dm.Mode(), kDebuggerStopped);
    EXPECT_EQ(dm.ui.stops, stops + 1);
    EXPECT_LT(dm.cpu().clock, Runtime::kSliceCycles);   // the single step wraps the slice clock
}

TEST(RunControl, StepOverANestedCallEndsAfterTheOuterReturn)
{
    DebuggedMachine dm;
    dm.Put(0x4000, {kNop, kCall, 0x00, 0x41, kNop});
    dm.Put(0x4100, {kCall, 0x00, 0x42, kRet});
    dm.Put(0x4200, {kInrA, kRet});
    dm.At(0x4000);
    dm.cpu().A = 0;
    dm.core->Step();
    dm.core->StepOver();
    EXPECT_EQ(dm.Mode(), kDebuggerStepOver);
    EXPECT_EQ(dm.core->PcBreakpoints()[0].address, 0x4004);
    ASSERT_TRUE(dm.RunToBreak());
    EXPECT_EQ(dm.cpu().PC, 0x4004);
    EXPECT_EQ(dm.cpu().SP, DebuggedMachine::kStack);
    EXPECT_EQ(dm.cpu().A, 1);
    // The call shows as the last executed instruction, the NOP before it as the one before.
    EXPECT_EQ(dm.cpu().curPc, 0x4001);
    EXPECT_EQ(dm.cpu().prevPc, 0x4000);
    EXPECT_FALSE(dm.core->PcBreakpoints().Active(0));
}

struct OverCase {
    const char* what;
    std::vector<uint8_t> code;   // at 4000h; the subroutine at 4100h increments A
    bool zero;                   // the Z flag before the step
    bool traced;                 // F8 set up a trace (else a plain step)
    uint16_t pc;                 // where it stops
    int a;                       // A afterwards, from 0
};

void PrintTo(const OverCase& c, std::ostream* os) { *os << c.what; }

class StepOver : public ::testing::TestWithParam<OverCase> {};

TEST_P(StepOver, PassesOverCallLikeInstructionsOnly)
{
    const OverCase& c = GetParam();
    DebuggedMachine dm;
    for (size_t n = 0; n < c.code.size(); ++n)
        dm.Put(0x4000 + int(n), {c.code[n]});
    dm.Put(0x4100, {kInrA, kRet});
    dm.Put(0x0038, {kInrA, kRet});
    ASSERT_EQ(dm.memory().ReadByte(0x0038), kInrA);   // RAM at 0000h once the reset map is off
    dm.At(0x4000);
    dm.cpu().A = 0;
    dm.cpu().F = c.zero ? ChipCpu8080::kZ | ChipCpu8080::kBit1 : ChipCpu8080::kBit1;
    dm.core->StepOver();
    if (c.traced) {
        EXPECT_EQ(dm.Mode(), kDebuggerStepOver);
        ASSERT_TRUE(dm.RunToBreak());
    }
    EXPECT_EQ(dm.Mode(), kDebuggerStopped);
    EXPECT_EQ(dm.cpu().PC, c.pc);
    EXPECT_EQ(dm.cpu().A, c.a);
    EXPECT_EQ(dm.cpu().SP, DebuggedMachine::kStack);
}

INSTANTIATE_TEST_SUITE_P(Table, StepOver, ::testing::Values(
    OverCase{"CALL", {kCall, 0x00, 0x41}, false, true, 0x4003, 1},
    OverCase{"DDh", {0xDD, 0x00, 0x41}, false, true, 0x4003, 1},
    OverCase{"EDh", {0xED, 0x00, 0x41}, false, true, 0x4003, 1},
    OverCase{"FDh", {0xFD, 0x00, 0x41}, false, true, 0x4003, 1},
    OverCase{"CNZ taken", {kCnz, 0x00, 0x41}, false, true, 0x4003, 1},
    // not taken: the temporary breakpoint right after it stops at once
    OverCase{"CNZ not taken", {kCnz, 0x00, 0x41}, true, true, 0x4003, 0},
    // RST 38h: the temporary breakpoint is at the next byte
    OverCase{"RST 7", {kRst7}, false, true, 0x4001, 1},
    // CBh is JMP: a single step
    OverCase{"CBh", {0xCB, 0x00, 0x41}, false, false, 0x4100, 0},
    OverCase{"INR A", {kInrA}, false, false, 0x4001, 1}));

struct OutCase {
    const char* what;
    uint8_t op;
    bool zero;
    uint16_t pc;
    uint16_t sp;
};

void PrintTo(const OutCase& c, std::ostream* os) { *os << c.what; }

class StepOutOfAReturn : public ::testing::TestWithParam<OutCase> {};

TEST_P(StepOutOfAReturn, IsASingleStepTakenOrNot)
{
    const OutCase& c = GetParam();
    DebuggedMachine dm;
    dm.Put(0x4000, {c.op});
    dm.Put(DebuggedMachine::kStack - 2, {0x21, 0x43});
    dm.At(0x4000, DebuggedMachine::kStack - 2);
    dm.cpu().F = c.zero ? ChipCpu8080::kZ | ChipCpu8080::kBit1 : ChipCpu8080::kBit1;
    dm.core->StepOut();
    EXPECT_EQ(dm.Mode(), kDebuggerStopped);
    EXPECT_EQ(dm.cpu().PC, c.pc);
    EXPECT_EQ(dm.cpu().SP, c.sp);
}

INSTANTIATE_TEST_SUITE_P(Table, StepOutOfAReturn, ::testing::Values(
    OutCase{"RET", kRet, false, 0x4321, DebuggedMachine::kStack},
    OutCase{"D9h", 0xD9, false, 0x4321, DebuggedMachine::kStack},
    OutCase{"RZ taken", kRz, true, 0x4321, DebuggedMachine::kStack},
    OutCase{"RZ not taken", kRz, false, 0x4001, DebuggedMachine::kStack - 2}));

TEST(RunControl, StepOutPassesAConditionalReturnNotTakenAndStopsAtTheOneThatLeaves)
{
    DebuggedMachine dm;
    // Inside a subroutine called from 4000h: the return address 4003h is on the stack.
    dm.Put(0x4100, {kXraA, kRnz, kInrA, kCall, 0x00, 0x42, kRet});
    dm.Put(0x4200, {kInrA, kRet});
    dm.Put(DebuggedMachine::kStack - 2, {0x03, 0x40});
    dm.At(0x4100, DebuggedMachine::kStack - 2);
    dm.core->StepOut();
    EXPECT_EQ(dm.Mode(), kDebuggerStepOut);
    ASSERT_TRUE(dm.RunToBreak());
    EXPECT_EQ(dm.cpu().PC, 0x4003);
    EXPECT_EQ(dm.cpu().SP, DebuggedMachine::kStack);
    EXPECT_EQ(dm.cpu().A, 2);
}

TEST(RunControl, ToNextStopsWhereTheInstructionAfterThisOneIsReachedAgain)
{
    DebuggedMachine dm;
    // 4000h: DCR B; 4001h: JNZ 4000h; 4004h: NOP. Started on the JNZ with B = 3, run to next
    // stops once the loop ends.
    dm.Put(0x4000, {0x05, 0xC2, 0x00, 0x40, kNop});
    dm.At(0x4001);
    dm.cpu().BC = 0x0300;
    dm.cpu().F = ChipCpu8080::kBit1;
    dm.core->ToNext();
    EXPECT_EQ(dm.Mode(), kDebuggerRunRequest);
    EXPECT_TRUE(dm.ui.runs.empty());   // the windows stay as they are
    ASSERT_TRUE(dm.RunToBreak());
    EXPECT_EQ(dm.cpu().PC, 0x4004);
    EXPECT_EQ(dm.cpu().BC >> 8, 0);
}

// ---- The pre-step ----

struct PreStepCase {
    const char* what;
    void (Debugger::*command)();
    uint16_t pc;
};

void PrintTo(const PreStepCase& c, std::ostream* os) { *os << c.what; }

class PreStep : public ::testing::TestWithParam<PreStepCase> {};

TEST_P(PreStep, ABreakpointOnTheInstructionAtPcDoesNotStopTheCommandAtOnce)
{
    const PreStepCase& c = GetParam();
    DebuggedMachine dm;
    // 4000h: CALL 4100h (the breakpoint); 4003h: JMP 4000h; 4100h: INR A; RET
    dm.Put(0x4000, {kCall, 0x00, 0x41, kJmp, 0x00, 0x40});
    dm.Put(0x4100, {kInrA, kRet});
    dm.At(0x4000);
    dm.cpu().A = 0;
    SetPcBreakpoint(*dm.core, 1, 0x4000);
    if (c.command)
        (dm.core.get()->*c.command)();
    else
        dm.core->Run(true);
    ASSERT_TRUE(dm.RunToBreak());
    EXPECT_EQ(dm.cpu().PC, c.pc);
    EXPECT_EQ(dm.cpu().A, 1);   // the call ran once
}

INSTANTIATE_TEST_SUITE_P(Table, PreStep, ::testing::Values(
    // F5 runs round the loop back onto the breakpoint
    PreStepCase{"F5", nullptr, 0x4000},
    // F8: the pre-step enters the call, the return ends the step over
    PreStepCase{"F8", &Debugger::StepOver, 0x4003},
    // Shift+F8: the return does not leave a subroutine entered before; the loop reaches the
    // breakpoint
    PreStepCase{"Shift+F8", &Debugger::StepOut, 0x4000},
    // Shift+F7: the temporary breakpoint after the call
    PreStepCase{"Shift+F7", &Debugger::ToNext, 0x4003}));

TEST(RunControl, RunSetsTheRunRequestAndHidesTheWindows)
{
    DebuggedMachine dm;
    dm.Put(0x4000, {kJmp, 0x00, 0x40});
    dm.At(0x4000);
    dm.core->Run(true);
    EXPECT_EQ(dm.Mode(), kDebuggerRunRequest);
    EXPECT_EQ(dm.ui.runs, std::vector<bool>{true});
    dm.rm.runtime.ControlsStep(dm.keys);
    EXPECT_EQ(dm.Mode(), kDebuggerRunning);
    EXPECT_TRUE(dm.rm.runtime.CpuTicksEnabled());
}

TEST(RunControl, RunDuringAStepOverOnlyHidesTheWindowsAndTheStepGoesOnAtTheSlicesPace)
{
    DebuggedMachine dm;
    // A subroutine that never returns.
    dm.Put(0x4000, {kCall, 0x00, 0x41});
    dm.Put(0x4100, {kJmp, 0x00, 0x41});
    dm.At(0x4000);
    dm.core->StepOver();
    dm.rm.runtime.ControlsStep(dm.keys);
    const int64_t slices = dm.rm.runtime.SliceCount();
    for (int n = 0; n < 10; ++n)
        dm.rm.runtime.CpuTick();
    // Each traced slice ends on its budget, as an untraced one does.
    EXPECT_EQ(dm.rm.runtime.SliceCount(), slices + 10);
    EXPECT_LT(dm.cpu().clock, 64);
    dm.core->Run(true);
    EXPECT_EQ(dm.Mode(), kDebuggerStepOver);
    EXPECT_EQ(dm.ui.runs, std::vector<bool>{true});
    EXPECT_FALSE(dm.RunToBreak(20));
    EXPECT_EQ(dm.Mode(), kDebuggerStepOver);
    // The debugger command abandons it.
    dm.OpenDebugger();
    EXPECT_EQ(dm.Mode(), kDebuggerStopped);
    EXPECT_FALSE(dm.core->PcBreakpoints().Active(0));
    EXPECT_EQ(dm.cpu().PC & 0xFF00, 0x4100);
}

TEST(RunControl, CommandsDoNothingWhileRefused)
{
    DebuggedMachine dm;
    dm.Put(0x4000, {kInrA, kCall, 0x00, 0x41});
    dm.At(0x4000);
    dm.ui.editor = true;
    dm.core->Step();
    dm.core->StepOver();
    dm.core->StepOut();
    dm.core->ToNext();
    dm.core->Run(true);
    EXPECT_EQ(dm.ui.beeps, 5);
    EXPECT_EQ(dm.cpu().PC, 0x4000);
    EXPECT_EQ(dm.Mode(), kDebuggerStopped);
    EXPECT_TRUE(dm.ui.runs.empty());
}

// ---- I/O and memory breakpoints ----

struct IoCase {
    const char* what;
    uint8_t port, mask;
    bool onIn, onOut;
    bool stops;
    uint16_t pc;
};

void PrintTo(const IoCase& c, std::ostream* os) { *os << c.what; }

class IoWatch : public ::testing::TestWithParam<IoCase> {};

TEST_P(IoWatch, StopsOnTheInstructionItself)
{
    const IoCase& c = GetParam();
    DebuggedMachine dm;
    // 4000h: OUT 1Dh; 4002h: IN 1Dh; 4004h: JMP 4004h
    dm.Put(0x4000, {kOut, 0x1D, kIn, 0x1D, kJmp, 0x04, 0x40});
    dm.At(0x4000);
    IoBreakpoint& b = dm.core->IoBreakpoints()[2];
    b.port = c.port;
    b.mask = c.mask;
    b.onIn = c.onIn;
    b.onOut = c.onOut;
    dm.core->IoBreakpoints().SetActive(2, true);
    dm.core->Run(true);
    EXPECT_EQ(dm.RunToBreak(50), c.stops);
    if (c.stops) {
        EXPECT_EQ(dm.cpu().PC, c.pc);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IoWatch, ::testing::Values(
    IoCase{"1Ch mask FCh on input: IN 1Dh", 0x1C, 0xFC, true, false, true, 0x4002},
    IoCase{"1Ch mask FCh on output: OUT 1Dh", 0x1C, 0xFC, false, true, true, 0x4000},
    IoCase{"1Dh exactly on both", 0x1D, 0xFF, true, true, true, 0x4000},
    // the port has a bit outside its mask: never
    IoCase{"1Dh mask FCh", 0x1D, 0xFC, true, true, false, 0},
    IoCase{"neither direction", 0x1D, 0xFF, false, false, false, 0},
    IoCase{"another port", 0x1E, 0xFF, true, true, false, 0}));

// A settings element as a user starts with, each I/O row then ticked and given port 10h as the
// breakpoint window's tick box and port field do it: neither touches the row's direction.
struct StoredIoCase {
    const char* what;
    std::string element;   // empty: the Debugger element of the settings the program ships
    bool stopsOnIn;
};

void PrintTo(const StoredIoCase& c, std::ostream* os) { *os << c.what; }

class StoredIoRows : public ::testing::TestWithParam<StoredIoCase> {};

TEST_P(StoredIoRows, TickedOnPort10hStopOnIn10hUnlessStoredForOutput)
{
    const StoredIoCase& c = GetParam();
    pugi::xml_document doc;
    if (c.element.empty()) {
        const std::string shipped = std::string(ZV_SOURCE_DIR) + "/data/Zoravex.xml.in";
        ASSERT_TRUE(doc.load_file(shipped.c_str())) << shipped;
    } else {
        ASSERT_TRUE(doc.load_string(c.element.c_str()));
    }
    const pugi::xml_node element = doc.child("Zoravex").child("Debugger");
    ASSERT_TRUE(element.child("BreakPointsIO").child("BP5"));

    DebuggedMachine dm;
    dm.core->ReadSettings(element);
    // 4000h: IN 10h; 4002h: JMP 4002h
    dm.Put(0x4000, {kIn, 0x10, kJmp, 0x02, 0x40});
    for (int row = 0; row < IoBreakpointTable::kSize; ++row) {
        dm.At(0x4000);
        IoBreakpointTable& io = dm.core->IoBreakpoints();
        for (int other = 0; other < IoBreakpointTable::kSize; ++other)
            io.SetActive(other, false);
        io[row].port = 0x10;
        io.SetActive(row, true);
        dm.core->Run(true);
        EXPECT_EQ(dm.RunToBreak(50), c.stopsOnIn) << "row " << row + 1;
        if (c.stopsOnIn) {
            EXPECT_EQ(dm.cpu().PC, 0x4000) << "row " << row + 1;
        } else {
            dm.OpenDebugger();
        }
    }
}

std::string IoRows(const char* attributes)
{
    std::string rows;
    for (int n = 1; n <= IoBreakpointTable::kSize; ++n) {
        const std::string name = "BP" + std::to_string(n);
        rows += "<" + name + " mask=\"255\" active=\"false\"" + attributes + ">0</" + name + ">";
    }
    return "<Zoravex><Debugger><BreakPointsIO>" + rows + "</BreakPointsIO></Debugger></Zoravex>";
}

INSTANTIATE_TEST_SUITE_P(Table, StoredIoRows, ::testing::Values(
    StoredIoCase{"the shipped settings", "", true},
    StoredIoCase{"rows without io", IoRows(""), true},
    StoredIoCase{"rows stored for output", IoRows(" io=\"out\""), false}));

TEST(MemoryBreakpoint, AWordStopsAfterTheInstructionThatChangesItAndRunsOnToTheNextChange)
{
    DebuggedMachine dm;
    dm.Put(0x5000, {0x12, 0x00});
    dm.Put(0x6000, {0x99});
    dm.Put(0x4000, {kLxiH, 0x00, 0x50,   // 4000h
                    kMviM, 0x12,         // 4003h: the same byte again
                    kInxH,               // 4005h
                    kMviM, 0x34,         // 4006h: the high byte changes
                    kMviM, 0x34,         // 4008h: the same again
                    kMviM, 0x56,         // 400Ah: changes
                    kJmp, 0x0C, 0x40});  // 400Ch
    dm.At(0x4000);
    MemBreakpointTable& mem = dm.core->MemBreakpoints();
    mem[0].address = 0x5000;
    mem[0].isWord = true;
    mem.SetActive(0, true);
    // Armed while stopped: its reference is what memory holds when the run starts, not 0.
    mem[4].address = 0x6000;
    mem.SetActive(4, true);

    dm.core->Run(true);
    ASSERT_TRUE(dm.RunToBreak());
    EXPECT_EQ(dm.cpu().PC, 0x4008);
    EXPECT_EQ(mem[0].lastValue, 0x3412);
    dm.core->Run(true);
    ASSERT_TRUE(dm.RunToBreak());
    EXPECT_EQ(dm.cpu().PC, 0x400C);
    EXPECT_EQ(mem[0].lastValue, 0x5612);
    dm.core->Run(true);
    EXPECT_FALSE(dm.RunToBreak(50));
    EXPECT_EQ(mem[4].lastValue, 0x99);
}

TEST(MemoryBreakpoint, TwoChangedByOneInstructionStopOnceForTheFirst)
{
    DebuggedMachine dm;
    // SHLD 5000h writes both watched bytes.
    dm.Put(0x4000, {kLxiH, 0xCD, 0xAB, kShld, 0x00, 0x50, kJmp, 0x06, 0x40});
    dm.Put(0x5000, {0x00, 0x00});
    dm.At(0x4000);
    MemBreakpointTable& mem = dm.core->MemBreakpoints();
    mem[1].address = 0x5000;
    mem[3].address = 0x5001;
    mem.SetActive(1, true);
    mem.SetActive(3, true);
    dm.core->Run(true);
    ASSERT_TRUE(dm.RunToBreak());
    EXPECT_EQ(dm.cpu().PC, 0x4006);
    EXPECT_EQ(mem[1].lastValue, 0xCD);
    EXPECT_EQ(mem[3].lastValue, 0x00);   // not looked at in that call
    // The next run samples every watched value: the second change never stops it.
    dm.core->Run(true);
    EXPECT_FALSE(dm.RunToBreak(50));
    EXPECT_EQ(mem[3].lastValue, 0xAB);
}

// ---- Threads: run with ThreadSanitizer ("Thread.*") ----

using std::chrono::milliseconds;

TEST(Thread, AStepOverThatNeverReturnsLetsTheGuiTakeTheMachineAndTheDebuggerCommandEndsIt)
{
    DebuggedMachine dm;
    dm.Put(0x4000, {kCall, 0x00, 0x41});
    dm.Put(0x4100, {kJmp, 0x00, 0x41});   // waits for nothing that comes while tracing
    dm.At(0x4000);
    dm.core->StepOver();
    dm.rm.runtime.Start();
    dm.rm.runtime.ControlsStep(dm.keys);
    std::this_thread::sleep_for(milliseconds(30));
    for (int n = 0; n < 5; ++n) {
        Runtime::MachineLock lock = dm.rm.runtime.LockMachine();
        EXPECT_TRUE(lock.OwnsLock());
        EXPECT_EQ(dm.cpu().PC & 0xFF00, 0x4100);
    }
    dm.OpenDebugger();
    EXPECT_EQ(dm.Mode(), kDebuggerStopped);
    int32_t total;
    dm.core->WithMachine([&] { total = dm.cpu().totalCycles; });
    std::this_thread::sleep_for(milliseconds(30));
    dm.core->WithMachine([&] { EXPECT_EQ(dm.cpu().totalCycles, total); });
}

TEST(Thread, HooksRunWhileTheGuiEditsTheTables)
{
    DebuggedMachine dm;
    // A loop that writes memory and does I/O, watched by breakpoints that never match.
    dm.Put(0x4000, {kLxiH, 0x00, 0x50, kInrA, 0x77, kOut, 0x1E, kIn, 0x1E, kJmp, 0x03, 0x40});
    dm.Put(0x6000, {0, 0, 0, 0, 0, 0});
    dm.At(0x4000);
    dm.core->Run(true);
    dm.rm.runtime.ControlsStep(dm.keys);
    dm.rm.runtime.Start();
    const auto until = std::chrono::steady_clock::now() + milliseconds(150);
    for (int n = 0; std::chrono::steady_clock::now() < until; ++n) {
        const int slot = n % 5;
        dm.core->PcBreakpoints()[1 + slot].address = uint16_t(0x3000 + n);
        dm.core->PcBreakpoints().SetActive(1 + slot, n & 1);
        IoBreakpoint& io = dm.core->IoBreakpoints()[slot];
        io.port = 0x1D;
        io.mask = uint8_t(0xFF - (n & 1));
        io.onIn = true;
        dm.core->IoBreakpoints().SetActive(slot, n & 2);
        MemBreakpoint& mem = dm.core->MemBreakpoints()[slot];
        mem.address = uint16_t(0x6000 + slot);
        mem.isWord = n & 4;
        dm.core->MemBreakpoints().SetActive(slot, n & 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    dm.rm.runtime.Stop();
    EXPECT_EQ(dm.Mode(), kDebuggerRunning);
    EXPECT_GT(dm.cpu().totalCycles, 10000);
}

TEST(Thread, StepsOnTheGuiThreadWhileTheRefreshTicksRun)
{
    DebuggedMachine dm;
    dm.Put(0x4000, {kInrA, 0x32, 0x00, 0xC0, kJmp, 0x00, 0x40});   // INR A; STA C000h; JMP
    dm.At(0x4000);
    dm.cpu().A = 0;
    dm.rm.runtime.Start();
    ASSERT_TRUE(dm.rm.runtime.RefreshTicksEnabled());   // the debugger's pause keeps them
    // Steps without a break, so that they meet the refresh phases painting the video RAM.
    int steps = 0;
    for (const auto until = std::chrono::steady_clock::now() + milliseconds(150);
         std::chrono::steady_clock::now() < until; ++steps)
        dm.core->Step();
    dm.rm.runtime.Stop();
    EXPECT_EQ(dm.cpu().A, uint8_t((steps + 2) / 3));
    EXPECT_GT(dm.rm.view.pictures, 0);
}

}  // namespace
