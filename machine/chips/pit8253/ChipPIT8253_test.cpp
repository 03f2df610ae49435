/*
 * Drives ChipPIT8253 through its register, gate and clock interface under GoogleTest and checks
 * OUT waveforms, count readback, latching, output callbacks and the saved state record. Helpers in
 * the anonymous namespace turn falling clock edges into H/L strings and latch-and-read a count.
 * The bulk tests run three chips side by side through PitTrio. Each chip is wrapped in a
 * ClockedPit that advances time in one of three ways: by single pulses, by whole ClockEdges runs,
 * or by QuietEdges-sized runs plus single pulses. After every step the three must show identical
 * state, reads and output logs. The period tests check that PeriodEdges and
 * ClockEdgesCountingFalls agree with edge-by-edge clocking.
 */
#include "ChipPIT8253.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// One full clock cycle. The rising half never counts, so the falling half is the single edge the
// counter acts on. The tests below take the first pulse after a count is written as the edge that
// loads it.
void Pulse(ChipPIT8253& pit, int counter)
{
    pit.Clock(counter, true);
    pit.Clock(counter, false);
}

// OUT after each of n falling clock edges, as H and L.
std::string Wave(ChipPIT8253& pit, int counter, int n)
{
    std::string wave;
    for (int i = 0; i < n; ++i) {
        Pulse(pit, counter);
        wave += pit.GetOutput(counter) ? 'H' : 'L';
    }
    return wave;
}

// Sends a counter-latch command (counter number in bits 7-6, access bits 00), then reads the two
// latched bytes low first. The result is only meaningful for a counter programmed to transfer both
// bytes.
uint16_t LatchedCount(ChipPIT8253& pit, int counter)
{
    pit.Write(3, uint8_t(counter << 6));
    uint8_t low = pit.Read(counter);
    uint8_t high = pit.Read(counter);
    return uint16_t(low | (high << 8));
}

// Records the OUT changes from two callbacks in separate lists, so a test can check that both
// received the same changes.
struct OutputLog {
    std::vector<std::pair<int, bool>> first, second;
    void OnFirst(int counter, bool level) { first.emplace_back(counter, level); }
    void OnSecond(int counter, bool level) { second.emplace_back(counter, level); }
};

// One row of the waveform table. control is written with the counter's number ORed into bits 7-6,
// the count bytes go to the counter in order, and wave is compared with OUT sampled after each
// falling edge.
struct WaveCase {
    const char* name;
    int counter;
    uint8_t control;          // the counter bits are filled in from counter
    std::vector<uint8_t> count;
    bool trigger;             // a rising gate after the count (modes 1 and 5)
    const char* wave;
};

class PitWave : public ::testing::TestWithParam<WaveCase> {};

TEST_P(PitWave, OutputFollowsModeAndCount)
{
    const WaveCase& tc = GetParam();
    ChipPIT8253 pit;
    // The gate is high before programming. For modes 1 and 5, the low-then-high gate after the
    // count is what triggers counting.
    pit.SetGate(tc.counter, true);
    pit.Write(3, uint8_t(tc.control | (tc.counter << 6)));
    for (uint8_t b : tc.count)
        pit.Write(tc.counter, b);
    if (tc.trigger) {
        pit.SetGate(tc.counter, false);
        pit.SetGate(tc.counter, true);
    }
    std::string want = tc.wave;
    EXPECT_EQ(Wave(pit, tc.counter, int(want.size())), want);
}

// Control words follow the 8253 layout: 0x36 is both bytes, mode 3, binary, and 0x37 adds BCD. In
// Mode3Even4 the first H is the load edge and OUT holds each level for two edges; with count 5 the
// high half lasts three edges and the low half two. A count of 1 in mode 3 keeps OUT high. Modes 6
// and 7 give the same waves as 2 and 3. Mode0HighByteOnly loads 0100h, so five edges stay low.
INSTANTIATE_TEST_SUITE_P(Table, PitWave, ::testing::Values(
    WaveCase{"Mode3Even4", 0, 0x36, {4, 0}, false, "HHLLHHLLHH"},
    WaveCase{"Mode3Odd5", 1, 0x36, {5, 0}, false, "HHHLLHHHLL"},
    WaveCase{"Mode3Three", 2, 0x36, {3, 0}, false, "HHLHHLHHL"},
    WaveCase{"Mode3Two", 0, 0x36, {2, 0}, false, "HLHLHL"},
    WaveCase{"Mode3OneStaysHigh", 0, 0x36, {1, 0}, false, "HHHHH"},
    WaveCase{"Mode7ActsAs3", 0, 0x3E, {4, 0}, false, "HHLLHH"},
    WaveCase{"Mode3Bcd10", 0, 0x37, {0x10, 0}, false, "HHHHHLLLLLHHHHHL"},
    WaveCase{"Mode3LowByteOnly", 1, 0x16, {6}, false, "HHHLLLHHH"},
    WaveCase{"Mode2Three", 0, 0x34, {3, 0}, false, "HHLHHLH"},
    WaveCase{"Mode6ActsAs2", 0, 0x3C, {3, 0}, false, "HHLHHLH"},
    WaveCase{"Mode0", 0, 0x30, {3, 0}, false, "LLLHHH"},
    WaveCase{"Mode0HighByteOnly", 2, 0x20, {1}, false, "LLLLL"},
    WaveCase{"Mode1Triggered", 1, 0x32, {3, 0}, true, "LLLHHH"},
    WaveCase{"Mode4Strobe", 0, 0x38, {3, 0}, false, "HHHLHH"},
    WaveCase{"Mode4BcdStrobe", 0, 0x39, {3, 0}, false, "HHHLHH"},
    WaveCase{"Mode5Triggered", 2, 0x3A, {3, 0}, true, "HHHLHH"}),
    [](const ::testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.name); });

