#include "Recording.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChipCpu8080.h"
#include "Cpu8080TestSupport.h"
#include "Snapshot.h"
#include "common/writer_suite.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& p, const Bytes& b)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// --- a small machine whose program reads a port and lets the bytes steer its timing ------------

// Each read gives the next number of a sequence that depends on the seed.
class InputPort : public PeripheralDevice {
public:
    explicit InputPort(uint32_t seed) : state(seed) {}
    void WritePort(uint8_t, uint8_t, int) override {}
    uint8_t ReadPort(uint8_t, int) override
    {
        state = state * 1103515245u + 12345u;
        return uint8_t(state >> 16);
    }
    int GetType() const override { return 100; }
    uint32_t state;
};

// Passes everything to the recording and notes each byte the processor takes, with the running
// cycle count at which it is taken.
class LoggingRecorder : public CpuRecorder {
public:
    LoggingRecorder(Recording& r, const ChipCpu8080& c) : rec(r), cpu(c) {}
    bool IsRecording() const override { return rec.IsRecording(); }
    bool IsPlaying() const override { return rec.IsPlaying(); }
    void CountInstruction() override { rec.CountInstruction(); }
    void CountCycles(int cycles) override { rec.CountCycles(cycles); }
    void RecordEvent(uint8_t value) override
    {
        log.emplace_back(cpu.totalCycles, value);
        rec.RecordEvent(value);
    }
    uint8_t ReadPlaybackEvent() override
    {
        uint8_t v = rec.ReadPlaybackEvent();
        if (rec.IsPlaying())
            log.emplace_back(cpu.totalCycles, v);
        return v;
    }
    void AdvancePlaybackClock(int cycles) override { rec.AdvancePlaybackClock(cycles); }

    Recording& rec;
    const ChipCpu8080& cpu;
    std::vector<std::pair<int, uint8_t>> log;
};

struct Machine {
    explicit Machine(uint32_t seed) : port(seed)
    {
        // 0000 LXI H,4000h / 0003 IN 10h / MOV M,A / INX H / ANI 1 / JZ 000Eh / NOP / NOP /
        // 000E JMP 0003h: bytes go to 4000h on, odd bytes take two NOPs longer.
        memory.Put(0x0000, {0x21, 0x00, 0x40, 0xDB, 0x10, 0x77, 0x23, 0xE6, 0x01, 0xCA, 0x0E, 0x00, 0x00, 0x00,
                            0xC3, 0x03, 0x00});
        cpu.AddIoDevice(0x10, 0xFF, &port, false);
    }
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            cpu.Execute();
    }
    bool Save(const std::string& path)
    {
        SnapshotSource s;
        s.processor = &cpu;
        s.model = 0;
        return SaveSnapshot(path, 0, s) > 0;
    }
    bool Restore(Recording& rec, const std::string& name, uint32_t dataOffset)
    {
        uint8_t header[kSnapshotHeaderV2] = {};
        int status = dataOffset ? ReadSnapshot(rec.File(), dataOffset, header, nullptr, nullptr, &memory)
                                : ReadSnapshotFile(name, 0, header, nullptr, nullptr, &memory);
        if (status != kSnapOk)
            return false;
        cpu.LoadState(header + kSnapCpu);
        return true;
    }

    FlatMemory memory;
    ChipCpu8080 cpu{memory};
    InputPort port;
};

// --- PRC files made byte by byte -----------------------------------------------------------------

// A stand-in machine's snapshot, a version-1 header alone: enough for a recording, which only
// copies it and reads its header.
constexpr size_t kFakeSnapshot = 56;

Bytes FakeSnapshotBytes()
{
    Bytes b{'P', 'S', 'N', 1, 56};
    b.resize(kFakeSnapshot);
    return b;
}

Bytes Packed(const Bytes& events)
{
    uLongf size = compressBound(uLong(events.size()));
    Bytes out(size);
    compress(out.data(), &size, events.data(), uLong(events.size()));
    out.resize(size);
    return out;
}

void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// unpacked and packed lengths as stored may be overridden to describe damaged chunks
Bytes ChunkV2(const Bytes& events, uint32_t clocks = 1000, int64_t unpacked = -1, int64_t packedLength = -1,
              const Bytes* body = nullptr)
{
    Bytes p = body ? *body : Packed(events);
    Bytes c;
    Put32(c, 10);
    Put32(c, clocks);
    Put32(c, unpacked < 0 ? uint32_t(events.size()) : uint32_t(unpacked));
    Put32(c, packedLength < 0 ? uint32_t(p.size()) : uint32_t(packedLength));
    c.insert(c.end(), p.begin(), p.end());
    return c;
}

Bytes ChunkV1(const Bytes& events, int64_t packedLength = -1)
{
    Bytes p = Packed(events);
    Bytes c;
    Put16(c, 10);
    Put16(c, uint32_t(events.size()));
    Put16(c, packedLength < 0 ? uint32_t(p.size()) : uint32_t(packedLength));
    c.insert(c.end(), p.begin(), p.end());
    return c;
}

class PrcBuilder {
public:
    explicit PrcBuilder(uint8_t version = 2, const char* magic = "PRC")
    {
        bytes.assign(magic, magic + 3);
        bytes.push_back(version);
    }
    PrcBuilder& Block(uint8_t type, const Bytes& body, int64_t length = -1)
    {
        bytes.push_back(type);
        Put32(bytes, length < 0 ? uint32_t(body.size() + 5) : uint32_t(length));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
    PrcBuilder& Embedded() { return Block(0x10, FakeSnapshotBytes()); }
    PrcBuilder& Named(const std::string& name)
    {
        Bytes b(name.begin(), name.end());
        b.push_back(0);
        return Block(0x11, b);
    }
    PrcBuilder& Events(std::initializer_list<Bytes> chunks, int64_t count = -1)
    {
        Bytes b;
        Put32(b, count < 0 ? uint32_t(chunks.size()) : uint32_t(count));
        for (const auto& c : chunks)
            b.insert(b.end(), c.begin(), c.end());
        return Block(0x81, b);
    }
    // An event block of the count whose body holds these bytes after it.
    PrcBuilder& EventBody(uint32_t count, std::initializer_list<Bytes> parts)
    {
        Bytes b;
        Put32(b, count);
        for (const auto& p : parts)
            b.insert(b.end(), p.begin(), p.end());
        return Block(0x81, b);
    }
    PrcBuilder& Raw(const Bytes& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Bytes bytes;
};

// Plays a recording to its end; the bytes it gave, at most limit of them.
Bytes PlayAll(Recording& r, size_t limit = 1 << 20)
{
    Bytes got;
    while (r.IsPlaying() && got.size() < limit) {
        uint8_t v = r.ReadPlaybackEvent();
        if (r.IsPlaying())
            got.push_back(v);
    }
    return got;
}

Bytes Sequence(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (auto& v : b) {
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t(seed >> 24);
    }
    return b;
}

// A snapshot file of a stand-in machine: enough for the recording, which only copies it.
std::string FakeSnapshot(const TempDir& dir, const std::string& name)
{
    std::string path = dir / name;
    WriteAll(path, FakeSnapshotBytes());
    return path;
}

}  // namespace

// --- recording, bookmarks, roll-back and playback on the processor --------------------------------

TEST(Recording, ReplaysTheSameInputBytesAtTheSameCycles)
{
    TempDir dir;
    const std::string prc = dir / "run.prc";
    Machine a(1);
    Recording rec(prc, Recording::kRecordNew);
    ASSERT_EQ(rec.Mode(), Recording::kRecordNew);
    LoggingRecorder logA(rec, a.cpu);

    ASSERT_TRUE(a.Save(rec.SnapshotFileName()));
    ASSERT_TRUE(rec.WriteStartSnapshot(rec.SnapshotFileName(), true, true));
    EXPECT_FALSE(fs::exists(dir / "run.prc-0.psn"));
    a.cpu.SetRecorder(&logA);
    a.Run(3000);
    const auto firstPart = logA.log;
    const int32_t bookmarkCycles = a.cpu.totalCycles;

    // a bookmark kept as a file beside the recording
    const std::string bookmark = rec.SnapshotFileName();
    EXPECT_EQ(bookmark, prc + "-1.psn");
    ASSERT_TRUE(a.Save(bookmark));
    ASSERT_TRUE(rec.WriteStartSnapshot(bookmark, false, false));
    EXPECT_EQ(rec.BookmarkCount(), 2);

    // events after the bookmark, then rolled back
    a.Run(2000);
    uint32_t offset = 99;
    bool removed = true;
    std::string back = rec.RollBack(&offset, &removed);
    EXPECT_EQ(back, bookmark);
    EXPECT_EQ(offset, 0u);
    EXPECT_FALSE(removed);
    ASSERT_TRUE(a.Restore(rec, back, offset));
    a.cpu.totalCycles = bookmarkCycles;

    // the machine goes on with other input
    logA.log.clear();
    a.port.state = 777;
    a.Run(2500);
    const auto lastPart = logA.log;
    a.cpu.SetRecorder(nullptr);
    rec.Close();
    EXPECT_EQ(rec.Mode(), Recording::kIdle);

    Machine b(0);
    Recording play(prc, Recording::kPlay);
    ASSERT_EQ(play.Mode(), Recording::kPlay) << play.ErrorCode();
    EXPECT_EQ(play.BookmarkCount(), 2);
    uint32_t start = 0;
    std::string first = play.GetSnapshotName(0, &start);
    EXPECT_EQ(first, prc);
    EXPECT_EQ(start, 9u);
    ASSERT_TRUE(b.Restore(play, first, start));
    LoggingRecorder logB(play, b.cpu);
    b.cpu.SetRecorder(&logB);
    b.port.state = 0;
    b.Run(6000);

    auto expected = firstPart;
    expected.insert(expected.end(), lastPart.begin(), lastPart.end());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(logB.log, expected);
    EXPECT_EQ(play.Mode(), Recording::kIdle);

    // the IN that meets the end gets FFh; the ones after it read the port again
    uint8_t stored[3];
    b.memory.ReadBlock(stored, 0x4000 + int(expected.size()), 3);
    InputPort fresh(0);
    EXPECT_EQ(stored[0], 0xFF);
    EXPECT_EQ(stored[1], fresh.ReadPort(0x10, 0));
    EXPECT_EQ(stored[2], fresh.ReadPort(0x10, 0));
}

TEST(Recording, StoppingWritesOneClosedBlockWithItsPartialChunk)
{
    TempDir dir;
    const std::string prc = dir / "short.prc";
    {
        Recording rec(prc, Recording::kRecordNew);
        ASSERT_TRUE(rec.WriteStartSnapshot(FakeSnapshot(dir, "s.psn"), true, false));
        EXPECT_TRUE(fs::exists(dir / "s.psn"));
        for (int i = 0; i < 100; ++i) {
            rec.CountInstruction();
            rec.CountCycles(7);
            rec.RecordEvent(uint8_t(i));
        }
        rec.Close();
    }
    Bytes f = ReadAll(prc);
    const size_t start = 4 + 5 + kFakeSnapshot;   // the end of the start snapshot
    ASSERT_GE(f.size(), start + 9 + 16);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{'P', 'R', 'C', 2}));
    EXPECT_EQ(f[4], 0x10);
    EXPECT_EQ(Le32(&f[5]), 5 + kFakeSnapshot);
    const uint8_t* block = &f[start];
    EXPECT_EQ(block[0], 0x81);
    EXPECT_EQ(Le32(block + 1), f.size() - start);
    EXPECT_EQ(Le32(block + 5), 1u);
    EXPECT_EQ(Le32(block + 9), 100u);       // instructions
    EXPECT_EQ(Le32(block + 13), 700u);      // clocks
    EXPECT_EQ(Le32(block + 17), 100u);      // unpacked
    EXPECT_EQ(Le32(block + 21), f.size() - start - 25);

    Recording play(prc, Recording::kPlay);
    Bytes want(100);
    for (int i = 0; i < 100; ++i)
        want[i] = uint8_t(i);
    EXPECT_EQ(PlayAll(play), want);
}

