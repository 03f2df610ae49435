/*
 * Tests the profiler with gtest. Table cases replay ProfileInstruction calls on one row and
 * compare its counters, learned end and average cell. Other tables check FormatCycles texts and
 * ReadProfilerEntry results. Single tests cover deleting, resetting and the cells written in a
 * given look. A threaded test runs the hook on a live machine's emulation thread while the test
 * thread adds, resets and deletes rows.
 */
#include "profiler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

// The runtime's fixture settings and test ROM stand in for this folder's test data.
#undef ZV_TEST_DATA_DIR
#define ZV_TEST_DATA_DIR ZV_RUNTIME_TEST_DATA_DIR
#include "RuntimeTestSupport.h"

namespace {

// Short names for the row type in the tables below.
constexpr int S = ProfilerItem::kSubroutine, R = ProfilerItem::kRange;

// ---- The hook ----

struct Call {
    uint16_t pc;
    uint16_t wordAtSp;
    int32_t cycles;
};

// A row definition, the hook calls replayed in order, and the counters and learned end expected
// afterwards.
struct HookCase {
    const char* name;
    int rowType, rowStart, rowEnd;
    std::vector<Call> calls;
    int64_t count, sum;
    int32_t min, max, end;
    const char* average;   // the grid's average column
};

class Hook : public ::testing::TestWithParam<HookCase> {};

TEST_P(Hook, MeasuresThePassesOfARow)
{
    const HookCase& c = GetParam();
    Profiler profiler;
    profiler.Add({"row", c.rowType, c.rowStart, c.rowEnd});
    profiler.SetEnabled(true);
    ASSERT_TRUE(profiler.WantsEveryInstruction());
    for (const Call& call : c.calls)
        profiler.ProfileInstruction(call.pc, call.wordAtSp, call.cycles);
    const ProfilerItem& item = profiler.Item(0);
    EXPECT_EQ(item.count, c.count);
    EXPECT_EQ(item.sum, c.sum);
    EXPECT_EQ(item.min, c.min);
    EXPECT_EQ(item.max, c.max);
    EXPECT_EQ(item.end, c.end);
    Profiler::Cells cells;
    // Any added row starts marked changed, so the first take must succeed; the default look uses
    // decimal and ".".
    ASSERT_TRUE(profiler.TakeChangedRow(0, {}, cells));
    EXPECT_EQ(cells[6], c.average);
}

constexpr int32_t kNoMin = ProfilerItem::kNoMin, kNoMax = ProfilerItem::kNoMax;
// A billion cycles: three such passes sum past the int32 range.
constexpr int32_t kG = 1000000000;

// Traces: the range reopened at 50 closes at 80, giving 30 cycles (14.648 µs). A 0x200 with no
// open pass is ignored, leaving the single pass 20→25. The subroutine ignores 0x1234 before its
// entry (end still -1) and the 0x9999 word mid-pass. The second entry sets end 0x0110 and pending
// 200, closes at 260, and the later 0x1234 misses. The third billion-cycle pass closes at a
// restarted total of 852516353 and still counts 1e9.
INSTANTIATE_TEST_SUITE_P(
    Table, Hook,
    ::testing::Values(
        HookCase{"RangeStartMetTwiceMeasuresFromTheSecond", R, 0x100, 0x200,
                 {{0x100, 0, 10}, {0x150, 0, 30}, {0x100, 0, 50}, {0x200, 0, 80}},
                 1, 30, 30, 30, 0x200, "30T (14.648\u00B5s)"},
        HookCase{"AnEndWithoutAnOpenPassCountsNothing", R, 0x100, 0x200,
                 {{0x200, 0, 10}, {0x100, 0, 20}, {0x200, 0, 25}, {0x200, 0, 90}},
                 1, 5, 5, 5, 0x200, "5T (2.441\u00B5s)"},
        HookCase{"ASubroutineEndsAtTheWordOnTheStackAtItsEntry", S, 0x100, -1,
                 {{0x1234, 0, 0}, {0x100, 0x1234, 100}, {0x150, 0x9999, 150}, {0x1234, 0, 300}},
                 1, 200, 200, 200, 0x1234, "200T (97.656\u00B5s)"},
        // The inner call's return address replaces the outer one: only the inner call counts.
        HookCase{"RecursionMeasuresTheInnermostCall", S, 0x100, -1,
                 {{0x100, 0x1234, 100}, {0x100, 0x0110, 200}, {0x110, 0, 260}, {0x1234, 0, 400}},
                 1, 60, 60, 60, 0x0110, "60T (29.297\u00B5s)"},
        HookCase{"ATotalThatRestartedCountsEndMinusStartPlus7FFFFFFF", R, 0x100, 0x200,
                 {{0x100, 0, 0x7FFFFF00}, {0x200, 0, 0x100}},
                 1, 0x1FF, 0x1FF, 0x1FF, 0x200, "511T (249.512\u00B5s)"},
        HookCase{"AveragesStayRightPast2To31Cycles", R, 0x100, 0x200,
                 {{0x100, 0, 0}, {0x200, 0, kG}, {0x100, 0, kG}, {0x200, 0, 2 * kG},
                  {0x100, 0, 2 * kG}, {0x200, 0, kG - 0x7FFFFFFF + 2 * kG}},
                 3, 3LL * kG, kG, kG, 0x200, "1000000000T (488.281s)"},
        HookCase{"ARowWithoutPassesShowsNone", S, 0x100, -1, {{0x200, 0, 5}}, 0, 0, kNoMin, kNoMax, -1, "-"}),
    [](const ::testing::TestParamInfo<HookCase>& info) { return info.param.name; });

TEST(Hook, OffOrWithoutRowsItIsNotAskedAndCountsNothing)
{
    Profiler profiler;
    profiler.SetEnabled(true);
    // With no row, the hook is not wanted even while enabled.
    EXPECT_FALSE(profiler.WantsEveryInstruction());   // no row
    profiler.Add({"r", R, 0x100, 0x200});
    profiler.SetEnabled(false);
    EXPECT_FALSE(profiler.WantsEveryInstruction());
    // While disabled, the hook returns before looking at any row, so pending stays -1.
    profiler.ProfileInstruction(0x100, 0, 10);
    profiler.ProfileInstruction(0x200, 0, 20);
    EXPECT_EQ(profiler.Item(0).count, 0);
    EXPECT_EQ(profiler.Item(0).pending, -1);
}

// ---- Texts ----

struct CyclesCase {
    int64_t cycles;
    const char* separator;
    const char* text;
};

class Cycles : public ::testing::TestWithParam<CyclesCase> {};

TEST_P(Cycles, ShowTheTimeAt2048MHz)
{
    EXPECT_EQ(FormatCycles(GetParam().cycles, GetParam().separator), GetParam().text);
}

// 100 cycles is 4.8828125e-5 s, which becomes 48.828 µs; 2048000 cycles is exactly 1 s and stays
// in seconds.
INSTANTIATE_TEST_SUITE_P(Table, Cycles,
                         ::testing::Values(CyclesCase{2048, ".", "2048T (1.000ms)"},
                                           CyclesCase{100, ".", "100T (48.828\u00B5s)"},
                                           CyclesCase{1, ".", "1T (488.281ns)"},
                                           CyclesCase{0, ".", "0T (0.000ns)"},
                                           CyclesCase{-1, ".", "-"},
                                           CyclesCase{2048000, ".", "2048000T (1.000s)"},
                                           CyclesCase{2048, ",", "2048T (1,000ms)"},
                                           CyclesCase{100, ",", "100T (48,828\u00B5s)"}));

struct EntryCase {
    const char* name;
    int type;
    const char* start;
    const char* end;
    bool hex;
    bool valid;
    // The entry expected back; it is filled in even when the check fails.
    ProfilerEntry read;
};

class Entry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entry, IsCheckedBeforeARowIsAdded)
{
    const EntryCase& c = GetParam();
    ProfilerEntry entry;
    EXPECT_EQ(ReadProfilerEntry(c.name, c.type, c.start, c.end, c.hex, entry), c.valid);
    EXPECT_EQ(entry.name, c.read.name);
    EXPECT_EQ(entry.type, c.read.type);
    EXPECT_EQ(entry.start, c.read.start);
    EXPECT_EQ(entry.end, c.read.end);
}

