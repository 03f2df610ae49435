// The runtime's slices, ticks, run control, controls step and thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "RuntimeTestSupport.h"
#include "TestAudioOutput.h"
#include "tape_handshake.h"

namespace {

using std::chrono::milliseconds;

// Filling the ROM with this one-byte instruction fixes every step at 11 cycles and moves PC by one
// per instruction, so the slice tests can read PC as an instruction count and cycles as pushes ×
// 11.
constexpr uint8_t kPushB = 0xC5;   // 11 cycles without the PMD timing
// The profiler test relies on NOP never touching SP and on ten of them adding up to the total of
// 40 it expects.
constexpr uint8_t kNop = 0x00;

// A fixed start an hour past the clock's zero; the tests pass times derived from it into the
// ticks, so pacing, blink and wake-up results never depend on the real clock.
const TickClock::time_point t0 = TickClock::time_point() + std::chrono::hours(1);

// A PMD 85-1 without the video circuit's slowing whose ROM is one instruction repeated; it
// runs from 0000h in the reset map.
class Busy {
public:
    // Builds the machine from a 4 KB ROM made only of the fill byte, so whatever the CPU runs from
    // 0000h is that instruction repeated.
    explicit Busy(uint8_t fill = kPushB, int model = kModelPmd851)
    {
        root = LoadFixtureSettings(doc, model);
        runtime.SetSettings(root);
        runtime.SetView(&view);
        // The slice tests count exactly 11 cycles per push, so the model's extra timing must stay
        // off for their arithmetic to hold.
        runtime.SetNoCpuBreaking(true);
        std::vector<uint8_t> rom(4096, fill);
        runtime.CreateMachine(rom);
        // Resets the CPU so the first slice starts at 0000h in the reset map, where the filled ROM
        // sits.
        cpu().Reset();
        // The second argument also turns the refresh ticks on; RunControl shows that passing false
        // leaves them as they were.
        runtime.SetRunState(Runtime::kRunning, true);
    }
    // Valid only after CreateMachine, since it dereferences the machine's CPU pointer.
    ChipCpu8080P& cpu() { return *runtime.GetMachine().cpu; }
    Machine& m() { return runtime.GetMachine(); }

    // The runtime is declared last so it is destroyed first: it keeps the settings node and the
    // view, and both must outlive it.
    pugi::xml_document doc;
    pugi::xml_node root;
    RecordingView view;
    Runtime runtime;
};

// Stands in for the debugger window. Each knob left at -1 never matches, so by default it watches
// every instruction but never breaks or ends a trace.
class FakeDebugger : public DebuggerHooks {
public:
    explicit FakeDebugger(Runtime& runtime) : runtime(runtime) {}
    // Detaches from the runtime on destruction, so a fake declared after its Busy never leaves the
    // runtime calling into a destroyed object.
    ~FakeDebugger() { runtime.SetDebugger(nullptr); }
    bool WantsEveryInstruction() const override { return watching; }
    bool IsPcBreakpoint(uint16_t pc) override
    {
        // Records the mode at the moment of the check. The break test uses this to show that the
        // mode only changes to break after the check returns.
        modeSeen = runtime.DebuggerMode();
        return pc == breakPc;
    }
    bool IsIoBreakpoint(uint16_t) override { return false; }
    // Counts each check from 1, so with memBreakAt at 5 the fifth check breaks, after the fifth
    // instruction has run.
    bool IsMemBreakpoint() override { return ++memChecks == memBreakAt; }
    bool TraceStep(int& cycles) override
    {
        // Runs the instruction itself and hands its cycle count back through the reference; it
        // returns true once the traceDoneAt-th step is done, which ends the step.
        cycles = runtime.GetMachine().cpu->Execute();
        return ++traceSteps == traceDoneAt;
    }
    // Keeps every pointer it is given, including a null one when the old machine goes, so the
    // rebuild test can check the order of attachments.
    void AttachMachine(ChipCpu8080* c, ChipMemory*, int) override { attached.push_back(c); }