TEST(Recording, LongRecordingSpansSeveralChunksOfOneBlock)
{
    TempDir dir;
    const std::string prc = dir / "long.prc";
    const Bytes events = Sequence(2 * Recording::kMaxChunkEvents + 9000, 5);
    {
        Recording rec(prc, Recording::kRecordNew);
        ASSERT_TRUE(rec.WriteStartSnapshot(FakeSnapshot(dir, "s.psn"), true, true));
        for (uint8_t e : events)
            rec.RecordEvent(e);
        rec.Close();
        ASSERT_EQ(rec.Blocks().size(), 2u);
        EXPECT_EQ(rec.Blocks()[1].length, fs::file_size(prc) - rec.Blocks()[1].offset);
    }
    Bytes f = ReadAll(prc);
    EXPECT_EQ(Le32(&f[4 + 5 + kFakeSnapshot + 5]), 3u);
    Recording play(prc, Recording::kPlay);
    EXPECT_EQ(PlayAll(play), events);
    EXPECT_EQ(play.Mode(), Recording::kIdle);
}

// A new recording is made aside and takes its file's name only with its first start snapshot:
// one that ends before then, however it ends, leaves the name as it was (an old recording there
// the same file with its bytes, a free name free) and nothing beside it. The start snapshot then
// puts the new recording in the old one's place.
struct UnstartedCase {
    const char* what;
    bool oldRecording;   // the name holds a recording made before
    void (*end)(std::unique_ptr<Recording>& recording);
};

class UnstartedRecording : public ::testing::TestWithParam<UnstartedCase> {};

TEST_P(UnstartedRecording, LeavesTheNameAsItWasUntilItsStartSnapshot)
{
    TempDir dir;
    const std::string prc = dir / "r.prc";
    const std::string snapshot = FakeSnapshot(dir, "s.psn");
    if (GetParam().oldRecording)
        WriteAll(prc, PrcBuilder().Embedded().Events({ChunkV2({1, 2, 3})}).bytes);
    const auto namesIn = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto names = namesIn();
    const Bytes old = ReadAll(prc);
    struct stat before {};
    ::lstat(prc.c_str(), &before);
    const auto asItWas = [&] {
        struct stat now {};
        EXPECT_EQ(::lstat(prc.c_str(), &now) == 0, GetParam().oldRecording);
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_EQ(ReadAll(prc), old);
    };

    auto unstarted = std::make_unique<Recording>(prc, Recording::kRecordNew);
    ASSERT_EQ(unstarted->Mode(), Recording::kRecordNew);
    for (uint8_t e : Sequence(70000, 4))
        unstarted->RecordEvent(e);
    unstarted->FlushChunk(true);
    asItWas();
    GetParam().end(unstarted);
    unstarted.reset();
    asItWas();
    EXPECT_EQ(namesIn(), names);

    Recording rec(prc, Recording::kRecordNew);
    ASSERT_TRUE(rec.WriteStartSnapshot(snapshot, true, false));
    const Bytes started = ReadAll(prc);
    EXPECT_EQ(Bytes(started.begin(), started.begin() + 9), (Bytes{'P', 'R', 'C', 2, 0x10, 5 + kFakeSnapshot, 0, 0, 0}));
    EXPECT_EQ(Bytes(started.begin() + 9, started.end()), ReadAll(snapshot));
    rec.RecordEvent(42);
    rec.Close();
    Recording play(prc, Recording::kPlay);
    EXPECT_EQ(PlayAll(play), Bytes{42});
}

