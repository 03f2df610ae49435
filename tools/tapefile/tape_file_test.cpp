#include "tape_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tape_list.h"
#include "common/reader_suite.h"
#include "common/test_support.h"
#include "common/writer_suite.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kData = ZV_TEST_DATA_DIR;

Bytes Preamble()
{
    Bytes b(16, 0xFF);
    b.insert(b.end(), 16, 0x00);
    b.insert(b.end(), 16, 0x55);
    return b;
}

Bytes Header(uint16_t length, uint8_t type = '?')
{
    Bytes out;
    AppendHeaderBytes(out, MakePtpHeader(1, type, 0x8000, length, "T"));
    return Bytes(out.begin() + kTapePreambleLength, out.end());
}

Bytes Word(unsigned n) { return {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)}; }

// n data bytes and their sum
Bytes Body(int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(i * 7 + 1));
    b.push_back(ByteSum(b.data(), b.size()));
    return b;
}

Bytes Fill(int n, uint8_t value) { return Bytes(static_cast<size_t>(n), value); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes FileBytes(const std::string& path)
{
    const std::string s = ReadWholeFile(path);
    return Bytes(s.begin(), s.end());
}

struct Shape {
    bool header;
    int length;
    int64_t headerOffset;
    int64_t bodyOffset;
    int actualLength;
};

bool operator==(const Shape& a, const Shape& b)
{
    return a.header == b.header && a.length == b.length && a.headerOffset == b.headerOffset &&
           a.bodyOffset == b.bodyOffset && a.actualLength == b.actualLength;
}

std::ostream& operator<<(std::ostream& os, const Shape& s)
{
    return os << (s.header ? "header" : "headless") << " length " << s.length << " at " << s.headerOffset
              << "/" << s.bodyOffset << " actual " << s.actualLength;
}

// The list with the block at index changed by edit.
template <typename Edit>
void EditBlock(TapeBlockList& blocks, size_t index, Edit edit)
{
    TapeBlock block = blocks[index];
    edit(block);
    blocks.Set(index, block);
}

TapeBlockList Reversed(const TapeBlockList& blocks)
{
    TapeBlockList reversed;
    for (size_t i = blocks.size(); i-- > 0;)
        reversed.push_back(blocks[i]);
    return reversed;
}

std::vector<Shape> Shapes(const TapeBlockList& blocks)
{
    std::vector<Shape> out;
    for (const TapeBlock& b : blocks)
        out.push_back({b.hasHeader, b.length, b.headerOffset, b.bodyOffset, b.actualLength});
    return out;
}

// The list keeps a plain headless block in a few bytes and any other whole: each block reads
// back as it was put, also when it is replaced by one of the other kind, when another list's
// blocks follow, and when blocks are removed; a source no block reads any more is let go.
TEST(TapeBlockList, GivesBackEachBlockAsItWasPut)
{
    const TapeSourcePtr one = MakeTapeSource("one", Bytes(100, 1));
    const TapeSourcePtr two = MakeTapeSource("two", Bytes(100, 2));
    TapeBlock plain;
    plain.length = 7;
    plain.bodyOffset = 20;
    plain.addedFromFile = true;
    plain.source = one;
    TapeBlock odd = plain;   // a headless block with a field a plain one has not
    odd.actualLength = 3;
    TapeBlock header = plain;
    static_cast<PtpHeader&>(header) = MakePtpHeader(5, '?', 0x1234, 6, "HEAD");
    header.hasHeader = true;
    header.headerOffset = 2;
    header.bodySum = 0x42;
    header.bodySumBad = header.repaired = true;
    header.source = two;

    const auto same = [](const TapeBlock& a, const TapeBlock& b) {
        return HeaderPartBytes(a) == HeaderPartBytes(b) && a.hasHeader == b.hasHeader && a.bodySum == b.bodySum &&
               a.headerOffset == b.headerOffset && a.bodyOffset == b.bodyOffset && a.headerSumBad == b.headerSumBad &&
               a.bodySumBad == b.bodySumBad && a.repaired == b.repaired && a.addedFromFile == b.addedFromFile &&
               a.actualLength == b.actualLength && a.source == b.source;
    };
    TapeBlockList blocks;
    for (const TapeBlock& block : {plain, odd, header})
        blocks.push_back(block);
    blocks.Set(0, header);
    blocks.Set(2, plain);
    TapeBlockList more;
    more.push_back(odd);
    more.AppendHeadless(two, 50, 9);
    blocks.Append(more);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_TRUE(same(blocks[0], header));
    EXPECT_TRUE(same(blocks[1], odd));
    EXPECT_TRUE(same(blocks[2], plain));
    EXPECT_TRUE(same(blocks[3], odd));
    EXPECT_EQ(blocks[4].source, two);
    EXPECT_EQ(blocks[4].bodyOffset, 50);
    EXPECT_EQ(blocks[4].length, 9);
    EXPECT_TRUE(blocks.HasHeader(0));
    EXPECT_FALSE(blocks.HasHeader(4));

    EXPECT_TRUE(blocks.Erase({1, 3}).empty()) << "both sources are still read";
    EXPECT_EQ(blocks.Erase({0, 2}), std::vector<TapeSourcePtr>{two});
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(same(blocks[0], plain));
    EXPECT_EQ(blocks.Sources(), std::vector<TapeSourcePtr>{one});
}

TEST(LoadTape, PtpFixtureGivesAHeaderBlockAndAHeadlessBlock)
{
    const TapeBlockList blocks = LoadTape(kData + "/game.ptp");
    ASSERT_EQ(blocks.size(), 2u);
    const TapeBlock& game = blocks.front();
    EXPECT_TRUE(game.hasHeader);
    EXPECT_EQ(game.number, 7);
    EXPECT_EQ(game.type, '?');
    EXPECT_EQ(game.start, 0x9000);
    EXPECT_EQ(game.length, 2);
    EXPECT_EQ(std::string(game.name, game.name + 8), "GAME    ");
    EXPECT_EQ(game.checksum, 0x72);
    EXPECT_EQ(game.headerOffset, 2);
    EXPECT_EQ(game.bodyOffset, 67);
    EXPECT_EQ(game.actualLength, -1);
    EXPECT_EQ(game.bodySum, 0x20);
    EXPECT_FALSE(game.headerSumBad);
    EXPECT_FALSE(game.bodySumBad);
    EXPECT_FALSE(game.repaired);
    EXPECT_FALSE(game.addedFromFile);
    EXPECT_EQ(game.SourceFile(), kData + "/game.ptp");

    const TapeBlock& tail = blocks.back();
    EXPECT_FALSE(tail.hasHeader);
    EXPECT_EQ(tail.type, 0);
    EXPECT_EQ(tail.length, 5);
    EXPECT_EQ(tail.bodyOffset, 73);
    EXPECT_EQ(tail.actualLength, -1);
}

TEST(LoadTape, PmdFixtureHasItsHeaderAtTheStart)
{
    const TapeBlockList blocks = LoadTape(kData + "/game.pmd");
    EXPECT_EQ(Shapes(blocks), (std::vector<Shape>{{true, 2, 0, 63, -1}, {false, 5, 0, 67, -1}}));
    EXPECT_EQ(blocks.front().bodySum, 0x20);
}

TEST(LoadTape, MarksBadHeaderAndBodySums)
{
    TempDir dir;
    Bytes header = Header(3);
    header[14] ^= 1;
    Bytes body = Body(4);
    body.back() ^= 0x80;
    WriteWholeFile(dir / "bad.ptp", Text(Cat({Word(63), Preamble(), header, Word(5), body})));
    const TapeBlockList blocks = LoadTape(dir / "bad.ptp");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks.front().headerSumBad);
    EXPECT_TRUE(blocks.front().bodySumBad);
    EXPECT_EQ(blocks.front().bodySum, ByteSum(body.data(), 4));
}