TEST(Pit8253, Mode3ChangesCallBothCallbacksInOrder)
{
    ChipPIT8253 pit;
    OutputLog log;
    pit.SetOutputClosure(0, MakeCallback<&OutputLog::OnFirst>(&log));
    pit.SetOutputClosure2(0, MakeCallback<&OutputLog::OnSecond>(&log));
    pit.SetGate(0, true);
    pit.Write(3, 0x36);
    pit.Write(0, 4);
    pit.Write(0, 0);
    // Only changes caused by clocking are compared, so anything reported during setup is dropped.
    log.first.clear();
    log.second.clear();
    // This edge loads the count of 4, as the latch confirms. The next four edges give H, L, L, H,
    // so both logs must hold exactly one fall and then one rise.
    Pulse(pit, 0);
    EXPECT_EQ(LatchedCount(pit, 0), 4);
    Wave(pit, 0, 4);
    std::vector<std::pair<int, bool>> want{{0, false}, {0, true}};
    EXPECT_EQ(log.first, want);
    EXPECT_EQ(log.second, want);
}

TEST(Pit8253, SetterReturnsReplacedCallbackAndIgnoresCounter3)
{
    ChipPIT8253 pit;
    OutputLog a, b;
    auto cbA = MakeCallback<&OutputLog::OnFirst>(&a);
    auto cbB = MakeCallback<&OutputLog::OnFirst>(&b);
    // The setter returns the callback it replaces, which is empty on first use. Counter 3 stores
    // nothing and returns empty even after a callback was offered for it.
    EXPECT_TRUE(pit.SetOutputClosure(1, cbA).IsEmpty());
    EXPECT_EQ(pit.SetOutputClosure(1, cbB), cbA);
    EXPECT_TRUE(pit.SetOutputClosure(3, cbA).IsEmpty());
    EXPECT_TRUE(pit.SetOutputClosure(3, {}).IsEmpty());
}

TEST(Pit8253, Mode0LowByteStopsCountUntilHighByte)
{
    ChipPIT8253 pit;
    pit.SetGate(0, true);
    pit.Write(3, 0x30);
    pit.Write(0, 5);
    pit.Write(0, 0);
    // Mode 0 with count 5: the load edge and the counts 4, 3, 2, 1 keep OUT low, and the edge that
    // reaches 0 raises it.
    EXPECT_EQ(Wave(pit, 0, 6), "LLLLLH");
    // Writing the low byte of a new count drops OUT at once. Until the high byte follows, edges
    // leave the count where it was.
    pit.Write(0, 3);
    EXPECT_FALSE(pit.GetOutput(0));
    uint16_t held = LatchedCount(pit, 0);
    Wave(pit, 0, 3);
    EXPECT_EQ(LatchedCount(pit, 0), held);
    pit.Write(0, 0);
    // The high byte completes count 3: load, then 2 and 1 stay low, then OUT is high from 0 on.
    EXPECT_EQ(Wave(pit, 0, 5), "LLLHH");
}

TEST(Pit8253, GateLowInMode3ForcesHighAndRisingGateReloads)
{
    ChipPIT8253 pit;
    pit.SetGate(0, true);
    pit.Write(3, 0x36);
    pit.Write(0, 4);
    pit.Write(0, 0);
    EXPECT_EQ(Wave(pit, 0, 4), "HHLL");
    // Gate low forces OUT high immediately and keeps it high through clocking.
    pit.SetGate(0, false);
    EXPECT_TRUE(pit.GetOutput(0));
    EXPECT_EQ(Wave(pit, 0, 3), "HHH");
    // The rising gate makes the next edge reload the full count of 4, so the wave restarts as
    // after a fresh load.
    pit.SetGate(0, true);
    Pulse(pit, 0);
    EXPECT_EQ(LatchedCount(pit, 0), 4);
    EXPECT_EQ(Wave(pit, 0, 4), "HLLH");
}

TEST(Pit8253, GateLowHoldsMode0Count)
{
    ChipPIT8253 pit;
    pit.SetGate(1, true);
    // 0x70 selects counter 1, both bytes, mode 0.
    pit.Write(3, 0x70);
    pit.Write(1, 10);
    pit.Write(1, 0);
    Wave(pit, 1, 3);   // load and two counts
    pit.SetGate(1, false);
    // With the gate low, these five edges leave the count at 8 (10 less the two counts already
    // made).
    Wave(pit, 1, 5);
    EXPECT_EQ(LatchedCount(pit, 1), 8);
    pit.SetGate(1, true);
    // Two more edges with the gate high take the count from 8 to 6.
    Wave(pit, 1, 2);
    EXPECT_EQ(LatchedCount(pit, 1), 6);
}