    Runtime& runtime;
    bool watching = true;
    int breakPc = -1;
    int memChecks = 0, memBreakAt = -1;
    int traceSteps = 0, traceDoneAt = -1;
    // A value no debugger mode takes, which shows whether IsPcBreakpoint was called at all.
    int modeSeen = -99;
    std::vector<ChipCpu8080*> attached;
};

class FakeProfiler : public ProfilerHook {
public:
    bool WantsEveryInstruction() const override { return watching; }
    // One entry is kept per instruction: its PC, the word at SP before it runs, and the total
    // cycle count passed in.
    void ProfileInstruction(uint16_t pc, uint16_t wordAtSp, int32_t total) override
    {
        calls.push_back({pc, wordAtSp, total});
    }
    struct Call {
        uint16_t pc, word;
        int32_t total;
    };
    bool watching = true;
    std::vector<Call> calls;
};

// ---- Slices ----

struct BudgetCase {
    // The SpeedCommand directions to apply in order, starting from a fresh machine.
    std::vector<int> speedCommands;
    // The number of cycles one 2 ms slice should run at the resulting speed.
    int budget;
    const char* label;
};

class SliceBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(SliceBudget, RunsTheSpeedsCyclesAndCarriesTheOvershoot)
{
    const BudgetCase& c = GetParam();
    Busy busy;
    for (int direction : c.speedCommands)
        busy.runtime.SpeedCommand(direction);
    EXPECT_EQ(busy.view.speed, c.label);
    busy.runtime.CpuTick(t0);
    // The ceiling of budget / 11: the slice keeps running whole pushes until it reaches the
    // budget. For 1024, 94 pushes make 1034 cycles, which leaves 10 in clock for the next slice.
    const int pushes = (c.budget + 10) / 11;
    EXPECT_EQ(busy.cpu().totalCycles, pushes * 11);
    EXPECT_EQ(busy.cpu().clock, pushes * 11 - c.budget);
    // Without a sound driver one tick runs exactly one slice.
    EXPECT_EQ(busy.runtime.SliceCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SliceBudget, ::testing::Values(
    BudgetCase{{-1, -1}, 1024, "0.25x"},
    BudgetCase{{-1}, 2048, "0.50x"},
    BudgetCase{{0}, 4096, "1x"},
    BudgetCase{{1, 1}, 12288, "3x"}));

TEST(Slice, AnInstructionEndingSevenCyclesPastTheBudgetLeavesSevenForTheNextSlice)
{
    Busy busy;
    // clock keeps the cycles run past the budget, and the next slice counts them against its own
    // budget.
    busy.runtime.CpuTick(t0);
    EXPECT_EQ(busy.cpu().clock, 7);   // 373 x 11 = 4103
    busy.runtime.CpuTick(t0);
    EXPECT_EQ(busy.cpu().clock, 3);   // 7 + 372 x 11 = 4099
    // The two slices together ran 373 + 372 pushes.
    EXPECT_EQ(busy.cpu().totalCycles, 745 * 11);
}

TEST(Slice, APcBreakpointStopsBeforeTheInstructionAndAMemoryBreakpointAfterIt)
{
    Busy busy;
    FakeDebugger debugger(busy.runtime);
    busy.runtime.SetDebugger(&debugger);
    // A PC breakpoint is checked before the instruction at 0010h runs, so only the sixteen pushes
    // at 0000h–000Fh execute.
    debugger.breakPc = 0x10;
    const int64_t slices = busy.runtime.SliceCount();
    busy.runtime.CpuTick(t0);
    EXPECT_EQ(busy.cpu().PC, 0x10);
    EXPECT_EQ(busy.cpu().totalCycles, 16 * 11);
    // The overshoot is only subtracted when a slice finishes; a slice cut short by a break keeps
    // its whole count in clock.
    EXPECT_EQ(busy.cpu().clock, 16 * 11);   // below the budget: left as it is
    EXPECT_EQ(debugger.modeSeen, kDebuggerRunning);   // 5 only once the mutex is released
    EXPECT_EQ(busy.runtime.DebuggerMode(), kDebuggerBreak);
    // A slice stopped by a break is not counted.
    EXPECT_EQ(busy.runtime.SliceCount(), slices);
    EXPECT_FALSE(busy.runtime.CpuTicksEnabled());
    // The thread side has released the machine, so the GUI can take the lock and show the break.
    EXPECT_TRUE(busy.runtime.LockMachine().OwnsLock());

    // A break waits for the GUI: further ticks run nothing.
    busy.runtime.CpuTick(t0);
    // The break turned the CPU ticks off, so the total stays at 176.
    EXPECT_EQ(busy.cpu().totalCycles, 16 * 11);

    Busy again;
    FakeDebugger memory(again.runtime);
    again.runtime.SetDebugger(&memory);
    // A memory break is checked after each instruction, so the fifth check stops the machine with
    // PC already past the fifth push.
    memory.memBreakAt = 5;
    again.runtime.CpuTick(t0);
    EXPECT_EQ(again.cpu().PC, 5);   // the fifth instruction ran
    EXPECT_EQ(again.runtime.DebuggerMode(), kDebuggerBreak);
}

TEST(Slice, TracingLetsTheDebuggerStepUntilItsStepCompletes)
{
    Busy busy;
    FakeDebugger debugger(busy.runtime);
    busy.runtime.SetDebugger(&debugger);
    debugger.traceDoneAt = 3;
    // DebuggerMode returns a reference; the GUI sets the mode this way.
    busy.runtime.DebuggerMode() = kDebuggerStepOver;
    busy.runtime.CpuTick(t0);
    // In a stepping mode the runtime hands each instruction to TraceStep instead of running it,
    // and keeps going until TraceStep returns true on the third call.
    EXPECT_EQ(debugger.traceSteps, 3);
    EXPECT_EQ(busy.cpu().PC, 3);
    EXPECT_EQ(busy.runtime.DebuggerMode(), kDebuggerBreak);
}

TEST(Slice, TheProfilerSeesEveryInstructionWithTheWordAtSp)
{
    Busy busy(kNop);
    // Puts a known word under SP; NOPs never move SP, so every call should report it.
    busy.m().memory->WriteWord(0x7000, 0x1234);
    busy.cpu().SP = 0x7000;
    FakeProfiler profiler;
    busy.runtime.SetProfiler(&profiler);
    busy.runtime.CpuTick(t0);
    // 4096 cycles / 4 per NOP is exactly 1024 instructions, with no overshoot.
    ASSERT_EQ(profiler.calls.size(), 1024u);
    EXPECT_EQ(profiler.calls[0].pc, 0);
    EXPECT_EQ(profiler.calls[0].word, 0x1234);
    EXPECT_EQ(profiler.calls[10].pc, 10);
    // total is the count before the instruction runs: ten NOPs at 4 cycles each.
    EXPECT_EQ(profiler.calls[10].total, 40);
}

// The slice runs freely while no hook watches single instructions; the machine must end up
// exactly where watching every instruction takes it.
TEST(Slice, RunningFreelyGivesWhatWatchingEveryInstructionGives)
{
    // Runs the same ROM machine for 300 ticks (600 ms), either with the profiler forcing
    // per-instruction stepping or with nothing watching. It then collects the registers, both
    // cycle counters and all 16 KB of video RAM.
    auto run = [](bool watching) {
        RomMachine rm(kModelPmd852A);
        FakeProfiler profiler;
        profiler.watching = watching;
        rm.runtime.SetProfiler(&profiler);
        rm.Build();
        for (int i = 0; i < 300; ++i)
            rm.Tick();
        ChipCpu8080& cpu = *rm.m().cpu;
        std::vector<int> state = {cpu.PC, cpu.SP, cpu.AF(), cpu.BC, cpu.DE, cpu.HL, cpu.clock, cpu.totalCycles};
        const uint8_t* vram = rm.m().memory->VideoRam();
        state.insert(state.end(), vram, vram + 16384);
        // The profiler is local and destroyed before rm, so it is taken off the runtime first.
        rm.runtime.SetProfiler(nullptr);
        return state;
    };
    EXPECT_EQ(run(false), run(true));
}

// ---- Sound pacing ----

struct Paced {
    Paced()
    {
        // The driver takes ownership of the output. The raw pointer stays valid as long as the
        // machine keeps the driver, which Paced's Busy does for its whole life.
        auto output = std::make_unique<TestAudioOutput>();
        audio = output.get();
        const int volumes[] = {100, 100};
        busy.m().sound = std::make_unique<SoundDriver>(std::move(output), 0, 2, volumes);
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            busy.runtime.CpuTick(now);
            // Advances the clock 2 ms per tick, as the thread's CPU period would.
            now += milliseconds(2);
        }
    }
    // Declared first, so the machine exists when the constructor body installs the sound driver
    // into it.
    Busy busy;
    TestAudioOutput* audio = nullptr;
    TickClock::time_point now = t0;
};

TEST(SoundPacing, TheRingSetsThePaceAtSpeedOne)
{
    Paced paced;
    Runtime& runtime = paced.busy.runtime;
    const int64_t start = runtime.SliceCount();
    paced.Ticks(1);
    // Each slice adds one chunk to the sound ring. The first tick runs the most slices a tick may
    // run, to start filling the ring.
    EXPECT_EQ(runtime.SliceCount() - start, SlicePacer::kMaxSlicesPerTick);   // catches up a few

    // Once 50 chunks wait in the ring, ticks run nothing.
    paced.Ticks(100);
    // Once the ring holds kRingChunks chunks the pacer runs no more slices, however many ticks
    // come.
    EXPECT_EQ(runtime.SliceCount() - start, SoundDriver::kRingChunks);
    paced.Ticks(20);
    EXPECT_EQ(runtime.SliceCount() - start, SoundDriver::kRingChunks);

    // The device takes a buffer of 10 chunks: ten slices refill it.
    paced.audio->Pull(AudioOutput::kFramesPerBuffer);
    paced.Ticks(20);
    EXPECT_EQ(runtime.SliceCount() - start, SoundDriver::kRingChunks + 10);
}

TEST(SoundPacing, AStalledDeviceLetsTheMachineRunAtTheAudioRateNotFaster)
{
    Paced paced;
    Runtime& runtime = paced.busy.runtime;
    // With nobody pulling for longer than kStallTicks, the driver counts the device as stalled,
    // and the machine is then paced by time instead.
    paced.Ticks(SoundDriver::kStallTicks + 100);
    const int64_t before = runtime.SliceCount();
    paced.Ticks(1000);   // 2 s
    const int64_t slices = runtime.SliceCount() - before;
    // The upper bound is the pacer's rate over 2 s plus its burst allowance; the lower bound keeps
    // the rate near the 1000 slices that 1000 ticks of 2 ms would give.
    EXPECT_LE(slices, 2 * SlicePacer::kSlicesPerSecond + SlicePacer::kBurst + 1);
    EXPECT_GE(slices, 950);
}

TEST(SoundPacing, OtherSpeedsAndNoSoundRunOneSliceATick)
{
    Paced paced;
    Runtime& runtime = paced.busy.runtime;
    // Away from speed one the ring does not set the pace, so each tick runs exactly one slice.
    runtime.SpeedCommand(1);
    int64_t start = runtime.SliceCount();
    paced.Ticks(100);
    EXPECT_EQ(runtime.SliceCount() - start, 100);

    // A Busy has no sound driver, so nothing paces it either.
    Busy quiet;
    start = quiet.runtime.SliceCount();
    for (int i = 0; i < 10; ++i)
        quiet.runtime.CpuTick(t0 + milliseconds(2 * i));
    EXPECT_EQ(quiet.runtime.SliceCount() - start, 10);
}

// ---- Refresh ----

TEST(Refresh, FivePhasesPaintOncePerFrameAndRaiseTheVideoInterrupt)
{
    RomMachine rm(kModelPmd852A);
    // Set before Build, so the machine is assembled with the video interrupt allowed.
    rm.root.child("Screen").attribute("video-cpu-interrupt").set_value(true);
    rm.Build();
    ASSERT_TRUE(rm.RunUntilReady());
    Runtime& runtime = rm.runtime;
    ChipCpu8080& cpu = *rm.m().cpu;
    uint8_t* vram = rm.m().memory->VideoRam();
    rm.m().screen->WritePort(0x6C, 0xC0, 0);   // video interrupt on
    std::vector<int> phases;
    int pictures = rm.view.pictures;
    for (int i = 0; i < 10; ++i) {
        vram[0] = uint8_t(i);   // every frame differs from the one before
        // Re-enables interrupts every tick, so the interrupt raised on the frame's phase can be
        // acknowledged.
        cpu.SetInte(true);
        runtime.RefreshTick(t0);
        // Packs the phase and whether an interrupt was acknowledged into one number, so the whole
        // sequence can be compared in one loop.
        phases.push_back(runtime.RefreshPhase() * 10 + (cpu.intAck ? 1 : 0));
        cpu.intAck = false;
    }
    // The starting phase depends on the ticks the ROM took to get ready, so the expected sequence
    // is built from the first phase seen.
    const int phase0 = phases[0] / 10;
    // Ten phases make two whole frames, and each frame's video RAM differed, so two pictures were
    // posted.
    EXPECT_EQ(rm.view.pictures - pictures, 2);
    // A frame like the one before is neither painted nor posted.
    for (int i = 0; i < 5; ++i)
        runtime.RefreshTick(t0);
    pictures = rm.view.pictures;
    for (int i = 0; i < 10; ++i)
        runtime.RefreshTick(t0);
    EXPECT_EQ(rm.view.pictures, pictures);
    for (int i = 0; i < 10; ++i) {
        const int phase = (phase0 + i) % 5;
        // Phase 4 is the only phase that raises the interrupt.
        EXPECT_EQ(phases[i], phase * 10 + (phase == 4 ? 1 : 0)) << i;
    }

    // No interrupt while the debugger holds the machine.
    runtime.DebuggerMode() = kDebuggerStopped;
    for (int i = 0; i < 5; ++i) {
        cpu.SetInte(true);
        runtime.RefreshTick(t0);
        EXPECT_FALSE(cpu.intAck);
    }
}

TEST(Refresh, TheBlinkPhaseTurnsEvery500MsByTheClock)
{
    RomMachine rm(kModelPmd851);
    rm.Build();
    ScreenPMD85& screen = *rm.m().screen;
    bool phase = screen.BlinkPhase();
    std::vector<int> turns;   // ms after the first phase
    // A refresh every 4 ms over 1.6 s; the blink follows the times passed in, not the number of
    // ticks.
    for (int ms = 0; ms <= 1600; ms += 4) {
        rm.runtime.RefreshTick(t0 + milliseconds(ms));
        if (screen.BlinkPhase() != phase) {
            phase = !phase;
            turns.push_back(ms);
        }
    }
    EXPECT_EQ(turns, (std::vector<int>{500, 1000, 1500}));
}

TEST(Refresh, AppliesTheConsulsVideoModeRequestAndFitsTheWindow)
{
    RomMachine rm(kModelConsul2717);
    rm.Build();
    // The request is only taken on a refresh, so five phases (one frame) are run before the
    // checks.
    rm.m().systemPio->SetVideoModeRequest(0x21);
    for (int i = 0; i < 5; ++i)
        rm.runtime.RefreshTick(t0);
    EXPECT_EQ(rm.m().screen->VideoMode(), 1);
    EXPECT_EQ(rm.view.fits, 1);
    // Once taken, the request register no longer holds the value written.
    EXPECT_EQ(rm.m().systemPio->VideoModeRequest(), 0x20u);
}

TEST(Refresh, APhaseWaitsWhileTheGuiHoldsTheMachine)
{
    RomMachine rm(kModelPmd851);
    rm.Build();
    const int phase = rm.runtime.RefreshPhase();
    {
        Runtime::MachineLock lock = rm.runtime.LockMachine();
        // Run on a second thread because this thread holds the lock. The join returning while the
        // lock is still held shows that the tick gives up instead of blocking, and the phase does
        // not advance.
        std::thread refresh([&] { rm.runtime.RefreshTick(t0); });
        refresh.join();
    }
    EXPECT_EQ(rm.runtime.RefreshPhase(), phase);
    rm.runtime.RefreshTick(t0);
    // The skipped phase is not lost or doubled: the next free tick advances the phase by exactly
    // one.
    EXPECT_EQ(rm.runtime.RefreshPhase(), (phase + 1) % 5);
}

// ---- A standing processor ----

// Wakes the runtime as its thread would: at the times it asks for, and when the GUI asked
// for a wake-up, at the time the test says the GUI did.
class ThreadDriver {
public:
    // Holds the next wake-up time. Each wake calls ThreadStep with that time, and ThreadStep
    // returns the next time the runtime asks to be woken.
    explicit ThreadDriver(Runtime& runtime, TickClock::time_point start) : runtime_(runtime), next_(start) {}