// A subroutine ignores its end text ("#0000"), so end is -1. "#00GZ" and decimal "70000" are
// unreadable and come back as 0 and invalid. Equal start and end fail, and so does an all-blank
// name, though its start is still read.
INSTANTIATE_TEST_SUITE_P(
    Table, Entry,
    ::testing::Values(EntryCase{"  loop ", S, "#8000", "#0000", true, true, {"loop", S, 0x8000, -1}},
                      EntryCase{"a", R, "00256", "00512", false, true, {"a", R, 256, 512}},
                      EntryCase{"a", R, "#0000", "#00GZ", true, false, {"a", R, 0, 0}},
                      EntryCase{"a", R, "70000", "00001", false, false, {"a", R, 0, 1}},
                      EntryCase{"a", R, "#1234", "#1234", true, false, {"a", R, 0x1234, 0x1234}},
                      EntryCase{"   ", S, "#0001", "", true, false, {"", S, 1, -1}},
                      // blanks of a masked field read as "0"
                      EntryCase{"a", S, "#  1 ", "", true, true, {"a", S, 0x0010, -1}}));

// ---- The rows ----

TEST(Rows, DeletingMovesTheRowsBelowUpWithTheirCounters)
{
    Profiler profiler;
    profiler.SetEnabled(true);
    for (int i = 0; i < 5; ++i)
        profiler.Add({std::string(1, char('A' + i)), R, 0x100 * (i + 1), 0x100 * (i + 1) + 1});
    for (int i = 0; i < 5; ++i) {
        profiler.ProfileInstruction(uint16_t(0x100 * (i + 1)), 0, 0);
        // Each row i gets one pass of 10*(i+1) cycles, so the sums tell which rows survive.
        profiler.ProfileInstruction(uint16_t(0x100 * (i + 1) + 1), 0, 10 * (i + 1));
    }
    profiler.Delete(1, 1);
    ASSERT_EQ(profiler.Count(), 4);
    const char* names[] = {"A", "C", "D", "E"};
    const int64_t sums[] = {10, 30, 40, 50};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(profiler.Item(i).name, names[i]);
        EXPECT_EQ(profiler.Item(i).sum, sums[i]);
    }
    // last is clamped to 3, so this empties the list, and the hook is no longer wanted.
    profiler.Delete(0, 9);
    EXPECT_EQ(profiler.Count(), 0);
    EXPECT_FALSE(profiler.WantsEveryInstruction());
}

