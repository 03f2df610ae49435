#include "ChipPIT8253.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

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

uint16_t LatchedCount(ChipPIT8253& pit, int counter)
{
    pit.Write(3, uint8_t(counter << 6));
    uint8_t low = pit.Read(counter);
    uint8_t high = pit.Read(counter);
    return uint16_t(low | (high << 8));
}

struct OutputLog {
    std::vector<std::pair<int, bool>> first, second;
    void OnFirst(int counter, bool level) { first.emplace_back(counter, level); }
    void OnSecond(int counter, bool level) { second.emplace_back(counter, level); }
};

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
    log.first.clear();
    log.second.clear();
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
    EXPECT_EQ(Wave(pit, 0, 6), "LLLLLH");
    pit.Write(0, 3);
    EXPECT_FALSE(pit.GetOutput(0));
    uint16_t held = LatchedCount(pit, 0);
    Wave(pit, 0, 3);
    EXPECT_EQ(LatchedCount(pit, 0), held);
    pit.Write(0, 0);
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
    pit.SetGate(0, false);
    EXPECT_TRUE(pit.GetOutput(0));
    EXPECT_EQ(Wave(pit, 0, 3), "HHH");
    pit.SetGate(0, true);
    Pulse(pit, 0);
    EXPECT_EQ(LatchedCount(pit, 0), 4);
    EXPECT_EQ(Wave(pit, 0, 4), "HLLH");
}

TEST(Pit8253, GateLowHoldsMode0Count)
{
    ChipPIT8253 pit;
    pit.SetGate(1, true);
    pit.Write(3, 0x70);
    pit.Write(1, 10);
    pit.Write(1, 0);
    Wave(pit, 1, 3);   // load and two counts
    pit.SetGate(1, false);
    Wave(pit, 1, 5);
    EXPECT_EQ(LatchedCount(pit, 1), 8);
    pit.SetGate(1, true);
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
    pit.Write(3, 0x80);
    Wave(pit, 2, 5);
    pit.Write(3, 0x80);   // ignored: the first latched value is still unread
    EXPECT_EQ(pit.Peek(2), 0x32);
    EXPECT_EQ(pit.Read(2), 0x32);
    Wave(pit, 2, 5);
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
    EXPECT_EQ(pit.Read(0), 0x7F);
    EXPECT_EQ(pit.Read(1), 0x01);   // 0200h - 1 = 01FFh
    pit.Write(3, 0x00);
    Pulse(pit, 0);
    EXPECT_EQ(pit.Read(0), 0x7F);
    EXPECT_EQ(pit.Read(0), 0x7E);
}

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
    EXPECT_EQ(pit.SaveState(record, sizeof record), 18);
    std::vector<uint8_t> want{0x32, 0xFF, 0xFF, 0x72, 0xFF, 0xFF, 0xB2, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(record, record + 18), want);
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
    Pulse(pit, 1);
    Pulse(pit, 1);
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
    EXPECT_EQ(a.SaveState(saved, sizeof saved), 9);

    ChipPIT8253 b;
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
    pit.LoadState(absent, 9);
    uint8_t record[9];
    pit.SaveState(record, 9);
    EXPECT_EQ(record[0], 0x32);
    EXPECT_EQ(record[3], 0x72);

    uint8_t partial[9] = {0x36, 0x34, 0x12, 0x76, 0x10, 0x00, 0xB6, 0x20, 0x00};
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
    pit.LoadState(record, 9);
    uint8_t saved[9];
    pit.SaveState(saved, 9);
    std::vector<uint8_t> want{0x36, 0x04, 0x00, 0x76, 0x05, 0x00, 0xB6, 0x06, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(saved, saved + 9), want);
}

}  // namespace
