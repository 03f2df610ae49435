#include "IifTape.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "tape_record.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Header = IifTape::HeaderRecord;
using Fast = IifTape::FastLoad;
using By = IifTape::StartedBy;

constexpr int kModel2 = 1;
constexpr int kModelAlfa = 5;
constexpr int kStep = 10;   // cycles a clock call, as an instruction would take
// USART mode: asynchronous, clock x1, 8 data bits, no parity, 2 stop bits
constexpr uint8_t kTapeMode = 0xCD;
constexpr uint8_t kEnableAll = 0x25;   // TxEN, RxE, RTS

// A tape interface with a tape browser and a monitor program around it: the events and sound
// are recorded, and after every clock step the machine's side may run.
class Deck {
public:
    explicit Deck(int version, int model = kModel2) : tape(model, version)
    {
        tape.SetEventCallback(MakeCallback<&Deck::OnEvent>(this));
        tape.SetSoundCallback(MakeCallback<&Deck::OnSound>(this));
    }

    struct Flip {
        bool signal;
        int time;
    };

    IifTape tape;
    std::vector<int> events;   // every code but 4
    int monitorAsks = 0;
    bool monitoring = true;
    bool acceptHeader = true;
    bool acceptBlock = true;
    std::vector<Bytes> recordedBlocks;   // what GetRecordedBlock gave inside each event 6
    std::vector<Bytes> cutBlocks;        // and inside each event 7
    std::function<void()> onPlayed;
    std::vector<Flip> flips;
    int64_t now = 0;

    bool OnEvent(int code)
    {
        if (code == IifTape::kEventMonitor) {
            ++monitorAsks;
            return monitoring;
        }
        events.push_back(code);
        if (code == IifTape::kEventHeaderSaved)
            return acceptHeader;
        if (code == IifTape::kEventBlockSaved || code == IifTape::kEventBlockCut) {
            const uint8_t* buffer = nullptr;
            const int n = tape.GetRecordedBlock(buffer);
            (code == IifTape::kEventBlockSaved ? recordedBlocks : cutBlocks).emplace_back(buffer, buffer + n);
            return acceptBlock;
        }
        if (code == IifTape::kEventPlayed && onPlayed)
            onPlayed();
        return true;
    }

    void OnSound(int source, bool level, int clock)
    {
        EXPECT_EQ(source, IifTape::kSoundSource);
        flips.push_back({level, clock});
    }

    void Program() { Out(0x1D, kTapeMode), Out(0x1D, kEnableAll); }
    void Out(uint8_t port, uint8_t value) { tape.WritePort(port, value, static_cast<int>(now)); }
    uint8_t In(uint8_t port) { return tape.ReadPort(port, static_cast<int>(now)); }

    void Step()
    {
        now += kStep;
        tape.Clock(static_cast<int>(now), kStep);
    }

    // Runs until the event comes or the limit in cycles passes; true when it came.
    bool RunUntil(int code, int64_t limit, const std::function<void()>& machine = {})
    {
        const size_t seen = events.size();
        for (int64_t end = now + limit; now < end;) {
            Step();
            if (machine)
                machine();
            for (size_t i = seen; i < events.size(); ++i) {
                if (events[i] == code)
                    return true;
            }
        }
        return false;
    }

    void Run(int64_t cycles, const std::function<void()>& machine = {})
    {
        for (int64_t end = now + cycles; now < end;) {
            Step();
            if (machine)
                machine();
        }
    }
};

// The levels carried by a phase-modulated signal sampled once a flip: the signal toggles every
// flip while the level holds, and holds for a flip where the level changes. A tape starts with
// its leader, high.
std::vector<bool> Levels(const std::vector<bool>& signal, bool first = true)
{
    std::vector<bool> levels;
    for (size_t i = 0; i < signal.size(); ++i)
        levels.push_back(i == 0 ? first : levels.back() != (signal[i] == signal[i - 1]));
    return levels;
}

std::vector<bool> Signal(const Deck& deck)
{
    std::vector<bool> signal;
    for (const Deck::Flip& f : deck.flips)
        signal.push_back(f.signal);
    return signal;
}

struct Decoded {
    int leader = 0;       // flips high before the first start bit
    int firstStart = 0;   // flips of the first start bit
    Bytes bytes;
    int trailer = 0;      // flips high after the last stop bits
    bool framed = true;   // every bit held two flips, stop bits high
};