    // Every wake-up up to end; each is called after each one.
    void Until(TickClock::time_point end, const std::function<void(TickClock::time_point)>& each = {})
    {
        while (next_ <= end) {
            const TickClock::time_point now = next_;
            wakes.push_back(now);
            next_ = runtime_.ThreadStep(now);
            if (each)
                each(now);
        }
    }
    // The GUI acted at the given time: a wake-up it asked for comes then.
    void GuiActedAt(TickClock::time_point at)
    {
        // Only a wake-up the runtime asked the GUI for pulls the next wake earlier; otherwise the
        // planned time stands.
        if (runtime_.WakeRequested())
            next_ = std::min(next_, at);
    }
    TickClock::time_point Next() const { return next_; }

    std::vector<TickClock::time_point> wakes;

private:
    Runtime& runtime_;
    TickClock::time_point next_;
};

// The ways a processor stands while the screen goes on.
enum class Stand { kPauseKey, kDebuggerHold };

void MakeStand(Runtime& runtime, Stand how)
{
    // The Pause key stops only the CPU ticks. The debugger hold goes through RunPaused with an
    // action that stops the machine in the debugger, and that leaves it paused with the refresh
    // running.
    if (how == Stand::kPauseKey)
        runtime.SetRunState(Runtime::kPaused, false);
    else
        runtime.RunPaused([&] { runtime.DebuggerMode() = kDebuggerStopped; }, true);
    // Both ways must leave the same state: the CPU stopped, the screen still refreshed, and a
    // wake-up pending so the thread plans again.
    ASSERT_FALSE(runtime.CpuTicksEnabled());
    ASSERT_TRUE(runtime.RefreshTicksEnabled());
    ASSERT_TRUE(runtime.WakeRequested());
}

class Standing : public ::testing::TestWithParam<Stand> {
protected:
    void SetUp() override
    {
        rm.Build();
        // Nothing blinks: a turn of the phase alone changes no picture.
        std::fill_n(rm.m().memory->VideoRam(), 0x4000, 0);
    }
    // Built with a screen; SetUp runs Build so each case starts from a running machine.
    RomMachine rm{kModelPmd852A};
};

TEST_P(Standing, TheThreadWakesOnlyForTheBlinkWhichKeeps500Ms)
{
    ScreenPMD85& screen = *rm.m().screen;
    ThreadDriver driver(rm.runtime, t0);
    // Running, the thread wakes every 2 ms for slices, and the refresh phases fall between them.
    driver.Until(t0 + milliseconds(300));   // running: slices and phases every 2 and 4 ms
    EXPECT_GT(rm.runtime.SliceCount(), 100);
    const size_t wakesRunning = driver.wakes.size();
    MakeStand(rm.runtime, GetParam());
    // The wake-up the stand asked for comes 1 ms later, when the GUI acted.
    driver.GuiActedAt(t0 + milliseconds(301));
    const int64_t slices = rm.runtime.SliceCount();

    bool phase = screen.BlinkPhase();
    std::vector<TickClock::time_point> turns;
    driver.Until(t0 + milliseconds(2600), [&](TickClock::time_point now) {
        if (screen.BlinkPhase() != phase) {
            phase = !phase;
            turns.push_back(now);
        }
    });
    // Standing, the thread runs no slices at all.
    EXPECT_EQ(rm.runtime.SliceCount(), slices);
    // The first phase ran at 4 ms: the blink turns 500 ms apart from there, standing or not.
    const std::vector<TickClock::time_point> blinks{t0 + milliseconds(504), t0 + milliseconds(1004),
                                                    t0 + milliseconds(1504), t0 + milliseconds(2004),
                                                    t0 + milliseconds(2504)};
    EXPECT_EQ(turns, blinks);
    // One frame for the pause, then only the blink's.
    std::vector<TickClock::time_point> standingWakes(driver.wakes.begin() + wakesRunning, driver.wakes.end());
    ASSERT_FALSE(standingWakes.empty());
    // The first standing wake is the one the GUI asked for; after it the thread sleeps until each
    // blink turn.
    EXPECT_EQ(standingWakes.front(), t0 + milliseconds(301));
    standingWakes.erase(standingWakes.begin());
    EXPECT_EQ(standingWakes, blinks);
}

TEST_P(Standing, AChangeUnderTheMachineLockIsPaintedWithinAFrame)
{
    MakeStand(rm.runtime, GetParam());
    ThreadDriver driver(rm.runtime, t0);
    driver.Until(t0 + milliseconds(1000));
    uint8_t* vram = rm.m().memory->VideoRam();
    std::vector<TickClock::time_point> painted;
    int pictures = rm.view.pictures;
    auto seePaints = [&](TickClock::time_point now) {
        if (rm.view.pictures != pictures)
            painted.push_back(now);
        pictures = rm.view.pictures;
    };
    // A debugger fill long after the last frame is painted at once; one right after a frame,
    // and a run of them, within a frame period, in one frame.
    const std::vector<std::pair<int, int>> changes{{1100, 1}, {1101, 1}, {1121, 50}};   // ms, fills
    for (const auto& [ms, fills] : changes) {
        // Each fill takes the lock on its own, as a debugger edit from the GUI would.
        for (int i = 0; i < fills; ++i) {
            Runtime::MachineLock lock = rm.runtime.LockMachine();
            // Toggles bits in row 100, so each change really alters the picture.
            vram[ScreenPMD85::kVramStride * 100 + i] ^= 0x3F;
        }
        const TickClock::time_point at = t0 + milliseconds(ms);
        driver.GuiActedAt(at);
        driver.Until(at + Runtime::kFramePeriod, seePaints);
    }
    // The fill at 1100 is painted at once. The one at 1101 waits out the frame period from the
    // 1100 paint and is painted at 1120, and the 50 fills at 1121 are painted together at 1140. So
    // the expected times imply a frame period of 20 ms.
    EXPECT_EQ(painted, (std::vector<TickClock::time_point>{t0 + milliseconds(1100), t0 + milliseconds(1120),
                                                           t0 + milliseconds(1140)}));
    // An unchanged screen posts nothing.
    driver.Until(driver.Next() + std::chrono::seconds(1), seePaints);
    EXPECT_EQ(painted.size(), 3u);
}

TEST_P(Standing, AFrameTheGuiHeldTheMachineAgainstIsTriedAgain)
{
    MakeStand(rm.runtime, GetParam());
    ThreadDriver driver(rm.runtime, t0);
    driver.Until(t0 + milliseconds(100));
    const int pictures = rm.view.pictures;
    {
        Runtime::MachineLock lock = rm.runtime.LockMachine();
        rm.m().memory->VideoRam()[5] ^= 0x3F;
        // The frame is requested while this thread holds the lock, so the thread's attempt at 200
        // cannot take the machine.
        rm.runtime.RequestFrame();
        driver.GuiActedAt(t0 + milliseconds(200));
        // Driven from another thread, because the wake-up needs the lock this thread holds.
        std::thread thread([&] { driver.Until(t0 + milliseconds(200)); });
        thread.join();
    }
    EXPECT_EQ(rm.view.pictures, pictures);
    // The failed frame is not dropped: the thread plans to try again one frame period later, at
    // 220.
    EXPECT_EQ(driver.Next(), t0 + milliseconds(220));
    driver.Until(t0 + milliseconds(220));
    EXPECT_EQ(rm.view.pictures, pictures + 1);
}

TEST_P(Standing, AResumeRunsTheProcessorAtOnce)
{
    MakeStand(rm.runtime, GetParam());
    ThreadDriver driver(rm.runtime, t0);
    driver.Until(t0 + milliseconds(1000));
    const int64_t slices = rm.runtime.SliceCount();
    if (GetParam() == Stand::kDebuggerHold) {
        // The debugger's run command, which the controls step carries out.
        rm.runtime.DebuggerMode() = kDebuggerRunRequest;
        // The controls step turns the run request into running again.
        rm.runtime.ControlsStep(HostKeyState());
    } else {
        rm.runtime.SetRunState(Runtime::kRunning, false);   // the Pause key again
    }
    const TickClock::time_point at = t0 + milliseconds(1003);
    driver.GuiActedAt(at);
    driver.Until(at);
    // The resume is a wake the GUI asked for, so it comes at 1003 rather than on the standing
    // schedule.
    EXPECT_EQ(driver.wakes.back(), at);
    // That wake runs exactly one slice, and the normal 2 ms CPU period follows from there.
    EXPECT_EQ(rm.runtime.SliceCount(), slices + 1);
    EXPECT_EQ(driver.Next(), at + Runtime::kCpuPeriod);
}

INSTANTIATE_TEST_SUITE_P(Table, Standing, ::testing::Values(Stand::kPauseKey, Stand::kDebuggerHold),
                         [](const auto& info) {
                             return info.param == Stand::kPauseKey ? "PauseKey" : "DebuggerHold";
                         });

// ---- Run control ----

TEST(RunControl, PauseAndRunSwitchTheTicksAndTheWindow)
{
    Paced paced;
    Runtime& runtime = paced.busy.runtime;
    RecordingView& view = paced.busy.view;
    paced.audio->Start();
    // Pausing with alsoRefresh set stops the CPU, the refresh and the controls, and the sound
    // output stops with them.
    runtime.SetRunState(Runtime::kPaused, true);
    EXPECT_EQ(runtime.RunState(), Runtime::kPaused);
    EXPECT_FALSE(runtime.CpuTicksEnabled());
    EXPECT_FALSE(runtime.RefreshTicksEnabled());
    EXPECT_FALSE(runtime.ControlsEnabled());
    EXPECT_TRUE(view.shownPaused);
    EXPECT_FALSE(paced.audio->IsActive());
    const int64_t slices = runtime.SliceCount();
    paced.Ticks(5);
    EXPECT_EQ(runtime.SliceCount(), slices);

    // Resuming with alsoRefresh false restarts the CPU ticks and the sound but leaves the refresh
    // off.
    runtime.SetRunState(Runtime::kRunning, false);
    EXPECT_TRUE(runtime.CpuTicksEnabled());
    EXPECT_FALSE(runtime.RefreshTicksEnabled());   // left alone without alsoRefresh
    EXPECT_FALSE(view.shownPaused);
    EXPECT_TRUE(paced.audio->IsActive());
}

TEST(RunControl, RunPausedResumesOrOpensTheDebugger)
{
    Busy busy;
    Runtime& runtime = busy.runtime;
    bool ranPaused = false;
    // The action runs with the CPU ticks off, and RunPaused returns the machine to running
    // afterwards.
    EXPECT_TRUE(runtime.RunPaused([&] { ranPaused = !runtime.CpuTicksEnabled(); }, true));
    EXPECT_TRUE(ranPaused);
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
    EXPECT_EQ(busy.view.debuggerOpens, 0);

    // An action that stops the machine in the debugger leaves it paused there.
    EXPECT_TRUE(runtime.RunPaused([&] { runtime.DebuggerMode() = kDebuggerStopped; }, true));
    EXPECT_EQ(runtime.RunState(), Runtime::kPaused);
    EXPECT_EQ(busy.view.debuggerOpens, 1);
    EXPECT_TRUE(runtime.RefreshTicksEnabled());

    runtime.DebuggerMode() = kDebuggerRunning;
    // Called while already paused and with the debugger running, RunPaused returns false and
    // changes nothing.
    EXPECT_FALSE(runtime.RunPaused([] {}, true));
    EXPECT_EQ(runtime.RunState(), Runtime::kPaused);
}

TEST(RunControl, FocusPauseRestoresTheSavedState)
{
    for (int before : {Runtime::kRunning, Runtime::kPaused}) {
        Busy busy;
        Runtime& runtime = busy.runtime;
        runtime.SetRunState(before, false);
        // With the option, losing focus pauses; regaining it puts back whichever state came
        // before, so a machine the user had paused stays paused.
        runtime.ApplicationDeactivated(true);
        EXPECT_EQ(runtime.RunState(), Runtime::kPaused);
        runtime.ApplicationActivated(true);
        EXPECT_EQ(runtime.RunState(), before);
    }
    // Without the option only the keyboard goes quiet.
    Busy busy;
    busy.runtime.ApplicationDeactivated(false);
    EXPECT_EQ(busy.runtime.RunState(), Runtime::kRunning);
    HostKeyState keys;
    keys.Set('Q', true);
    busy.runtime.ControlsStep(keys);
    // With focus gone, a pressed Q never reaches keyboard column 0.
    EXPECT_EQ(busy.m().systemPio->KeyColumn(0), 0);
    busy.runtime.ApplicationActivated(false);
    busy.runtime.ControlsStep(keys);
    EXPECT_NE(busy.m().systemPio->KeyColumn(0), 0);
}

TEST(RunControl, ResetStopsTheRecordingsWhenAskedAndResetsAtTheNextInstruction)
{
    Busy busy;
    busy.cpu().PC = 0x123;
    // The reset is only requested here; PC stays put until the next slice carries it out.
    busy.runtime.ResetMachine(true);
    EXPECT_EQ(busy.view.recordingStops, 1);
    EXPECT_EQ(busy.cpu().PC, 0x123);
    busy.runtime.CpuTick(t0);
    // One slice of about 373 one-byte pushes from 0000h ends below 200h, while the same slice from
    // 123h would end well above it.
    EXPECT_LT(busy.cpu().PC, 0x200);   // started again from 0000h
    // Without the flag the recordings are left running.
    busy.runtime.ResetMachine(false);
    EXPECT_EQ(busy.view.recordingStops, 1);
}

TEST(RunControl, TheEmulationStopSilencesEveryTick)
{
    Busy busy;
    // While stopped, none of the three ticks does anything: no cycles run, no phase advances and
    // no keys are read.
    busy.runtime.SetEmulationStopped(true);
    const int32_t total = busy.cpu().totalCycles;
    const int phase = busy.runtime.RefreshPhase();
    busy.runtime.CpuTick(t0);
    busy.runtime.RefreshTick(t0);
    HostKeyState keys;
    keys.Set('Q', true);
    busy.runtime.ControlsStep(keys);
    EXPECT_EQ(busy.cpu().totalCycles, total);
    EXPECT_EQ(busy.runtime.RefreshPhase(), phase);
    EXPECT_EQ(busy.m().systemPio->KeyColumn(0), 0);
    // A pause is still recorded.
    busy.runtime.SetRunState(Runtime::kPaused, false);
    EXPECT_EQ(busy.runtime.RunState(), Runtime::kPaused);
}

// ---- Controls step and mailboxes ----

TEST(Controls, DebuggerRequestsOpenTheDebuggerAndResume)
{
    Busy busy;
    Runtime& runtime = busy.runtime;
    HostKeyState keys;
    runtime.DebuggerMode() = kDebuggerBreak;
    // A break mode only opens the debugger when the controls step runs.
    runtime.ControlsStep(keys);
    EXPECT_EQ(busy.view.debuggerOpens, 1);

    runtime.SetRunState(Runtime::kPaused, false);
    runtime.DebuggerMode() = kDebuggerRunRequest;
    runtime.ControlsStep(keys);
    // A run request becomes plain running, and the machine is set running too.
    EXPECT_EQ(runtime.DebuggerMode(), kDebuggerRunning);
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);