TEST(Pit8253, ClockCountsOnlyFallingEdges)
{
    ChipPIT8253 pit;
    pit.SetGate(0, true);
    pit.Write(3, 0x30);
    pit.Write(0, 9);
    pit.Write(0, 0);
    Pulse(pit, 0);
    // A second low level is not an edge and rising levels never count, so the count stays at 9
    // until the next high-to-low change.
    pit.Clock(0, false);
    pit.Clock(0, true);
    pit.Clock(0, true);
    EXPECT_EQ(LatchedCount(pit, 0), 9);
    pit.Clock(0, false);
    EXPECT_EQ(LatchedCount(pit, 0), 8);
}

TEST(Pit8253, LatchFreezesValueWhileCounting)
{
    ChipPIT8253 pit;
    pit.SetGate(2, true);
    pit.Write(3, 0xB0);   // counter 2, both bytes, mode 0
    pit.Write(2, 0x34);
    pit.Write(2, 0x12);
    Wave(pit, 2, 3);      // load, then 1232h
    // 0x80 latches counter 2. The value at that moment, 1232h, is held for reading while counting
    // goes on.
    pit.Write(3, 0x80);
    Wave(pit, 2, 5);
    pit.Write(3, 0x80);   // ignored: the first latched value is still unread
    // Peek shows the next byte without consuming it, so Read still returns the same low byte.
    EXPECT_EQ(pit.Peek(2), 0x32);
    EXPECT_EQ(pit.Read(2), 0x32);
    Wave(pit, 2, 5);
    // The high byte still comes from the latch despite five more edges, and that read releases the
    // latch.
    EXPECT_EQ(pit.Read(2), 0x12);
    // Unlatched reads follow the counter, low byte first.
    EXPECT_EQ(pit.Read(2), 0x34 - 12);
    EXPECT_EQ(pit.Read(2), 0x12);
}

TEST(Pit8253, SingleByteAccessReadsOneHalf)
{
    ChipPIT8253 pit;
    pit.SetGate(0, true);
    pit.SetGate(1, true);
    pit.Write(3, 0x10);   // counter 0, low byte
    pit.Write(3, 0x60);   // counter 1, high byte
    pit.Write(0, 0x80);
    pit.Write(1, 0x02);
    Pulse(pit, 0);
    Pulse(pit, 1);
    Pulse(pit, 0);
    Pulse(pit, 1);
    // Load plus one count turns 80h into 7Fh, and the low-byte counter reads only that byte.
    EXPECT_EQ(pit.Read(0), 0x7F);
    EXPECT_EQ(pit.Read(1), 0x01);   // 0200h - 1 = 01FFh
    // Latch counter 0, then run one more edge. The first read gives the latched 7Fh. A
    // low-byte-only counter releases its latch after that one read, so the next read follows the
    // live count 7Eh.
    pit.Write(3, 0x00);
    Pulse(pit, 0);
    EXPECT_EQ(pit.Read(0), 0x7F);
    EXPECT_EQ(pit.Read(0), 0x7E);
}

// One row for counter 0 with both bytes: the control word, the count written, and the value
// expected.
struct DecrementCase {
    uint8_t control;
    uint16_t count;
    uint16_t want;   // after the load and one count
};

class PitDecrement : public ::testing::TestWithParam<DecrementCase> {};

TEST_P(PitDecrement, CountsDownInBinaryOrBcd)
{
    const DecrementCase& tc = GetParam();
    ChipPIT8253 pit;
    pit.SetGate(0, true);
    pit.Write(3, tc.control);
    pit.Write(0, uint8_t(tc.count));
    pit.Write(0, uint8_t(tc.count >> 8));
    Pulse(pit, 0);
    Pulse(pit, 0);
    EXPECT_EQ(LatchedCount(pit, 0), tc.want);
}

// 0x31 is mode 0 in BCD and 0x30 the same in binary. Zero wraps to 9999 or FFFF, and BCD borrows
// across every digit, e.g. 1000 to 0999 and 0100 to 0099.
INSTANTIATE_TEST_SUITE_P(Table, PitDecrement, ::testing::Values(
    DecrementCase{0x31, 0x0000, 0x9999},
    DecrementCase{0x31, 0x1000, 0x0999},
    DecrementCase{0x31, 0x0100, 0x0099},
    DecrementCase{0x31, 0x0010, 0x0009},
    DecrementCase{0x31, 0x1235, 0x1234},
    DecrementCase{0x30, 0x0000, 0xFFFF},
    DecrementCase{0x30, 0x1000, 0x0FFF}));

TEST(Pit8253, ControlRegisterReadsFFAndCounter3IsIgnored)
{
    ChipPIT8253 pit;
    pit.Write(3, 0x36);
    pit.Write(0, 7);
    uint8_t before[ChipPIT8253::kExtendedStateSize], after[ChipPIT8253::kExtendedStateSize];
    pit.SaveState(before, sizeof before);
    // 0xC0 and 0xF6 carry 11 in the counter bits, which selects no counter, so neither may change
    // the 18-byte record.
    pit.Write(3, 0xC0);
    pit.Write(3, 0xF6);
    EXPECT_EQ(pit.Read(3), 0xFF);
    EXPECT_EQ(pit.Peek(3), 0xFF);
    pit.SaveState(after, sizeof after);
    EXPECT_EQ(std::vector<uint8_t>(before, before + 18), std::vector<uint8_t>(after, after + 18));
}