// Start bit low, eight data bits least significant first, two flips each, two stop bits high.
// The first byte must have bit 0 set, so that its start bit stands alone.
Decoded Decode(const std::vector<bool>& level)
{
    Decoded d;
    size_t pos = 0;
    while (pos < level.size() && level[pos])
        ++pos;
    d.leader = static_cast<int>(pos);
    while (pos + d.firstStart < level.size() && !level[pos + d.firstStart])
        ++d.firstStart;
    int start = d.firstStart;
    while (pos < level.size() && !level[pos]) {
        pos += start;
        start = 2;
        if (pos + 20 > level.size()) {
            d.framed = false;
            break;
        }
        uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            d.framed &= level[pos + 2 * bit] == level[pos + 2 * bit + 1];
            byte |= static_cast<uint8_t>(level[pos + 2 * bit] << bit);
        }
        d.bytes.push_back(byte);
        pos += 16;
        for (int i = 0; i < 4; ++i)
            d.framed &= level[pos + i];
        pos += 4;
    }
    d.trailer = static_cast<int>(level.size() - pos);
    return d;
}

Bytes HeaderRecordBytes()
{
    Bytes out;
    AppendHeaderBytes(out, MakePtpHeader(1, '?', 0x9000, 4, "HELLO"));
    return out;
}

const Bytes kBody = {0xA5, 0x00, 0xFF, 0x3C, 0x81, 0x5A};

struct PlayCase {
    const char* name;
    int version;
    bool header;
    By first;
    int before;   // cycles run before the block starts, to try both phases
    int pause;    // flips without signal before the leader
    int leader;   // on version 2 a flip longer when it would end on the other phase
    int trailer;
};

class Playing : public ::testing::TestWithParam<PlayCase> {};