struct LoadCase {
    const char* name;
    Bytes file;
    std::vector<Shape> want;
};

class LoadEdges : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadEdges, GiveTheExpectedBlocks)
{
    TempDir dir;
    WriteWholeFile(dir / "tape", Text(GetParam().file));
    EXPECT_EQ(Shapes(LoadTape(dir / "tape")), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadEdges,
    ::testing::Values(
        // the 67-byte probe comes up short, so the record is plain data
        LoadCase{"PtpHeaderRecordLast", Cat({Word(63), Preamble(), Header(4)}), {{false, 63, 0, 2, -1}}},
        LoadCase{"PtpBodyCountDisagrees", Cat({Word(63), Preamble(), Header(3), Word(3), Fill(3, 1), Word(2), Fill(2, 9)}),
                 {{true, 3, 2, 67, 1}, {false, 2, 0, 72, -1}}},
        LoadCase{"PtpHeaderAfterHeader",
                 Cat({Word(63), Preamble(), Header(9), Word(63), Preamble(), Header(9), Word(11), Body(10)}),
                 {{true, 9, 2, 67, 61}, {false, 11, 0, 132, -1}}},
        LoadCase{"HeaderTypeZeroStaysAHeader", Cat({Word(63), Preamble(), Header(1, 0), Word(3), Body(2)}),
                 {{true, 1, 2, 67, -1}}},
        LoadCase{"PmdEndsRightAfterAHeader", Cat({Preamble(), Header(1), Body(2), Preamble(), Header(9)}),
                 {{true, 1, 0, 63, -1}, {true, 9, 66, 129, -2}}},
        LoadCase{"PmdEndsOneByteAfterAHeader", Cat({Preamble(), Header(1), Body(2), Preamble(), Header(9), Fill(1, 0)}),
                 {{true, 1, 0, 63, -1}, {true, 9, 66, 129, -1}}},
        LoadCase{"PmdRestIsOneHeadlessBlock", Cat({Preamble(), Header(1), Body(2), Fill(300, 0x55)}),
                 {{true, 1, 0, 63, -1}, {false, 300, 0, 66, -1}}},
        LoadCase{"PmdRestAboveSixtyFourKilobytesIsDropped", Cat({Preamble(), Header(1), Body(2), Fill(65536, 1)}),
                 {{true, 1, 0, 63, -1}}},
        LoadCase{"SixtyFourBytesAreTooShort", Cat({Word(62), Fill(62, 1)}), {}},
        LoadCase{"SixtyFiveBytesAreRead", Cat({Word(63), Fill(63, 1)}), {{false, 63, 0, 2, -1}}},
        LoadCase{"TwoTrailingBytesAreIgnored", Cat({Word(63), Fill(63, 1), Fill(2, 7)}), {{false, 63, 0, 2, -1}}},
        LoadCase{"ThreeTrailingBytesAreARecord", Cat({Word(63), Fill(63, 1), Word(1), Fill(1, 7)}),
                 {{false, 63, 0, 2, -1}, {false, 1, 0, 67, -1}}},
        LoadCase{"RecordPastTheEndIsDropped", Cat({Word(63), Fill(63, 1), Word(10), Fill(9, 7)}), {{false, 63, 0, 2, -1}}},
        // a count that covers its own two count bytes is still past the end
        LoadCase{"RecordCountingItsOwnCountIsDropped", Cat({Word(63), Fill(63, 1), Word(12), Fill(10, 7)}),
                 {{false, 63, 0, 2, -1}}},
        LoadCase{"NoPreambleIsReadAsPtp", Fill(70, 0x41), {}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(LoadTape, MissingFileGivesAnEmptyList)
{
    TempDir dir;
    EXPECT_TRUE(LoadTape(dir / "none.ptp").empty());
    EXPECT_TRUE(LoadTape(dir.Path()).empty());
}

TEST(WriteTape, PmdConvertsToPtpAndBackByteForByte)
{
    TempDir dir;
    ASSERT_TRUE(WriteTape(dir / "out.ptp", LoadTape(kData + "/game.pmd"), TapeFormat::kPtp).ok());
    EXPECT_EQ(ReadWholeFile(dir / "out.ptp"), ReadWholeFile(kData + "/game.ptp"));
    ASSERT_TRUE(WriteTape(dir / "out.pmd", LoadTape(dir / "out.ptp"), TapeFormat::kPmd).ok());
    EXPECT_EQ(ReadWholeFile(dir / "out.pmd"), ReadWholeFile(kData + "/game.pmd"));
}

// A tape saved over itself reads its blocks' bodies from the file it replaces. Written in place
// (a second name of the tape, or a folder that takes no new file, which binds nobody when the
// tests run as root), it holds the bytes a save into a new file gives.
struct OverItselfCase {
    const char* name;
    bool secondName;
};

void PrintTo(const OverItselfCase& c, std::ostream* os) { *os << c.name; }

class TapeSavedOverItself : public ::testing::TestWithParam<OverItselfCase> {};

TEST_P(TapeSavedOverItself, InPlaceKeepsEveryBlock)
{
    TempDir dir;
    const std::string tape = dir / "tape.ptp";
    std::filesystem::copy_file(kData + "/game.ptp", tape);
    const TapeBlockList blocks = Reversed(LoadTape(tape));
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_TRUE(WriteTape(dir / "new.ptp", blocks, TapeFormat::kPtp).ok());
    const bool root = ::geteuid() == 0;
    if (GetParam().secondName) {
        ASSERT_EQ(::link(tape.c_str(), (dir / "second.ptp").c_str()), 0);
    } else {
        if (root) {
            ASSERT_EQ(::chown(tape.c_str(), 65534, 65534), 0);
        }
        ::chmod(dir.Path().c_str(), 0555);
    }
    const ChildResult child = RunInChild([&] {
        if (::chdir(dir.Path().c_str()) != 0)
            return 2;
        if (!GetParam().secondName && root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 3;
        return WriteTape("tape.ptp", Reversed(LoadTape("tape.ptp")), TapeFormat::kPtp).ok() ? 0 : 1;
    });
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(FileBytes(tape), FileBytes(dir / "new.ptp"));
    if (GetParam().secondName) {
        EXPECT_EQ(FileBytes(dir / "second.ptp"), FileBytes(dir / "new.ptp"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TapeSavedOverItself,
                         ::testing::Values(OverItselfCase{"SecondName", true},
                                           OverItselfCase{"FolderThatTakesNoNewFile", false}),
                         [](const ::testing::TestParamInfo<OverItselfCase>& info) { return std::string(info.param.name); });

TEST(WriteTape, HeaderTypeZeroKeepsItsHeaderAndBody)
{
    TempDir dir;
    const Bytes file = Cat({Word(63), Preamble(), Header(1, 0), Word(3), Body(2)});
    WriteWholeFile(dir / "zero.ptp", Text(file));
    ASSERT_TRUE(WriteTape(dir / "copy.ptp", LoadTape(dir / "zero.ptp"), TapeFormat::kPtp).ok());
    EXPECT_EQ(FileBytes(dir / "copy.ptp"), file);
}

TEST(WriteTape, RepairedAndAddedBlocksCarryTheComputedSum)
{
    TempDir dir;
    TapeBlockList blocks = LoadTape(kData + "/game.ptp");
    ASSERT_EQ(blocks.size(), 2u);
    EditBlock(blocks, 0, [](TapeBlock& b) {
        b.repaired = true;
        b.bodySum = 0x77;
    });

    // A plain file added as a header block has no checksum byte of its own.
    const Bytes plain = {0xA1, 0xA2, 0xA3, 0xA4};
    WriteWholeFile(dir / "plain.bin", Text(plain));
    TapeSourcePtr source;
    ASSERT_EQ(ReadSourceFile(dir / "plain.bin", 65535, source), SourceRead::kOk);
    TapeBlock added;
    static_cast<PtpHeader&>(added) = MakePtpHeader(3, '?', 0x4000, 3, "PLAIN");
    added.hasHeader = true;
    added.addedFromFile = true;
    added.bodySum = ByteSum(plain.data(), plain.size());
    added.source = source;
    blocks.push_back(added);

    // The same file added headless is written as it stands.
    TapeBlock raw;
    raw.length = 4;
    raw.addedFromFile = true;
    raw.bodySum = 0x11;
    raw.source = source;
    blocks.push_back(raw);

    ASSERT_TRUE(WriteTape(dir / "out.ptp", blocks, TapeFormat::kPtp).ok());

    Bytes want = FileBytes(kData + "/game.ptp");
    want[70] = 0x77;   // the game's body checksum byte
    AppendHeaderRecord(want, added);
    const Bytes addedBody = Cat({plain, {added.bodySum}});
    AppendPtpRecord(want, addedBody.data(), addedBody.size());
    AppendPtpRecord(want, plain.data(), plain.size());
    EXPECT_EQ(FileBytes(dir / "out.ptp"), want);
}

struct FailCase {
    const char* name;
    TapeStatus want;
};

class FailedSave : public ::testing::TestWithParam<FailCase> {};

TEST_P(FailedSave, LeavesTheOldFileAsItWas)
{
    TempDir dir;
    std::string target = dir / "tape.ptp";
    TapeBlockList blocks = LoadTape(kData + "/game.ptp");
    const TapeStatus want = GetParam().want;
    const std::string name = GetParam().name;
    if (want == TapeStatus::kSourceUnreadable) {
        TapeBlock lost;
        lost.length = 4;
        // otherwise one byte short
        lost.source = MakeTapeSource(dir / "source.bin", name == "SourceHoldsNothing" ? Bytes{} : Bytes{1, 2, 3});
        blocks.push_back(lost);
    } else if (want == TapeStatus::kTooLongForPtp) {
        EditBlock(blocks, 0, [](TapeBlock& b) { b.length = 0xFFFE; });
    }
    const std::string old = "old tape, byte for byte";
    WriteWholeFile(target, old);

    const TapeResult result = WriteTape(target, blocks, TapeFormat::kPtp);
    EXPECT_EQ(result.status, want);
    EXPECT_EQ(ReadWholeFile(target), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1)
        << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, FailedSave,
                         ::testing::Values(FailCase{"SourceHoldsNothing", TapeStatus::kSourceUnreadable},
                                           FailCase{"SourceTooShort", TapeStatus::kSourceUnreadable},
                                           FailCase{"BodyTooLongForPtp", TapeStatus::kTooLongForPtp}),
                         [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST(WriteTape, LongHeaderBlockStaysWholeInPmd)
{
    TempDir dir;
    const Bytes file = Cat({Preamble(), Header(0xFFFE), Body(0xFFFF)});
    WriteWholeFile(dir / "long.pmd", Text(file));
    const TapeBlockList blocks = LoadTape(dir / "long.pmd");
    ASSERT_EQ(Shapes(blocks), (std::vector<Shape>{{true, 0xFFFE, 0, 63, -1}}));
    ASSERT_TRUE(WriteTape(dir / "copy.pmd", blocks, TapeFormat::kPmd).ok());
    EXPECT_EQ(FileBytes(dir / "copy.pmd"), file);
}

// A list as edited: a repaired block, a header edited since its sum was marked bad, a block
// added from a plain file and a header whose body disagrees with it. Its copy is the tape a
// save of it holds, as a load of that reads it, and it reads nothing from the files the list
// came from.
// A save's read-back is the reader's own, made from the bytes about to be written: it differs
// from the list exactly where a load of the file written differs from it (another block count, or
// a block with another header flag, header or body), and names the blocks lost and changed.
constexpr int kHead = -1;   // in a list: the fixture's header block; any other number a headless block of that many bytes
// Header blocks whose body disagrees with the header's length 99, each read from a tape of its own:
// a PTP body record of 50, 150 and 1 bytes, each followed by a record of 200 bytes there, and a PMD
// tape's last body cut to 50 bytes.
constexpr int kShortBody = -2;
constexpr int kLongBody = -3;
constexpr int kOneByteBody = -4;
constexpr int kCutBody = -5;

struct ReadBackRow {
    const char* name;
    std::vector<int> blocks;
    const char* lostPtp;   // the blocks lost and changed, as the question numbers them; "" none,
    const char* changedPtp;   // "-" no difference at all
    const char* lostPmd;
    const char* changedPmd;
};

struct SaveReadBackCase {
    ReadBackRow row;
    TapeFormat format;
};

// Whether a block read from a file is the list's block as written: its header flag, its header's
// bytes and the bytes of the body it holds, a body shorter or longer than the header says as long.
bool ReadsAsWritten(const TapeBlock& read, const TapeBlock& listed)
{
    if (read.hasHeader != listed.hasHeader || read.actualLength != listed.actualLength)
        return false;
    uint8_t readHeader[kPtpHeaderLength];
    uint8_t listedHeader[kPtpHeaderLength];
    read.ToBytes(readHeader);
    listed.ToBytes(listedHeader);
    Bytes readBody;
    Bytes listedBody;
    return std::equal(readHeader, readHeader + kPtpHeaderLength, listedHeader) &&
           ReadBodyBytes(read, false, readBody, read.FoundLength()).ok() &&
           ReadBodyBytes(listed, true, listedBody, listed.FoundLength()).ok() && readBody == listedBody;
}

class SavedTapeReadsBack : public ::testing::TestWithParam<SaveReadBackCase> {};

TEST_P(SavedTapeReadsBack, DiffersExactlyWhereALoadOfTheFileDoes)
{
    const SaveReadBackCase& c = GetParam();
    TempDir dir;
    const TapeBlock game = LoadTape(kData + "/game.ptp").front();
    Bytes data;
    for (int i = 0; i < 0xFFFF; ++i)
        data.push_back(static_cast<uint8_t>(i * 7 + 1));
    const TapeSourcePtr source = MakeTapeSource("data", data);
    const auto damaged = [&](const Bytes& records, int disagreeing, const Bytes& after) {
        Bytes body;
        for (int i = 0; i < disagreeing; ++i)
            body.push_back(static_cast<uint8_t>(i * 11 + 5));
        const std::string tape = dir / "damaged.tape";
        WriteWholeFile(tape, Text(Cat({records, body, after})));
        const TapeBlockList read = LoadTape(tape);
        EXPECT_FALSE(read.empty());
        EXPECT_TRUE(read.front().BodyDisagrees());
        return read.front();
    };
    TapeBlockList blocks;
    int64_t offset = 0;
    for (int block : c.row.blocks) {
        if (block == kHead) {
            blocks.push_back(game);
        } else if (block == kShortBody || block == kLongBody || block == kOneByteBody) {
            const int count = block == kShortBody ? 50 : block == kLongBody ? 150 : 1;
            blocks.push_back(damaged(Cat({Word(63), Preamble(), Header(99), Word(count)}), count,
                                     Cat({Word(200), Fill(200, 0x77)})));
        } else if (block == kCutBody) {
            blocks.push_back(damaged(Cat({Preamble(), Header(99)}), 50, {}));
        } else {
            // Each block its own bytes, so that joined ones differ from every block listed.
            blocks.AppendHeadless(source, offset % 50000, static_cast<uint16_t>(block));
            offset += 1013;
        }
    }
    const std::string saved = dir / "saved.tape";
    const TapeImage image = MakeTapeImage(saved, blocks, c.format);
    ASSERT_TRUE(image.result.ok());
    ASSERT_TRUE(WriteTapeImage(image).ok());
    EXPECT_EQ(FileBytes(saved), image.bytes->bytes);

    const TapeBlockList loaded = LoadTape(saved);
    bool differs = loaded.size() != blocks.size();
    for (size_t i = 0; !differs && i < blocks.size(); ++i)
        differs = !ReadsAsWritten(loaded[i], blocks[i]);
    const TapeReadBack& back = image.readBack;
    EXPECT_EQ(back.Differs(), differs);
    EXPECT_EQ(back.listed, blocks.size());
    EXPECT_EQ(back.blocks, loaded.size());
    EXPECT_EQ(Shapes(image.asRead), Shapes(loaded));
    for (const TapeBlock& block : image.asRead)
        EXPECT_EQ(block.SourceFile(), saved);

    const bool ptp = c.format == TapeFormat::kPtp;
    const std::string lost = ptp ? c.row.lostPtp : c.row.lostPmd;
    const std::string changed = ptp ? c.row.changedPtp : c.row.changedPmd;
    EXPECT_EQ(differs, lost != "-") << "the row's own expectation";
    if (lost != "-") {
        EXPECT_EQ(BlockNumbers(back.lost), lost);
        EXPECT_EQ(BlockNumbers(back.changed), changed);
    }
}

const ReadBackRow kReadBackRows[] = {
    // The saves the issue was found with, in PMD: joined headless data past 65,535 bytes is not
    // read, nor is a last record of one byte.
    {"TwoBlocksOf40000Bytes", {kHead, 40000, 40000}, "-", "", "2, 3", ""},
    {"OneByteAfterAHeader", {kHead, 1}, "-", "", "2", ""},
    // A file under 65 bytes reads as no block; an empty headless block last as none.
    {"SixtyFourBytes", {62}, "1", "", "1", ""},
    {"SixtyFiveBytes", {63}, "-", "", "1", ""},
    {"AnEmptyBlockLast", {kHead, 0}, "2", "", "2", ""},
    // PMD joins headless blocks into one.
    {"SeveralHeadlessBlocks", {kHead, 10, 20, 30}, "-", "", "3, 4", "2"},
    {"HeadlessDataOf65535BytesInOne", {kHead, 65535}, "-", "", "-", ""},
    {"HeadlessDataOf65535BytesInTwo", {kHead, 30000, 35535}, "-", "", "3", "2"},
    {"HeadlessDataOf65536Bytes", {kHead, 65535, 1}, "-", "", "2, 3", ""},
    // Blocks of 0, 1 and 2 bytes first, in the middle and last.
    {"ZeroBytesFirst", {0, kHead}, "-", "", "1", ""},
    {"OneByteFirst", {1, kHead}, "-", "", "1, 2", ""},
    {"TwoBytesFirst", {2, kHead}, "-", "", "1, 2", ""},
    {"ZeroBytesInTheMiddle", {kHead, 0, kHead}, "-", "", "2", ""},
    {"OneByteInTheMiddle", {kHead, 1, kHead}, "-", "", "3", "2"},
    {"TwoBytesInTheMiddle", {kHead, 2, kHead}, "-", "", "3", "2"},
    {"ZeroBytesLast", {kHead, kHead, 0}, "3", "", "3", ""},
    {"OneByteLast", {kHead, kHead, 1}, "-", "", "3", ""},
    {"TwoBytesLast", {kHead, kHead, 2}, "-", "", "3", ""},
    {"NoBlock", {}, "-", "", "-", ""},
    // A body shorter or longer than its header says is written as it was found, header unchanged:
    // in PTP it reads back as listed; in PMD the header's length takes the next block's bytes.
    {"BodyShorterThanItsHeader", {kShortBody, 200}, "-", "", "2", "1"},
    {"BodyLongerThanItsHeader", {kLongBody, 200}, "-", "", "2", "1"},
    {"BodyOfOneByte", {kOneByteBody, kHead}, "-", "", "2", "1"},
    {"PmdBodyCutShortAlone", {kCutBody}, "-", "", "-", ""},
    {"PmdBodyCutShortFirst", {kCutBody, 200}, "-", "", "2", "1"},
};

std::vector<SaveReadBackCase> SaveReadBackCases()
{
    std::vector<SaveReadBackCase> cases;
    for (const ReadBackRow& row : kReadBackRows) {
        cases.push_back({row, TapeFormat::kPtp});
        cases.push_back({row, TapeFormat::kPmd});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, SavedTapeReadsBack, ::testing::ValuesIn(SaveReadBackCases()),
                         [](const ::testing::TestParamInfo<SaveReadBackCase>& info) {
                             return std::string(info.param.row.name) +
                                    (info.param.format == TapeFormat::kPtp ? "Ptp" : "Pmd");
                         });

TEST(WriteTapeCopy, IsTheTapeAsSavedReadFromTheCopyAlone)
{
    TempDir dir;
    // The short body is saved as its header says: it runs on into the next record.
    const Bytes shortBody = Cat({Word(63), Preamble(), Header(9), Word(4), Body(3)});
    const Bytes headless = Cat({Word(20), Fill(20, 0x33)});
    WriteWholeFile(dir / "tape.ptp", ReadWholeFile(kData + "/game.ptp") + Text(Cat({shortBody, headless})));
    TapeBlockList loaded = LoadTape(dir / "tape.ptp");
    ASSERT_EQ(loaded.size(), 4u);
    EditBlock(loaded, 0, [](TapeBlock& b) {
        b.repaired = true;
        b.bodySum = 0x77;
    });
    ASSERT_EQ(loaded[2].actualLength, 2);
    EditBlock(loaded, 2, [](TapeBlock& b) { b.headerSumBad = true; });
    WriteWholeFile(dir / "plain.bin", Text({0xA1, 0xA2, 0xA3}));
    TapeBlock added;
    static_cast<PtpHeader&>(added) = MakePtpHeader(3, '?', 0x4000, 2, "PLAIN");
    added.hasHeader = true;
    added.addedFromFile = true;
    added.bodySum = 0xA1 + 0xA2 + 0xA3;
    ASSERT_EQ(ReadSourceFile(dir / "plain.bin", 65535, added.source), SourceRead::kOk);
    TapeBlockList blocks;
    for (size_t i = 0; i < 3; ++i)
        blocks.push_back(loaded[i]);
    blocks.push_back(added);
    blocks.push_back(loaded[3]);
    ASSERT_TRUE(WriteTape(dir / "saved.ptp", blocks, TapeFormat::kPtp).ok());

    const std::string copyPath = dir / "copy.ptp";
    std::FILE* file = std::fopen(copyPath.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    TapeBlockList copy;
    ASSERT_TRUE(WriteTapeCopy(file, copyPath, blocks, copy).ok());
    std::fclose(file);
    std::filesystem::remove(dir / "tape.ptp");
    std::filesystem::remove(dir / "plain.bin");

    EXPECT_EQ(FileBytes(copyPath), FileBytes(dir / "saved.ptp"));
    const TapeBlockList saved = LoadTape(dir / "saved.ptp");
    EXPECT_EQ(Shapes(copy), Shapes(saved));
    ASSERT_EQ(copy.size(), saved.size());
    for (size_t i = 0; i < copy.size(); ++i) {
        const TapeBlock c = copy[i];
        const TapeBlock s = saved[i];
        EXPECT_EQ(HeaderPartBytes(c), HeaderPartBytes(s));
        EXPECT_EQ(c.bodySum, s.bodySum);
        EXPECT_EQ(c.headerSumBad, s.headerSumBad);
        EXPECT_EQ(c.bodySumBad, s.bodySumBad);
        EXPECT_FALSE(c.repaired || c.addedFromFile || c.source->ownsFile);
        EXPECT_EQ(c.SourceFile(), copyPath);
    }
    EXPECT_FALSE(copy[2].headerSumBad) << "the header written is right";
    ASSERT_TRUE(WriteTape(dir / "again.ptp", copy, TapeFormat::kPtp).ok());
    EXPECT_EQ(FileBytes(dir / "again.ptp"), FileBytes(dir / "saved.ptp"));
}

// What becomes of a list's files between its load and its save. The save, here over the tape's
// own file, writes the blocks the list shows with the bytes they had when the tape was loaded and
// the plain file added, whatever the files hold by then.
struct ChangedSourceCase {
    const char* name;
    void (*change)(const std::string& path);   // done to the tape file and to the added file
};

void PrintTo(const ChangedSourceCase& c, std::ostream* os) { *os << c.name; }

class ChangedSources : public ::testing::TestWithParam<ChangedSourceCase> {};

TEST_P(ChangedSources, LeaveTheSavedTapeAsTheListShowedIt)
{
    TempDir dir;
    const std::string tape = dir / "T.ptp";
    Bytes file;
    for (const auto& [name, fill, size] : {std::tuple{"A", 'A', 300}, std::tuple{"B", 'B', 200}}) {
        AppendHeaderRecord(file, MakePtpHeader(1, '?', 0x8000, static_cast<uint16_t>(size - 1), name));
        Bytes body = Fill(size, static_cast<uint8_t>(fill));
        body.push_back(ByteSum(body.data(), body.size()));
        AppendPtpRecord(file, body.data(), body.size());
    }
    WriteWholeFile(tape, Text(file));
    const std::string plain = dir / "plain.bin";
    WriteWholeFile(plain, Text(Fill(50, 0xC3)));

    TapeBlockList blocks = LoadTape(tape);
    ASSERT_EQ(blocks.size(), 2u);
    blocks.MoveRun(1, 1, false);
    TapeBlock added;
    ASSERT_EQ(ReadSourceFile(plain, 65535, added.source), SourceRead::kOk);
    static_cast<PtpHeader&>(added) = MakePtpHeader(2, '?', 0x4000, 49, "PLAIN");
    added.hasHeader = true;
    added.addedFromFile = true;
    added.bodySum = ByteSum(added.source->bytes.data(), added.source->bytes.size());
    blocks.push_back(added);
    ASSERT_TRUE(WriteTape(dir / "shown.ptp", blocks, TapeFormat::kPtp).ok());

    GetParam().change(tape);
    GetParam().change(plain);
    ASSERT_TRUE(WriteTape(tape, blocks, TapeFormat::kPtp).ok());
    EXPECT_EQ(FileBytes(tape), FileBytes(dir / "shown.ptp"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangedSources,
    ::testing::Values(
        ChangedSourceCase{"Rewritten",
                          [](const std::string& path) {
                              Bytes bytes = FileBytes(path);
                              for (uint8_t& b : bytes)
                                  b ^= 0x5A;
                              std::FILE* f = std::fopen(path.c_str(), "r+b");
                              std::fwrite(bytes.data(), 1, bytes.size(), f);
                              std::fclose(f);
                          }},
        ChangedSourceCase{"Cut", [](const std::string& path) { std::filesystem::resize_file(path, 40); }},
        ChangedSourceCase{"AppendedTo",
                          [](const std::string& path) {
                              std::FILE* f = std::fopen(path.c_str(), "ab");
                              std::fputs("more", f);
                              std::fclose(f);
                          }},
        ChangedSourceCase{"ReplacedByAnotherFile",
                          [](const std::string& path) {
                              WriteWholeFile(path + ".new", std::string(500, 'D'));
                              std::filesystem::rename(path + ".new", path);
                          }},
        ChangedSourceCase{"Removed", [](const std::string& path) { std::filesystem::remove(path); }}),
    [](const ::testing::TestParamInfo<ChangedSourceCase>& info) { return std::string(info.param.name); });

TEST(FreeBlocks, DeletesOnlyTheTemporarySourcesTheBlocksOwn)
{
    TempDir dir;
    WriteWholeFile(dir / "prog-tmp.tmp", "ours");
    WriteWholeFile(dir / "user-tmp.tmp", "the user's");
    TapeBlock ours;
    ASSERT_EQ(ReadSourceFile(dir / "prog-tmp.tmp", 65535, ours.source, true), SourceRead::kOk);
    ours.length = 4;
    TapeBlock users;
    ASSERT_EQ(ReadSourceFile(dir / "user-tmp.tmp", 65535, users.source), SourceRead::kOk);
    users.length = 4;
    TapeBlockList blocks;
    blocks.push_back(ours);
    blocks.push_back(users);

    // Saving keeps every source: the caller frees the list once the save has succeeded.
    ASSERT_TRUE(WriteTape(dir / "out.pmd", blocks, TapeFormat::kPmd).ok());
    EXPECT_TRUE(std::filesystem::exists(dir / "prog-tmp.tmp"));

    FreeBlocks(blocks);
    EXPECT_TRUE(blocks.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "prog-tmp.tmp"));
    EXPECT_EQ(ReadWholeFile(dir / "user-tmp.tmp"), "the user's");
}

TEST(ReadBodyBytes, GivesTheBodyAsPlayedOrAsWritten)
{
    TapeBlock game = LoadTape(kData + "/game.ptp").front();
    game.repaired = true;
    game.bodySum = 0x5A;
    Bytes played, written;
    ASSERT_TRUE(ReadBodyBytes(game, false, played).ok());
    ASSERT_TRUE(ReadBodyBytes(game, true, written).ok());
    EXPECT_EQ(played, (Bytes{0x10, 0x20, 0xF0, 0x20}));
    EXPECT_EQ(written, (Bytes{0x10, 0x20, 0xF0, 0x5A}));
    const Bytes file = FileBytes(kData + "/game.ptp");
    EXPECT_EQ(HeaderPartBytes(game), Bytes(file.begin() + 2, file.begin() + 65));
}

// A length field in place of the block's own: the body a PMD tape holds past a header whose
// body runs off the end of the file, or a headless block's data.
TEST(ReadBodyBytes, ReadsByTheLengthFieldGiven)
{
    TempDir dir;
    const std::string path = dir / "short.pmd";
    const Bytes body = Body(9);
    WriteWholeFile(path, Text(Cat({Preamble(), Header(99), Bytes(body.begin(), body.begin() + 6)})));
    const TapeBlockList blocks = LoadTape(path);
    ASSERT_EQ(blocks.size(), 1u);
    const TapeBlock& block = blocks.front();
    ASSERT_EQ(block.actualLength, 4);
    Bytes bytes;
    EXPECT_EQ(ReadBodyBytes(block, true, bytes).status, TapeStatus::kSourceUnreadable);
    ASSERT_TRUE(ReadBodyBytes(block, true, bytes, block.actualLength).ok());
    EXPECT_EQ(bytes, Bytes(body.begin(), body.begin() + 6));
    ASSERT_TRUE(ReadBodyBytes(block, true, bytes, -2).ok());
    EXPECT_TRUE(bytes.empty());

    TapeBlock headless = block;
    headless.hasHeader = false;
    headless.bodyOffset = 63;
    ASSERT_TRUE(ReadBodyBytes(headless, false, bytes, 3).ok());
    EXPECT_EQ(bytes, Bytes(body.begin(), body.begin() + 3));
}

// A PTP tape of size bytes made at once as a hole: headless records of zeros, read to its end.
void WriteSparseTape(const std::string& path, int64_t size)
{
    WriteWholeFile(path, "");
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    for (int64_t at = 0; at < size;) {
        int64_t length = std::min<int64_t>(65535, size - at - 2);
        if (size - at - 2 - length == 1)
            --length;   // no record is one byte long
        ::fseeko(file, at, SEEK_SET);
        std::fputc(static_cast<int>(length & 0xFF), file);
        std::fputc(static_cast<int>(length >> 8), file);
        at += 2 + length;
    }
    std::fclose(file);
}

TEST(AppendToTapeFile, AppendsOrLeavesTheFileAsItWas)
{
    TempDir dir;
    const std::string tape = dir / "rec.ptp";
    const Bytes record = Cat({Word(71), Body(70)});
    ASSERT_EQ(AppendToTapeFile(tape, record.data(), record.size()), TapeAppend::kAppended);
    ASSERT_EQ(AppendToTapeFile(tape, record.data(), record.size()), TapeAppend::kAppended);
    EXPECT_EQ(FileBytes(tape), Cat({record, record}));

    const Bytes big = Cat({Word(298), Fill(298, 0xAB)});
    EXPECT_TRUE(InChildWithFileSizeLimit(record.size() * 2 + 10, [&] {
        return AppendToTapeFile(tape, big.data(), big.size()) == TapeAppend::kFailed &&
               AppendToTapeFile(dir / "new.ptp", big.data(), big.size()) == TapeAppend::kFailed;
    }));
    EXPECT_EQ(FileBytes(tape), Cat({record, record}));
    EXPECT_FALSE(std::filesystem::exists(dir / "new.ptp"));
    EXPECT_EQ(AppendToTapeFile(dir / "no/such/folder.ptp", big.data(), 1), TapeAppend::kFailed);
}

// Records appended to a PMD tape would read back as neither kind: the file the append's lock
// holds is looked at, so a PMD tape put at the name after any earlier look keeps its bytes.
TEST(AppendToTapeFile, LeavesAPmdTapeAsItIs)
{
    TempDir dir;
    const std::string tape = dir / "pmd.ptp";
    const Bytes pmd = Cat({Preamble(), Header(1), Body(2)});
    WriteWholeFile(tape, Text(pmd));
    const Bytes record = Cat({Word(4), Body(3)});
    TapeFileIdentity before;
    TapeFileIdentity after;
    EXPECT_EQ(AppendToTapeFile(tape, record.data(), record.size(), nullptr, &after, &before), TapeAppend::kPmdTape);
    EXPECT_EQ(FileBytes(tape), pmd);
    EXPECT_FALSE(before.exists);
    EXPECT_FALSE(after.exists);
}

// A tape file is read up to kLargestTapeFile bytes: an append that would take it past that is
// refused before anything is written, so the tape can still be read. The append tells the file
// as it found it and as it left it.
TEST(AppendToTapeFile, StopsAtTheSizeLimit)
{
    TempDir dir;
    const std::string tape = dir / "full.ptp";
    WriteSparseTape(tape, kLargestTapeFile - 4);
    const Bytes five = Cat({Word(3), Fill(3, 0x11)});
    const Bytes four = Cat({Word(2), Fill(2, 0x11)});
    TapeFileIdentity before;
    TapeFileIdentity after;
    EXPECT_EQ(AppendToTapeFile(tape, five.data(), five.size(), nullptr, &after, &before), TapeAppend::kAboveTapeLimit);
    EXPECT_EQ(std::filesystem::file_size(tape), static_cast<uintmax_t>(kLargestTapeFile - 4));
    EXPECT_EQ(AppendToTapeFile(tape, four.data(), four.size(), nullptr, &after, &before), TapeAppend::kAppended);
    EXPECT_EQ(before.size, kLargestTapeFile - 4);
    EXPECT_EQ(after.size, kLargestTapeFile);
    EXPECT_EQ(before.inode, after.inode);
    EXPECT_EQ(AppendToTapeFile(tape, five.data(), 1), TapeAppend::kAboveTapeLimit);
    EXPECT_EQ(std::filesystem::file_size(tape), static_cast<uintmax_t>(kLargestTapeFile));
}

// Blocks recorded into a tape file are added to its list from the bytes appended, as a load of
// the whole file reads them; where a load would read the bytes otherwise (they finish a record
// or a header the list ended with, or follow bytes that are no record), the file must be read
// again.
struct AppendedCase {
    const char* name;
    Bytes file;       // before the append
    Bytes appended;
    bool added;       // read from the bytes appended
};

class AppendedBlocks : public ::testing::TestWithParam<AppendedCase> {};

// What a block shows and plays.
std::vector<std::string> Seen(const TapeBlockList& blocks)
{
    std::vector<std::string> out;
    for (const TapeBlock& b : blocks) {
        Bytes body;
        ReadBodyBytes(b, false, body, b.actualLength >= 0 ? std::optional<int32_t>(b.actualLength) : std::nullopt);
        const Bytes header = b.hasHeader ? HeaderPartBytes(b) : Bytes{};
        out.push_back(Text(header) + "|" + Text(body) + "|" + std::to_string(b.length) + " " +
                      std::to_string(b.actualLength) + " " + std::to_string(b.headerSumBad) +
                      std::to_string(b.bodySumBad) + std::to_string(b.bodySum));
    }
    return out;
}

TEST_P(AppendedBlocks, ReadAsTheWholeFileReadsThem)
{
    TempDir dir;
    const std::string tape = dir / "tape.ptp";
    WriteWholeFile(tape, Text(GetParam().file));
    TapeBlockList blocks;
    ASSERT_EQ(LoadTapeToOpen(tape, blocks), SourceRead::kOk);
    const std::vector<std::string> before = Seen(blocks);
    WriteWholeFile(tape, Text(Cat({GetParam().file, GetParam().appended})));
    const TapeBlockList whole = LoadTape(tape);

    ASSERT_EQ(AppendReadBlocks(blocks, tape, GetParam().appended), GetParam().added);
    if (!GetParam().added) {
        EXPECT_EQ(Seen(blocks), before);
        return;
    }
    EXPECT_EQ(Seen(blocks), Seen(whole));
    EXPECT_EQ(blocks.ReadToItsEnd(), whole.ReadToItsEnd()) << "as the next append finds it";
    EXPECT_EQ(TakesRecordingsAsIs(blocks, tape), TakesRecordingsAsIs(whole, tape));
}

const Bytes kWholeRecords = Cat({Word(63), Preamble(), Header(3), Word(5), Body(4), Word(3), Fill(3, 9)});
const Bytes kRecorded = Cat({Word(63), Preamble(), Header(9), Word(11), Body(10)});

INSTANTIATE_TEST_SUITE_P(
    Table, AppendedBlocks,
    ::testing::Values(
        AppendedCase{"AfterWholeRecords", kWholeRecords, kRecorded, true},
        AppendedCase{"IntoAnEmptyFile", {}, kRecorded, true},
        // Two bytes at the end are no record: the next append's would follow them.
        AppendedCase{"TwoBytesThatAreNoRecord", kWholeRecords, Word(0), true},
        AppendedCase{"BytesThatMakeNoTape", {}, Fill(5, 0), false},
        AppendedCase{"AfterATrailingByte", Cat({kWholeRecords, Fill(1, 7)}), kRecorded, false},
        AppendedCase{"AfterAnUnfinishedRecord", Cat({kWholeRecords, Word(10), Fill(9, 7)}), kRecorded, false},
        // The header record alone reads as data; with its body after it, as a header block.
        AppendedCase{"AfterAHeaderRecordLast", Cat({kWholeRecords, Word(63), Preamble(), Header(4)}),
                     Cat({Word(6), Body(5)}), false},
        AppendedCase{"AfterAPmdTape", Cat({Preamble(), Header(1), Body(2)}), kRecorded, false}),
    [](const ::testing::TestParamInfo<AppendedCase>& info) { return std::string(info.param.name); });

// A list changed since it was read is no longer what its file holds.
TEST(AppendedBlocks, NeverGoIntoAChangedList)
{
    TempDir dir;
    WriteWholeFile(dir / "tape.ptp", Text(kWholeRecords));
    TapeBlockList blocks = LoadTape(dir / "tape.ptp");
    ASSERT_TRUE(blocks.ReadToItsEnd());
    blocks.MoveRun(1, 1, false);
    EXPECT_FALSE(AppendReadBlocks(blocks, dir / "tape.ptp", kRecorded));
    EXPECT_EQ(blocks.size(), 2u);
}

// Every block appended brings a source of its own: a list of a thousand and more is read again
// from its file, as one source.
TEST(AppendedBlocks, GoIntoAListOfAThousandSourcesNoMore)
{
    TempDir dir;
    WriteWholeFile(dir / "tape.ptp", Text(kWholeRecords));
    TapeBlockList blocks = LoadTape(dir / "tape.ptp");
    const Bytes record = Cat({Word(3), Fill(3, 1)});
    int added = 0;
    while (added < 2000 && AppendReadBlocks(blocks, dir / "tape.ptp", record))
        ++added;
    EXPECT_EQ(added, 1023);
    EXPECT_EQ(blocks.size(), 2u + 1023u);
}

// A file larger than a tape is read is told apart from one that holds no tape, by its size alone.
TEST(LoadTape, TellsAFileAboveTheSizeLimit)
{
    TempDir dir;
    const std::string tape = dir / "large.ptp";
    WriteWholeFile(tape, Text(kWholeRecords));
    std::filesystem::resize_file(tape, kLargestTapeFile + 1);
    TapeBlockList blocks;
    TapeFileIdentity identity{.size = 7};
    EXPECT_EQ(LoadTapeToOpen(tape, blocks, &identity), SourceRead::kTooLong);
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(identity.size, 7) << "untouched";
    SourceRead read = SourceRead::kOk;
    EXPECT_TRUE(LoadTape(tape, nullptr, &read).empty());
    EXPECT_EQ(read, SourceRead::kTooLong);
    EXPECT_EQ(LookAtRecordTape(tape), RecordTape::kAboveTapeLimit);
}

struct SizeLimitCase {
    const char* name;
    TapeFormat format;
    bool header;       // a header block first
    int64_t size;      // of the tape written
};

class SavedTapeSize : public ::testing::TestWithParam<SizeLimitCase> {};

// Headless blocks of one source after an optional header block, making a tape of the size given.
TapeBlockList BlocksOfSize(TapeFormat format, bool header, int64_t size)
{
    const int64_t count = format == TapeFormat::kPtp ? 2 : 0;
    const TapeSourcePtr source = MakeTapeSource("data", Bytes(65535, 0xA5));
    TapeBlockList blocks;
    if (header) {
        TapeBlock block;
        static_cast<PtpHeader&>(block) = MakePtpHeader(1, '?', 0x8000, 4095, "HEAD");
        block.hasHeader = true;
        block.addedFromFile = true;
        block.source = source;
        blocks.push_back(block);
        size -= count + kHeaderRecordLength + count + 4097;
    }
    while (size > 0) {
        int64_t length = std::min<int64_t>(65535, size - count);
        if (size - count - length == 1)
            --length;   // no record is one byte long
        blocks.AppendHeadless(source, 0, static_cast<uint16_t>(length));
        size -= count + length;
    }
    return blocks;
}

// A tape no load could read again is refused whole before anything is written: the file at the
// name keeps its bytes, and no other is left in its folder.
TEST_P(SavedTapeSize, AboveTheLimitWritesNothing)
{
    TempDir dir;
    const std::string target = dir / "tape.ptp";
    WriteWholeFile(target, "old");
    const TapeBlockList blocks = BlocksOfSize(GetParam().format, GetParam().header, GetParam().size);
    const TapeResult result = WriteTape(target, blocks, GetParam().format);
    if (GetParam().size <= kLargestTapeFile) {
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(std::filesystem::file_size(target), static_cast<uintmax_t>(GetParam().size));
        return;
    }
    EXPECT_EQ(result.status, TapeStatus::kAboveTapeLimit);
    EXPECT_EQ(result.path, target);
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SavedTapeSize,
    ::testing::Values(SizeLimitCase{"PtpAtTheLimit", TapeFormat::kPtp, true, kLargestTapeFile},
                      SizeLimitCase{"PtpAByteAbove", TapeFormat::kPtp, true, kLargestTapeFile + 1},
                      SizeLimitCase{"PmdAtTheLimit", TapeFormat::kPmd, false, kLargestTapeFile},
                      SizeLimitCase{"PmdAByteAbove", TapeFormat::kPmd, true, kLargestTapeFile + 1}),
    [](const ::testing::TestParamInfo<SizeLimitCase>& info) { return std::string(info.param.name); });

struct ReadBackCase {
    const char* name;
    // Lays the target into the folder (which ends with "/"); its path.
    std::string (*make)(const std::string& folder);
    bool readsBack;
};

class SavedTapeReadBack : public ::testing::TestWithParam<ReadBackCase> {};

// After a save the list is read back only from a regular file reached by its name: a pipe or a
// device passed the bytes on, and a held descriptor was written at its own position, even
// where a regular file lies behind it.
TEST_P(SavedTapeReadBack, OnlyFromARegularFileReachedByItsName)
{
    TempDir dir;
    EXPECT_EQ(TapeReadsBackFrom(GetParam().make(dir.Path())), GetParam().readsBack);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SavedTapeReadBack,
    ::testing::Values(
        ReadBackCase{"RegularFile",
                     [](const std::string& folder) {
                         WriteWholeFile(folder + "t.ptp", "tape");
                         return folder + "t.ptp";
                     },
                     true},
        ReadBackCase{"LinkToARegularFile",
                     [](const std::string& folder) {
                         WriteWholeFile(folder + "t.ptp", "tape");
                         std::filesystem::create_symlink(folder + "t.ptp", folder + "link.ptp");
                         return folder + "link.ptp";
                     },
                     true},
        ReadBackCase{"NamedPipe",
                     [](const std::string& folder) {
                         ::mkfifo((folder + "pipe.ptp").c_str(), 0600);
                         return folder + "pipe.ptp";
                     },
                     false},
        ReadBackCase{"Device", [](const std::string&) { return std::string("/dev/null"); }, false},
        ReadBackCase{"Missing", [](const std::string& folder) { return folder + "missing.ptp"; }, false}),
    [](const ::testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.name); });

TEST(SavedTapeReadBack, NeverFromAHeldDescriptorEvenOfARegularFile)
{
    TempDir dir;
    WriteWholeFile(dir / "held.ptp", "tape");
    const int fd = ::open((dir / "held.ptp").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(TapeReadsBackFrom("/proc/self/fd/" + std::to_string(fd)));
    EXPECT_FALSE(TapeReadsBackFrom("/dev/fd/" + std::to_string(fd)));
    ::close(fd);
}

// A tape saved whole, and a recorded block added to one, in the table every writer of a file
// the user names is run through. The block's tape is read back after it: only a regular file
// takes one.
std::string PrepareGameTape(const std::string& folder)
{
    std::filesystem::copy_file(kData + "/game.ptp", folder + "game.ptp");
    return "tape.ptp";
}

INSTANTIATE_TEST_SUITE_P(Tape, WriterOutput, ::testing::Values(
    WriterCase{.writer = "WriteTape",
               .prepare = PrepareGameTape,
               .run = [](const std::string& folder, const std::string& output) {
                   return WriteTape(output, LoadTape(folder + "game.ptp"), TapeFormat::kPtp).ok() ? 0 : 1;
               },
               .failureStatus = 1,
               .opensWithoutWaiting = true},
    WriterCase{.writer = "AppendToTapeFile",
               .prepare = PrepareGameTape,
               .run = [](const std::string& folder, const std::string& output) {
                   const std::string record = ReadWholeFile(folder + "game.ptp");
                   const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
                   return AppendToTapeFile(output, bytes, record.size()) == TapeAppend::kAppended ? 0 : 1;
               },
               .failureStatus = 1,
               .kind = WriterCase::Kind::kAppends,
               .regularFileOnly = true,
               .opensWithoutWaiting = true,
               .old = Text(Cat({Word(70), Fill(70, 'o')}))}));

// A tape is read at offsets: only a regular file, never waited on.
INSTANTIATE_TEST_SUITE_P(Tape, ReaderInput, ::testing::Values(
    ReaderCase{.reader = "LoadTape",
               .prepare = [](const std::string& folder) {
                   std::filesystem::copy_file(kData + "/game.ptp", folder + "game.ptp");
                   return std::string("game.ptp");
               },
               .run = [](const std::string&, const std::string& input) {
                   const TapeBlockList blocks = LoadTape(input);
                   return blocks.empty() ? 1 : blocks.size() == LoadTape(kData + "/game.ptp").size() ? 0 : 2;
               },
               .failureStatus = 1}));

}  // namespace
