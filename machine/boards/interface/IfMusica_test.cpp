#include "IfMusica.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

namespace {

struct SoundLog {
    std::vector<std::tuple<int, bool, int>> events;
    void OnLevel(int source, bool level, int clock) { events.emplace_back(source, level, clock); }
};

using E = std::tuple<int, bool, int>;

TEST(IfMusica, CountersAreVoicesOnSources3To5)
{
    IfMusica board;
    SoundLog log;
    EXPECT_EQ(board.GetType(), 9);
    board.WritePort(0xFF, 0x76, 0);   // counter 1, mode 3
    board.WritePort(0xFD, 0x02, 0);
    board.WritePort(0xFD, 0x00, 0);
    board.WritePort(0xFF, 0xB6, 0);   // counter 2, mode 3, count 4
    board.WritePort(0xFE, 0x04, 0);
    board.WritePort(0xFE, 0x00, 0);
    EXPECT_TRUE(board.SetOutputCallback(MakeCallback<&SoundLog::OnLevel>(&log)).IsEmpty());
    board.Clock(14, 5);   // five cycles, the last of them ending at clock 14
    EXPECT_EQ(log.events, (std::vector<E>{E{4, false, 11}, E{4, true, 12}, E{5, false, 12},
                                          E{4, false, 13}, E{4, true, 14}, E{5, true, 14}}));
}

TEST(IfMusica, PortsReadFFAndOtherPortsAreIgnored)
{
    IfMusica board;
    SoundLog log;
    board.SetOutputCallback(MakeCallback<&SoundLog::OnLevel>(&log));
    board.WritePort(0xFB, 0x36, 0);   // not ours: counter 0 stays in mode 1 with no count
    board.Clock(0, 10);
    EXPECT_EQ(board.ReadPort(0xFC, 0), 0xFF);
    EXPECT_EQ(board.ReadPort(0xFF, 0), 0xFF);
    uint8_t record[9];
    board.SaveState(record, 9);
    EXPECT_EQ(record[0], 0x32);
}

// Whole listener calls against calls of one cycle each, each call given the clock at the end of
// its cycles: the voices change at the same running clocks, in the same order, and the counters
// end alike.
class IfMusicaCycles : public ::testing::TestWithParam<unsigned> {};

TEST_P(IfMusicaCycles, LongCallsMatchSingleCycles)
{
    std::mt19937 rng(GetParam());
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    IfMusica whole, single;
    SoundLog wholeLog, singleLog;
    whole.SetOutputCallback(MakeCallback<&SoundLog::OnLevel>(&wholeLog));
    single.SetOutputCallback(MakeCallback<&SoundLog::OnLevel>(&singleLog));
    static const uint8_t kCountBytes[] = {0x00, 0x01, 0x02, 0x03, 0x05, 0x10, 0x40, 0x99};
    for (int step = 0; step < 400; ++step) {
        if (pick(4) == 0) {
            int counter = pick(3);
            // Mostly the square waves the board is for, sometimes another mode or BCD.
            int mode = pick(3) == 0 ? pick(6) : 3;
            uint8_t control = uint8_t((counter << 6) | 0x30 | (mode << 1) | (pick(4) == 0 ? 1 : 0));
            uint8_t port = uint8_t(0xFC + counter);
            uint8_t low = kCountBytes[pick(8)], high = pick(2) ? 0 : kCountBytes[pick(8)];
            for (IfMusica* board : {&whole, &single}) {
                board->WritePort(0xFF, control, 0);
                board->WritePort(port, low, 0);
                board->WritePort(port, high, 0);
            }
        }
        int clock = pick(4096);
        int cycles = pick(10) == 0 ? pick(4096) : 4 + pick(15);
        whole.Clock(clock + cycles, cycles);
        for (int i = 0; i < cycles; ++i)
            single.Clock(clock + i + 1, 1);
        ASSERT_EQ(wholeLog.events, singleLog.events) << "step " << step;
        uint8_t a[ChipPIT8253::kExtendedStateSize], b[ChipPIT8253::kExtendedStateSize];
        whole.SaveState(a, sizeof a);
        single.SaveState(b, sizeof b);
        ASSERT_EQ(std::vector<uint8_t>(a, a + sizeof a), std::vector<uint8_t>(b, b + sizeof b)) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IfMusicaCycles, ::testing::Values(1u, 2u, 3u));

}  // namespace