    for (int mode : {kDebuggerStepOver, kDebuggerStepOut}) {
        runtime.SetRunState(Runtime::kPaused, false);
        runtime.DebuggerMode() = mode;
        runtime.ControlsStep(keys);
        // Step modes are left for the slice to carry out, but the machine must run for the slice
        // to do so.
        EXPECT_EQ(runtime.DebuggerMode(), mode);
        EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
    }
}

TEST(Controls, TheKeyboardIsReadOnlyWhileNothingElseHoldsIt)
{
    struct Case {
        const char* what;
        int debuggerMode;
        int tapeWindowState;
        bool toolActive;
        bool read;
    };
    const Case cases[] = {
        {"running", kDebuggerRunning, TapeHandshake::kIdle, false, true},
        {"stopped in the debugger", kDebuggerStopped, TapeHandshake::kIdle, false, false},
        {"tape browser busy", kDebuggerRunning, TapeHandshake::kBusy, false, false},
        {"tool window active", kDebuggerRunning, TapeHandshake::kIdle, true, false},
    };
    for (const Case& c : cases) {
        Busy busy;
        TapeHandshake handshake;
        FakeTapeBrowser browser;
        busy.runtime.SetTapeBrowser(&browser, &handshake);
        handshake.SetWindowState(c.tapeWindowState);
        busy.runtime.DebuggerMode() = c.debuggerMode;
        busy.view.toolActive = c.toolActive;
        HostKeyState keys;
        keys.Set('Q', true);
        busy.runtime.ControlsStep(keys);
        // Q reaches column 0 only in the first case; the debugger, a busy tape browser or an
        // active tool window each stop the keyboard from being read.
        EXPECT_EQ(busy.m().systemPio->KeyColumn(0) != 0, c.read) << c.what;
        // Detaches the browser before it and the handshake, both declared after busy, are
        // destroyed.
        busy.runtime.SetTapeBrowser(nullptr, nullptr);
    }
}

