/*
 * Tests the player against tapes written as PTP files. A Host stub records what the player
 * reports, PlayAll drives FillBuffer until it returns false, and ReadSignal turns the samples back
 * into runs of silence, pilot cells and bytes that are compared with what each block should give.
 * The fixture tape holds a header block of 100 data bytes, a headless block of 50 and a header
 * block of 10. Around it the tests check cells and frames in both phases, whole plays, the
 * auto-stop choices, the time shown, blocks as a save writes them and a header whose body is cut
 * short.
 */
#include "tape_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "tape_transfer.h"
#include "tarnwick_test_support.h"
#include "common/test_support.h"

namespace {

using namespace tarnwick_test;
using namespace tape_signal;

// A host over a block list that records what the player tells it.
struct Host : TapePlayerHost {
    explicit Host(const TapeBlockList& list) : blocks(list) {}
    int BlockCount() const override { return static_cast<int>(blocks.size()); }
    TapeBlock BlockAt(int index) const override { return blocks[static_cast<size_t>(index)]; }
    int PlayIndex() const override { return play; }
    void SelectPlayBlock(int index) override { play = index; }
    int ListCursor() const override { return cursor; }
    int AutoStop() const override { return autoStop; }
    double OutputTime() const override { return time; }
    // Each start and stop of the time counter is appended, so a test can check their order.
    void TimeCounterRunning(bool on) override { counter.push_back(on); }
    void ShowTime(const std::string& p, const std::string& t) override
    {
        played = p;
        total = t;
    }
    void StopGracefully() override { ++stops; }
    void SourceUnreadable(const std::string& path) override { unreadable.push_back(path); }

    const TapeBlockList& blocks;
    // The play index the player reads and moves; a test sets the block to start from here.
    int play = 0;
    // No list item is under the cursor by default, so stop-at-cursor matches only when a test sets
    // one.
    int cursor = -1;
    int autoStop = TapePlayer::kStopAtEnd;
    double time = 0;
    std::vector<bool> counter;
    std::string played, total;
    int stops = 0;
    std::vector<std::string> unreadable;
};

// The buffers a player gives until it ends, joined; their sizes in sizes.
Bytes PlayAll(TapePlayer& player, Host& host, std::vector<int>* sizes = nullptr)
{
    Bytes out;
    Bytes buffer(8192);
    // The guard bounds the loop should the player never end; otherwise the loop ends when
    // FillBuffer returns false, and that buffer is not joined.
    for (int guard = 0; guard < 100000; ++guard) {
        int size = 8192;
        if (!player.FillBuffer(buffer.data(), size))
            break;
        if (sizes)
            sizes->push_back(size);
        out.insert(out.end(), buffer.begin(), buffer.begin() + size);
        // The output time grows by each buffer's samples at 43200 Hz, so the shown and played
        // times see it move as they would with a real output.
        host.time += size / double(kPlayRate);
    }
    return out;
}

Bytes Cat(const Bytes& a, const Bytes& b)
{
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Body bytes as the tape holds them: the data with their ByteSum appended.
Bytes WithSum(const Bytes& data) { return Cat(data, {ByteSum(data.data(), data.size())}); }

Bytes HeaderPart(uint8_t number, const char* name, const Bytes& data)
{
    Bytes out;
    // The header part of a block of this data, with a length field one less than the data's size,
    // as AppendHeaderBlock writes it.
    AppendHeaderBytes(out, MakePtpHeader(number, '?', 0x2401, static_cast<uint16_t>(data.size() - 1), name));
    return out;
}

TEST(TapePlayer, CellsFramesAndSilenceInBothPhases)
{
    TapeBlockList none;
    Host host(none);
    TapePlayer player(host);
    Bytes cell(36);
    // In the normal phase a pilot cell is 18 high samples then 18 low ones, and silence is the low
    // level.
    player.FillPilot(cell.data(), 1);
    EXPECT_EQ(cell, Cat(Bytes(18, 0xDA), Bytes(18, 0x80)));
    EXPECT_EQ(player.Silence(), 0x80);

    Bytes frame(kFrameSamples);
    // EncodeByte returns the place just past its 396-sample frame.
    EXPECT_EQ(player.EncodeByte(frame.data(), 0xA5), frame.data() + 396);
    // start 0, bits 1 0 1 0 0 1 0 1 from bit 0, stop 1 1
    const int cells[11] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1};
    for (int i = 0; i < 11; ++i) {
        const Bytes one = Cat(Bytes(18, 0xDA), Bytes(18, 0x80));
        const Bytes zero = Cat(Bytes(18, 0x80), Bytes(18, 0xDA));
        EXPECT_EQ(Bytes(frame.begin() + 36 * i, frame.begin() + 36 * (i + 1)), cells[i] ? one : zero) << i;
    }

    // Swapping the phase flips every cell and moves silence to the high level.
    player.SetPhaseSwapped(true);
    player.FillPilot(cell.data(), 1);
    EXPECT_EQ(cell, Cat(Bytes(18, 0x80), Bytes(18, 0xDA)));
    EXPECT_EQ(player.Silence(), 0xDA);
}

class PlayerTape : public ::testing::Test {
protected:
    void SetUp() override
    {
        Bytes tape;
        // Three blocks, header FIRST, headless, header LAST; LoadTape must find all three.
        AppendHeaderBlock(tape, 1, "FIRST", first);
        AppendHeadless(tape, headless);
        AppendHeaderBlock(tape, 2, "LAST", last);
        WriteBytes(path, tape);
        blocks = LoadTape(path);
        ASSERT_EQ(blocks.size(), 3u);
    }

