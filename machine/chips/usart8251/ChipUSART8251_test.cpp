#include "ChipUSART8251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kTxRdyBit = 0x01, kRxRdyBit = 0x02, kTxEmptyBit = 0x04, kPeBit = 0x08,
                  kOeBit = 0x10, kFeBit = 0x20, kSyndetBit = 0x40;

// One TxC period: the transmitter shifts on the falling edge.
void TxCycle(ChipUSART8251& u)
{
    u.SetTxClock(true);
    u.SetTxClock(false);
}

// One RxC period with the line at level: the receiver samples on the rising edge.
void RxCycle(ChipUSART8251& u, bool level)
{
    u.SetRxD(level);
    u.SetRxClock(false);
    u.SetRxClock(true);
}

// Feeds bits to the receiver, each held for `factor` RxC periods.
void Feed(ChipUSART8251& u, const std::vector<int>& bits, int factor = 1)
{
    for (int bit : bits)
        for (int i = 0; i < factor; ++i)
            RxCycle(u, bit != 0);
}

std::vector<int> Bits(uint8_t value, int count)
{
    std::vector<int> bits;
    for (int i = 0; i < count; ++i)
        bits.push_back((value >> i) & 1);
    return bits;
}

// Transmitter of one chip wired to the receiver of another, both on one clock.
void LoopCycle(ChipUSART8251& tx, ChipUSART8251& rx)
{
    tx.SetTxClock(true);
    rx.SetRxClock(true);
    tx.SetTxClock(false);
    rx.SetRxD(tx.TxD());
    rx.SetRxClock(false);
}

struct PinLog {
    std::string log;
    ChipUSART8251* chip = nullptr;
    void TxEmptyUpdate() { log += "Eu "; }
    void TxEmptyChange() { log += "Ec "; }
    void TxRdyUpdate() { log += "Ru "; }
    void TxRdyChange() { log += "Rc "; }
    void DtrChange() { log += "D "; }
    void RtsChange() { log += "S "; }
    void BrkChange() { log += chip->SyndetPin() ? "B1 " : "B0 "; }
    void TxdChange() { log += chip->TxD() ? "T1 " : "T0 "; }
};

TEST(Usart8251, AsynchronousModeWordMakesChipReady)
{
    ChipUSART8251 u;
    u.Write(0, 0x4E);
    EXPECT_EQ(u.Read(0), kTxRdyBit | kTxEmptyBit);
    u.SetDsr(false);
    EXPECT_EQ(u.Peek(0), 0x85);
    EXPECT_EQ(u.Read(1), 0xFF);
    EXPECT_EQ(u.Read(2), 0xFF);
}

struct FrameCase {
    const char* name;
    uint8_t mode;
    uint8_t first, second;
    std::vector<int> bits;   // data bits and parity of the first byte
    int factor;
    int stopHalves;          // stop bits in half bit times
};

class UsartTransmitFrame : public ::testing::TestWithParam<FrameCase> {};