TEST(Pit8253, ConstructedStateRecord)
{
    ChipPIT8253 pit;
    uint8_t record[ChipPIT8253::kExtendedStateSize];
    // A kExtendedStateSize buffer receives 18 bytes: a control word and two preset bytes per
    // counter, then the current counts, then one level byte per counter. The constructed words
    // 0x32, 0x72 and 0xB2 are mode 1, both bytes, for counters 0 to 2.
    EXPECT_EQ(pit.SaveState(record, sizeof record), 18);
    std::vector<uint8_t> want{0x32, 0xFF, 0xFF, 0x72, 0xFF, 0xFF, 0xB2, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(record, record + 18), want);
    // A null buffer or a zero size writes nothing and returns 0.
    EXPECT_EQ(pit.SaveState(nullptr, 18), 0);
    EXPECT_EQ(pit.SaveState(record, 0), 0);
}

TEST(Pit8253, ExtendedRecordCarriesCountsAndLevels)
{
    ChipPIT8253 pit;
    pit.SetGate(1, true);
    pit.Write(3, 0x76);   // counter 1, mode 3
    pit.Write(1, 0x00);
    pit.Write(1, 0x01);
    // Load edge, then one count. Mode 3 takes 2 per edge, so 0100h reads back as 00FEh in counter
    // 1's count bytes 11 and 12.
    Pulse(pit, 1);
    Pulse(pit, 1);
    // Counter 1 ends with gate, clock and OUT all high. Its level byte at 16 must show
    // 0x80|0x20|0x10, while untouched counter 0's byte at 15 stays 0.
    pit.Clock(1, true);
    uint8_t record[ChipPIT8253::kExtendedStateSize] = {};
    EXPECT_EQ(pit.SaveState(record, 18), 18);
    EXPECT_EQ(record[3], 0x76);
    EXPECT_EQ(record[4], 0x00);
    EXPECT_EQ(record[5], 0x01);
    EXPECT_EQ(record[11] | (record[12] << 8), 0xFE);
    EXPECT_EQ(record[16], 0x80 | 0x20 | 0x10);
    EXPECT_EQ(record[15], 0x00);
}

TEST(Pit8253, ShortRecordRoundTripRestoresControlWordsAndPresets)
{
    ChipPIT8253 a;
    a.Write(3, 0x37);
    a.Write(0, 0x34);
    a.Write(0, 0x12);
    a.Write(3, 0x50);     // counter 1, low byte only, mode 0
    a.Write(1, 0x99);
    a.Write(3, 0xA4);     // counter 2, high byte only, mode 2
    a.Write(2, 0x40);
    uint8_t saved[ChipPIT8253::kStateSize];
    // A kStateSize buffer takes only the 9-byte short record: a control word and two preset bytes
    // per counter.
    EXPECT_EQ(a.SaveState(saved, sizeof saved), 9);

    ChipPIT8253 b;
    // Loading and saving again must reproduce the same 9 bytes across binary and BCD words and
    // low-only and high-only access.
    b.LoadState(saved, sizeof saved);
    uint8_t restored[ChipPIT8253::kStateSize];
    b.SaveState(restored, sizeof restored);
    EXPECT_EQ(std::vector<uint8_t>(saved, saved + 9), std::vector<uint8_t>(restored, restored + 9));

    // The restored counter runs: mode 3, BCD 1234 loads on the first clock with the gate high.
    b.SetGate(0, true);
    Pulse(b, 0);
    EXPECT_EQ(LatchedCount(b, 0), 0x1234);
}

TEST(Pit8253, LoadStateSkipsAbsentRecordAndStopsAtSize)
{
    ChipPIT8253 pit;
    uint8_t absent[9] = {0, 0x34, 0x12, 0x76, 0x10, 0x00, 0xB6, 0x20, 0x00};
    // A record whose first byte is 0 is ignored entirely, so counter 1 keeps its constructed word
    // even though the record holds 0x76 for it.
    pit.LoadState(absent, 9);
    uint8_t record[9];
    pit.SaveState(record, 9);
    EXPECT_EQ(record[0], 0x32);
    EXPECT_EQ(record[3], 0x72);

    uint8_t partial[9] = {0x36, 0x34, 0x12, 0x76, 0x10, 0x00, 0xB6, 0x20, 0x00};
    // With size 3 only counter 0's triple is applied, and counters 1 and 2 keep 0x72 and 0xB2.
    pit.LoadState(partial, 3);
    pit.SaveState(record, 9);
    EXPECT_EQ(record[0], 0x36);
    EXPECT_EQ(record[1], 0x34);
    EXPECT_EQ(record[2], 0x12);
    EXPECT_EQ(record[3], 0x72);
    EXPECT_EQ(record[6], 0xB2);
}