struct TapePauseCase {
    const char* what;
    int runState;
    int debuggerMode;
    int wantWhilePaused;
    int wantAfter;
};

class TapeBrowserPause : public ::testing::TestWithParam<TapePauseCase> {};

TEST_P(TapeBrowserPause, ResumesOnlyWhatItPaused)
{
    const TapePauseCase& c = GetParam();
    Busy busy;
    TapeHandshake handshake;
    FakeTapeBrowser browser;
    busy.runtime.SetTapeBrowser(&browser, &handshake);
    busy.runtime.SetRunState(c.runState, false);
    // Both states are set before the pause arrives, so the step sees the machine as the user or
    // the debugger left it.
    busy.runtime.DebuggerMode() = c.debuggerMode;
    HostKeyState keys;
    handshake.SetWindowState(TapeHandshake::kPause);
    busy.runtime.ControlsStep(keys);
    EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kPaused) << c.what;
    // A breakpoint waiting for the debugger keeps its run state: the pause does not pause it.
    EXPECT_EQ(busy.runtime.RunState(), c.wantWhilePaused) << c.what;

    handshake.SetWindowState(TapeHandshake::kResume);
    busy.runtime.ControlsStep(keys);
    EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kIdle) << c.what;
    // Resuming restores running only when the browser's own pause was what stopped the machine.
    EXPECT_EQ(busy.runtime.RunState(), c.wantAfter) << c.what;
    busy.runtime.SetTapeBrowser(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TapeBrowserPause,
    ::testing::Values(
        TapePauseCase{"running", Runtime::kRunning, kDebuggerRunning, Runtime::kPaused, Runtime::kRunning},
        TapePauseCase{"paused by the user", Runtime::kPaused, kDebuggerRunning, Runtime::kPaused, Runtime::kPaused},
        TapePauseCase{"held by the debugger", Runtime::kPaused, kDebuggerStopped, Runtime::kPaused, Runtime::kPaused},
        TapePauseCase{"a breakpoint waiting for the debugger", Runtime::kRunning, kDebuggerBreak, Runtime::kRunning,
                      Runtime::kRunning}));

