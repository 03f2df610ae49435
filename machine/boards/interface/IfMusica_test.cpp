#include "IfMusica.h"

#include <gtest/gtest.h>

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
    board.Clock(10, 5);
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

}  // namespace