    TempDir dir;
    std::string path = dir / "tape.ptp";
    Bytes first = Data(100, 1);
    Bytes headless = Data(50, 2);
    Bytes last = Data(10, 3);
    TapeBlockList blocks;
};

TEST_F(PlayerTape, PlaysBothKindsOfBlockToTheEnd)
{
    // Both phases must give the same runs once ReadSignal is told which phase is used.
    for (bool swapped : {false, true}) {
        Host host(blocks);
        TapePlayer player(host);
        player.SetPhaseSwapped(swapped);
        ASSERT_TRUE(player.PreparePlayBlock(true, true));
        std::vector<int> sizes;
        const Bytes signal = PlayAll(player, host, &sizes);
        bool ok;
        const std::vector<SignalRun> runs = ReadSignal(signal, swapped, ok);
        EXPECT_TRUE(ok);
        // Each 480 after a header is its trailer and the body pilot back to back, 240 + 480 is the
        // trailer before the headless block's pilot, LAST gets 12 full silent buffers of lead-in,
        // and the wrap to block 0 ends the tape with 5.
        const std::vector<SignalRun> expected = {
            Pilot(3360), ByteRun(HeaderPart(1, "FIRST", first)), Pilot(480), ByteRun(WithSum(first)),
            Pilot(240 + 480), ByteRun(headless), Pilot(240), Silence(12 * 8192),
            Pilot(3360), ByteRun(HeaderPart(2, "LAST", last)), Pilot(480), ByteRun(WithSum(last)),
            Pilot(240), Silence(5 * 8192)};
        EXPECT_EQ(runs, expected) << "swapped " << swapped;
        // Only the final call in kStop reaches StopGracefully, once per play.
        EXPECT_EQ(host.stops, 1);
        EXPECT_EQ(host.play, 0) << "the cursor wrapped to the first block";
        // Silence buffers come back full at 8192, which is not a multiple of 36; every other
        // buffer holds whole cells or whole frames.
        for (int size : sizes)
            ASSERT_TRUE(size == 8192 || size % 36 == 0) << size;
        // a full buffer holds 227 cells or 20 frames
        EXPECT_EQ(sizes[0], 227 * 36);
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), 20 * 396), sizes.end());
    }
}

struct AutoStopCase {
    int autoStop;
    int start;
    int cursor;
    int stopsAt;          // the cursor after the stop
    size_t byteRuns;      // two for a header block, one for a headless block
};

class AutoStops : public PlayerTape, public ::testing::WithParamInterface<AutoStopCase> {};