TEST(Controls, TwoCommandsInARowResumeOnceTheSecondEnds)
{
    // The BASIC import ends (3) and its header dialog begins (5) before the step runs between.
    Busy busy;
    TapeHandshake handshake;
    FakeTapeBrowser browser;
    busy.runtime.SetTapeBrowser(&browser, &handshake);
    HostKeyState keys;
    handshake.SetWindowState(TapeHandshake::kPause);
    busy.runtime.ControlsStep(keys);
    // A resume followed at once by a new pause, before any step sees the resume, must leave the
    // machine paused.
    handshake.SetWindowState(TapeHandshake::kResume);
    handshake.SetWindowState(TapeHandshake::kPause);
    busy.runtime.ControlsStep(keys);
    EXPECT_EQ(busy.runtime.RunState(), Runtime::kPaused);
    handshake.SetWindowState(TapeHandshake::kResume);
    busy.runtime.ControlsStep(keys);
    EXPECT_EQ(busy.runtime.RunState(), Runtime::kRunning);
    busy.runtime.SetTapeBrowser(nullptr, nullptr);
}

// The browser's answer to a request the emulation thread waits on comes from the controls step.
class AnsweringBrowser : public FakeTapeBrowser {
public:
    // Counts the calls and returns the answer the test chose.
    bool ChooseRecordTape() override
    {
        ++chosen;
        return choose;
    }
    int chosen = 0;
    bool choose = true;
};