// TxD after every falling TxC edge matches the frame edge for edge, the second byte's start bit
// following the stop bits of the first.
TEST_P(UsartTransmitFrame, ShiftsStartDataParityAndStopBits)
{
    const FrameCase& tc = GetParam();
    ChipUSART8251 u;
    u.Write(0, tc.mode);
    u.Write(0, 0x01);
    u.Write(1, tc.first);

    int L = tc.factor;
    std::string want(L - 1, '1');
    want += std::string(L, '0');
    for (int bit : tc.bits)
        want += std::string(L, bit ? '1' : '0');
    want += std::string(tc.stopHalves * L / 2, '1');
    want += std::string(L, '0');   // the second byte's start bit

    std::string got;
    for (size_t i = 0; i < want.size(); ++i) {
        TxCycle(u);
        got += u.TxD() ? '1' : '0';
        if (i + 1 == size_t(L))
            u.Write(1, tc.second);   // the first byte has left the buffer with its start bit
    }
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Table, UsartTransmitFrame, ::testing::Values(
    FrameCase{"x16_8N1", 0x4E, 0x55, 0x00, {1, 0, 1, 0, 1, 0, 1, 0}, 16, 2},
    FrameCase{"x16_7E1", 0x7A, 0x41, 0x00, {1, 0, 0, 0, 0, 0, 1, 0}, 16, 2},
    FrameCase{"x16_5O1_5", 0x92, 0x13, 0x00, {1, 1, 0, 0, 1, 0}, 16, 3},
    FrameCase{"x1_8N2", 0xCD, 0xF0, 0x00, {0, 0, 0, 0, 1, 1, 1, 1}, 1, 4},
    FrameCase{"x64_6O2", 0xD7, 0x2A, 0x00, {0, 1, 0, 1, 0, 1, 0}, 64, 4}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(Usart8251, ReceivesX16FrameAndFlagsRxRdyMidStopBit)
{
    ChipUSART8251 u;
    u.Write(0, 0x4E);
    std::vector<int> frame{0, 1, 0, 1, 0, 1, 0, 1, 0};   // start and 55h, least significant first
    Feed(u, {1}, 16);
    Feed(u, frame, 16);
    Feed(u, {1}, 7);
    EXPECT_FALSE(u.RxRdy());
    Feed(u, {1}, 1);
    EXPECT_TRUE(u.RxRdy());
    EXPECT_EQ(u.Read(0) & (kRxRdyBit | kPeBit | kOeBit | kFeBit), kRxRdyBit);
    EXPECT_EQ(u.Read(1), 0x55);
    EXPECT_FALSE(u.RxRdy());
    EXPECT_EQ(u.Read(1), 0xFF);
}

TEST(Usart8251, SecondByteBeforeReadSetsOverrunAndErrorResetClearsIt)
{
    ChipUSART8251 u;
    u.Write(0, 0x4E);
    u.Write(0, 0x04);
    Feed(u, {1}, 16);
    std::vector<int> a{0, 1, 0, 0, 0, 0, 0, 1, 0, 1};   // 41h
    std::vector<int> b{0, 0, 1, 0, 0, 0, 0, 1, 0, 1};   // 42h
    Feed(u, a, 16);
    Feed(u, b, 16);
    EXPECT_EQ(u.Read(0) & kOeBit, kOeBit);
    EXPECT_EQ(u.Read(1), 0x42);
    u.Write(0, 0x14);
    EXPECT_EQ(u.Read(0) & (kPeBit | kOeBit | kFeBit), 0);
}

TEST(Usart8251, LowStopBitsSetFramingErrorThenBreakUntilLineRises)
{
    ChipUSART8251 u;
    PinLog log;
    log.chip = &u;
    u.Write(0, 0x4E);
    u.SetChangeClosure(ChipUSART8251::kBrkdet, MakeCallback<&PinLog::BrkChange>(&log));
    Feed(u, {1}, 16);
    Feed(u, std::vector<int>(10, 0), 16);    // 00h with a low stop bit
    EXPECT_EQ(u.Read(0) & kFeBit, kFeBit);
    EXPECT_EQ(u.Read(1), 0x00);              // still delivered
    EXPECT_FALSE(u.SyndetPin());
    Feed(u, std::vector<int>(12, 0), 16);    // the line stays low: a second bad character
    EXPECT_TRUE(u.SyndetPin());
    EXPECT_EQ(u.Read(0) & kSyndetBit, kSyndetBit);
    EXPECT_EQ(log.log, "B1 ");
    u.SetRxD(true);
    EXPECT_FALSE(u.SyndetPin());
    EXPECT_EQ(log.log, "B1 B0 ");
}

struct LoopCase {
    const char* name;
    uint8_t txMode, rxMode;
    uint8_t value;
    int cycles;
    uint8_t wantErrors;
};

class UsartLoopback : public ::testing::TestWithParam<LoopCase> {};

TEST_P(UsartLoopback, ReceiverGetsWhatTransmitterSent)
{
    const LoopCase& tc = GetParam();
    ChipUSART8251 tx, rx;
    tx.Write(0, tc.txMode);
    rx.Write(0, tc.rxMode);
    tx.Write(1, tc.value);
    for (int i = 0; i < tc.cycles && !rx.RxRdy(); ++i)
        LoopCycle(tx, rx);
    ASSERT_TRUE(rx.RxRdy());
    EXPECT_EQ(rx.Read(0) & (kPeBit | kOeBit | kFeBit), tc.wantErrors);
    EXPECT_EQ(rx.Read(1), tc.value);
}

INSTANTIATE_TEST_SUITE_P(Table, UsartLoopback, ::testing::Values(
    LoopCase{"x16_8N1", 0x4E, 0x4E, 0xA7, 16 * 12, 0},
    LoopCase{"x16_7E1", 0x7A, 0x7A, 0x5B, 16 * 12, 0},
    LoopCase{"x1_8N2", 0xCD, 0xCD, 0x3C, 14, 0},
    LoopCase{"x64_5O1_5", 0x93, 0x93, 0x11, 64 * 10, 0},
    LoopCase{"x16_ParityMismatch", 0x7A, 0x5A, 0x5B, 16 * 12, kPeBit}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(Usart8251, InternalResetWaitsForNewModeWord)
{
    ChipUSART8251 u;
    u.Write(0, 0x4E);
    u.Write(0, 0x40);
    u.Write(1, 0x12);                         // ignored while no mode is set
    EXPECT_EQ(u.Read(0) & kTxRdyBit, kTxRdyBit);
    u.Write(0, 0x4D);                         // a mode word, x1
    u.Write(0, 0x01);
    u.Write(1, 0x12);
    EXPECT_EQ(u.Read(0) & (kTxRdyBit | kTxEmptyBit), 0);
}

TEST(Usart8251, DataWriteCallsEmptyThenReadyCallbacks)
{
    ChipUSART8251 u;
    PinLog log;
    u.Write(0, 0x4E);
    u.SetUpdateClosure(ChipUSART8251::kTxEmpty, MakeCallback<&PinLog::TxEmptyUpdate>(&log));
    u.SetChangeClosure(ChipUSART8251::kTxEmpty, MakeCallback<&PinLog::TxEmptyChange>(&log));
    u.SetUpdateClosure(ChipUSART8251::kTxRdy, MakeCallback<&PinLog::TxRdyUpdate>(&log));
    u.SetChangeClosure(ChipUSART8251::kTxRdy, MakeCallback<&PinLog::TxRdyChange>(&log));
    u.Write(1, 0x33);
    EXPECT_EQ(log.log, "Eu Ec Ru Rc ");
    log.log.clear();
    u.Write(1, 0x34);   // already full: updates only
    EXPECT_EQ(log.log, "Eu Ru ");
}

TEST(Usart8251, CommandReportsDtrRtsChangesAndBreak)
{
    ChipUSART8251 u;
    PinLog log;
    log.chip = &u;
    u.Write(0, 0x4E);
    u.SetChangeClosure(ChipUSART8251::kDtr, MakeCallback<&PinLog::DtrChange>(&log));
    u.SetChangeClosure(ChipUSART8251::kRts, MakeCallback<&PinLog::RtsChange>(&log));
    u.SetChangeClosure(ChipUSART8251::kTxD, MakeCallback<&PinLog::TxdChange>(&log));
    EXPECT_TRUE(u.RtsPin());
    u.Write(0, 0x22);
    EXPECT_FALSE(u.RtsPin());
    EXPECT_FALSE(u.DtrPin());
    u.Write(0, 0x22);
    u.Write(0, 0x28);   // DTR off, send break
    EXPECT_FALSE(u.TxD());
    u.Write(0, 0x20);
    EXPECT_TRUE(u.TxD());
    EXPECT_EQ(log.log, "D S T0 D T1 ");
}

TEST(Usart8251, HeldCharacterWaitsForCtsAndEnable)
{
    ChipUSART8251 u;
    u.Write(0, 0x4D);   // x1, 8N1
    u.Write(0, 0x08);   // send break, transmitter disabled
    EXPECT_FALSE(u.TxD());
    u.Write(1, 0x00);
    u.Write(0, 0x00);   // break off: the character is taken and waits to start
    EXPECT_TRUE(u.TxD());
    for (int i = 0; i < 5; ++i)
        TxCycle(u);
    EXPECT_TRUE(u.TxD());
    u.Write(0, 0x01);   // enabled, but CTS is still high
    TxCycle(u);
    EXPECT_TRUE(u.TxD());
    u.SetCts(false);
    TxCycle(u);
    EXPECT_FALSE(u.TxD());
}

TEST(Usart8251, FastTransferTakesWholeBytes)
{
    ChipUSART8251 u;
    u.Write(0, 0x4E);
    EXPECT_EQ(u.TakeTransmitByte(), 0);
    u.Write(1, 0x9C);
    EXPECT_EQ(u.TakeTransmitByte(), 0x9C);
    EXPECT_EQ(u.Read(0) & kTxRdyBit, 0);      // without the fast path the byte stays
    u.SetFastTransfer(true);
    EXPECT_EQ(u.TakeTransmitByte(), 0x9C);
    EXPECT_EQ(u.Read(0) & (kTxRdyBit | kTxEmptyBit), kTxRdyBit | kTxEmptyBit);
    EXPECT_EQ(u.TakeTransmitByte(), 0);

    u.PutReceivedByte(0x61);
    u.PutReceivedByte(0x62);
    EXPECT_EQ(u.Read(0) & (kRxRdyBit | kOeBit), kRxRdyBit | kOeBit);
    EXPECT_EQ(u.Read(1), 0x62);
}

// Synchronous mode, internal sync, 8 bits, no parity, one sync character.
void StartSyncReceiver(ChipUSART8251& u, uint8_t mode, uint8_t s1, uint8_t s2 = 0)
{
    u.Write(0, mode);
    u.Write(0, s1);
    if (!(mode & 0x80))
        u.Write(0, s2);
    u.Write(0, 0x84);   // hunt, receiver enabled
}

TEST(Usart8251, SyncHuntFindsCharacterAfterAnyBitsAndStatusReadClearsIt)
{
    ChipUSART8251 u;
    StartSyncReceiver(u, 0x8C, 0x16);
    // The 0 before the sync character begins a match that fails on the sync character's own first
    // bit; the hunt still finds the character.
    Feed(u, {1, 1, 0});
    std::vector<int> sync = Bits(0x16, 8);
    Feed(u, std::vector<int>(sync.begin(), sync.end() - 1));
    EXPECT_EQ(u.Peek(0) & kSyndetBit, 0);
    Feed(u, {sync.back()});
    EXPECT_TRUE(u.SyndetPin());
    EXPECT_EQ(u.Read(0) & kSyndetBit, kSyndetBit);
    EXPECT_EQ(u.Read(0) & kSyndetBit, 0);
    EXPECT_FALSE(u.RxRdy());

    Feed(u, Bits(0xA5, 8));
    EXPECT_EQ(u.Read(1), 0xA5);
}

TEST(Usart8251, DoubleSyncNeedsBothCharactersInOrder)
{
    ChipUSART8251 u;
    StartSyncReceiver(u, 0x0C, 0x16, 0x17);
    Feed(u, Bits(0x16, 8));
    Feed(u, Bits(0x55, 8));
    EXPECT_FALSE(u.SyndetPin());
    Feed(u, Bits(0x16, 8));
    Feed(u, Bits(0x17, 8));
    EXPECT_TRUE(u.SyndetPin());
    Feed(u, Bits(0x3C, 8));
    EXPECT_EQ(u.Read(1), 0x3C);
}

TEST(Usart8251, EnterHuntDropsCharacterSyncAndHuntsAfresh)
{
    ChipUSART8251 u;
    StartSyncReceiver(u, 0x8C, 0x16);
    Feed(u, Bits(0x16, 8));
    u.Read(0);
    Feed(u, Bits(0x81, 8));
    EXPECT_EQ(u.Read(1), 0x81);
    u.Write(0, 0x84);
    Feed(u, Bits(0x81, 8));
    EXPECT_FALSE(u.RxRdy());
    EXPECT_FALSE(u.SyndetPin());
    Feed(u, Bits(0x16, 8));
    EXPECT_TRUE(u.SyndetPin());
}

struct SyncLoopCase {
    const char* name;
    uint8_t mode;
    uint8_t s1, s2;
    uint8_t value;
};

class UsartSyncLoopback : public ::testing::TestWithParam<SyncLoopCase> {};

// The transmitter fills the line with sync characters until a byte is written; the hunting
// receiver locks on the fill and then gets the byte without errors.
TEST_P(UsartSyncLoopback, ReceiverLocksOnFillAndGetsByte)
{
    const SyncLoopCase& tc = GetParam();
    ChipUSART8251 tx, rx;
    StartSyncReceiver(tx, tc.mode, tc.s1, tc.s2);
    tx.Write(0, 0x01);
    tx.SetCts(false);
    StartSyncReceiver(rx, tc.mode, tc.s1, tc.s2);
    for (int i = 0; i < 40; ++i)
        LoopCycle(tx, rx);
    EXPECT_TRUE(rx.SyndetPin());
    tx.Write(1, tc.value);
    std::vector<uint8_t> received;
    for (int i = 0; i < 80; ++i) {
        LoopCycle(tx, rx);
        if (rx.RxRdy()) {
            EXPECT_EQ(rx.Read(0) & kPeBit, 0);
            received.push_back(rx.Read(1));
        }
    }
    ASSERT_FALSE(received.empty());
    bool found = false;
    for (uint8_t c : received)
        found = found || c == tc.value;
    EXPECT_TRUE(found);
    for (uint8_t c : received)
        EXPECT_TRUE(c == tc.value || c == tc.s1 || c == tc.s2) << int(c);
}

INSTANTIATE_TEST_SUITE_P(Table, UsartSyncLoopback, ::testing::Values(
    SyncLoopCase{"Single8N", 0x8C, 0x16, 0x00, 0xC3},
    SyncLoopCase{"Single7EvenParity", 0xB8, 0x16, 0x00, 0x55},
    SyncLoopCase{"Single6OddParity", 0x94, 0x2A, 0x00, 0x0F},
    SyncLoopCase{"Double8N", 0x0C, 0x16, 0x17, 0x5A}),
    [](const ::testing::TestParamInfo<SyncLoopCase>& info) { return std::string(info.param.name); });

struct RecordCase {
    const char* name;
    uint8_t mode, s1, s2, command;
};

class UsartRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(UsartRecord, RoundTripRestoresModeSyncCharactersAndCommand)
{
    const RecordCase& tc = GetParam();
    ChipUSART8251 a;
    a.Write(0, tc.mode);
    if ((tc.mode & 3) == 0) {
        a.Write(0, tc.s1);
        if (!(tc.mode & 0x80))
            a.Write(0, tc.s2);
    }
    a.Write(0, tc.command);
    uint8_t saved[ChipUSART8251::kStateSize];
    EXPECT_EQ(a.SaveState(saved, false), 4);

    ChipUSART8251 b;
    b.LoadState(saved);
    uint8_t restored[ChipUSART8251::kStateSize];
    b.SaveState(restored, false);
    EXPECT_EQ(std::vector<uint8_t>(restored, restored + 4), std::vector<uint8_t>(saved, saved + 4));
    // The restored chip is operational: a data write fills its buffer.
    b.Write(1, 0x77);
    EXPECT_EQ(b.Read(0) & kTxRdyBit, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, UsartRecord, ::testing::Values(
    RecordCase{"Async", 0x4E, 0, 0, 0x27},
    RecordCase{"SingleSync", 0x8C, 0x16, 0, 0x95},
    RecordCase{"DoubleSync", 0x0C, 0x16, 0x17, 0x85},
    // mode 00, as the PMD 85-2A monitor leaves the chip
    RecordCase{"ModeZero", 0x00, 0x40, 0xED, 0x23}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(Usart8251, ExtendedRecordAndAbsentRecord)
{
    ChipUSART8251 u;
    u.Write(0, 0x4E);
    u.Write(0, 0x21);
    u.SetCts(false);
    u.SetDsr(false);
    u.PutReceivedByte(0x44);
    uint8_t record[ChipUSART8251::kExtendedStateSize] = {};
    EXPECT_EQ(u.SaveState(record, true), 12);
    EXPECT_EQ(u.SaveState(nullptr, true), 12);
    EXPECT_EQ(u.SaveState(nullptr, false), 4);
    EXPECT_EQ(record[0], 0x4E);
    EXPECT_EQ(record[3], 0x21);
    EXPECT_EQ(record[4], 0x80 | 0x04 | 0x02 | 0x01);
    EXPECT_EQ(record[5], 0);
    EXPECT_EQ(record[8], 8);
    EXPECT_EQ(record[9], 0x44);

    uint8_t absent[4] = {0, 0, 0, 0};
    u.LoadState(absent);
    u.LoadState(nullptr);
    u.SaveState(record, false);
    EXPECT_EQ(record[0], 0x4E);
    EXPECT_EQ(record[3], 0x21);
}

// n falling TxC edges, passed in bulk wherever the chip answers it may take them so.
void SkipWherePossible(ChipUSART8251& u, int n)
{
    while (n > 0) {
        const int quiet = std::min(u.QuietTxEdges(), n);
        if (quiet > 0) {
            u.SkipTxEdges(quiet, false);
            n -= quiet;
        } else {
            TxCycle(u);
            --n;
        }
    }
}

struct IdleCase {
    const char* name;
    std::vector<uint8_t> control;   // mode word, sync characters, command
};

class UsartIdleEdges : public ::testing::TestWithParam<IdleCase> {};

// Quiet stretches of every length between bytes, the asynchronous divider idling or the
// synchronous fill going out: the chip that skips them sends each byte from the same edge, bit
// for bit, as the one clocked edge by edge.
TEST_P(UsartIdleEdges, SkippedEdgesStartTheNextByteOnTheSameEdge)
{
    ChipUSART8251 edges, skipped;
    std::string edgeLine, skipLine;
    for (ChipUSART8251* u : {&edges, &skipped}) {
        for (uint8_t value : GetParam().control)
            u->Write(0, value);
        u->SetCts(false);
    }
    for (int round = 0; round < 8; ++round) {
        const int idle = 1 + 37 * round + round * round;
        for (int i = 0; i < idle; ++i)
            TxCycle(edges);
        SkipWherePossible(skipped, idle);
        for (ChipUSART8251* u : {&edges, &skipped})
            u->Write(1, uint8_t(0x35 + 11 * round));
        for (int i = 0; i < 64 * 12; ++i) {
            TxCycle(edges);
            SkipWherePossible(skipped, 1);
            edgeLine += edges.TxD() ? '1' : '0';
            skipLine += skipped.TxD() ? '1' : '0';
        }
        uint8_t a[ChipUSART8251::kExtendedStateSize], b[ChipUSART8251::kExtendedStateSize];
        edges.SaveState(a, true);
        skipped.SaveState(b, true);
        ASSERT_EQ(std::vector<uint8_t>(a, a + sizeof a), std::vector<uint8_t>(b, b + sizeof b)) << "round " << round;
        ASSERT_EQ(edges.Peek(0), skipped.Peek(0)) << "round " << round;
    }
    EXPECT_EQ(edgeLine, skipLine);
    EXPECT_NE(edgeLine.find('0'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, UsartIdleEdges, ::testing::Values(
    IdleCase{"x16_8N2", {0xCE, 0x21}}, IdleCase{"x64_7E1_5", {0xBB, 0x21}}, IdleCase{"x1_8N1", {0x4D, 0x21}},
    IdleCase{"SingleSync8", {0x8C, 0x16, 0x21}}, IdleCase{"DoubleSync7Even", {0x38, 0x16, 0x27, 0x21}}),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

TEST(Usart8251, IdleEdgesAreNotQuietWhileTheirPinsAreHeard)
{
    ChipUSART8251 u;
    PinLog log;
    u.Write(0, 0x4E);
    u.Write(0, 0x01);
    for (int i = 0; i < 20; ++i)
        TxCycle(u);
    EXPECT_EQ(u.QuietTxEdges(), ChipUSART8251::kQuietForever);
    u.SetUpdateClosure(ChipUSART8251::kTxEmpty, MakeCallback<&PinLog::TxEmptyUpdate>(&log));
    EXPECT_LT(u.QuietTxEdges(), 16);
    u.SetUpdateClosure(ChipUSART8251::kTxEmpty, {});
    u.Write(1, 0x55);
    EXPECT_LT(u.QuietTxEdges(), 16) << "a byte to send";
}

}  // namespace