TEST_P(AutoStops, EndThePlayBeforeTheChosenBlock)
{
    const AutoStopCase& c = GetParam();
    Host host(blocks);
    host.autoStop = c.autoStop;
    host.play = c.start;
    host.cursor = c.cursor;
    TapePlayer player(host);
    ASSERT_TRUE(player.PreparePlayBlock(true, true));
    bool ok;
    const std::vector<SignalRun> runs = ReadSignal(PlayAll(player, host), false, ok);
    EXPECT_EQ(host.play, c.stopsAt);
    EXPECT_EQ(host.stops, 1);
    EXPECT_TRUE(ok);
    size_t byteRuns = 0;
    // Header and body bytes are split by pilot cells, so each part counts as its own run.
    for (const SignalRun& run : runs)
        byteRuns += run.kind == SignalRun::kBytes;
    EXPECT_EQ(byteRuns, c.byteRuns);
    ASSERT_FALSE(runs.empty());
    // Every stop ends in the tail's kTailBuffers + 1 = 5 silent buffers.
    EXPECT_EQ(runs.back(), Silence(5 * 8192));
}

// Stop at end from LAST plays it alone and wraps to 0; stop at next header from FIRST plays FIRST
// and the headless block and stops before LAST; stop at cursor 1 ends after FIRST, and at cursor 2
// after the headless block.
INSTANTIATE_TEST_SUITE_P(Table, AutoStops,
                         ::testing::Values(AutoStopCase{TapePlayer::kStopAtEnd, 2, -1, 0, 2},
                                           AutoStopCase{TapePlayer::kStopAtNextHeader, 0, -1, 2, 3},
                                           AutoStopCase{TapePlayer::kStopAtCursor, 0, 1, 1, 2},
                                           AutoStopCase{TapePlayer::kStopAtCursor, 0, 2, 2, 3}));

TEST_F(PlayerTape, EstimatesAndShowsTheTime)
{
    Host host(blocks);
    host.time = 2.0;
    TapePlayer player(host);
    ASSERT_EQ(blocks.front().length, 99);
    // Not the first block: the lead-in adds one second to the 4 of the first.
    ASSERT_TRUE(player.PreparePlayBlock(true, false));
    EXPECT_EQ(player.EstimatedSeconds(), 5) << "after another block";
    ASSERT_TRUE(player.PreparePlayBlock(true, true));
    EXPECT_EQ(player.EstimatedSeconds(), 4);
    Bytes buffer(8192);
    int size = 8192;
    // The first buffer is pilot, so it shows 0:00 of the estimate and starts the counter, taking
    // 2.0 as the block's start.
    ASSERT_TRUE(player.FillBuffer(buffer.data(), size));
    EXPECT_EQ(host.played, "0:00");
    EXPECT_EQ(host.total, "/ 0:04");
    EXPECT_EQ(host.counter, std::vector<bool>{true});
    host.time = 5.9;
    EXPECT_EQ(player.TimePlayedText(), "0:03");
    // 75.5 seconds after the start truncate to 75 and show as 1:15.
    host.time = 2.0 + 75.5;
    EXPECT_EQ(player.TimePlayedText(), "1:15");

    host.play = 1;   // the headless block: 11 x 50 / 1200 + 0.9
    // headerPart true on a headless block still prepares it as headless.
    ASSERT_TRUE(player.PreparePlayBlock(true, false));
    EXPECT_EQ(player.EstimatedSeconds(), 1);
}