TEST(Controls, TheEmulationsTapeRequestIsAnsweredThroughTheBrowser)
{
    for (bool choose : {true, false}) {
        Busy busy;
        // A 1 ms duration is passed to the handshake for this test.
        TapeHandshake handshake(milliseconds(1));
        AnsweringBrowser browser;
        browser.choose = choose;
        busy.runtime.SetTapeBrowser(&browser, &handshake);
        std::atomic<int> answer{-1};
        // The emulation side blocks inside OnTapeEvent until the GUI answers, so it needs its own
        // thread.
        std::thread emulation([&] { answer = handshake.OnTapeEvent(TapeHandshake::kEventHeaderSaved); });
        // Waits until the request is posted; only then can a controls step answer it.
        while (handshake.TapeBrowserState() != TapeHandshake::kChooseTape)
            std::this_thread::yield();
        HostKeyState keys;
        busy.runtime.ControlsStep(keys);
        emulation.join();
        EXPECT_EQ(browser.chosen, 1);
        // The browser's answer comes back to the emulation as 1 for yes and 0 for no.
        EXPECT_EQ(answer, choose ? 1 : 0);
        EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kIdle);
        busy.runtime.SetTapeBrowser(nullptr, nullptr);
    }
}

TEST(Controls, LampsChangeOnlyWhenTheirStateDoes)
{
    Busy busy;
    Runtime& runtime = busy.runtime;
    HostKeyState keys;
    SystemPIO& pio = *busy.m().systemPio;
    pio.WritePort(0x87, 0x80, 0);   // all outputs, port C 0
    // The first step reports the lamps from the outputs just set up; clearing the list keeps only
    // later changes.
    runtime.ControlsStep(keys);
    busy.view.lamps.clear();
    pio.WritePort(0x86, 0x0C, 0);   // speaker level and port C bit 3
    runtime.ControlsStep(keys);
    // Two steps with one change between them report each lamp once.
    runtime.ControlsStep(keys);
    EXPECT_EQ(busy.view.lamps, (std::vector<int>{Runtime::kLampYellow, Runtime::kLampRed}));
    pio.WritePort(0x86, 0x00, 0);
    runtime.ControlsStep(keys);
    // The two vectors name the same lamps: yellow is 1 and red 2, negated when turned off.
    EXPECT_EQ(busy.view.lamps, (std::vector<int>{1, 2, -1, -2}));

    const uint8_t block[] = {1, 2, 3};
    busy.m().tape->StartBlock(block, 3, IifTape::HeaderRecord::kNo, IifTape::FastLoad::kOff,
                              IifTape::StartedBy::kUser);
    runtime.ControlsStep(keys);
    // A started tape block shows the playing image once over two steps.
    runtime.ControlsStep(keys);
    EXPECT_EQ(busy.view.tapeImages, std::vector<int>{IifTape::kStatePlaying});

    runtime.SetSoundLampTag(0x0102);   // the command shows image 1 itself
    // After the lamp's full blink, the only further image shown is 2.
    for (int i = 0; i < SoundLamp::kBlinkSteps; ++i)
        runtime.ControlsStep(keys);
    EXPECT_EQ(busy.view.soundImages, std::vector<int>{2});
}

TEST(Controls, AnIdleActionRecorderIsReportedEnded)
{
    Busy busy;
    int ended = 0;
    // Adds a count of RecordingEnded calls to the recording view.
    class View : public RecordingView {
    public:
        explicit View(int& n) : n(n) {}
        void RecordingEnded() override { ++n; }
        int& n;
    } view(ended);
    busy.runtime.SetView(&view);
    // An idle recorder left on the machine is reported ended at the next controls step.
    busy.m().recorder = std::make_unique<Recording>("", Recording::kIdle);
    HostKeyState keys;
    busy.runtime.ControlsStep(keys);
    EXPECT_EQ(ended, 1);
    // The recorder and the local view go before this scope ends, so the runtime never holds a
    // destroyed view.
    busy.m().recorder.reset();
    busy.runtime.SetView(&busy.view);
}

// ---- Assembly through the runtime ----

TEST(Rebuild, TellsTheToolWindowsAboutTheNewMachine)
{
    RomMachine rm(kModelMato);
    FakeDebugger debugger(rm.runtime);
    rm.runtime.SetDebugger(&debugger);
    rm.Build();
    EXPECT_EQ(rm.view.model, kModelMato);
    // This model leaves the tape browser unavailable, and CreateMachine tells the browser so.
    EXPECT_FALSE(rm.browser.available);
    ASSERT_EQ(debugger.attached.size(), 1u);
    EXPECT_EQ(debugger.attached[0], rm.m().cpu.get());

    // Switching the current model by name makes the next CreateMachine build that model.
    rm.root.child("Model").attribute("current").set_value("Model-2A");
    rm.runtime.CreateMachine();
    EXPECT_TRUE(rm.browser.available);
    // The rebuilt machine's tape interface is handed to the browser.
    EXPECT_EQ(rm.browser.tape, rm.m().tape.get());
    // The debugger forgets the old machine before it goes.
    EXPECT_EQ(debugger.attached, (std::vector<ChipCpu8080*>{debugger.attached[0], nullptr, rm.m().cpu.get()}));
}

// ---- The thread ----

