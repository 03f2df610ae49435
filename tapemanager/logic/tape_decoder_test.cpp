/*
 * Drives the decoder with recordings built by RecordedLine and checks what reaches its sink and
 * what it shows. Decoding feeds each recording in 4096-sample pieces and runs ProcessQueue after
 * every piece, so queued half-periods cross piece boundaries as they do in a live recording. The
 * sink keeps every record with its 16-bit count in front, and counts RecordsChanged calls, which
 * come only when no body is awaited. The cases trace the decoder's constants: the 512-entry pilot,
 * the threshold of entry + 5, the 10-byte least record and the 1090 and 360000 timeouts.
 */
#include "tape_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tape_transfer.h"
#include "tarnwick_test_support.h"
#include "common/test_support.h"

namespace {

using namespace tarnwick_test;

// Keeps each record whole, count included, so the tests compare against PtpRecord of the data; it
// accepts every record, so no failed append is exercised here.
struct Sink : TapeDecoder::Sink {
    bool AppendRecord(const uint8_t* bytes, size_t count) override
    {
        records.emplace_back(bytes, bytes + count);
        return true;
    }
    void RecordsChanged() override { ++changed; }

    std::vector<Bytes> records;
    int changed = 0;
};

struct Decoding {
    // Start puts the decoder in kWaitPilot with load state kWaitPilot, which ShowsItsProgress
    // checks before any sample.
    Decoding() { decoder.Start(); }
    void Feed(const Bytes& samples)
    {
        // ProcessQueue works only while two or more half-periods are queued, so the last one of a
        // piece waits for the next piece, and the last of the recording stays behind.
        for (size_t at = 0; at < samples.size(); at += 4096) {
            const size_t n = std::min<size_t>(4096, samples.size() - at);
            decoder.TakeSamples(samples.data() + at, n);
            decoder.ProcessQueue();
        }
    }
    Sink sink;
    TapeDecoder decoder{sink};
};

// Type '?' and start 2401h are fixed; Info2 shows start and length in hex, so a length of 99 reads
// "2401,0063".
Bytes HeaderRecordBytes(uint16_t length, const char* name = "GAME", uint8_t number = 5)
{
    Bytes out;
    AppendHeaderBytes(out, MakePtpHeader(number, '?', 0x2401, length, name));
    return out;
}

struct PilotCase {
    int halves;
    TapeDecoder::State state;
    TapeDecoder::LoadState shown;
    int threshold;
};

class Pilots : public ::testing::TestWithParam<PilotCase> {};

// Half-periods of 15 samples are queued as 14; a pilot needs 512 of them in a row.
TEST_P(Pilots, NeedFiveHundredAndTwelveShortHalfPeriods)
{
    const PilotCase& c = GetParam();
    Decoding d;
    RecordedLine line;
    line.Level(false, 100);
    for (int i = 0; i < c.halves; ++i)
        line.Level(i % 2 == 0, 15);
    // changes after the last half hand it over, and a gap, which passes for none of them
    line.Level(c.halves % 2 == 0, 40);
    line.Level(c.halves % 2 != 0, 40);
    line.Level(c.halves % 2 == 0, 40);
    // With 512 halves the first 14 starts kCountPilot with 511 to go, and the last sets the
    // threshold to 14 + 5 = 19; the first 40-sample half, queued as 39, is above 2 x 19 and passes
    // as a gap. With 511 halves one count is left, so 39 > 16 sends the decoder back to kWaitPilot
    // with threshold 16.
    d.Feed(line.samples);
    EXPECT_EQ(d.decoder.GetState(), c.state);
    EXPECT_EQ(d.decoder.GetLoadState(), c.shown);
    EXPECT_EQ(d.decoder.Threshold(), c.threshold);
}

INSTANTIATE_TEST_SUITE_P(Table, Pilots,
                         ::testing::Values(PilotCase{511, TapeDecoder::kWaitPilot, TapeDecoder::LoadState::kWaitPilot, 16},
                                           PilotCase{512, TapeDecoder::kWaitFirstStart,
                                                     TapeDecoder::LoadState::kWaitFirstByte, 19}));

TEST(TapeDecoder, TheFirstLongHalfPeriodSetsTheThreshold)
{
    Decoding d;
    RecordedLine line;
    line.Level(false, 100);
    line.Pilot(300);
    line.Level(false, 15);   // the low half of a 0 cell after the low half of a 1: 30 samples
    line.Level(true, 15);
    line.Level(false, 15);
    d.Feed(line.samples);
    EXPECT_EQ(d.decoder.GetState(), TapeDecoder::kBits);
    EXPECT_EQ(d.decoder.GetLoadState(), TapeDecoder::LoadState::kLoading);
    // The pilot leaves last_ at 14 and the 30-sample low run queues as 29, above 19, so the
    // threshold becomes (29 + 14 + 3) / 2 = 23, between a short and a long half-period.
    EXPECT_EQ(d.decoder.Threshold(), (29 + 14 + 3) / 2);
}

struct LengthCase {
    size_t bytes;
    bool kept;
};

class Lengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Lengths, RecordsOfFewerThanTenBytesLeaveNoTrace)
{
    Decoding d;
    RecordedLine line;
    const Bytes data = Data(GetParam().bytes, 7);
    line.Record(data);
    // End's gap ends the record through EndAfterGap: 9 bytes are under kShortestRecord and are
    // dropped with no sink call, while 10 or more are appended and, with no body awaited,
    // RecordsChanged follows once.
    line.End();
    d.Feed(line.samples);
    if (GetParam().kept)
        EXPECT_EQ(d.sink.records, std::vector<Bytes>{PtpRecord(data)});
    else
        EXPECT_TRUE(d.sink.records.empty());
    EXPECT_EQ(d.sink.changed, GetParam().kept ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Lengths, ::testing::Values(LengthCase{9, false}, LengthCase{10, true},
                                                           LengthCase{100, true}));

TEST(TapeDecoder, AHeaderAnnouncesItsBody)
{
    Decoding d;
    RecordedLine line;
    // A length of 99 makes the decoder await 99 + 2 = 101 body bytes, so the 101-byte body ends on
    // its last byte without waiting for a gap.
    const Bytes header = HeaderRecordBytes(99);
    const Bytes body = Data(101, 3);
    line.Record(header);
    // The body follows after a short pilot, fewer half-periods than the byte timeout.
    line.Record(body, 480);
    line.End();
    d.Feed(line.samples);
    EXPECT_EQ(d.sink.records, (std::vector<Bytes>{PtpRecord(header), PtpRecord(body)}));
    EXPECT_EQ(d.decoder.Info(), "05/? GAME    ");
    EXPECT_EQ(d.decoder.Info2(), "2401,0063");
    EXPECT_EQ(d.sink.changed, 1) << "the tape is reloaded once the body is in";
}

TEST(TapeDecoder, AnAnnouncedBodyShorterThanTenBytesIsKept)
{
    Decoding d;
    RecordedLine line;
    // Length 0 makes the decoder await 2 body bytes; the two-byte body ends as announced, so
    // FinishBlock keeps it although it is under 10 bytes.
    const Bytes header = HeaderRecordBytes(0);
    const Bytes body{0x3E, 0x3E};
    line.Record(header);
    line.Record(body, 2000);
    line.End();
    d.Feed(line.samples);
    EXPECT_EQ(d.sink.records, (std::vector<Bytes>{PtpRecord(header), PtpRecord(body)}));
}

TEST(TapeDecoder, ASixtyThreeByteRecordThatIsNoHeaderIsOrdinary)
{
    Decoding d;
    RecordedLine line;
    Bytes notHeader = HeaderRecordBytes(99);
    notHeader.back() ^= 1;   // a wrong header checksum
    const Bytes next = Data(20, 1);
    // With a bad checksum IsHeaderRecord fails, so this record does not end at its 63rd byte but
    // at End's gap; no body is awaited, Info stays empty and each record brings its own
    // RecordsChanged.
    line.Record(notHeader);
    line.End();
    line.Record(next);
    line.End();
    d.Feed(line.samples);
    EXPECT_EQ(d.sink.records, (std::vector<Bytes>{PtpRecord(notHeader), PtpRecord(next)}));
    EXPECT_EQ(d.sink.changed, 2);
    EXPECT_EQ(d.decoder.Info(), "");
}

TEST(TapeDecoder, ZeroBitsTakeTwoShortHalfPeriodsEach)
{
    Decoding d;
    RecordedLine line;
    // In all-zero bytes the bit value never changes between data cells, so kBits reads every data
    // bit as two short half-periods.
    const Bytes zeros(100, 0x00);
    line.Record(zeros);
    line.End();
    d.Feed(line.samples);
    EXPECT_EQ(d.sink.records, std::vector<Bytes>{PtpRecord(zeros)});
}

struct BrokenCase {
    size_t before;
    bool kept;
};

class BrokenFrames : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFrames, EndTheRecordWithTheBrokenByte)
{
    Decoding d;
    RecordedLine line;
    const Bytes data = Data(GetParam().before, 5);
    line.Record(data);
    line.Byte(0xAB, false);
    line.End();
    // A first stop cell read as 0 ends the record: after 10 bytes (count above 9) the broken byte
    // is added, the record is kept and the error is shown; after 9 everything is dropped and the
    // decoder waits for a pilot again.
    d.Feed(line.samples);
    if (GetParam().kept) {
        Bytes withBroken = data;
        withBroken.push_back(0xAB);
        EXPECT_EQ(d.sink.records, std::vector<Bytes>{PtpRecord(withBroken)});
        EXPECT_TRUE(d.decoder.ErrorShown());
    } else {
        EXPECT_TRUE(d.sink.records.empty());
        EXPECT_FALSE(d.decoder.ErrorShown());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenFrames, ::testing::Values(BrokenCase{9, false}, BrokenCase{10, true}));

// Between bytes, 2 + 2 x cells short half-periods come before the next start bit; 1090 end
// the record.
TEST(TapeDecoder, TheByteTimeoutEndsARecord)
{
    // 543 cells give 2 + 1086 = 1088 short half-periods, two under the timeout, so the second data
    // continues the first record; 544 give 1090, which bring timeout_ to 0 and end the first
    // record at 11 bytes.
    for (int cells : {543, 544}) {
        Decoding d;
        RecordedLine line;
        const Bytes first = Data(11, 1);
        const Bytes second = Data(12, 2);
        line.Record(first);
        line.Pilot(cells);
        for (uint8_t b : second)
            line.Byte(b);
        line.End();
        d.Feed(line.samples);
        if (cells == 543) {
            Bytes both = first;
            both.insert(both.end(), second.begin(), second.end());
            EXPECT_EQ(d.sink.records, std::vector<Bytes>{PtpRecord(both)}) << cells;
        } else {
            // the second record has no pilot of its own left: it is lost
            EXPECT_EQ(d.sink.records, std::vector<Bytes>{PtpRecord(first)}) << cells;
        }
    }
}

TEST(TapeDecoder, WaitingForTheFirstByteEndsAfterItsTimeout)
{
    Decoding d;
    RecordedLine line;
    line.Record(HeaderRecordBytes(99));
    ASSERT_TRUE(line.samples.size() > 0);
    d.Feed(line.samples);
    line.samples.clear();
    // After the header, FinishBlock waits for one short half-period, which moves the decoder to
    // kWaitFirstStart with the 360000 first-byte timeout; Info still shows the header.
    line.Pilot(30);
    d.Feed(line.samples);
    EXPECT_EQ(d.decoder.Info(), "05/? GAME    ");
    EXPECT_EQ(d.decoder.GetState(), TapeDecoder::kWaitFirstStart);
    // 360000 short half-periods in all end the wait and clear what the header showed
    line.samples.clear();
    line.Pilot(180000);
    line.Level(true, 15);
    line.Level(false, 15);
    d.Feed(line.samples);
    EXPECT_EQ(d.decoder.Info(), "");
    EXPECT_EQ(d.decoder.Info2(), "");
    // The timeout ends through EndAfterGap with no bytes read: under 10 bytes it clears Info and
    // Info2 and appends nothing, so the header's record stays the only one.
    EXPECT_EQ(d.sink.records.size(), 1u);
}

// A gap (a half-period above twice the threshold) ends a record between bytes; before the
// first byte it is passed over.
TEST(TapeDecoder, AGapEndsARecordButNotTheWaitForABody)
{
    Decoding d;
    RecordedLine line;
    const Bytes header = HeaderRecordBytes(19);
    const Bytes body = Data(21, 6);
    const Bytes headless = Data(30, 8);
    line.Record(header);
    line.Pilot(10);
    // After the header's pilot this 2000-sample gap falls in kWaitFirstStart and is passed over;
    // the body's own short pilot then only counts down the first-byte timeout.
    line.Level(false, 2000);
    line.Record(body, 10);
    line.Record(headless, 100);
    line.Pilot(2);
    // This gap falls in kWaitStart after the headless bytes and ends their record; the two levels
    // after it queue the gap's half-period and one more, so ProcessQueue, which needs two, reaches
    // it.
    line.Level(false, 5000);
    line.Level(true, 100);
    line.Level(false, 100);
    d.Feed(line.samples);
    EXPECT_EQ(d.sink.records, (std::vector<Bytes>{PtpRecord(header), PtpRecord(body), PtpRecord(headless)}));
}

TEST(TapeDecoder, NoiseIsNoPilot)
{
    Decoding d;
    RecordedLine line;
    for (int i = 0; i < 4000; ++i)
        line.Level(i % 2 == 0, 1 + i % 6);
    // Runs of 1 to 6 samples queue as 0 to 5, all under kShortestPilotEntry of 7, so none starts a
    // pilot count.
    d.Feed(line.samples);
    EXPECT_EQ(d.decoder.GetState(), TapeDecoder::kWaitPilot);
}

TEST(TapeDecoder, ShowsItsProgress)
{
    Decoding d;
    EXPECT_EQ(d.decoder.GetLoadState(), TapeDecoder::LoadState::kWaitPilot);
    RecordedLine line;
    line.Record(Data(16, 4));
    line.Level(false, 15);
    line.Level(true, 15);
    d.Feed(line.samples);
    EXPECT_EQ(d.decoder.GetLoadState(), TapeDecoder::LoadState::kLoading);
    EXPECT_TRUE(d.decoder.LoadingShown());
    // BytesLoaded is the count in four hex digits: 16 bytes read show as "0010".
    EXPECT_EQ(d.decoder.BytesLoaded(), "0010");

    // Stop finishes the 16-byte record, which is at least 10 bytes, and resets the shown state and
    // the level.
    d.decoder.Stop();
    EXPECT_EQ(d.sink.records.size(), 1u) << "a record of 10 bytes or more is kept";
    EXPECT_EQ(d.decoder.GetLoadState(), TapeDecoder::LoadState::kIdle);
    EXPECT_FALSE(d.decoder.LoadingShown());
    EXPECT_EQ(d.decoder.BytesLoaded(), "");
    EXPECT_EQ(d.decoder.Level(), 0);
}

TEST(TapeDecoder, TheLevelShowsClipping)
{
    struct {
        uint8_t sample;
        int level;
        bool clipping;
    } cases[] = {{0xFF, 127, true}, {0xFE, 126, false}, {0x01, 127, true}, {0x02, 126, false}, {0x00, 128, true},
                 {0x80, 0, false}};
    for (const auto& c : cases) {
        Decoding d;
        const Bytes samples{0x80, c.sample, 0x90};
        d.decoder.TakeSamples(samples.data(), samples.size());
        // The last sample, 0x90, is 16 above the middle, so the level is never under 16; 0x00
        // gives 128, and only 127 or more counts as clipping.
        EXPECT_EQ(d.decoder.Level(), std::max(c.level, 16)) << int(c.sample);
        EXPECT_EQ(d.decoder.Clipping(), c.clipping) << int(c.sample);
    }
}

TEST(DecodeToTape, AppendsToTheTapeFile)
{
    TempDir dir;
    const std::string tape = dir / "rec.ptp";
    const Bytes old = PtpRecord(Data(12, 1));
    WriteBytes(tape, old);
    RecordedLine line;
    const Bytes data = Data(40, 2);
    line.Record(data);
    line.End();
    // The return counts records: one here for this headless data, where the round trip's four
    // header blocks and a headless one give nine; the file's old record stays in front of it.
    ASSERT_EQ(DecodeToTape(line.samples, tape), 1);
    const std::string file = ReadWholeFile(tape);
    Bytes expected = old;
    const Bytes added = PtpRecord(data);
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(Bytes(file.begin(), file.end()), expected);
}

}  // namespace