// What a save writes is what plays: a repaired block plays its computed sum, a file added as a
// header block its header from the list and the file's bytes with their sum, a PMD tape whose
// last body is cut short the bytes that are there, and a PTP body record of a single byte that
// byte, never the record after it.
TEST_F(PlayerTape, PlaysBlocksAsASaveWritesThem)
{
    // The list grows to seven blocks giving 12 byte records: FIRST 0 and 1, the headless block 2,
    // LAST 3 and 4, the added file 5 and 6, the short PMD block 7 and 8, the one-byte block 9 and
    // 10, and the record after it as a headless block 11.
    TapeBlockList list = LoadTape(path);
    TapeBlock repaired = list.front();
    repaired.repaired = true;
    // The repaired body must end in this bodySum rather than the sum the file holds.
    repaired.bodySum = 0x42;
    list.Set(0, repaired);

    const Bytes plain = Data(30, 9);
    TapeBlock added;
    // The added block's header comes from the list, its body from the file with the sum stored in
    // bodySum.
    static_cast<PtpHeader&>(added) = MakePtpHeader(3, 'P', 0x8000, 29, "PLAIN");
    added.hasHeader = true;
    added.addedFromFile = true;
    added.source = MakeTapeSource(dir / "plain.bin", plain);
    added.bodySum = ByteSum(plain.data(), plain.size());
    list.push_back(added);

    Bytes pmd;
    AppendHeaderBytes(pmd, MakePtpHeader(4, '?', 0, 99, "SHORT"));
    const Bytes cut = Data(40, 4);
    pmd.insert(pmd.end(), cut.begin(), cut.end());
    WriteBytes(dir / "short.pmd", pmd);
    TapeBlockList shortTape = LoadTape(dir / "short.pmd");
    ASSERT_EQ(shortTape.size(), 1u);
    // The header says 99 while the file holds only 40 body bytes, and LoadTape records the shorter
    // length found.
    ASSERT_EQ(shortTape.front().actualLength, 38);
    list.Append(shortTape);

    Bytes ptp;
    AppendHeaderRecord(ptp, MakePtpHeader(5, '?', 0, 99, "ONEBYTE"));
    const Bytes oneByte = {0x77};
    const Bytes after = Data(20, 5);
    AppendPtpRecord(ptp, oneByte.data(), oneByte.size());
    AppendPtpRecord(ptp, after.data(), after.size());
    WriteBytes(dir / "one.ptp", ptp);
    TapeBlockList oneByteTape = LoadTape(dir / "one.ptp");
    ASSERT_EQ(oneByteTape.size(), 2u);
    // The single-byte body record disagrees with its header yet must play as that one byte.
    ASSERT_TRUE(oneByteTape.front().BodyDisagrees());
    list.Append(oneByteTape);

    // Plays the whole list from block 0 with stop at end.
    const Bytes signal = PlayTape(list, false);
    bool ok;
    const std::vector<SignalRun> runs = ReadSignal(signal, false, ok);
    ASSERT_TRUE(ok);
    std::vector<Bytes> records;
    for (const SignalRun& run : runs) {
        if (run.kind == SignalRun::kBytes)
            records.push_back(run.bytes);
    }
    Bytes repairedBody = WithSum(first);
    repairedBody.back() = 0x42;
    Bytes addedHeader;
    AppendHeaderBytes(addedHeader, added);
    ASSERT_EQ(records.size(), 12u);
    EXPECT_EQ(records[1], repairedBody);
    EXPECT_EQ(records[5], addedHeader);
    EXPECT_EQ(records[6], WithSum(plain));
    // The short block's header part still plays whole.
    EXPECT_EQ(records[7].size(), 63u);
    EXPECT_EQ(records[8], cut) << "the short body: the bytes the file holds";
    EXPECT_EQ(records[10], oneByte);
    EXPECT_EQ(records[11], after);
    EXPECT_EQ(runs.back(), Silence(5 * 8192));
}

// A header whose body its source holds only in part is not played: playing stops before it, as
// the body could not follow.
TEST_F(PlayerTape, ABodyCutShortStopsPlayingBeforeItsHeader)
{
    TapeBlockList cut = LoadTape(path);
    TapeBlock longer = cut.front();
    // A length of 500 asks for more body than the source holds, so the header part is refused
    // before any signal.
    longer.length = 500;
    cut.Set(0, longer);
    Host host(cut);
    TapePlayer player(host);
    EXPECT_FALSE(player.PreparePlayBlock(true, true));
    // The host is told the path of the unreadable source exactly once.
    EXPECT_EQ(host.unreadable, std::vector<std::string>{path});
}

}  // namespace