// The tape browser as the program wires it: the handshake answers the interface's events.
class HandshakeBrowser : public FakeTapeBrowser {
public:
    explicit HandshakeBrowser(TapeHandshake& handshake) : handshake(handshake) {}
    // Routes the interface's events to the handshake instead of the fake's own recorder, as the
    // program wires it.
    void SetTapeInterface(IifTape* t) override
    {
        if (tape)
            tape->SetEventCallback({});
        tape = t;
        if (tape)
            tape->SetEventCallback(MakeCallback<&TapeHandshake::OnTapeEvent>(&handshake));
    }
    bool ChooseRecordTape() override { return ++chosen, true; }
    bool AppendRecordedBlock() override { return ++appended, true; }
    TapeHandshake& handshake;
    // Atomic, because the emulation thread calls these members while the test thread reads the
    // counts.
    std::atomic<int> chosen{0}, appended{0};
};

// Stops the thread and takes the browser off the runtime before they go.
struct Unhook {
    Runtime& runtime;
    // Declared after the browser and handshake, so it is destroyed before them: the thread stops
    // first, then the browser is detached.
    ~Unhook()
    {
        runtime.Stop();
        runtime.SetTapeBrowser(nullptr, nullptr);
    }
};

bool WaitFor(const std::function<bool()>& done)
{
    // Polls every millisecond for at most 5000 tries, about 5 s, and then reports the final state.
    for (int i = 0; i < 5000 && !done(); ++i)
        std::this_thread::sleep_for(milliseconds(1));
    return done();
}

TEST(Thread, StartsStopsAndRebuildsWhileRunning)
{
    RomMachine rm(kModelPmd852A);
    TapeHandshake handshake;
    HandshakeBrowser browser(handshake);
    rm.runtime.SetTapeBrowser(&browser, &handshake);
    Unhook unhook{rm.runtime};
    rm.Build();
    HostKeyState keys;
    for (int round = 0; round < 5; ++round) {
        rm.runtime.Start();
        const int64_t slices = rm.runtime.SliceCount();
        ASSERT_TRUE(WaitFor([&] { return rm.runtime.SliceCount() > slices; }));
        // A controls step from this thread while the emulation thread runs.
        rm.runtime.ControlsStep(keys);
        // Rebuilds and resets while the thread is running, then waits for the new ROM to be ready.
        rm.runtime.CreateMachine();
        rm.runtime.ResetMachine(false);
        ASSERT_TRUE(WaitFor([&] {
            // The thread writes memory concurrently, so the peek is made under the machine lock.
            Runtime::MachineLock lock = rm.runtime.LockMachine();
            return rm.Peek(testrom::kReady) == 0xA5;
        }));
        // The main window takes the picture's changes while the thread paints.
        rm.m().screen->SetInverse(round % 2);
        int rows = 0;
        ASSERT_TRUE(WaitFor([&] {
            rm.m().screen->TakeChangedRows([&](const uint8_t*, int, int, int first, int end) { rows += end - first; });
            return rows > 0;
        }));
        // Pausing and resuming with the thread running must not hang it before Stop.
        rm.runtime.SetRunState(Runtime::kPaused, true);
        rm.runtime.SetRunState(Runtime::kRunning, true);
        rm.runtime.Stop();
        EXPECT_FALSE(rm.runtime.IsThreadRunning());
    }
}

TEST(Thread, ARebuildWhileTheEmulationWaitsForATapeAnswerAnswersItFirst)
{
    RomMachine rm(kModelPmd852A);
    TapeHandshake handshake;
    HandshakeBrowser browser(handshake);
    rm.runtime.SetTapeBrowser(&browser, &handshake);
    Unhook unhook{rm.runtime};
    rm.Build();
    rm.runtime.Start();
    ASSERT_TRUE(WaitFor([&] {
        Runtime::MachineLock lock = rm.runtime.LockMachine();
        return rm.Peek(testrom::kReady) == 0xA5;
    }));
    {
        // The ROM saves a block: the recognised header asks the GUI for a tape to record into.
        Runtime::MachineLock lock = rm.runtime.LockMachine();
        ChipMemory& memory = *rm.m().memory;
        memory.WriteWord(testrom::kAddr, 0xC000);
        memory.WriteWord(testrom::kLen, 16);
        memory.WriteByte(testrom::kCmd, testrom::kCmdSave);
    }
    // The ROM's save raised a request that now waits for the GUI.
    ASSERT_TRUE(WaitFor([&] { return handshake.TapeBrowserState() == TapeHandshake::kChooseTape; }));
    rm.runtime.CreateMachine();   // answers the request while it waits for the machine
    // The rebuild answered the waiting request through the browser before taking the machine.
    EXPECT_EQ(browser.chosen, 1);
}

TEST(Thread, APausedMachineWithoutTheRefreshSleepsUntilTheGuiWakesIt)
{
    RomMachine rm(kModelPmd852A);
    rm.Build();
    rm.runtime.SetRunState(Runtime::kPaused, true);
    // Nothing has a deadline: only a wake-up from the GUI moves the thread.
    EXPECT_EQ(rm.runtime.ThreadStep(t0), Runtime::kNoDeadline);
    rm.runtime.Start();
    for (int round = 0; round < 3; ++round) {
        const int64_t slices = rm.runtime.SliceCount();
        // Each resume must wake the sleeping thread; it has no deadline of its own.
        rm.runtime.SetRunState(Runtime::kRunning, true);
        ASSERT_TRUE(WaitFor([&] { return rm.runtime.SliceCount() > slices; })) << round;
        rm.runtime.SetRunState(Runtime::kPaused, true);
    }
    rm.runtime.Stop();
    EXPECT_FALSE(rm.runtime.IsThreadRunning());
}

TEST(Thread, StopEndsAWaitForTheGui)
{
    RomMachine rm(kModelPmd852A);
    TapeHandshake handshake;
    HandshakeBrowser browser(handshake);
    rm.runtime.SetTapeBrowser(&browser, &handshake);
    Unhook unhook{rm.runtime};
    rm.Build();
    rm.runtime.Start();
    ASSERT_TRUE(WaitFor([&] {
        Runtime::MachineLock lock = rm.runtime.LockMachine();
        return rm.Peek(testrom::kReady) == 0xA5;
    }));
    {
        Runtime::MachineLock lock = rm.runtime.LockMachine();
        rm.m().memory->WriteWord(testrom::kLen, 16);
        rm.m().memory->WriteByte(testrom::kCmd, testrom::kCmdSave);
    }
    ASSERT_TRUE(WaitFor([&] { return handshake.TapeBrowserState() == TapeHandshake::kChooseTape; }));
    // Stop must end the emulation's wait for the GUI, or the thread could never be joined.
    rm.runtime.Stop();   // returns: the slice's wait ended
    EXPECT_FALSE(rm.runtime.IsThreadRunning());
    // The request was abandoned, not answered: the browser was never asked.
    EXPECT_EQ(browser.chosen, 0);
}

}  // namespace