TEST(Rows, ResetClearsTheCountersAndKeepsALearnedEnd)
{
    Profiler profiler;
    profiler.Add({"s", S, 0x100});
    profiler.SetEnabled(true);
    profiler.ProfileInstruction(0x100, 0x1234, 0);
    profiler.ProfileInstruction(0x1234, 0, 40);
    profiler.ProfileInstruction(0x100, 0x1234, 50);   // a pass open at the reset
    Profiler::Cells cells;
    ASSERT_TRUE(profiler.TakeChangedRow(0, {}, cells));
    // The first take cleared the mark, and nothing changed since.
    EXPECT_FALSE(profiler.TakeChangedRow(0, {}, cells));
    profiler.Reset(0, 0);
    const ProfilerItem& item = profiler.Item(0);
    EXPECT_EQ(item.count, 0);
    EXPECT_EQ(item.sum, 0);
    EXPECT_EQ(item.pending, -1);
    EXPECT_EQ(item.end, 0x1234);
    ASSERT_TRUE(profiler.TakeChangedRow(0, {}, cells));
    // In the default look, 0x100 shows as "00256". A subroutine shows "-" for its end even with
    // one learned, and the counters show "-" after the reset.
    EXPECT_EQ(cells, (Profiler::Cells{"s", "Rutina", "00256", "-", "0", "-", "-", "-"}));
    // The reset dropped pending, so this arrival at the end counts nothing.
    profiler.ProfileInstruction(0x1234, 0, 90);   // the open pass was forgotten
    EXPECT_EQ(item.count, 0);
}