TEST(Pit8253, LoadStateSendsEachControlWordToItsOwnCounter)
{
    ChipPIT8253 pit;
    uint8_t record[9] = {0x36, 0x04, 0x00, 0x36, 0x05, 0x00, 0x36, 0x06, 0x00};
    // Each triple goes to the counter of its slot, whatever its own counter bits say, so 0x36 in
    // slots 1 and 2 saves as 0x76 and 0xB6.
    pit.LoadState(record, 9);
    uint8_t saved[9];
    pit.SaveState(saved, 9);
    std::vector<uint8_t> want{0x36, 0x04, 0x00, 0x76, 0x05, 0x00, 0xB6, 0x06, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(saved, saved + 9), want);
}

// Bulk clocking against pulse-by-pulse clocking. Three chips get the same writes, reads, gate
// changes and clock runs: one takes every run as single pulses, one takes it whole through
// ClockEdges, and one runs it as an owner that stamps its output changes does: QuietEdges clocks
// in bulk, then one pulse alone. Every output change is logged with the number of clocks run so
// far; the whole-run chip cannot know that number and logs -1. With chain set, counter 1's output
// clocks counter 2 of the same chip, as on the Consul 2717 timer board.
enum class Runner { kPulses, kWhole, kStamped };

// One OUT change. clock is the number of edges Run had completed before the change, or -1 on the
// whole-run chip.
struct OutputEvent {
    int counter;
    bool level;
    long long clock;
    bool operator==(const OutputEvent&) const = default;
};

// One chip plus the way its Run advances time. Callbacks on all three counters feed the event log,
// and when chain is set, counter 1's second callback clocks counter 2.
class ClockedPit {
public:
    ClockedPit(Runner runner, bool chain) : runner(runner)
    {
        for (int i = 0; i < 3; ++i)
            pit.SetOutputClosure(i, MakeCallback<&ClockedPit::OnOutput>(this));
        if (chain)
            pit.SetOutputClosure2(1, MakeCallback<&ClockedPit::OnChain>(this));
    }

    void Run(int counter, int n)
    {
        switch (runner) {
        case Runner::kPulses:
            for (int i = 0; i < n; ++i, ++clock)
                Pulse(pit, counter);
            break;
        case Runner::kWhole:
            pit.ClockEdges(counter, n);
            break;
        case Runner::kStamped:
            while (n > 0) {
                // QuietEdges is taken as the number of edges that cannot change OUT, so those are
                // run in bulk. At 0 the next edge may change OUT, so it goes alone and OnOutput
                // stamps it with the same clock the pulse runner would use. The min cuts
                // kQuietForever down to n, and each pass lowers n by at least one.
                int quiet = std::min(pit.QuietEdges(counter), n);
                if (quiet > 0) {
                    pit.ClockEdges(counter, quiet);
                    clock += quiet;
                    n -= quiet;
                } else {
                    Pulse(pit, counter);
                    ++clock;
                    --n;
                }
            }
            break;
        }
    }

    // What an observer outside the chip can see: the extended record, what each register reads,
    // the outputs and the log.
    std::string Observed() const
    {
        // Observed is const, so every register is shown with Peek, which leaves latched bytes
        // unconsumed.
        uint8_t record[ChipPIT8253::kExtendedStateSize];
        pit.SaveState(record, sizeof record);
        std::string text;
        // Holds three characters plus the terminator, enough for either format used below.
        char hex[4];
        for (uint8_t b : record) {
            std::snprintf(hex, sizeof hex, "%02X ", b);
            text += hex;
        }
        text += "| peek";
        // Register 3 is included so the control port's read value is compared too.
        for (int reg = 0; reg < 4; ++reg) {
            std::snprintf(hex, sizeof hex, " %02X", pit.Peek(reg));
            text += hex;
        }
        return text;
    }

    // The output changes since the last call.
    std::vector<OutputEvent> TakeLog(bool withClock)
    {
        std::vector<OutputEvent> log;
        // Swapping hands back the events and empties the log in one step. Without the clock,
        // stamps become -1 so the log can be compared with the whole-run chip's.
        log.swap(events);
        if (!withClock)
            for (OutputEvent& e : log)
                e.clock = -1;
        return log;
    }

    ChipPIT8253 pit;

private:
    void OnOutput(int counter, bool level)
    {
        // The whole-run chip has no per-edge clock, so its events carry -1.
        events.push_back({counter, level, runner == Runner::kWhole ? -1 : clock});
    }
    // Counter 1's OUT level goes straight to counter 2's clock input, so a falling OUT is a
    // counting edge for counter 2 inside the same Run.
    void OnChain(int counter, bool level) { pit.Clock(2, level); }

    Runner runner;
    long long clock = 0;
    std::vector<OutputEvent> events;
};

// Applies every operation to the three runners in the same order and keeps a rolling text history
// of operations for failure messages.
class PitTrio {
public:
    explicit PitTrio(bool chain)
        : pulses(Runner::kPulses, chain), whole(Runner::kWhole, chain), stamped(Runner::kStamped, chain)
    {
    }

    template <typename Op>
    void Each(Op op)
    {
        op(pulses);
        op(whole);
        op(stamped);
    }