TEST_P(Playing, SendsTheBlockAtTheTapeTiming)
{
    const PlayCase& c = GetParam();
    Deck deck(c.version);
    deck.Program();
    deck.Run(c.before);
    const Bytes block = c.header ? HeaderRecordBytes() : kBody;
    const int64_t started = deck.now;

    Bytes received;
    bool receiveError = false;
    std::vector<bool> dsr;   // the DSR line as the machine reads it, once a flip
    auto machine = [&] {
        const uint8_t status = deck.In(0x1D);
        if (deck.flips.size() > dsr.size())
            dsr.push_back(!(status & 0x80));
        if (status & 0x02) {
            received.push_back(deck.In(0x1C));
            receiveError |= (status & 0x38) != 0;
        }
    };
    deck.tape.StartBlock(block.data(), static_cast<int>(block.size()), c.header ? Header::kYes : Header::kNo,
                         Fast::kOff, c.first);
    EXPECT_EQ(deck.tape.GetState(), IifTape::kStatePlaying);
    ASSERT_TRUE(deck.RunUntil(IifTape::kEventPlayed, 20'000'000, machine));
    EXPECT_EQ(deck.events, std::vector<int>{IifTape::kEventPlayed});
    EXPECT_EQ(deck.tape.GetState(), 0);
    EXPECT_EQ(deck.tape.BytesRemaining(), 0);

    // 853 cycles a flip, and the pause before the leader carries no signal
    ASSERT_FALSE(deck.flips.empty());
    EXPECT_EQ((deck.flips.front().time - started + IifTape::kFlipCycles - 1) / IifTape::kFlipCycles, c.pause + 1);
    for (size_t i = 1; i < deck.flips.size(); ++i)
        ASSERT_EQ(deck.flips[i].time - deck.flips[i - 1].time, IifTape::kFlipCycles) << i;
    EXPECT_EQ(deck.monitorAsks, static_cast<int>(deck.flips.size()));

    const Decoded sound = Decode(Levels(Signal(deck)));
    EXPECT_EQ(sound.leader, c.leader);
    EXPECT_EQ(sound.bytes, block);
    EXPECT_TRUE(sound.framed);
    EXPECT_EQ(sound.trailer, c.trailer);

    if (c.version == IifTape::kVersion1) {
        EXPECT_EQ(received, block);
        EXPECT_FALSE(receiveError);
    } else {
        const Decoded line = Decode(Levels(dsr));
        EXPECT_EQ(line.bytes, block);
        EXPECT_EQ(line.leader, c.leader);
        // (the line is forced high at the end of the last stop bit, so its framing is not checked)
        EXPECT_EQ(line.firstStart, 2);
        EXPECT_TRUE(received.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Playing,
    ::testing::Values(PlayCase{"V1Body", IifTape::kVersion1, false, By::kUser, 0, 0, 1200, 480},
                      PlayCase{"V1BodyOtherPhase", IifTape::kVersion1, false, By::kBrowser, 853, 0, 1200, 480},
                      PlayCase{"V2Body", IifTape::kVersion2, false, By::kUser, 0, 0, 1200, 480},
                      PlayCase{"V2BodyOtherPhase", IifTape::kVersion2, false, By::kUser, 853, 0, 1201, 480},
                      PlayCase{"V1HeaderFirst", IifTape::kVersion1, true, By::kUser, 0, 0, 6718, 0},
                      PlayCase{"V1HeaderFollowing", IifTape::kVersion1, true, By::kBrowser, 853, 3598, 6718, 0},
                      PlayCase{"V2HeaderFirst", IifTape::kVersion2, true, By::kUser, 853, 0, 6719, 0},
                      PlayCase{"V2HeaderFollowing", IifTape::kVersion2, true, By::kBrowser, 0, 3598, 6718, 0}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

// A tape gives the same signal each time it plays. The monitor keeps the polarity it measured
// on the leader among its work bytes (in video RAM), which a block it loads may bring back from
// the machine that saved it; so on version 2 every bit cell starts on the same phase, with its
// first half carrying the bit, whenever the block starts.
TEST(Playing, Version2SendsTheSameSignalWheneverItStarts)
{
    std::vector<bool> first;
    for (int before : {0, 300, 853, 1300, 2 * 853, 3 * 853 + 500}) {
        Deck deck(IifTape::kVersion2);
        deck.Program();
        deck.Run(before);
        std::vector<bool> line;   // the DSR line once a flip
        deck.tape.StartBlock(kBody.data(), static_cast<int>(kBody.size()), Header::kNo, Fast::kOff, By::kUser);
        ASSERT_TRUE(deck.RunUntil(IifTape::kEventPlayed, 2'000'000, [&] {
            if (deck.flips.size() > line.size())
                line.push_back(!(deck.In(0x1D) & 0x80));
        }));
        const Decoded decoded = Decode(Levels(line));
        ASSERT_EQ(decoded.bytes, kBody) << before;
        const std::vector<bool> cells(line.begin() + decoded.leader, line.end());
        EXPECT_FALSE(cells[0]) << "the start bit's first half, at " << before;
        EXPECT_TRUE(cells[1]) << before;
        if (first.empty())
            first = cells;
        else
            EXPECT_EQ(cells, first) << before;
    }
}

TEST(Playing, MonitoringOffKeepsTheSignalFromTheSound)
{
    Deck deck(IifTape::kVersion2);
    deck.monitoring = false;
    deck.tape.StartBlock(kBody.data(), 1, Header::kNo, Fast::kOff, By::kUser);
    ASSERT_TRUE(deck.RunUntil(IifTape::kEventPlayed, 3'000'000));
    EXPECT_EQ(deck.monitorAsks, 1200 + 22 + 480);
    EXPECT_TRUE(deck.flips.empty());
}

TEST(Playing, NoDataStopsAtOnce)
{
    Deck deck(IifTape::kVersion1);
    deck.tape.StartBlock(kBody.data(), 6, Header::kNo, Fast::kOff, By::kUser);
    deck.Run(10'000);
    deck.tape.StartBlock(nullptr, 6, Header::kNo, Fast::kOff, By::kUser);
    EXPECT_EQ(deck.tape.GetState(), 0);
    deck.flips.clear();
    deck.tape.StartBlock(kBody.data(), 6, Header::kNo, Fast::kOff, By::kUser);
    deck.tape.StartBlock(kBody.data(), 0, Header::kNo, Fast::kOff, By::kUser);
    EXPECT_EQ(deck.tape.GetState(), 0);
    deck.Run(2'000'000);
    EXPECT_TRUE(deck.events.empty());
    EXPECT_TRUE(deck.flips.empty());
}

TEST(Playing, ResetRaisesEventOneAndLeavesTheTapeToTheBrowser)
{
    Deck deck(IifTape::kVersion1);
    deck.Program();
    deck.tape.StartBlock(kBody.data(), 6, Header::kNo, Fast::kOff, By::kUser);
    deck.Run(100'000);
    deck.tape.Reset();
    EXPECT_EQ(deck.events, std::vector<int>{IifTape::kEventReset});
    EXPECT_EQ(deck.tape.GetState(), IifTape::kStatePlaying);
    EXPECT_EQ(deck.tape.PlayPhase(), IifTape::kPlayLeader);
    EXPECT_EQ(deck.tape.BytesRemaining(), 6);
}

TEST(Playing, RequestsFromAnotherThreadTakeEffectAtTheNextClock)
{
    Deck deck(IifTape::kVersion2);
    std::thread([&] { deck.tape.RequestStartBlock(kBody, Header::kNo, Fast::kOff, By::kUser); }).join();
    EXPECT_EQ(deck.tape.GetState(), 0);
    deck.Step();
    EXPECT_EQ(deck.tape.GetState(), IifTape::kStatePlaying);
    EXPECT_EQ(deck.tape.BytesRemaining(), 6);

    // a stop posted after another start replaces it
    std::thread([&] {
        deck.tape.RequestStartBlock(Bytes{1, 2}, Header::kNo, Fast::kOff, By::kUser);
        deck.tape.RequestStop();
    }).join();
    deck.Step();
    EXPECT_EQ(deck.tape.GetState(), 0);
    deck.Run(3'000'000);
    EXPECT_TRUE(deck.events.empty());
}

// ---- Fast loading ----

TEST(FastLoading, Version1PutsEachByteIntoTheReceiverOnceTheLastWasRead)
{
    Deck deck(IifTape::kVersion1);
    deck.Program();
    deck.tape.StartBlock(kBody.data(), 6, Header::kNo, Fast::kOn, By::kUser);
    deck.Run(IifTape::kFlipCycles);   // the first flip
    ASSERT_TRUE(deck.In(0x1D) & 0x02);
    Bytes received = {deck.In(0x1C)};

    // an unread byte holds the next one back
    deck.Run(int64_t{100} * IifTape::kFlipCycles);
    ASSERT_TRUE(deck.In(0x1D) & 0x02);
    received.push_back(deck.In(0x1C));
    EXPECT_FALSE(deck.In(0x1D) & 0x10) << "overrun";

    ASSERT_TRUE(deck.RunUntil(IifTape::kEventPlayed, 100'000, [&] {
        if (deck.In(0x1D) & 0x02)
            received.push_back(deck.In(0x1C));
    }));
    EXPECT_EQ(received, kBody);
    EXPECT_TRUE(deck.flips.empty()) << "a fast block is not monitored";
}

TEST(FastLoading, Version1GivesUpWaitingForAnUnreadByte)
{
    Deck deck(IifTape::kVersion1);
    deck.Program();
    deck.tape.StartBlock(kBody.data(), 2, Header::kNo, Fast::kOn, By::kUser);
    deck.Run(IifTape::kFlipCycles);
    deck.Run(int64_t{18765} * IifTape::kFlipCycles);
    EXPECT_EQ(deck.tape.BytesRemaining(), 1);
    ASSERT_TRUE(deck.RunUntil(IifTape::kEventPlayed, 2 * IifTape::kFlipCycles));
    EXPECT_TRUE(deck.In(0x1D) & 0x10) << "the second byte overran the first";
    EXPECT_EQ(deck.In(0x1C), kBody[1]);
}

TEST(FastLoading, TrapsTakeTheSameBytesAsPlaying)
{
    // byte by byte on version 2
    Deck bytes(IifTape::kVersion2);
    bytes.tape.StartBlock(kBody.data(), 6, Header::kNo, Fast::kOn, By::kUser);
    Bytes taken;
    uint8_t b = 0;
    while (bytes.tape.FastNextByte(b))
        taken.push_back(b);
    EXPECT_EQ(taken, kBody);
    EXPECT_EQ(bytes.events, std::vector<int>{IifTape::kEventPlayed});

    // whole blocks on both versions, from a fast block or a normal one
    for (int version : {IifTape::kVersion1, IifTape::kVersion2}) {
        for (Fast fast : {Fast::kOn, Fast::kOff}) {
            Deck deck(version);
            deck.tape.StartBlock(kBody.data(), 6, Header::kNo, fast, By::kUser);
            const uint8_t* data = nullptr;
            int length = 0;
            const bool ready = deck.tape.FastGetBlock(data, length);
            // version 2 offers the block only while a fast block waits for the traps
            if (version == IifTape::kVersion2 && fast == Fast::kOff) {
                EXPECT_FALSE(ready);
                EXPECT_EQ(data, nullptr);
                EXPECT_FALSE(deck.tape.FastNextByte(b)) << "no data bits yet";
                continue;
            }
            ASSERT_TRUE(ready) << version;
            EXPECT_EQ(Bytes(data, data + length), kBody);
            deck.tape.FastEndBlock(length);
            EXPECT_EQ(deck.events, std::vector<int>{IifTape::kEventPlayed});
            EXPECT_EQ(deck.tape.GetState(), 0);
        }
    }
}

TEST(FastLoading, Version2PlaysOnAtNormalSpeedWhenTheTrapsStop)
{
    Deck deck(IifTape::kVersion2);
    deck.tape.StartBlock(kBody.data(), 6, Header::kNo, Fast::kOn, By::kUser);
    const uint8_t* data = nullptr;
    int length = 0;
    ASSERT_TRUE(deck.tape.FastGetBlock(data, length));
    deck.tape.FastEndBlock(2);
    EXPECT_EQ(deck.tape.BytesRemaining(), 4);
    ASSERT_TRUE(deck.RunUntil(IifTape::kEventPlayed, 5'000'000));
    // 2400 flips of waiting, then a start bit straight away
    ASSERT_FALSE(deck.flips.empty());
    const Decoded rest = Decode(Levels(Signal(deck), false));
    EXPECT_EQ(rest.leader, 0);
    EXPECT_EQ(rest.bytes, Bytes(kBody.begin() + 2, kBody.end()));
    EXPECT_EQ(rest.trailer, 480);
}

// ---- Recording ----

// The monitor's side of saving: each byte is written once the transmitter takes it.
void Save(Deck& deck, const Bytes& bytes)
{
    for (uint8_t b : bytes) {
        while (!(deck.In(0x1D) & 0x01))
            deck.Step();
        deck.Out(0x1C, b);
    }
}

// The same bytes written at once, as the recognition sees every write.
void Pour(Deck& deck, const Bytes& bytes)
{
    for (uint8_t b : bytes)
        deck.Out(0x1C, b);
}

Bytes SavedBlock(uint16_t length)
{
    Bytes out;
    AppendHeaderBytes(out, MakePtpHeader(2, '?', 0x8000, length, "SAVED"));
    for (int i = 0; i <= length; ++i)
        out.push_back(static_cast<uint8_t>(i * 3));
    out.push_back(ByteSum(out.data() + 63, length + 1u));
    return out;
}

Bytes AsPtp(const Bytes& block)
{
    Bytes out;
    AppendPtpRecord(out, block.data(), 63);
    AppendPtpRecord(out, block.data() + 63, block.size() - 63);
    return out;
}

TEST(Recording, ASavedBlockComesBackAsItsPtpRecords)
{
    Deck deck(IifTape::kVersion1);
    deck.Program();
    const Bytes block = SavedBlock(4);
    Save(deck, Bytes(block.begin(), block.begin() + 15));
    EXPECT_EQ(deck.tape.GetState(), 0) << "no block before the whole run of FFh";
    Save(deck, Bytes(block.begin() + 15, block.begin() + 20));
    EXPECT_EQ(deck.tape.GetState(), IifTape::kStateRecognising);
    Save(deck, Bytes(block.begin() + 20, block.end()));
    ASSERT_EQ(deck.events, (std::vector<int>{IifTape::kEventHeaderSaved, IifTape::kEventBlockSaved}));
    EXPECT_EQ(deck.recordedBlocks.front(), AsPtp(block));

    // nothing follows: the recognition starts afresh, the transmitter back at its own pace
    deck.Run(int64_t{4800} * IifTape::kFlipCycles);
    EXPECT_EQ(deck.tape.GetState(), 0);
    deck.Out(0x1C, 0xFF);
    EXPECT_FALSE(deck.In(0x1D) & 0x01);
}

TEST(Recording, DataFollowingABlockIsAHeadlessBlock)
{
    Deck deck(IifTape::kVersion1);
    deck.Program();
    Save(deck, SavedBlock(0));
    deck.Run(int64_t{1000} * IifTape::kFlipCycles);
    Save(deck, {0x11, 0x22, 0x33});
    deck.Run(int64_t{479} * IifTape::kFlipCycles);
    ASSERT_EQ(deck.recordedBlocks.size(), 1u);
    deck.Run(IifTape::kFlipCycles);
    ASSERT_EQ(deck.recordedBlocks.size(), 2u);
    EXPECT_EQ(deck.recordedBlocks.back(), (Bytes{3, 0, 0x11, 0x22, 0x33}));

    // another headless block may follow within 4320 flips; then the recognition restarts
    EXPECT_EQ(deck.tape.GetState(), IifTape::kStateRecognising);
    deck.Run(int64_t{4320} * IifTape::kFlipCycles);
    EXPECT_EQ(deck.tape.GetState(), 0);
    EXPECT_EQ(deck.recordedBlocks.size(), 2u);
}

struct RecognitionCase {
    const char* name;
    Bytes saved;
    bool acceptHeader;
    bool acceptBlock;
    std::vector<int> want;
};

class Recognition : public ::testing::TestWithParam<RecognitionCase> {};

TEST_P(Recognition, FindsOnlyWholeBlocks)
{
    const RecognitionCase& c = GetParam();
    Deck deck(IifTape::kVersion2);
    deck.Program();
    deck.acceptHeader = c.acceptHeader;
    deck.acceptBlock = c.acceptBlock;
    Pour(deck, c.saved);
    EXPECT_EQ(deck.events, c.want);
    // a save not recorded leaves nothing to collect after it
    if (c.want.size() != 2) {
        Pour(deck, {1, 2, 3});
        deck.Run(int64_t{IifTape::kSilenceLimit} * IifTape::kFlipCycles);
        EXPECT_EQ(deck.events, c.want);
        EXPECT_EQ(deck.tape.GetState(), 0);
    }
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes WithByte(Bytes b, size_t at, uint8_t value)
{
    b[at] = value;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Recognition,
    ::testing::Values(
        RecognitionCase{"WholeBlock", SavedBlock(7), true, true, {5, 6}},
        RecognitionCase{"SeventeenLeadingFF", Cat({Bytes{0xFF}, SavedBlock(7)}), true, true, {5, 6}},
        RecognitionCase{"OtherByteAmongTheFF", WithByte(SavedBlock(7), 9, 0xFE), true, true, {}},
        RecognitionCase{"OtherByteAmongThe55", WithByte(SavedBlock(7), 40, 0x54), true, true, {}},
        RecognitionCase{"LeaderAfterNoise", Cat({Bytes{0x12, 0xFF, 0x00}, SavedBlock(7)}), true, true, {5, 6}},
        RecognitionCase{"HeaderRefused", SavedBlock(7), false, true, {5}},
        RecognitionCase{"BlockRefused", SavedBlock(7), true, false, {5, 6}},
        // a body of data and sum that fills the longest tape record
        RecognitionCase{"LongestBodyFits", SavedBlock(65533), true, true, {5, 6}}),
    [](const ::testing::TestParamInfo<RecognitionCase>& info) { return std::string(info.param.name); });

// A save cut short, or refused, never reaches into the next one, which is recognised whole; one
// cut in its body is told with its header record and the body bytes that came. What the machine
// still sends of a save that a block cut leaves the transmitter at once while the block plays.
enum class Cut { kNone, kReset, kPlay, kSilence };

struct CutCase {
    const char* name;
    Bytes saved;         // what the machine saves before the cut
    bool acceptHeader;
    Cut cut;
    std::vector<int> want;   // the events until the next save
    int cutBody;             // the body bytes of the block told cut; -1 none
    int pause;               // flips of silence before the next save
    Bytes rest = {};         // what the machine goes on saving after the cut
};

class ACutSave : public ::testing::TestWithParam<CutCase> {};

TEST_P(ACutSave, LeavesTheNextSaveWhole)
{
    const CutCase& c = GetParam();
    Deck deck(IifTape::kVersion1);
    deck.Program();
    deck.acceptHeader = c.acceptHeader;
    Save(deck, c.saved);
    switch (c.cut) {
    case Cut::kNone:
        break;
    case Cut::kReset:
        deck.tape.Reset();
        deck.Program();   // as the monitor does after a reset
        break;
    case Cut::kPlay: {
        deck.tape.RequestStartBlock(kBody, Header::kNo, Fast::kOff, By::kUser);
        deck.Step();
        const int64_t cut = deck.now;
        Save(deck, c.rest);
        // a byte takes 11 bits of two flips at the tape's pace; one may still be under way
        EXPECT_LT(deck.now - cut, 2 * 22 * IifTape::kFlipCycles) << "the rest went at the tape's pace";
        ASSERT_TRUE(deck.RunUntil(IifTape::kEventPlayed, int64_t{3000} * IifTape::kFlipCycles));
        break;
    }
    case Cut::kSilence:
        deck.Run(int64_t{IifTape::kSilenceLimit - 1} * IifTape::kFlipCycles - 2 * kStep);
        EXPECT_TRUE(deck.cutBlocks.empty()) << "cut before the silence limit";
        deck.Run(2 * IifTape::kFlipCycles);
        break;
    }
    EXPECT_EQ(deck.events, c.want);
    if (c.cutBody >= 0) {
        ASSERT_EQ(deck.cutBlocks.size(), 1u);
        Bytes want;
        AppendPtpRecord(want, c.saved.data(), 63);
        AppendPtpRecord(want, c.saved.data() + 63, static_cast<size_t>(c.cutBody));
        EXPECT_EQ(deck.cutBlocks[0], want);
    } else {
        EXPECT_TRUE(deck.cutBlocks.empty());
    }

    deck.Run(int64_t{c.pause} * IifTape::kFlipCycles);
    deck.events.clear();
    deck.acceptHeader = true;
    const Bytes next = SavedBlock(2);
    Save(deck, next);
    EXPECT_EQ(deck.events, (std::vector<int>{IifTape::kEventHeaderSaved, IifTape::kEventBlockSaved}));
    ASSERT_FALSE(deck.recordedBlocks.empty());
    EXPECT_EQ(deck.recordedBlocks.back(), AsPtp(next));
}

Bytes Head(const Bytes& bytes, size_t count) { return Bytes(bytes.begin(), bytes.begin() + count); }
Bytes Tail(const Bytes& bytes, size_t from) { return Bytes(bytes.begin() + from, bytes.end()); }

// A saved block of these data bytes and their sum.
Bytes SavedBlockOf(const Bytes& data)
{
    Bytes out;
    AppendHeaderBytes(out, MakePtpHeader(3, '?', 0x8000, static_cast<uint16_t>(data.size() - 1), "DATA"));
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(ByteSum(data.data(), data.size()));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ACutSave,
    ::testing::Values(
        CutCase{"ResetInTheLeadIn", Head(SavedBlock(7), 20), true, Cut::kReset, {1}, -1, 0},
        CutCase{"ResetInTheHeader", Head(SavedBlock(7), 60), true, Cut::kReset, {1}, -1, 0},
        CutCase{"ResetRightAfterTheHeader", Head(SavedBlock(7), 63), true, Cut::kReset, {5, 7, 1}, 0, 0},
        CutCase{"ResetInTheBody", Head(SavedBlock(7), 66), true, Cut::kReset, {5, 7, 1}, 3, 0},
        CutCase{"PlayStartingInTheLeadIn", Head(SavedBlock(7), 20), true, Cut::kPlay, {2}, -1,
                IifTape::kSilenceLimit, Tail(SavedBlock(7), 20)},
        CutCase{"PlayStartingInTheBody", Head(SavedBlock(7), 66), true, Cut::kPlay, {5, 7, 2}, 3,
                IifTape::kSilenceLimit, Tail(SavedBlock(7), 66)},
        CutCase{"PlayStartingInHeadlessData", Cat({SavedBlock(1), Bytes{0x11, 0x22}}), true, Cut::kPlay, {5, 6, 6, 2},
                -1, IifTape::kSilenceLimit, SavedBlock(2)},
        CutCase{"SilenceInTheBody", Head(SavedBlock(7), 66), true, Cut::kSilence, {5, 7}, 3, 0},
        CutCase{"SilenceInTheLeadIn", Head(SavedBlock(7), 40), true, Cut::kSilence, {}, -1, 0},
        // the rest of a refused save is dropped until a silence: a body of FFh with their sum FFh,
        // or one that holds a whole saved block
        CutCase{"RefusedHeaderThenABodyOfFF", SavedBlockOf(Bytes(257, 0xFF)), false, Cut::kNone, {5}, -1,
                IifTape::kSilenceLimit},
        CutCase{"RefusedHeaderThenABodyHoldingABlock", SavedBlockOf(SavedBlock(2)), false, Cut::kNone, {5}, -1,
                IifTape::kSilenceLimit},
        // a body of 65534 data bytes and their sum: one more than a tape record holds, kept up to
        // that and told cut, the rest dropped
        CutCase{"ABodyPastTheLongestRecord", SavedBlock(65534), true, Cut::kNone, {5, 7}, 65535,
                IifTape::kSilenceLimit},
        // the FFh that breaks the run of 00h begins the next save's lead-in
        CutCase{"AByteBreakingTheLeadInIsLookedAtAgain", Cat({Bytes(16, 0xFF), Bytes(5, 0x00)}), true, Cut::kNone, {},
                -1, 0}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(Recording, AFullBufferClosesTheHeadlessBlock)
{
    Deck deck(IifTape::kVersion2);
    deck.Program();
    Pour(deck, SavedBlock(0));
    Bytes data(IifTape::kHeadlessEnd - 2 + 1, 0xEE);
    Pour(deck, data);
    ASSERT_EQ(deck.recordedBlocks.size(), 2u);
    const Bytes& headless = deck.recordedBlocks.back();
    ASSERT_EQ(headless.size(), static_cast<size_t>(IifTape::kHeadlessEnd));
    EXPECT_EQ(headless[0] | (headless[1] << 8), IifTape::kHeadlessEnd - 2);
    // the byte after it starts the next headless block
    deck.Run(int64_t{480} * IifTape::kFlipCycles);
    ASSERT_EQ(deck.recordedBlocks.size(), 3u);
    EXPECT_EQ(deck.recordedBlocks.back(), (Bytes{1, 0, 0xEE}));
}

TEST(Recording, NoRecognitionWhileABlockPlays)
{
    Deck deck(IifTape::kVersion2);
    deck.Program();
    deck.tape.StartBlock(kBody.data(), 6, Header::kNo, Fast::kOff, By::kUser);
    Pour(deck, SavedBlock(3));
    EXPECT_TRUE(deck.events.empty());
}

// ---- Ports ----

struct PortCase {
    const char* name;
    int model;
    uint8_t data, control, foreign;
};

class Ports : public ::testing::TestWithParam<PortCase> {};

TEST_P(Ports, DecodeTheUsartAndItsMirrors)
{
    const PortCase& c = GetParam();
    Deck deck(IifTape::kVersion1, c.model);
    EXPECT_EQ(deck.tape.GetType(), kDeviceTape);
    deck.Out(c.foreign, kTapeMode);
    deck.Out(c.control | 2, kTapeMode);   // the mirror writes the mode word
    deck.Out(c.control, kEnableAll);
    EXPECT_EQ(deck.In(c.control), 0x05);
    EXPECT_EQ(deck.In(c.control | 2), 0x05);
    EXPECT_EQ(deck.In(c.foreign), 0xFF);
    EXPECT_EQ(deck.In(c.data), 0xFF);   // nothing received

    // RTS drives CTS
    uint8_t record[ChipUSART8251::kExtendedStateSize];
    deck.tape.SaveState(record, true);
    EXPECT_EQ(record[5], 0) << "CTS low with RTS on";
    deck.Out(c.control, 0x05);
    deck.tape.SaveState(record, true);
    EXPECT_EQ(record[5], 1) << "CTS high with RTS off";

    for (int i = 0; i < 16; ++i)
        deck.Out(c.data | 2, 0xFF);
    EXPECT_EQ(deck.tape.GetState(), IifTape::kStateRecognising);
}

INSTANTIATE_TEST_SUITE_P(Table, Ports,
                         ::testing::Values(PortCase{"Pmd85", kModel2, 0x1C, 0x1D, 0xF1},
                                           PortCase{"Alfa", kModelAlfa, 0xF0, 0xF1, 0x1D},
                                           PortCase{"Alfa2", 6, 0xF0, 0xF1, 0x1D},
                                           PortCase{"Consul", 7, 0x1C, 0x1D, 0xF1}),
                         [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

}  // namespace