TEST(Rows, ARowIsWrittenInTheLookOfTheWindow)
{
    Profiler profiler;
    // A 70-character name is cut to 64 by Add.
    profiler.Add({std::string(70, 'x'), R, 0x7B, 0xC000});
    ProfilerRowLook look;
    look.hex = true;
    look.typeNames = {"Routine", "Range"};
    look.decimalSeparator = ",";
    profiler.SetEnabled(true);
    profiler.ProfileInstruction(0x7B, 0, 0);
    profiler.ProfileInstruction(0xC000, 0, 2048);
    Profiler::Cells cells;
    ASSERT_TRUE(profiler.TakeChangedRow(0, look, cells));
    // With a single 2048-cycle pass, min, average and max all show 1 ms with the look's comma.
    EXPECT_EQ(cells, (Profiler::Cells{std::string(64, 'x'), "Range", "#007B", "#C000", "1", "2048T (1,000ms)",
                                      "2048T (1,000ms)", "2048T (1,000ms)"}));
}

// ---- Threads: run with ThreadSanitizer ("Thread.*") ----

// A PMD 85-2A running a loop in RAM that calls a subroutine, profiled on the emulation thread
// while the GUI thread adds, resets and deletes rows.
TEST(Thread, TheHookRunsWhileTheGuiChangesTheRows)
{
    RomMachine rm(kModelPmd852A);
    rm.Build();
    ASSERT_TRUE(rm.RunUntilReady());
    const uint8_t program[] = {0xCD, 0x00, 0x41, 0xC3, 0x00, 0x40};   // 4000: CALL 4100; JMP 4000
    for (int i = 0; i < 6; ++i)
        rm.m().memory->WriteByte(0x4000 + i, program[i]);
    rm.m().memory->WriteByte(0x4100, 0xC9);   // RET
    rm.m().cpu->PC = 0x4000;
    // A set SP gives CALL a stack for the return address 0x4003.
    rm.m().cpu->SP = 0x7000;

    Profiler profiler;
    // Each row change goes through the runtime's machine lock, as in the window.
    profiler.SetMachineLock([&rm](const std::function<void()>& action) {
        Runtime::MachineLock lock = rm.runtime.LockMachine();
        action();
    });
    {
        Runtime::MachineLock lock = rm.runtime.LockMachine();
        // The profiler is attached under the lock, as it is detached below.
        rm.runtime.SetProfiler(&profiler);
    }
    profiler.SetEnabled(true);
    profiler.Add({"call", S, 0x4100});
    rm.runtime.Start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    Profiler::Cells cells;
    // Each round adds a range and a subroutine row and resets all rows every third round. It takes
    // every changed row, and once there are more than six rows it deletes all but the first and
    // the last two (7 rows leave 3).
    for (int n = 0; std::chrono::steady_clock::now() < until; ++n) {
        profiler.Add({"loop", R, 0x4000, 0x4003});
        profiler.Add({"call" + std::to_string(n), S, 0x4100});
        if (n % 3 == 0)
            profiler.Reset(0, profiler.Count() - 1);
        for (int i = 0; i < profiler.Count(); ++i)
            profiler.TakeChangedRow(i, {}, cells);
        if (profiler.Count() > 6)
            profiler.Delete(1, profiler.Count() - 3);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // Leaves the last rows time to see passes before the machine stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rm.runtime.Stop();
    {
        Runtime::MachineLock lock = rm.runtime.LockMachine();
        rm.runtime.SetProfiler(nullptr);
    }
    ASSERT_GE(profiler.Count(), 3);
    const ProfilerItem& last = profiler.Item(profiler.Count() - 1);
    EXPECT_GT(last.count, 0);
    // The last row is the latest subroutine; its end is the return address its CALL pushed.
    EXPECT_EQ(last.end, 0x4003);
    EXPECT_GT(last.min, 0);
}

}  // namespace