    void Write(int reg, uint8_t value)
    {
        Each([&](ClockedPit& p) { p.pit.Write(reg, value); });
        Note("write %d %02X", reg, value);
    }
    void SetGate(int counter, bool level)
    {
        Each([&](ClockedPit& p) { p.pit.SetGate(counter, level); });
        Note("gate %d %d", counter, int(level));
    }
    void Clock(int counter, bool level)
    {
        Each([&](ClockedPit& p) { p.pit.Clock(counter, level); });
        Note("clk %d %d", counter, int(level));
    }
    void Run(int counter, int n)
    {
        Each([&](ClockedPit& p) { p.Run(counter, n); });
        Note("run %d x%d", counter, n);
    }
    void Read(int reg)
    {
        // Reads consume latched bytes and move the low/high byte order on, so each chip is read
        // exactly once and the three values compared.
        uint8_t a = pulses.pit.Read(reg), b = whole.pit.Read(reg), c = stamped.pit.Read(reg);
        Note("read %d", reg);
        EXPECT_EQ(b, a) << history;
        EXPECT_EQ(c, a) << history;
    }

    // Compares what the three show and the output changes since the last comparison; false at
    // the first difference, which is reported with the steps that led to it.
    bool Same()
    {
        std::string want = pulses.Observed();
        EXPECT_EQ(whole.Observed(), want) << history;
        EXPECT_EQ(stamped.Observed(), want) << history;
        std::vector<OutputEvent> wantLog = pulses.TakeLog(true);
        // The stamped chip must match the pulse stamps exactly. The whole-run log is compared with
        // stamps erased, so only the order and levels of its changes are checked.
        EXPECT_EQ(stamped.TakeLog(true), wantLog) << history;
        for (OutputEvent& e : wantLog)
            e.clock = -1;
        EXPECT_EQ(whole.TakeLog(false), wantLog) << history;
        // HasFailure covers every failure in the test so far, including Read mismatches, so after
        // any failure every later call returns false.
        return !::testing::Test::HasFailure();
    }

private:
    template <typename... Args>
    void Note(const char* format, Args... args)
    {
        char line[40];
        // snprintf cuts any line longer than 39 characters.
        std::snprintf(line, sizeof line, format, args...);
        history += line;
        history += "; ";
        // Once the history passes 4000 characters it is cut back to its last 3000, keeping the
        // most recent steps in the report.
        if (history.size() > 4000)
            history.erase(0, history.size() - 3000);
    }

    ClockedPit pulses, whole, stamped;
    std::string history;
};

struct RandomCase {
    unsigned seed;
    bool chain;
};

class PitBulkRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(PitBulkRandom, BulkClocksMatchPulses)
{
    const RandomCase& tc = GetParam();
    std::mt19937 rng(tc.seed);
    // pick(n) gives a value from 0 to n-1.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // Counts around the turning points: 0 (the longest), 1 to 5, and BCD carries and digits
    // above 9.
    static const uint8_t kCountBytes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x99, 0xA0, 0xFF};
    PitTrio trio(tc.chain);
    for (int i = 0; i < 3; ++i)
        trio.SetGate(i, true);
    for (int step = 0; step < 1500; ++step) {
        // Out of 100 steps: 15 control words, 20 count bytes, 10 reads, 8 gate changes, 5 raw
        // clock levels and 42 clock runs.
        int what = pick(100);
        int counter = pick(3);
        if (what < 15) {
            // A fifth of the control words are latch commands (access bits 00). Counter bits of 11
            // direct a word to no counter.
            int rw = pick(5) == 0 ? 0 : 1 + pick(3);
            trio.Write(3, uint8_t((pick(4) << 6) | (rw << 4) | (pick(8) << 1) | pick(2)));
        } else if (what < 35) {
            // A third of the count bytes are fully random; the rest come from the turning-point
            // table.
            uint8_t value = pick(3) == 0 ? uint8_t(rng()) : kCountBytes[pick(10)];
            trio.Write(counter, value);
        } else if (what < 45) {
            trio.Read(pick(4));
        } else if (what < 53) {
            // The gate goes low a quarter of the time.
            trio.SetGate(counter, pick(4) != 0);
        } else if (what < 58) {
            trio.Clock(counter, pick(2) != 0);
        } else {
            int size = pick(20);
            // Run lengths: 12 in 20 runs take 0 to 10 edges, 7 in 20 up to 599, and 1 in 20 up to
            // 69999, which can pass a full 65536 count.
            int n = size < 12 ? pick(11) : size < 19 ? pick(600) : pick(70000);
            trio.Run(counter, n);
        }
        // Stops at the first mismatch, so the report shows the history that led to it rather than
        // later differences that follow from it.
        if (!trio.Same())
            return;
    }
}

// Seeds 5 to 8 chain counter 1's OUT into counter 2's clock.
INSTANTIATE_TEST_SUITE_P(Table, PitBulkRandom, ::testing::Values(
    RandomCase{1, false}, RandomCase{2, false}, RandomCase{3, false}, RandomCase{4, false},
    RandomCase{5, true}, RandomCase{6, true}, RandomCase{7, true}, RandomCase{8, true}),
    [](const ::testing::TestParamInfo<RandomCase>& info) {
        return "Seed" + std::to_string(info.param.seed) + (info.param.chain ? "Chained" : "");
    });

// Every mode with the counts where the counting changes its course, binary and BCD, run through
// loads, wrap-arounds, a gate pause, a latch and a new count written in two halves.
using EdgeCase = std::tuple<int, uint16_t, bool>;   // mode, count, BCD

class PitBulkEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(PitBulkEdges, BulkClocksMatchPulses)
{
    auto [mode, count, bcd] = GetParam();
    PitTrio trio(false);
    trio.SetGate(0, true);
    // Control word for counter 0, both bytes, with the mode in bits 3-1 and BCD in bit 0.
    trio.Write(3, uint8_t(0x30 | (mode << 1) | (bcd ? 1 : 0)));
    trio.Write(0, uint8_t(count));
    trio.Write(0, uint8_t(count >> 8));
    // Run lengths go from single edges to 70000, which passes a full 65536 count; the chips are
    // compared after each.
    for (int n : {1, 1, 2, 3, 4, 9, 31, 250, 70000}) {
        trio.Run(0, n);
        ASSERT_TRUE(trio.Same());
    }
    // Five edges with the gate low, then counting resumes.
    trio.SetGate(0, false);
    trio.Run(0, 5);
    trio.SetGate(0, true);
    for (int n : {1, 7, 20001}) {
        trio.Run(0, n);
        ASSERT_TRUE(trio.Same());
    }
    // Latch counter 0, let it run on, then read both latched bytes.
    trio.Write(3, 0x00);
    trio.Run(0, 2);
    trio.Read(0);
    trio.Read(0);
    // The two halves of a new count are written separately with edges run in between, so the chips
    // are also compared while the count is half written.
    trio.Write(0, uint8_t(count >> 8));
    trio.Run(0, 10);
    ASSERT_TRUE(trio.Same());
    trio.Write(0, uint8_t(count));
    trio.Run(0, 3001);
    ASSERT_TRUE(trio.Same());
}

// 8 modes x 9 counts x binary/BCD gives 144 cases. A000h and FFFFh contain digits above 9, so the
// BCD runs also meet invalid digits.
INSTANTIATE_TEST_SUITE_P(Table, PitBulkEdges, ::testing::Combine(
    ::testing::Range(0, 8),
    ::testing::Values(uint16_t(0x0000), uint16_t(0x0001), uint16_t(0x0002), uint16_t(0x0003),
                      uint16_t(0x0005), uint16_t(0x0100), uint16_t(0x9999), uint16_t(0xA000),
                      uint16_t(0xFFFF)),
    ::testing::Bool()),
    [](const ::testing::TestParamInfo<EdgeCase>& info) {
        char name[32];
        std::snprintf(name, sizeof name, "Mode%dCount%04X%s", std::get<0>(info.param),
                      unsigned(std::get<1>(info.param)), std::get<2>(info.param) ? "Bcd" : "");
        return std::string(name);
    });

TEST(Pit8253, ClockEdgesOfNothingChangesNothing)
{
    ChipPIT8253 pit;
    pit.SetGate(0, true);
    pit.Write(3, 0x36);
    pit.Write(0, 4);
    pit.Write(0, 0);
    pit.Clock(0, true);
    uint8_t before[ChipPIT8253::kExtendedStateSize], after[ChipPIT8253::kExtendedStateSize];
    pit.SaveState(before, sizeof before);
    // Zero edges, counter 3 and counter -1 are all no-ops for ClockEdges.
    pit.ClockEdges(0, 0);
    pit.ClockEdges(3, 10);
    pit.ClockEdges(-1, 10);
    pit.SaveState(after, sizeof after);
    EXPECT_EQ(std::vector<uint8_t>(before, before + 18), std::vector<uint8_t>(after, after + 18));
    // QuietEdges reports kQuietForever for a counter that does not exist.
    EXPECT_EQ(pit.QuietEdges(3), ChipPIT8253::kQuietForever);
}

// A counter that reports a period stands as before after it, OUT having fallen exactly once; one
// that may not repeat so reports none.
using PeriodCase = std::tuple<int, uint16_t>;   // mode, count

class PitPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PitPeriod, WholePeriodReturnsToTheSameStateWithOneFallingEdge)
{
    auto [mode, count] = GetParam();
    struct Falls {
        int count = 0;
        void OnOutput(int, bool level) { count += level ? 0 : 1; }
    } falls;
    ChipPIT8253 pit;
    pit.SetGate(0, true);
    pit.SetOutputClosure(0, MakeCallback<&Falls::OnOutput>(&falls));
    pit.Write(3, uint8_t(0x30 | (mode << 1)));
    pit.Write(0, uint8_t(count));
    EXPECT_EQ(pit.PeriodEdges(0), 0) << "half a count written";
    pit.Write(0, uint8_t(count >> 8));
    EXPECT_EQ(pit.PeriodEdges(0), 0) << "count not yet loaded";
    // A count of 0 stands for 65536 edges.
    const int expected = count == 0 ? 0x10000 : count;
    // The check starts at several points in the cycle, including either side of its half, so the
    // period must hold from any starting point.
    for (int phase : {1, 1, 2, 3, expected / 2, expected / 2 + 1, 7}) {
        pit.ClockEdges(0, phase);
        const int period = pit.PeriodEdges(0);
        ASSERT_EQ(period, expected) << "after " << phase;
        uint8_t before[ChipPIT8253::kExtendedStateSize], after[ChipPIT8253::kExtendedStateSize];
        pit.SaveState(before, sizeof before);
        // Exactly one period must make OUT fall once and restore the whole 18-byte record.
        falls.count = 0;
        pit.ClockEdges(0, period);
        pit.SaveState(after, sizeof after);
        EXPECT_EQ(falls.count, 1) << "after " << phase;
        ASSERT_EQ(std::vector<uint8_t>(before, before + 18), std::vector<uint8_t>(after, after + 18));
    }
    // A new count runs the old one out first.
    pit.Write(0, 9);
    pit.Write(0, 0);
    EXPECT_EQ(pit.PeriodEdges(0), 0);
}