INSTANTIATE_TEST_SUITE_P(Table, UnstartedRecording, ::testing::Values(
    UnstartedCase{"DroppedOnAFreeName", false, [](std::unique_ptr<Recording>&) {}},
    UnstartedCase{"DroppedOverAnOldRecording", true, [](std::unique_ptr<Recording>&) {}},
    UnstartedCase{"ClosedOverAnOldRecording", true, [](std::unique_ptr<Recording>& r) { r->Close(); }},
    UnstartedCase{"BookmarksRemovedOnAFreeName", false, [](std::unique_ptr<Recording>& r) { r->RemoveBookmarks(); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Recording, StartSnapshotWithoutEventsBeforeItIsRefused)
{
    TempDir dir;
    Recording rec(dir / "r.prc", Recording::kRecordNew);
    ASSERT_TRUE(rec.WriteStartSnapshot(FakeSnapshot(dir, "a.psn"), true, false));
    EXPECT_FALSE(rec.WriteStartSnapshot(FakeSnapshot(dir, "b.psn"), true, false));
    EXPECT_EQ(rec.Blocks().size(), 1u);
    EXPECT_EQ(rec.BookmarkCount(), 1);
    EXPECT_EQ(rec.Mode(), Recording::kRecordNew);
}

// What came before a bookmark, one letter a step: S a start snapshot, e an input byte, f the
// events flushed into a closed block, r a roll-back, c the recording closed and continued, q it
// closed (quit). A start snapshot is taken only where input was read since the last one (or where
// there is none yet), and the shell asks before it saves the snapshot's file.
struct MarkCase {
    const char* steps;
    bool takes;
};

class StartSnapshotAfter : public ::testing::TestWithParam<MarkCase> {};

TEST_P(StartSnapshotAfter, IsTakenOnlyWhereInputCameSinceTheLastOne)
{
    TempDir dir;
    const std::string prc = dir / "r.prc";
    auto rec = std::make_unique<Recording>(prc, Recording::kRecordNew);
    int snapshots = 0;
    for (const char* step = GetParam().steps; *step; ++step) {
        switch (*step) {
        case 'S':
            ASSERT_TRUE(rec->WriteStartSnapshot(FakeSnapshot(dir, "s" + std::to_string(snapshots++) + ".psn"),
                                                true, true));
            break;
        case 'e':
            rec->RecordEvent(7);
            break;
        case 'f':
            rec->FlushChunk(true);
            break;
        case 'r':
            ASSERT_FALSE(rec->RollBack(nullptr, nullptr).empty());
            break;
        case 'c':
            rec.reset();   // its file is let go before it is opened again
            rec = std::make_unique<Recording>(prc, Recording::kRecordAppend);
            ASSERT_EQ(rec->Mode(), Recording::kRecordAppend) << rec->ErrorCode();
            break;
        case 'q':
            rec->Close();
            break;
        }
    }
    const bool takes = GetParam().takes;
    EXPECT_EQ(rec->TakesStartSnapshot(), takes);
    const int bookmarks = rec->BookmarkCount();
    const int mode = rec->Mode();
    EXPECT_EQ(rec->WriteStartSnapshot(FakeSnapshot(dir, "last.psn"), true, true), takes);
    EXPECT_EQ(rec->BookmarkCount(), bookmarks + (takes ? 1 : 0));
    EXPECT_EQ(rec->Mode(), mode);
    EXPECT_EQ(rec->ErrorCode(), Recording::kNoError);
}

INSTANTIATE_TEST_SUITE_P(Table, StartSnapshotAfter,
                         ::testing::Values(MarkCase{"", true}, MarkCase{"S", false}, MarkCase{"Se", true},
                                           MarkCase{"Sef", true}, MarkCase{"SeS", false}, MarkCase{"Ser", false},
                                           MarkCase{"SeSr", false}, MarkCase{"SeSeSr", false},
                                           MarkCase{"Serf", false}, MarkCase{"Sere", true}, MarkCase{"Sc", false},
                                           MarkCase{"SeSc", false}, MarkCase{"Sce", true}, MarkCase{"Seq", false}),
                         [](const ::testing::TestParamInfo<MarkCase>& info) {
                             return *info.param.steps ? std::string(info.param.steps) : std::string("Nothing");
                         });

TEST(Recording, NamedSnapshotOutsideTheFolderIsEmbedded)
{
    TempDir dir;
    fs::create_directories(dir / "elsewhere");
    Recording rec(dir / "r.prc", Recording::kRecordNew);
    ASSERT_TRUE(rec.WriteStartSnapshot(FakeSnapshot(dir, "elsewhere/s.psn"), false, false));
    EXPECT_EQ(rec.Blocks()[0].type, Recording::kBlockSnapshot);
    rec.RecordEvent(1);
    ASSERT_TRUE(rec.WriteStartSnapshot(FakeSnapshot(dir, "here.psn"), false, false));
    EXPECT_EQ(rec.Blocks()[2].type, Recording::kBlockSnapshotName);
    EXPECT_EQ(rec.Blocks()[2].length, 5u + 9);
    EXPECT_EQ(rec.GetSnapshotName(1, nullptr), dir / "here.psn");
}

TEST(Recording, ContinuedRecordingAppendsAfterItsClosingBookmark)
{
    TempDir dir;
    const std::string prc = dir / "c.prc";
    const Bytes first = Sequence(500, 1), second = Sequence(300, 2);
    {
        Recording rec(prc, Recording::kRecordNew);
        rec.WriteStartSnapshot(FakeSnapshot(dir, "s0.psn"), true, true);
        for (uint8_t e : first)
            rec.RecordEvent(e);
        std::string closing = rec.SnapshotFileName();
        FakeSnapshot(dir, fs::path(closing).filename().string());
        ASSERT_TRUE(rec.WriteStartSnapshot(closing, false, false));
        rec.Close();
    }
    {
        Recording rec(prc, Recording::kRecordAppend);
        ASSERT_EQ(rec.Mode(), Recording::kRecordAppend) << rec.ErrorCode();
        uint32_t offset = 1;
        EXPECT_EQ(rec.GetSnapshotName(rec.BookmarkCount() - 1, &offset), prc + "-1.psn");
        EXPECT_EQ(offset, 0u);
        for (uint8_t e : second)
            rec.RecordEvent(e);
        rec.Close();
    }
    Recording play(prc, Recording::kPlay);
    Bytes want = first;
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(PlayAll(play), want);
}

TEST(Recording, RollBackRightAfterABookmarkGoesToThePreviousOne)
{
    TempDir dir;
    const std::string prc = dir / "r.prc";
    Recording rec(prc, Recording::kRecordNew);
    rec.WriteStartSnapshot(FakeSnapshot(dir, "s0.psn"), true, true);
    const auto afterStart = fs::file_size(prc);
    for (uint8_t e : Sequence(50, 3))
        rec.RecordEvent(e);
    const std::string bookmark = FakeSnapshot(dir, "r.prc-1.psn");
    ASSERT_TRUE(rec.WriteStartSnapshot(bookmark, false, false));

    uint32_t offset = 0;
    bool removed = false;
    EXPECT_EQ(rec.RollBack(&offset, &removed), prc);
    EXPECT_TRUE(removed);
    EXPECT_EQ(offset, 9u);
    EXPECT_FALSE(fs::exists(bookmark));
    EXPECT_EQ(rec.BookmarkCount(), 1);
    EXPECT_EQ(fs::file_size(prc), afterStart);

    // with only the start snapshot left nothing more goes
    EXPECT_EQ(rec.RollBack(&offset, &removed), prc);
    EXPECT_FALSE(removed);
    EXPECT_EQ(fs::file_size(prc), afterStart);

    // recording goes on from there
    rec.RecordEvent(42);
    rec.Close();
    Recording play(prc, Recording::kPlay);
    EXPECT_EQ(PlayAll(play), Bytes{42});
}

// A roll-back whose cut fails leaves the recording naming its last bookmark: that bookmark's file
// stays, and goes only with the block that names it.
TEST(Recording, RollBackWhoseCutFailsKeepsTheBookmarksFile)
{
    TempDir dir;
    const std::string prc = dir / "r.prc";
    Recording rec(prc, Recording::kRecordNew);
    ASSERT_TRUE(rec.WriteStartSnapshot(FakeSnapshot(dir, "s0.psn"), true, true));
    for (uint8_t e : Sequence(50, 3))
        rec.RecordEvent(e);
    const std::string bookmark = FakeSnapshot(dir, "r.prc-1.psn");
    ASSERT_TRUE(rec.WriteStartSnapshot(bookmark, false, false));
    const Bytes before = ReadAll(prc);

    const ChildResult child = RunInChild([&] {
        if (!FailSystemCall(SYS_ftruncate, EIO))
            return 100;
        bool removed = false;
        return rec.RollBack(nullptr, &removed).empty() && rec.Mode() == Recording::kError ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(ReadAll(prc), before);
    EXPECT_TRUE(fs::exists(bookmark));
}

// A recording continued from a file made elsewhere, which ends with a start snapshot kept beside
// it under the stored name: the first roll-back restores the machine from that file, the second
// removes the bookmark. Its file goes with it only when it is the one the recording named for
// that bookmark itself, "<recording>-<bookmarks before it>.psn"; any other file of the folder is
// the user's and stays.
struct NamedBookmarkCase {
    const char* what;
    const char* stored;
    bool removed;
};

class RollBackPastANamedBookmark : public ::testing::TestWithParam<NamedBookmarkCase> {};

TEST_P(RollBackPastANamedBookmark, RemovesOnlyTheFileTheRecordingNamedItself)
{
    const NamedBookmarkCase& c = GetParam();
    TempDir dir;
    const std::string prc = dir / "r.prc";
    const std::string snapshot = dir / c.stored;
    Machine m(1);
    m.Run(500);
    ASSERT_TRUE(m.Save(snapshot));
    const Bytes saved = ReadAll(snapshot);
    uint8_t state[ChipCpu8080::kStateSize];
    m.cpu.SaveState(state);
    WriteAll(prc, PrcBuilder(2).Embedded().Events({ChunkV2({1})}).Named(c.stored).bytes);

    Recording rec(prc, Recording::kRecordAppend);
    ASSERT_EQ(rec.Mode(), Recording::kRecordAppend) << rec.ErrorCode();
    ASSERT_EQ(rec.BookmarkCount(), 2);
    rec.RecordEvent(2);
    uint32_t offset = 1;
    bool removed = true;
    EXPECT_EQ(rec.RollBack(&offset, &removed), snapshot);
    EXPECT_FALSE(removed);
    Machine restored(0);
    ASSERT_TRUE(restored.Restore(rec, snapshot, offset));
    uint8_t restoredState[ChipCpu8080::kStateSize];
    restored.cpu.SaveState(restoredState);
    EXPECT_EQ(Bytes(restoredState, restoredState + sizeof restoredState), Bytes(state, state + sizeof state));

    EXPECT_EQ(rec.RollBack(&offset, &removed), prc);
    EXPECT_TRUE(removed);
    EXPECT_EQ(rec.BookmarkCount(), 1);
    EXPECT_EQ(rec.Mode(), Recording::kRecordAppend);
    EXPECT_EQ(fs::exists(snapshot), !c.removed);
    if (!c.removed) {
        EXPECT_EQ(ReadAll(snapshot), saved);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RollBackPastANamedBookmark,
                         ::testing::Values(NamedBookmarkCase{"TheRecordingsOwn", "r.prc-1.psn", true},
                                           NamedBookmarkCase{"AnotherFileOfTheFolder", "mine.psn", false},
                                           NamedBookmarkCase{"OneOfAnotherCount", "r.prc-2.psn", false},
                                           NamedBookmarkCase{"AnotherRecordingsBookmark", "other.prc-1.psn", false}),
                         [](const auto& info) { return std::string(info.param.what); });

// With a second name (true) the recording is not renamed over: the copy, read from the old file,
// goes into it in place, and the other name shows it whole.
class RemovingBookmarks : public ::testing::TestWithParam<bool> {};

TEST_P(RemovingBookmarks, KeepsTheStartAndEveryEvent)
{
    TempDir dir;
    const std::string prc = dir / "r.prc";
    const Bytes a = Sequence(70, 1), b = Sequence(80, 2);
    Recording rec(prc, Recording::kRecordNew);
    rec.WriteStartSnapshot(FakeSnapshot(dir, "s0.psn"), true, true);
    for (uint8_t e : a)
        rec.RecordEvent(e);
    rec.WriteStartSnapshot(FakeSnapshot(dir, "r.prc-1.psn"), true, true);
    for (uint8_t e : b)
        rec.RecordEvent(e);
    const bool secondName = GetParam();
    const std::string played = secondName ? dir / "second.prc" : prc;
    if (secondName) {
        ASSERT_EQ(::link(prc.c_str(), played.c_str()), 0);
    }
    // The recorder holds its file under the image lock, and the replacement still takes its place.
    const int other = ::open(prc.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    rec.RemoveBookmarks();
    EXPECT_EQ(rec.Mode(), Recording::kIdle);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), secondName ? 2 : 1);

    Recording play(played, Recording::kPlay);
    EXPECT_EQ(play.BookmarkCount(), 1);
    ASSERT_EQ(play.Blocks().size(), 3u);
    Bytes want = a;
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(PlayAll(play), want);
}

INSTANTIATE_TEST_SUITE_P(OneOrTwoNames, RemovingBookmarks, ::testing::Bool());

TEST(Recording, RemovingBookmarksThatCannotBeReadLeavesTheFileAsItWas)
{
    TempDir dir;
    const std::string prc = dir / "r.prc";
    Recording rec(prc, Recording::kRecordNew);
    rec.WriteStartSnapshot(FakeSnapshot(dir, "s0.psn"), true, true);
    for (uint8_t e : Sequence(70, 1))
        rec.RecordEvent(e);
    rec.FlushChunk(true);
    // the file loses its end behind the recording's back
    fs::resize_file(prc, fs::file_size(prc) - 10);
    const Bytes before = ReadAll(prc);
    rec.RemoveBookmarks();
    EXPECT_EQ(rec.Mode(), Recording::kError);
    EXPECT_EQ(rec.ErrorCode(), Recording::kCannotRead);
    EXPECT_EQ(ReadAll(prc), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// Close for good rewrites the recording under the recording's own lock: from its start until the
// copy has taken the recording's place, no other program can take that lock.
TEST(Recording, RemovingBookmarksKeepsTheRecordingsLockUntilTheCopyStands)
{
    if (!CanTraceSystemCalls())
        GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    TempDir dir;
    const std::string prc = dir / "r.prc";
    const Bytes a = Sequence(70, 1), b = Sequence(80, 2);
    Recording rec(prc, Recording::kRecordNew);
    ASSERT_TRUE(rec.WriteStartSnapshot(FakeSnapshot(dir, "s0.psn"), true, true));
    for (uint8_t e : a)
        rec.RecordEvent(e);
    ASSERT_TRUE(rec.WriteStartSnapshot(FakeSnapshot(dir, "r.prc-1.psn"), true, true));
    for (uint8_t e : b)
        rec.RecordEvent(e);
    rec.FlushChunk(true);   // nothing is left for this process's own recorder to write
    const int other = ::open(prc.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);

    int lockFree = 0;
    bool replaced = false;
    const ChildResult child = RunTraced(
        [&] {
            rec.RemoveBookmarks();
            return rec.Mode() == Recording::kIdle ? 0 : 1;
        },
        [&](const TracedCall& call) {
            if (::flock(other, LOCK_EX | LOCK_NB) == 0) {
                ::flock(other, LOCK_UN);
                ++lockFree;
            }
            replaced = !call.entering && call.number == SYS_renameat2 && call.result == 0;
            return !replaced;
        });
    ::close(other);
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(replaced) << "the copy never took the recording's place";
    EXPECT_EQ(lockFree, 0) << "another program could have taken the recording's lock";
    Recording play(prc, Recording::kPlay);
    EXPECT_EQ(play.BookmarkCount(), 1);
    Bytes want = a;
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(PlayAll(play), want);
}

// A file given the recording's name as Close for good begins is not replaced by the copy: it
// stays, and the recording fails as a write does.
TEST(Recording, RemovingBookmarksLeavesAFileGivenTheNameMeanwhileAndFails)
{
    if (!CanTraceSystemCalls())
        GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    TempDir dir;
    const std::string prc = dir / "r.prc";
    Recording rec(prc, Recording::kRecordNew);
    ASSERT_TRUE(rec.WriteStartSnapshot(FakeSnapshot(dir, "s0.psn"), true, true));
    for (uint8_t e : Sequence(70, 1))
        rec.RecordEvent(e);
    ASSERT_TRUE(rec.WriteStartSnapshot(FakeSnapshot(dir, "r.prc-1.psn"), true, true));
    rec.RecordEvent(1);
    rec.FlushChunk(true);
    const std::string theirs = dir / "theirs";
    WriteAll(theirs, {'t', 'h', 'e', 'i', 'r', 's'});

    bool given = false;
    const ChildResult child = RunTraced(
        [&] {
            rec.RemoveBookmarks();
            return rec.Mode() == Recording::kError && rec.ErrorCode() == Recording::kCannotWrite ? 0 : 1;
        },
        [&](const TracedCall& call) {
            // The copy looks at the name as it opens.
            if (!call.entering || call.number != SYS_newfstatat || call.Text(1) != "r.prc")
                return true;
            given = ::rename(theirs.c_str(), prc.c_str()) == 0;
            return false;
        });
    ASSERT_TRUE(given) << "the copy never looked at the recording's name";
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(ReadAll(prc), (Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// --- a write that fails ------------------------------------------------------------------------

namespace {

// The events of the run the rows record: two whole chunks (1, 2), part of a third (3), and the
// events after its bookmark (4); and those of the recording it continues.
Bytes RunEvents(int n) { return Sequence(n < 3 ? Recording::kMaxChunkEvents : (n == 3 ? 1000 : 100), 20 + n); }
Bytes ContinuedFrom() { return Sequence(50, 20); }

// The run, in folder: a new recording, or one continued from a file that ended with its closing
// bookmark (kept beside it); then events 1 to 3, a bookmark kept beside the recording, and
// events 4. The recording's error code at the end: 0 when every step went through.
int RecordTheRun(const std::string& folder, bool continued)
{
    fs::create_directories(folder);
    const std::string prc = folder + "/r.prc";
    const std::string start = folder + "/s.psn";
    WriteAll(start, FakeSnapshotBytes());
    auto bookmarkApart = [](Recording& r) {
        const std::string name = r.SnapshotFileName();
        WriteAll(name, FakeSnapshotBytes());
        return r.WriteStartSnapshot(name, false, false);
    };
    if (continued) {
        Recording old(prc, Recording::kRecordNew);
        old.WriteStartSnapshot(start, true, false);
        for (uint8_t e : ContinuedFrom())
            old.RecordEvent(e);
        bookmarkApart(old);
        old.Close();
        if (old.Mode() != Recording::kIdle)
            return -1;
    }
    Recording rec(prc, continued ? Recording::kRecordAppend : Recording::kRecordNew);
    if (!continued)
        rec.WriteStartSnapshot(start, true, false);
    for (int n = 1; n <= 3; ++n)
        for (uint8_t e : RunEvents(n))
            rec.RecordEvent(e);
    bookmarkApart(rec);
    for (uint8_t e : RunEvents(4))
        rec.RecordEvent(e);
    rec.Close();
    return rec.Mode() == Recording::kError ? rec.ErrorCode() : 0;
}

}  // namespace

enum class FailingWrite { kEventBlockHead, kFirstChunk, kLaterChunk, kLaterBookmark };

struct WriteFailureCase {
    const char* what;
    bool continued;
    FailingWrite where;
    int wholeChunks;   // of the run, that play back
    bool continues;    // the file can be continued afterwards (else error 5)
};

inline void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.what; }

class AFailedWrite : public ::testing::TestWithParam<WriteFailureCase> {};

// A file-size limit stops the recording's file at an exact byte, as a full disk would: the
// recording ends with its error, its file cut back to the end of its last whole chunk and the
// event block's head counting the chunks before it, so that it plays to there.
TEST_P(AFailedWrite, LeavesTheFilePlayingToItsLastWholeChunk)
{
    const WriteFailureCase& c = GetParam();
    TempDir dir;
    const std::string whole = dir / "whole", failing = dir / "failing";
    ASSERT_EQ(RecordTheRun(whole, c.continued), 0);
    const Bytes all = ReadAll(whole + "/r.prc");
    // The run's blocks are the last three: events, the bookmark, events.
    std::vector<size_t> blocks;
    for (size_t at = 4; at + 5 <= all.size(); at += Le32(&all[at + 1]))
        blocks.push_back(at);
    ASSERT_GE(blocks.size(), 4u);
    const size_t events = blocks[blocks.size() - 3], bookmark = blocks[blocks.size() - 2];
    ASSERT_EQ(all[events], Recording::kBlockEvents);
    ASSERT_EQ(all[bookmark], Recording::kBlockSnapshotName);
    ASSERT_EQ(Le32(&all[events + 5]), 3u);
    const size_t firstChunk = events + 9;
    const size_t secondChunk = firstChunk + 16 + Le32(&all[firstChunk + 12]);

    size_t limit = 0, end = 0;
    switch (c.where) {
    case FailingWrite::kEventBlockHead:
        limit = events + 4;
        end = events;
        break;
    case FailingWrite::kFirstChunk:
        limit = firstChunk + 100;
        end = events;
        break;
    case FailingWrite::kLaterChunk:
        limit = secondChunk + 100;
        end = secondChunk;
        break;
    case FailingWrite::kLaterBookmark:
        limit = bookmark + 7;   // the head and two bytes of the name
        end = bookmark;
        break;
    }
    const ChildResult child = RunInChild([&] { return RecordTheRun(failing, c.continued); }, {.fileSizeLimit = limit});
    EXPECT_EQ(child.status, Recording::kCannotWrite);

    Bytes want(all.begin(), all.begin() + long(end));
    if (c.wholeChunks > 0) {
        const uint32_t length = uint32_t(end - events), chunks = uint32_t(c.wholeChunks);
        for (int i = 0; i < 4; ++i) {
            want[events + 1 + i] = uint8_t(length >> (8 * i));
            want[events + 5 + i] = uint8_t(chunks >> (8 * i));
        }
    }
    const std::string prc = failing + "/r.prc";
    const Bytes left = ReadAll(prc);
    EXPECT_EQ(left.size(), want.size());
    EXPECT_TRUE(left == want) << "the file left is not the whole one cut at its last whole chunk";

    Bytes played = c.continued ? ContinuedFrom() : Bytes{};
    for (int n = 1; n <= c.wholeChunks; ++n) {
        const Bytes chunk = RunEvents(n);
        played.insert(played.end(), chunk.begin(), chunk.end());
    }
    if (!played.empty()) {
        Recording play(prc, Recording::kPlay);
        ASSERT_EQ(play.Mode(), Recording::kPlay) << play.ErrorCode();
        EXPECT_TRUE(PlayAll(play) == played);
    }
    Recording more(prc, Recording::kRecordAppend);
    EXPECT_EQ(more.Mode(), c.continues ? Recording::kRecordAppend : Recording::kError);
    EXPECT_EQ(more.ErrorCode(), c.continues ? Recording::kNoError : Recording::kCannotContinue);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AFailedWrite,
    ::testing::Values(WriteFailureCase{"NewAtTheEventBlocksHead", false, FailingWrite::kEventBlockHead, 0, true},
                      WriteFailureCase{"NewAtTheFirstChunk", false, FailingWrite::kFirstChunk, 0, true},
                      WriteFailureCase{"NewAtALaterChunk", false, FailingWrite::kLaterChunk, 1, false},
                      WriteFailureCase{"NewAtALaterBookmark", false, FailingWrite::kLaterBookmark, 3, false},
                      WriteFailureCase{"ContinuedAtTheEventBlocksHead", true, FailingWrite::kEventBlockHead, 0, true},
                      WriteFailureCase{"ContinuedAtTheFirstChunk", true, FailingWrite::kFirstChunk, 0, true},
                      WriteFailureCase{"ContinuedAtALaterChunk", true, FailingWrite::kLaterChunk, 1, false},
                      WriteFailureCase{"ContinuedAtALaterBookmark", true, FailingWrite::kLaterBookmark, 3, false}),
    [](const auto& info) { return std::string(info.param.what); });

// --- a recording cut off while it is written ------------------------------------------------

namespace {

// The run the writer table follows: a new recording's start snapshot, two chunks, a bookmark kept
// beside it, a chunk, a bookmark kept inside it (in two pieces), a chunk. Each chunk's head begins
// with an instruction count whose low byte is a block type (81h, 11h, 10h, 80h), as a real
// recording's may, so that what is left of it where a block head is looked for reads as a head.
constexpr uint32_t kCutInstructions[] = {0x81, 0x11, 0x10, 0x80};
constexpr uint32_t kCutClocks[] = {0x0305, 0x0400, 0x0201, 0x0100};
Bytes CutChunkEvents(int n) { return Sequence(60, 40 + n); }
Bytes LargeSnapshotBytes()
{
    Bytes b = FakeSnapshotBytes();
    b.resize(70000, 0x55);   // more than one piece of the copy
    return b;
}

void RecordTheCutRun(const std::string& prc)
{
    Recording rec(prc, Recording::kRecordNew);
    ASSERT_TRUE(rec.WriteStartSnapshot(prc + "-start.psn", FakeSnapshotBytes(), true));
    auto chunk = [&](int n) {
        for (uint32_t i = 0; i < kCutInstructions[n]; ++i)
            rec.CountInstruction();
        rec.CountCycles(int(kCutClocks[n]));
        for (uint8_t e : CutChunkEvents(n))
            rec.RecordEvent(e);
        rec.FlushChunk(false);
    };
    chunk(0);
    chunk(1);
    const std::string apart = rec.SnapshotFileName();
    WriteAll(apart, FakeSnapshotBytes());
    ASSERT_TRUE(rec.WriteStartSnapshot(apart, false, false));
    chunk(2);
    ASSERT_TRUE(rec.WriteStartSnapshot(rec.SnapshotFileName(), LargeSnapshotBytes(), true));
    chunk(3);
    rec.Close();
    ASSERT_EQ(rec.Mode(), Recording::kIdle);
}

enum class WriteKind {
    kHeader,
    kStartHead,
    kSnapshotPiece,   // of an embedded start snapshot, the first one's or a bookmark's
    kEventBlockHead,
    kChunkHead,
    kPackedBytes,
    kHeadRewrite,     // the event block's head counting one more chunk, in place
    kNamedHead,
    kName,
};

// One write of the writer as it lands in the file, and what the file holds once it has.
struct WriterWrite {
    WriteKind kind;
    size_t offset;
    Bytes bytes;
    bool leavesWhole;      // the file reads whole once it has landed
    int countedAfter;      // chunks the heads count once it has landed
    int bookmarkAfter;     // chunks before the last whole start snapshot then; -1: none
};

// The writer's writes that make the file, in their order: each block's head, then its body (an
// embedded snapshot in pieces of at most 65535 bytes); an event block's head with no chunk, then
// each chunk's head and its packed bytes, after which the block's head is rewritten to count it.
std::vector<WriterWrite> WritesOf(const Bytes& file)
{
    std::vector<WriterWrite> writes;
    int counted = 0, bookmark = -1;
    auto add = [&](WriteKind kind, size_t at, Bytes bytes, bool whole) {
        writes.push_back({kind, at, std::move(bytes), whole, counted, bookmark});
    };
    auto slice = [&](size_t at, size_t size) { return Bytes(file.begin() + long(at), file.begin() + long(at + size)); };
    add(WriteKind::kHeader, 0, slice(0, 4), true);
    for (size_t at = 4; at < file.size();) {
        const uint8_t type = file[at];
        const uint32_t length = Le32(&file[at + 1]);
        if (type == Recording::kBlockEvents) {
            add(WriteKind::kEventBlockHead, at, {Recording::kBlockEvents, 9, 0, 0, 0, 0, 0, 0, 0}, false);
            uint32_t chunks = 0;
            for (size_t p = at + 9; p < at + length; ++chunks) {
                const uint32_t packed = Le32(&file[p + 12]);
                add(WriteKind::kChunkHead, p, slice(p, 16), false);
                add(WriteKind::kPackedBytes, p + 16, slice(p + 16, packed), false);
                p += 16 + packed;
                ++counted;
                Bytes head{Recording::kBlockEvents};
                Put32(head, uint32_t(p - at));
                Put32(head, chunks + 1);
                add(WriteKind::kHeadRewrite, at, head, true);
            }
        } else {
            const bool named = type == Recording::kBlockSnapshotName;
            const bool first = at == 4;
            add(named ? WriteKind::kNamedHead : (first ? WriteKind::kStartHead : WriteKind::kSnapshotPiece), at,
                slice(at, 5), false);
            for (size_t done = 0; done < length - 5;) {
                const size_t piece = named ? length - 5 : std::min<size_t>(65535, length - 5 - done);
                done += piece;
                if (done == length - 5)
                    bookmark = counted;
                add(named ? WriteKind::kName : WriteKind::kSnapshotPiece, at + 5 + done - piece,
                    slice(at + 5 + done - piece, piece), done == length - 5);
            }
        }
        at += length;
    }
    return writes;
}

struct CutCase {
    const char* what;
    WriteKind kind;
};

class ARecordingCutOff : public ::testing::TestWithParam<CutCase> {};

}  // namespace

// The file as a recording leaves it when it is cut off after any of its writes or inside one (a
// kill between two writes, or a power loss that kept part of one): it plays every chunk the
// heads count, the end it cannot read left out and told of; where what is kept ends with a start
// snapshot it is continued (the damaged tail cut away first), and the input recorded then plays
// after what was kept.
TEST_P(ARecordingCutOff, PlaysToItsLastWholeChunkAndIsContinuedAfterABookmark)
{
    const CutCase& c = GetParam();
    TempDir dir;
    const std::string whole = dir / "r.prc";
    RecordTheCutRun(whole);
    if (HasFatalFailure())
        return;
    const Bytes all = ReadAll(whole);
    const std::vector<WriterWrite> writes = WritesOf(all);
    // The writes make the file the writer made.
    {
        Bytes made;
        for (const auto& w : writes) {
            made.resize(std::max(made.size(), w.offset + w.bytes.size()));
            std::copy(w.bytes.begin(), w.bytes.end(), made.begin() + long(w.offset));
        }
        ASSERT_TRUE(made == all);
    }
    Bytes recorded[4];
    for (int n = 0; n < 4; ++n)
        recorded[n] = CutChunkEvents(n);
    const Bytes more = Sequence(300, 77);
    const std::string prc = dir / "cut/r.prc";
    fs::create_directories(dir / "cut");
    fs::copy_file(whole + "-1.psn", prc + "-1.psn");

    Bytes state;
    int cutsTried = 0;
    for (size_t w = 0; w < writes.size(); ++w) {
        const WriterWrite& write = writes[w];
        const size_t n = write.bytes.size();
        std::vector<size_t> cuts;
        if (write.kind == WriteKind::kHeadRewrite) {
            for (size_t k = 1; k <= n; ++k)
                cuts.push_back(k);
        } else {
            cuts = {1, n / 2, n - 1, n};
            std::erase_if(cuts, [n](size_t k) { return k < 1 || k > n; });
            cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        }
        const int countedBefore = w ? writes[w - 1].countedAfter : 0;
        const int bookmarkBefore = w ? writes[w - 1].bookmarkAfter : -1;
        for (size_t k : write.kind == c.kind ? cuts : std::vector<size_t>{}) {
            SCOPED_TRACE("write " + std::to_string(w) + ", " + std::to_string(k) + " of its " + std::to_string(n) +
                         " bytes");
            ++cutsTried;
            Bytes file = state;
            file.resize(std::max(file.size(), write.offset + k));
            std::copy(write.bytes.begin(), write.bytes.begin() + long(k), file.begin() + long(write.offset));
            WriteAll(prc, file);
            const bool landed = k == n;
            // A head rewrite counts the chunk once its count's low byte has landed (the counts
            // and lengths here fit a byte).
            const int counted = landed || (write.kind == WriteKind::kHeadRewrite && k >= 6) ? write.countedAfter
                                                                                            : countedBefore;
            const int bookmark = landed ? write.bookmarkAfter : bookmarkBefore;
            Bytes played;
            for (int i = 0; i < counted; ++i)
                played.insert(played.end(), recorded[i].begin(), recorded[i].end());
            {
                Recording play(prc, Recording::kPlay);
                if (counted == 0) {
                    EXPECT_EQ(play.Mode(), Recording::kError);
                    EXPECT_EQ(play.ErrorCode(), Recording::kCannotRead);
                } else {
                    ASSERT_EQ(play.Mode(), Recording::kPlay) << play.ErrorCode();
                    if (landed || write.kind != WriteKind::kHeadRewrite)
                        EXPECT_EQ(play.HasDamagedTail(), !(landed && write.leavesWhole));
                    EXPECT_TRUE(PlayAll(play) == played);
                    EXPECT_EQ(play.Mode(), Recording::kIdle);
                }
            }
            Recording continued(prc, Recording::kRecordAppend);
            if (bookmark < 0 || bookmark != counted) {
                EXPECT_EQ(continued.Mode(), Recording::kError);
                EXPECT_EQ(continued.ErrorCode(), file.size() < 4 ? Recording::kCannotRead : Recording::kCannotContinue);
                EXPECT_EQ(ReadAll(prc), file);
                continue;
            }
            if (continued.Mode() == Recording::kError) {
                EXPECT_EQ(continued.ErrorCode(), Recording::kDamagedTail);
                EXPECT_TRUE(continued.HasDamagedTail());
                ASSERT_TRUE(continued.CutDamagedTail());
            }
            ASSERT_EQ(continued.Mode(), Recording::kRecordAppend) << continued.ErrorCode();
            for (uint8_t e : more)
                continued.RecordEvent(e);
            continued.Close();
            ASSERT_EQ(continued.Mode(), Recording::kIdle);
            played.insert(played.end(), more.begin(), more.end());
            Recording again(prc, Recording::kPlay);
            ASSERT_EQ(again.Mode(), Recording::kPlay) << again.ErrorCode();
            EXPECT_FALSE(again.HasDamagedTail());
            EXPECT_TRUE(PlayAll(again) == played);
        }
        state.resize(std::max(state.size(), write.offset + n));
        std::copy(write.bytes.begin(), write.bytes.end(), state.begin() + long(write.offset));
    }
    EXPECT_GT(cutsTried, 0);   // the run makes writes of every kind
}

INSTANTIATE_TEST_SUITE_P(
    Table, ARecordingCutOff,
    ::testing::Values(CutCase{"Header", WriteKind::kHeader}, CutCase{"StartSnapshotsHead", WriteKind::kStartHead},
                      CutCase{"EmbeddedSnapshotsPiece", WriteKind::kSnapshotPiece},
                      CutCase{"EventBlocksHead", WriteKind::kEventBlockHead},
                      CutCase{"ChunksHead", WriteKind::kChunkHead}, CutCase{"PackedBytes", WriteKind::kPackedBytes},
                      CutCase{"BlockHeadRewritten", WriteKind::kHeadRewrite},
                      CutCase{"NamedBookmarksHead", WriteKind::kNamedHead},
                      CutCase{"NamedBookmarksName", WriteKind::kName}),
    [](const auto& info) { return std::string(info.param.what); });

// --- the reach of a block's offset ------------------------------------------------------------

namespace {

// A recording continued from a file that ends room bytes below 4,294,967,295, the furthest a
// block may end: its start snapshot, a block of other data that takes up the space (a hole in the
// file), and a closing bookmark.
bool MakeFileNearTheReach(const std::string& prc, int64_t room)
{
    const Bytes snapshot = FakeSnapshotBytes();
    const int64_t end = int64_t(UINT32_MAX) - room;
    const int64_t bookmark = end - int64_t(snapshot.size()) - 5;
    const int64_t filler = 4 + 5 + int64_t(snapshot.size());
    Bytes head = PrcBuilder(2).Embedded().bytes;
    head.push_back(0x40);
    Put32(head, uint32_t(bookmark - filler));
    Bytes tail;
    tail.push_back(Recording::kBlockSnapshot);
    Put32(tail, uint32_t(snapshot.size() + 5));
    tail.insert(tail.end(), snapshot.begin(), snapshot.end());
    const int fd = ::open(prc.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size()) && ::ftruncate(fd, bookmark) == 0 &&
                    ::pwrite(fd, tail.data(), tail.size(), bookmark) == ssize_t(tail.size());
    ::close(fd);
    return ok;
}

enum class PastTheReach { kNewBlocksHead, kChunk, kChunkOfAnOpenBlock, kNamedBookmark, kEmbeddedBookmark };

struct ReachCase {
    const char* what;
    PastTheReach piece;
};

class NearTheReach : public ::testing::TestWithParam<ReachCase> {};

}  // namespace

// A piece that would end past the reach is not written: the recording ends, told as reaching the
// limit (no write failed), and its file reads whole, playing what went before.
TEST_P(NearTheReach, APieceThatWouldPassItEndsTheRecordingWithTheFileWhole)
{
    const ReachCase& c = GetParam();
    TempDir dir;
    const std::string prc = dir / "far.prc";
    const Bytes first = Sequence(100, 61), second = Sequence(100, 62);
    const int64_t firstChunk = 9 + 16 + int64_t(Packed(first).size());
    const std::string name = "far.prc-2.psn";
    int64_t room = 0;
    switch (c.piece) {
    case PastTheReach::kNewBlocksHead: room = 8; break;
    case PastTheReach::kChunk: room = firstChunk - 1; break;
    case PastTheReach::kChunkOfAnOpenBlock: room = firstChunk + 20; break;
    case PastTheReach::kNamedBookmark: room = firstChunk + 5 + int64_t(name.size()); break;
    case PastTheReach::kEmbeddedBookmark: room = firstChunk + 5 + int64_t(kFakeSnapshot) - 1; break;
    }
    if (!MakeFileNearTheReach(prc, room))
        GTEST_SKIP() << "no file of 4 GB with a hole can be made here";
    const int64_t before = int64_t(fs::file_size(prc));

    Bytes played;
    {
        Recording rec(prc, Recording::kRecordAppend);
        ASSERT_EQ(rec.Mode(), Recording::kRecordAppend) << rec.ErrorCode();
        for (uint8_t e : first)
            rec.RecordEvent(e);
        switch (c.piece) {
        case PastTheReach::kNewBlocksHead:
        case PastTheReach::kChunk:
            rec.Close();
            break;
        case PastTheReach::kChunkOfAnOpenBlock:
            rec.FlushChunk(false);
            played = first;
            for (uint8_t e : second)
                rec.RecordEvent(e);
            rec.Close();
            break;
        case PastTheReach::kNamedBookmark:
            WriteAll(dir / name, FakeSnapshotBytes());
            EXPECT_FALSE(rec.WriteStartSnapshot(dir / name, false, false));
            played = first;
            break;
        case PastTheReach::kEmbeddedBookmark:
            EXPECT_FALSE(rec.WriteStartSnapshot(dir / name, FakeSnapshotBytes(), true));
            played = first;
            break;
        }
        EXPECT_EQ(rec.Mode(), Recording::kError);
        EXPECT_EQ(rec.ErrorCode(), Recording::kFileLimit);
    }
    const int64_t after = int64_t(fs::file_size(prc));
    EXPECT_LE(after, int64_t(UINT32_MAX));
    EXPECT_EQ(after, played.empty() ? before : before + firstChunk);
    Recording play(prc, Recording::kPlay);
    ASSERT_EQ(play.Mode(), Recording::kPlay) << play.ErrorCode();
    EXPECT_FALSE(play.HasDamagedTail());
    EXPECT_TRUE(PlayAll(play) == played);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NearTheReach,
    ::testing::Values(ReachCase{"NewBlocksHead", PastTheReach::kNewBlocksHead},
                      ReachCase{"ChunkWithItsBlocksHead", PastTheReach::kChunk},
                      ReachCase{"ChunkOfAnOpenBlock", PastTheReach::kChunkOfAnOpenBlock},
                      ReachCase{"NamedBookmark", PastTheReach::kNamedBookmark},
                      ReachCase{"EmbeddedBookmark", PastTheReach::kEmbeddedBookmark}),
    [](const auto& info) { return std::string(info.param.what); });

// --- playback time ---------------------------------------------------------------------------

TEST(Recording, PlaybackTimeCountsDownAndStopsAtZero)
{
    TempDir dir;
    const std::string prc = dir / "t.prc";
    WriteAll(prc, PrcBuilder(2)
                      .Embedded()
                      .Events({ChunkV2({1, 2}, 60 * 2048000), ChunkV2({3}, 5 * 2048000 + 5)})
                      .Events({ChunkV2({4}, 0)})
                      .bytes);
    Recording play(prc, Recording::kPlay);
    ASSERT_EQ(play.Mode(), Recording::kPlay);
    std::string text;
    ASSERT_TRUE(play.FormatPlaybackTime(&text));
    EXPECT_EQ(text, "1:05");
    EXPECT_FALSE(play.FormatPlaybackTime(&text));
    play.AdvancePlaybackClock(5);
    EXPECT_FALSE(play.FormatPlaybackTime(&text));
    play.AdvancePlaybackClock(1);
    ASSERT_TRUE(play.FormatPlaybackTime(&text));
    EXPECT_EQ(text, "1:04");
    play.AdvancePlaybackClock(5 * 2048000);
    ASSERT_TRUE(play.FormatPlaybackTime(&text));
    EXPECT_EQ(text, "0:59");
    for (int i = 0; i < 4; ++i)
        play.AdvancePlaybackClock(30 * 2048000);
    ASSERT_TRUE(play.FormatPlaybackTime(&text));
    EXPECT_EQ(text, "0:00");
    EXPECT_EQ(PlayAll(play), (Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(play.FormatPlaybackTime(&text));
}

// --- version 1 -------------------------------------------------------------------------------

TEST(Recording, VersionOneFilePlaysWithoutTimeAndIsContinuedInItsOwnFormat)
{
    TempDir dir;
    const std::string prc = dir / "v1.prc";
    fs::copy_file(fs::path(ZV_TEST_DATA_DIR) / "v1.prc", prc);
    {
        Recording play(prc, Recording::kPlay);
        ASSERT_EQ(play.Mode(), Recording::kPlay);
        EXPECT_EQ(play.Version(), 1);
        std::string text;
        EXPECT_FALSE(play.FormatPlaybackTime(&text));
        EXPECT_EQ(PlayAll(play), (Bytes{1, 2, 3, 4, 5}));
    }
    {
        Recording rec(prc, Recording::kRecordAppend);
        ASSERT_EQ(rec.Mode(), Recording::kRecordAppend) << rec.ErrorCode();
        const auto before = fs::file_size(prc);
        rec.RecordEvent(6);
        rec.RecordEvent(7);
        rec.Close();
        Bytes f = ReadAll(prc);
        // block head (9), then a version-1 chunk head: instructions, unpacked 2, packed length
        ASSERT_GT(f.size(), before + 9 + 6);
        EXPECT_EQ(f[before], 0x81);
        EXPECT_EQ(f[before + 9 + 2], 2);
        EXPECT_EQ(f[before + 9 + 3], 0);
        EXPECT_EQ(size_t(f[before + 9 + 4] | f[before + 9 + 5] << 8), f.size() - before - 9 - 6);
    }
    Recording play(prc, Recording::kPlay);
    EXPECT_EQ(PlayAll(play), (Bytes{1, 2, 3, 4, 5, 6, 7}));
}

// A recording that ends without its close (the program killed, the power gone) leaves the chunks
// written so far counted in their block's head: the file plays to the last whole chunk.
TEST(Recording, EndedWithoutItsClosePlaysToItsLastWholeChunk)
{
    TempDir dir;
    const std::string prc = dir / "cut.prc";
    WriteAll(prc, PrcBuilder(2).Embedded().bytes);
    Recording rec(prc, Recording::kRecordAppend);
    ASSERT_EQ(rec.Mode(), Recording::kRecordAppend);
    const Bytes events = Sequence(Recording::kMaxChunkEvents + 3, 9);
    for (uint8_t e : events)
        rec.RecordEvent(e);
    const std::string left = dir / "left.prc";
    fs::copy_file(prc, left);   // the file as the recording leaves it at any moment
    rec.Close();

    Recording play(left, Recording::kPlay);
    ASSERT_EQ(play.Mode(), Recording::kPlay);
    EXPECT_TRUE(PlayAll(play) == Bytes(events.begin(), events.begin() + Recording::kMaxChunkEvents));
}

// --- damage before the end --------------------------------------------------------------------

namespace {

struct DamageCase {
    const char* name;
    // The file, and where its damage starts.
    std::function<Bytes(int64_t* at)> make;
    int64_t bookmarksPast;
    int continueError;
};

class DamageInTheMiddle : public ::testing::TestWithParam<DamageCase> {};

}  // namespace

// The reading stops at the damage, wherever it lies; what lies past it is still known: its bytes
// and the whole bookmarks among them, which a cut would take away.
TEST_P(DamageInTheMiddle, IsFoundWhereItIsWithTheBookmarksPastIt)
{
    const DamageCase& c = GetParam();
    TempDir dir;
    FakeSnapshot(dir, "s.psn");
    const std::string prc = dir / "torn.prc";
    int64_t at = -1;
    const Bytes bytes = c.make(&at);
    WriteAll(prc, bytes);
    for (int mode : {Recording::kPlay, Recording::kRecordAppend}) {
        Recording r(prc, mode);
        ASSERT_TRUE(r.HasDamagedTail());
        EXPECT_EQ(r.Damage().at, at);
        EXPECT_EQ(r.Damage().fileSize, int64_t(bytes.size()));
        EXPECT_EQ(r.Damage().bookmarksPast, c.bookmarksPast);
        EXPECT_EQ(r.BookmarkCount(), 1);
        if (mode == Recording::kRecordAppend) {
            EXPECT_EQ(r.ErrorCode(), c.continueError);
        }
    }
    EXPECT_EQ(ReadAll(prc), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamageInTheMiddle,
    ::testing::Values(
        // Nine bytes zeroed over an event block's head: the bookmarks are found again by their marks.
        DamageCase{"ZeroedBlockHead",
                   [](int64_t* at) {
                       PrcBuilder b(2);
                       b.Embedded();
                       *at = int64_t(b.bytes.size());
                       b.Events({ChunkV2({1})}).Embedded().Events({ChunkV2({2})}).Embedded();
                       std::fill_n(b.bytes.begin() + *at, 9, 0);
                       return b.bytes;
                   },
                   2, Recording::kDamagedTail},
        // A chunk that runs past its block in a block whose head is whole: the next block is
        // reached by the block's length.
        DamageCase{"ChunkPastItsBlock",
                   [](int64_t* at) {
                       PrcBuilder b(2);
                       b.Embedded();
                       const Bytes first = ChunkV2({1});
                       *at = int64_t(b.bytes.size()) + 9 + int64_t(first.size());
                       b.Events({first, ChunkV2({2}, 5, -1, 60000)}).Embedded();
                       return b.bytes;
                   },
                   1, Recording::kCannotContinue},
        // A head that is no block's before a named bookmark.
        DamageCase{"NamedBookmarkAfterABrokenHead",
                   [](int64_t* at) {
                       PrcBuilder b(2);
                       b.Embedded();
                       *at = int64_t(b.bytes.size());
                       b.Raw({0x22, 3, 0, 0, 0}).Named("s.psn");
                       return b.bytes;
                   },
                   1, Recording::kDamagedTail}),
    [](const auto& info) { return std::string(info.param.name); });

// --- files that cannot be used -----------------------------------------------------------------

struct FileCase {
    const char* name;
    Bytes bytes;
    int openMode;
    int modeAfterOpen;
    int error;           // after opening, or after playing when the open succeeds
    Bytes played;        // for playback
    int modeAfterPlay;
};

class DamagedFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(DamagedFiles, GiveTheirResultAndNeverHang)
{
    const auto& c = GetParam();
    TempDir dir;
    FakeSnapshot(dir, "there.psn");
    fs::create_directories(dir / "sub");
    FakeSnapshot(dir, "sub/inner.psn");
    const std::string prc = dir / "sub/f.prc";
    WriteAll(prc, c.bytes);
    Recording r(prc, c.openMode);
    EXPECT_EQ(r.Mode(), c.modeAfterOpen);
    if (c.modeAfterOpen == Recording::kPlay) {
        EXPECT_EQ(PlayAll(r), c.played);
        EXPECT_EQ(r.Mode(), c.modeAfterPlay);
        EXPECT_EQ(r.ReadPlaybackEvent(), 0xFF);
    }
    EXPECT_EQ(r.ErrorCode(), c.error);
    // nothing outside the recording's folder is touched, roll-back included
    uint32_t offset;
    bool removed;
    r.RollBack(&offset, &removed);
    EXPECT_TRUE(fs::exists(dir / "there.psn"));
    EXPECT_TRUE(fs::exists(dir / "sub/inner.psn"));
}

constexpr int kPlay = Recording::kPlay, kAppend = Recording::kRecordAppend, kErr = Recording::kError,
              kIdle = Recording::kIdle;

const Bytes kBadZlib{0x78, 0x9C, 0xFF, 0xFF, 0xFF};

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFiles,
    ::testing::Values(
        FileCase{"TooShort", {'P', 'R'}, kPlay, kErr, 1, {}, 0},
        FileCase{"NotPrc", PrcBuilder(2, "PRX").Embedded().bytes, kPlay, kErr, 3, {}, 0},
        FileCase{"Version3", PrcBuilder(3).Embedded().bytes, kAppend, kErr, 4, {}, 0},
        FileCase{"NoBlocksToContinue", PrcBuilder(2).bytes, kAppend, kErr, 5, {}, 0},
        FileCase{"NoBlocksToPlay", PrcBuilder(2).bytes, kPlay, kErr, 1, {}, 0},
        FileCase{"OnlyStartToPlay", PrcBuilder(2).Embedded().bytes, kPlay, kErr, 1, {}, 0},
        FileCase{"EndsWithEvents", PrcBuilder(2).Embedded().Events({ChunkV2({1})}).bytes, kAppend, kErr, 5, {}, 0},
        FileCase{"BlockOfLengthZero", PrcBuilder(2).Embedded().Block(0x81, {}, 0).bytes, kPlay, kErr, 1, {}, 0},
        // A damaged tail after a start snapshot is cut away only when asked (CutDamagedTail).
        FileCase{"BlockShorterThanHead", PrcBuilder(2).Embedded().Block(0x22, {}, 3).bytes, kAppend, kErr, 8, {}, 0},
        FileCase{"ShortBlockHead", PrcBuilder(2).Embedded().Raw({0x81, 9}).bytes, kPlay, kErr, 1, {}, 0},
        FileCase{"NameClimbsOut", PrcBuilder(2).Named("../there.psn").Events({ChunkV2({1})}).bytes, kPlay, kErr, 1,
                 {}, 0},
        FileCase{"ClosingNameClimbsOut",
                 PrcBuilder(2).Embedded().Events({ChunkV2({1})}).Named("../there.psn").bytes, kAppend, kErr, 1, {}, 0},
        FileCase{"NameWithSeparator", PrcBuilder(2).Embedded().Events({ChunkV2({1})}).Named("sub/inner.psn").bytes,
                 kAppend, kErr, 1, {}, 0},
        FileCase{"NameMissing", PrcBuilder(2).Named("gone.psn").Events({ChunkV2({1})}).bytes, kPlay, kErr, 1, {}, 0},
        FileCase{"NameInFolder", PrcBuilder(2).Named("inner.psn").Events({ChunkV2({1})}).bytes, kPlay, kPlay, 0, {1},
                 kIdle},
        FileCase{"PackedLengthAboveBuffer", PrcBuilder(2).Embedded().Events({ChunkV2({1}, 5, -1, 70000)}).bytes,
                 kPlay, kErr, 1, {}, 0},
        FileCase{"UnpacksToOtherLength", PrcBuilder(2).Embedded().Events({ChunkV2({1, 2}), ChunkV2({3}, 5, 2)}).bytes,
                 kPlay, kPlay, 1, {1, 2}, kErr},
        FileCase{"PackedBytesDamaged", PrcBuilder(2).Embedded().Events({ChunkV2({1}, 5, 1, -1, &kBadZlib)}).bytes,
                 kPlay, kPlay, 1, {}, kErr},
        FileCase{"ChunkCutShort", [] {
                     Bytes b = PrcBuilder(2).Embedded().Events({ChunkV2(Sequence(200, 4))}).bytes;
                     b.resize(b.size() - 20);
                     return b;
                 }(),
                 kPlay, kErr, 1, {}, 0},
        FileCase{"FewerChunksThanCounted", PrcBuilder(2).Embedded().Events({ChunkV2({7, 8})}, 3).bytes, kPlay, kPlay,
                 0, {7, 8}, kIdle},
        FileCase{"OtherBlocksAndEmptyOnesSkipped",
                 PrcBuilder(2).Embedded().Block(0x40, {1, 2, 3}).Events({}).Events({ChunkV2({}), ChunkV2({9})}).bytes,
                 kPlay, kPlay, 0, {9}, kIdle},
        FileCase{"OldEventBlockType", PrcBuilder(1).Embedded().Block(0x80, [] {
                     Bytes b;
                     Put32(b, 1);
                     Bytes c = ChunkV1({5, 6});
                     b.insert(b.end(), c.begin(), c.end());
                     return b;
                 }()).bytes,
                 kPlay, kPlay, 0, {5, 6}, kIdle},
        // A chunk is held inside its block, in either version, whatever its block counts: one that
        // is not ends what is read of the file, its block keeping the chunks before it.
        FileCase{"ChunkRunsPastItsBlock",
                 PrcBuilder(2).Embedded().EventBody(1, {ChunkV2({1}, 5, -1, int64_t(Packed({1}).size()) + 14)})
                     .Events({ChunkV2({2})}).bytes,
                 kPlay, kErr, 1, {}, 0},
        FileCase{"ChunkRunsPastItsBlockInVersion1",
                 PrcBuilder(1).Embedded().EventBody(1, {ChunkV1({1}, int64_t(Packed({1}).size()) + 8)})
                     .EventBody(1, {ChunkV1({2})}).bytes,
                 kPlay, kErr, 1, {}, 0},
        FileCase{"ChunkRunsPastItsBlockOfARecordingContinued",
                 PrcBuilder(2).Embedded().EventBody(1, {ChunkV2({1}, 5, -1, int64_t(Packed({1}).size()) + 5)})
                     .Embedded().bytes,
                 kAppend, kErr, 8, {}, 0},
        FileCase{"ChunkHeadRunsPastItsBlock",
                 PrcBuilder(2).Embedded().EventBody(2, {ChunkV2({1}), {0, 0, 0}}).Events({ChunkV2({2})}).bytes,
                 kPlay, kPlay, 0, {1}, kIdle},
        FileCase{"CountFarAboveTheChunksHeld",
                 PrcBuilder(2).Embedded().Events({ChunkV2({7, 8})}, 0xFFFFFFFF).Events({ChunkV2({9})}, 0xFFFFFFFF)
                     .bytes,
                 kPlay, kPlay, 0, {7, 8, 9}, kIdle},
        FileCase{"BytesAfterTheCountedChunksPassedOver",
                 PrcBuilder(2).Embedded().EventBody(1, {ChunkV2({5}), {0x81, 9, 0, 0}}).Events({ChunkV2({6})}).bytes,
                 kPlay, kPlay, 0, {5, 6}, kIdle},
        // What is recorded goes at the file's end, which would lie inside such a block.
        FileCase{"LastSnapshotClaimsMoreThanTheFileHoldsToContinue", [] {
                     Bytes b = PrcBuilder(2).Embedded().Events({ChunkV2({1})}).Embedded().bytes;
                     b.resize(b.size() - 10);
                     return b;
                 }(),
                 kAppend, kErr, 5, {}, 0},
        // What is left of a chunk cut off, read where a block head is looked for, is no snapshot.
        FileCase{"EmbeddedSnapshotWithoutItsMarkEndsTheFile",
                 PrcBuilder(2).Embedded().Events({ChunkV2({1})}).Block(0x10, Bytes(60, 0x10)).bytes, kPlay, kPlay, 0,
                 {1}, kIdle},
        FileCase{"EmbeddedSnapshotShorterThanItsHeader",
                 PrcBuilder(2).Block(0x10, {'P', 'S', 'N', 1, 56}).Events({ChunkV2({1})}).bytes, kPlay, kErr, 1, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- files of many blocks ------------------------------------------------------------------------

// A file is refused above its count of blocks or of start snapshots: the list it makes stays
// within what the limits hold, whatever the file's size.
struct LimitCase {
    const char* name;
    size_t otherBlocks;   // empty blocks between the first start snapshot and the last
    size_t snapshots;     // start snapshots, the first and last among them
    int error;
};

class ManyBlocks : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ManyBlocks, AreListedUpToTheirLimits)
{
    const auto& c = GetParam();
    TempDir dir;
    const std::string prc = dir / "many.prc";
    PrcBuilder b(2);
    b.bytes.reserve(4 + c.otherBlocks * 5 + c.snapshots * (5 + kFakeSnapshot));
    b.Embedded();
    for (size_t n = 0; n < c.otherBlocks; ++n)
        b.Block(0x40, {});
    for (size_t n = 1; n < c.snapshots; ++n)
        b.Embedded();
    WriteAll(prc, b.bytes);

    Recording rec(prc, Recording::kRecordAppend);
    EXPECT_EQ(rec.ErrorCode(), c.error);
    if (c.error != Recording::kNoError) {
        EXPECT_EQ(rec.Mode(), Recording::kError);
        return;
    }
    ASSERT_EQ(rec.Mode(), Recording::kRecordAppend);
    EXPECT_EQ(rec.Blocks().size(), c.otherBlocks + c.snapshots);
    ASSERT_EQ(size_t(rec.BookmarkCount()), c.snapshots);
    uint32_t offset = 0;
    EXPECT_EQ(rec.GetSnapshotName(rec.BookmarkCount() - 1, &offset), prc);
    EXPECT_EQ(offset, b.bytes.size() - kFakeSnapshot);
    // A recording as full as a file may be takes no more, so that what it leaves can be read
    // again: no bookmark past the limit, and no block (events past the block limit fail as a
    // write does, the file as it was).
    rec.RecordEvent(1);
    const bool fullOfBookmarks = c.snapshots == Recording::kMaxBookmarks;
    const bool fullOfBlocks = c.otherBlocks + c.snapshots == Recording::kMaxBlocks;
    EXPECT_EQ(rec.TakesStartSnapshot(), !fullOfBookmarks && !fullOfBlocks);
    if (fullOfBookmarks) {
        EXPECT_FALSE(rec.WriteStartSnapshot(FakeSnapshot(dir, "more.psn"), true, false));
        EXPECT_EQ(rec.Mode(), Recording::kRecordAppend);
    }
    rec.Close();
    EXPECT_EQ(rec.ErrorCode(), fullOfBlocks ? Recording::kCannotWrite : Recording::kNoError);
    Recording play(prc, Recording::kPlay);
    EXPECT_EQ(play.Mode(), Recording::kPlay);
    EXPECT_EQ(PlayAll(play), fullOfBlocks ? Bytes{} : Bytes{1});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ManyBlocks,
    ::testing::Values(LimitCase{"BlocksAtTheLimit", Recording::kMaxBlocks - 2, 2, Recording::kNoError},
                      LimitCase{"BlocksAboveTheLimit", Recording::kMaxBlocks - 1, 2, Recording::kTooManyBlocks},
                      LimitCase{"BookmarksAtTheLimit", 0, Recording::kMaxBookmarks, Recording::kNoError},
                      LimitCase{"BookmarksAboveTheLimit", 0, Recording::kMaxBookmarks + 1, Recording::kTooManyBookmarks}),
    [](const auto& info) { return std::string(info.param.name); });

// --- names and thumbnails ------------------------------------------------------------------------

struct NameCase {
    const char* name;
    Bytes stored;           // the name as the file holds it
    const char* fileName;   // the file on disk, UTF-8
};
class StoredNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(StoredNames, ResolveInTheRecordingsFolder)
{
    const auto& c = GetParam();
    TempDir dir;
    FakeSnapshot(dir, c.fileName);
    Bytes body = c.stored;
    body.push_back(0);
    WriteAll(dir / "n.prc", PrcBuilder(2).Block(0x11, body).Events({ChunkV2({1})}).bytes);
    Recording play(dir / "n.prc", Recording::kPlay);
    ASSERT_EQ(play.Mode(), Recording::kPlay) << play.ErrorCode();
    EXPECT_EQ(play.GetSnapshotName(0, nullptr), dir / c.fileName);
}

INSTANTIATE_TEST_SUITE_P(Table, StoredNames,
                         ::testing::Values(NameCase{"Ascii", {'a', '.', 'p', 's', 'n'}, "a.psn"},
                                           NameCase{"Utf8", {0xC4, 0x8D, 'a', 'j', '.', 'p', 's', 'n'}, "\xC4\x8D" "aj.psn"},
                                           NameCase{"Windows1250", {0xE8, 'a', 'j', '.', 'p', 's', 'n'}, "\xC4\x8D" "aj.psn"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Recording, NamesAreWrittenAsUtf8)
{
    TempDir dir;
    Recording rec(dir / "r.prc", Recording::kRecordNew);
    rec.WriteStartSnapshot(FakeSnapshot(dir, "\xC4\x8D" "aj.psn"), false, false);
    rec.Close();
    Bytes f = ReadAll(dir / "r.prc");
    EXPECT_EQ(Bytes(f.begin() + 4, f.end()), (Bytes{0x11, 14, 0, 0, 0, 0xC4, 0x8D, 'a', 'j', '.', 'p', 's', 'n', 0}));
}

namespace {

Bytes VramPattern(uint8_t salt)
{
    Bytes b(16384);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t((i * 7 + salt) ^ (i >> 8));
    return b;
}

}  // namespace

TEST(Recording, BookmarkThumbnailReadsTheVideoPage)
{
    TempDir dir;
    const std::string prc = dir / "v.prc";
    Machine m(1);
    const Bytes first = VramPattern(1), second = VramPattern(2);
    Recording rec(prc, Recording::kRecordNew);

    // embedded, packed pages, with the ROM stored unpacked (its length word has bit 15 set)
    const Bytes rom = Sequence(4096, 9);
    m.memory.WriteBlock(0x8000, rom.data(), 4096);
    m.memory.WriteBlock(0xC000, first.data(), 16384);
    SnapshotSource withRom;
    withRom.processor = &m.cpu;
    withRom.compress = true;
    withRom.includeRom = true;
    withRom.monitorRomLength = 4096;
    const std::string s0 = dir / "s0.psn";
    ASSERT_GT(SaveSnapshot(s0, 0, withRom), 0);
    ASSERT_TRUE(rec.WriteStartSnapshot(s0, true, true));

    // kept as a file beside the recording
    rec.RecordEvent(1);
    m.memory.WriteBlock(0xC000, second.data(), 16384);
    const std::string s1 = rec.SnapshotFileName();
    ASSERT_TRUE(m.Save(s1));
    ASSERT_TRUE(rec.WriteStartSnapshot(s1, false, false));

    Bytes got(16384);
    const long position = std::ftell(rec.File());
    ASSERT_TRUE(rec.ReadBookmarkVram(0, got.data()));
    EXPECT_EQ(got, first);
    EXPECT_EQ(std::ftell(rec.File()), position);
    ASSERT_TRUE(rec.ReadBookmarkVram(1, got.data()));
    EXPECT_EQ(got, second);
    EXPECT_FALSE(rec.ReadBookmarkVram(2, got.data()));
    rec.Close();
    EXPECT_FALSE(rec.ReadBookmarkVram(0, got.data()));
}

TEST(Recording, BookmarkThumbnailFollowsTheVideoPageOf256KbMemory)
{
    TempDir dir;
    ChipMemory2AEx memory(4);
    ChipCpu8080 cpu(memory);
    memory.EndReset();
    const Bytes page3 = VramPattern(3), page7 = VramPattern(7);
    memory.WriteBlock(0xC000, page3.data(), 16384);
    memory.SetPageReg(7 + 16 * 3);
    memory.WriteBlock(0xC000, page7.data(), 16384);
    memory.SetPageReg(0x40);   // video RAM in page 7

    SnapshotSource s;
    s.processor = &cpu;
    s.model = 2;
    const std::string snap = dir / "big.psn";
    ASSERT_GT(SaveSnapshot(snap, 0, s), 0);
    Recording rec(dir / "r.prc", Recording::kRecordNew);
    ASSERT_TRUE(rec.WriteStartSnapshot(snap, true, false));
    Bytes got(16384);
    ASSERT_TRUE(rec.ReadBookmarkVram(0, got.data()));
    EXPECT_EQ(got, page7);

    memory.SetPageReg(0);
    const std::string plain = dir / "plain.psn";
    ASSERT_GT(SaveSnapshot(plain, 0, s), 0);
    Recording rec2(dir / "r2.prc", Recording::kRecordNew);
    ASSERT_TRUE(rec2.WriteStartSnapshot(plain, true, false));
    ASSERT_TRUE(rec2.ReadBookmarkVram(0, got.data()));
    EXPECT_EQ(got, page3);
}

// A new recording in the table every writer of a file the user names is run through: it seeks in
// its file and reads it back, so only a regular file holds one. Made aside, it takes the name with
// its start snapshot and grows in place from there, so a write that fails later has replaced the
// old file already.
INSTANTIATE_TEST_SUITE_P(Recorder, WriterOutput, ::testing::Values(WriterCase{
    .writer = "Recording",
    .prepare =
        [](const std::string& folder) {
            WriteAll(folder + "s.psn", {'P', 'S', 'N', 1, 56, 0, 0});
            return "r.prc";
        },
    .run =
        [](const std::string& folder, const std::string& output) {
            Recording rec(output, Recording::kRecordNew);
            if (!rec.WriteStartSnapshot(folder + "s.psn", true, false))
                return 1;
            for (uint8_t e : Sequence(20000, 3))
                rec.RecordEvent(e);
            rec.Close();
            return rec.Mode() == Recording::kIdle ? 0 : 1;
        },
    .failureStatus = 1,
    .kind = WriterCase::Kind::kRewritesInPlace,
    .regularFileOnly = true,
    .opensWithoutWaiting = true}));