// Edges taken by count tell nobody of OUT, and leave the counter, its output and its reads as
// edges reported one by one do; the counter reports OUT again after them.
TEST_P(PitPeriod, CountedFallsMatchReportedOnes)
{
    auto [mode, count] = GetParam();
    struct Falls {
        int count = 0;
        void OnOutput(int, bool level) { count += level ? 0 : 1; }
    } reported, counting;
    ChipPIT8253 counted, clocked;
    counted.SetOutputClosure(0, MakeCallback<&Falls::OnOutput>(&counting));
    clocked.SetOutputClosure(0, MakeCallback<&Falls::OnOutput>(&reported));
    for (ChipPIT8253* pit : {&counted, &clocked}) {
        pit->SetGate(0, true);
        pit->Write(3, uint8_t(0x30 | (mode << 1)));
        pit->Write(0, uint8_t(count));
        pit->Write(0, uint8_t(count >> 8));
        // One edge loads the count in both chips before the comparison starts.
        pit->ClockEdges(0, 1);
    }
    counting.count = reported.count = 0;
    int falls = 0;
    for (int n : {1, 2, 3, 5, 7, 16, 31, 100, 1000, 70000, 4, 1}) {
        // The falls returned by the counting call must equal those reported by callback on the
        // other chip. counting.count must stay 0, because counted edges call nobody.
        falls += counted.ClockEdgesCountingFalls(0, n);
        clocked.ClockEdges(0, n);
        ASSERT_EQ(falls, reported.count) << "after " << n;
        ASSERT_EQ(counted.GetOutput(0), clocked.GetOutput(0)) << "after " << n;
        ASSERT_EQ(counted.QuietEdges(0), clocked.QuietEdges(0)) << "after " << n;
        ASSERT_EQ(counted.Peek(0), clocked.Peek(0)) << "after " << n;
        uint8_t a[ChipPIT8253::kExtendedStateSize], b[ChipPIT8253::kExtendedStateSize];
        counted.SaveState(a, sizeof a);
        clocked.SaveState(b, sizeof b);
        ASSERT_EQ(std::vector<uint8_t>(a, a + 18), std::vector<uint8_t>(b, b + 18)) << "after " << n;
    }
    EXPECT_EQ(counting.count, 0);
    counting.count = reported.count = 0;
    // Three periods plus one after the counted runs: the counted chip's callback must report again
    // and match the other chip's.
    counted.ClockEdges(0, 3 * (count == 0 ? 0x10000 : count) + 1);
    clocked.ClockEdges(0, 3 * (count == 0 ? 0x10000 : count) + 1);
    EXPECT_EQ(counting.count, reported.count);
    EXPECT_EQ(counted.Read(0), clocked.Read(0));
}

// Modes 6 and 7 are included because they act as 2 and 3. A count of 0 is the 65536 case.
INSTANTIATE_TEST_SUITE_P(Table, PitPeriod, ::testing::Combine(
    ::testing::Values(2, 3, 6, 7),
    ::testing::Values(uint16_t(2), uint16_t(3), uint16_t(5), uint16_t(107), uint16_t(0))),
    [](const ::testing::TestParamInfo<PeriodCase>& info) {
        return "Mode" + std::to_string(std::get<0>(info.param)) + "Count" + std::to_string(std::get<1>(info.param));
    });

TEST(Pit8253, NoPeriodWhereTheCounterDoesNotRepeatWithOneFall)
{
    ChipPIT8253 pit;
    pit.SetGate(0, true);
    for (uint8_t control : {uint8_t(0x36 | 0x01), uint8_t(0x30), uint8_t(0x38), uint8_t(0x36)}) {
        const uint16_t count = control == 0x36 ? 1 : 100;   // mode 3 BCD, mode 0, mode 4, count 1
        pit.Write(3, control);
        pit.Write(0, uint8_t(count));
        pit.Write(0, uint8_t(count >> 8));
        pit.ClockEdges(0, 5);
        // Mode 3 in BCD, mode 0, mode 4, and mode 3 with a count of 1 must all report no period.
        EXPECT_EQ(pit.PeriodEdges(0), 0) << int(control);
    }
    pit.Write(3, 0x36);
    pit.Write(0, 4);
    pit.Write(0, 0);
    pit.ClockEdges(0, 5);
    // Binary mode 3 with count 4 reports a period of 4 edges, and dropping the gate makes it 0.
    EXPECT_EQ(pit.PeriodEdges(0), 4);
    pit.SetGate(0, false);
    EXPECT_EQ(pit.PeriodEdges(0), 0) << "gate low";
}

}  // namespace
