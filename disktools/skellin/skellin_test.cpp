/*
 * Builds Extended DSK images byte by byte, runs ConvertDsk on them in a scratch folder and
 * compares the raw output with a separate rendering of the same track specs. Table-driven suites
 * cover layouts, unformatted tracks and damaged images. Single tests cover usage, unopenable
 * paths, writing to standard output and converting in place. Every sector byte comes from
 * SectorByte, so a sector taken from the wrong block, ID or offset changes the compared bytes.
 */
#include "skellin.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "common/writer_suite.h"
#include "scratch_dir.h"

namespace zv::skellin {
namespace {

using disk::ReadWholeFile;
using disk::ScratchDir;
using disk::WriteWholeFile;

// Every expected console text starts with this banner.
constexpr char kBanner[] = "\n* Extended DSK image converter utility *\nv1.1\n";

// One track block of a DSK of our own making: the sector IDs in the order they are stored.
struct TrackSpec {
    // Their count is the track's sector count. ExpectedRaw reads them back by ID, from 1 up to
    // that count.
    std::vector<uint8_t> ids;
    uint8_t sizeCode = 2;                   // the track's N
    std::vector<uint8_t> sectorSizeCodes;   // each sector's N; the track's N when empty
    // An unformatted track gets no block and a zero entry in the track-size table.
    bool formatted = true;
};

// Wraps to 8 bits, so each block and sector carries its own pattern; block 1, ID 2, offset 0 gives
// 31 + 14 = 45.
uint8_t SectorByte(int block, int id, int offset)
{
    return static_cast<uint8_t>(block * 31 + id * 7 + offset);
}

// Writes the 256-byte Disk-Info header: signature, creator, track count at 30h, side count at 31h,
// and one size byte per block from 34h in 256-byte units. Each formatted block is appended behind
// it.
std::vector<uint8_t> BuildDsk(int tracks, int sides, const std::vector<TrackSpec>& blocks)
{
    std::vector<uint8_t> file(256, 0);
    std::memcpy(file.data(), "EXTENDED CPC DSK File\r\nDisk-Info\r\n", 34);
    std::memcpy(file.data() + 0x22, "ZoravexTests", 12);
    file[0x30] = static_cast<uint8_t>(tracks);
    file[0x31] = static_cast<uint8_t>(sides);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const TrackSpec& t = blocks[b];
        if (!t.formatted)
            continue;
        // Sector k's data starts at 256 + k times the track's N size, whatever its own N. For
        // MixedSectorSizes (track N 2, sector Ns 2, 1, 3) that is 256, 768 and 1280, which leaves
        // a gap after the 256-byte sector.
        int step = 128 << t.sizeCode;
        size_t length = 256;
        for (size_t k = 0; k < t.ids.size(); ++k) {
            uint8_t n = t.sectorSizeCodes.empty() ? t.sizeCode : t.sectorSizeCodes[k];
            length = std::max(length, 256 + k * step + (128u << n));
        }
        // The block covers the furthest sector end, rounded up to 256. MixedSectorSizes ends at
        // 1280 + 1024 = 2304, nine units.
        length = (length + 255) / 256 * 256;
        file[0x34 + b] = static_cast<uint8_t>(length / 256);
        std::vector<uint8_t> block(length, 0);
        // Thirteen bytes copy the text and its terminating NUL, which the TrackSignature refusal
        // overwrites.
        std::memcpy(block.data(), "Track-Info\r\n", 13);
        // Block b is track b / sides on side b % sides, so with two sides the blocks alternate
        // between the sides of each track.
        block[0x10] = static_cast<uint8_t>(b / sides);
        block[0x11] = static_cast<uint8_t>(b % sides);
        block[0x14] = t.sizeCode;
        block[0x15] = static_cast<uint8_t>(t.ids.size());
        for (size_t k = 0; k < t.ids.size(); ++k) {
            uint8_t n = t.sectorSizeCodes.empty() ? t.sizeCode : t.sectorSizeCodes[k];
            uint8_t* info = block.data() + 0x18 + 8 * k;
            info[0] = block[0x10];
            info[1] = block[0x11];
            info[2] = t.ids[k];
            info[3] = n;
            int size = 128 << n;
            info[6] = static_cast<uint8_t>(size & 0xFF);
            info[7] = static_cast<uint8_t>(size >> 8);
            for (int i = 0; i < size; ++i)
                block[256 + k * step + i] = SectorByte(static_cast<int>(b), t.ids[k], i);
        }
        file.insert(file.end(), block.begin(), block.end());
    }
    return file;
}

// The raw image the blocks stand for: each formatted track's sectors by ID 1, 2, 3 ..., and for
// the k-th unformatted track blankSizes[k] bytes of E5h.
std::vector<uint8_t> ExpectedRaw(const std::vector<TrackSpec>& blocks, const std::vector<size_t>& blankSizes = {})
{
    std::vector<uint8_t> raw;
    size_t blanks = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const TrackSpec& t = blocks[b];
        if (!t.formatted) {
            // at() throws when a case lists fewer blank sizes than unformatted tracks, so a short
            // table fails the test instead of reading past it.
            raw.insert(raw.end(), blankSizes.at(blanks++), 0xE5);
            continue;
        }
        for (uint8_t id = 1; id <= t.ids.size(); ++id) {
            // Finds where sector id is stored to take its own N; the output follows the ID, not
            // the storage order.
            size_t k = std::find(t.ids.begin(), t.ids.end(), id) - t.ids.begin();
            uint8_t n = t.sectorSizeCodes.empty() ? t.sizeCode : t.sectorSizeCodes[k];
            for (int i = 0; i < (128 << n); ++i)
                raw.push_back(SectorByte(static_cast<int>(b), id, i));
        }
    }
    return raw;
}

// Makes count copies of one track with the default N of 2, that is 512-byte sectors.
std::vector<TrackSpec> Tracks(int count, std::vector<uint8_t> ids)
{
    TrackSpec track;
    track.ids = std::move(ids);
    return std::vector<TrackSpec>(static_cast<size_t>(count), track);
}

// Gives each test a scratch folder with in.dsk as source and out.raw as target. Convert captures
// the console and error text along with the status.
class SkellinRun : public ::testing::Test {
protected:
    struct Result {
        int status;
        std::string out;
        std::string err;
    };

    Result Convert(std::vector<std::string> args)
    {
        std::ostringstream out, err;
        int status = ConvertDsk(args, out, err);
        return {status, out.str(), err.str()};
    }

    ScratchDir dir;
    std::string source = dir / "in.dsk";
    std::string target = dir / "out.raw";
};

struct LayoutCase {
    const char* name;
    int tracks;
    int sides;
    std::vector<TrackSpec> blocks;
    size_t rawSize;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layouts : public SkellinRun, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layouts, ComeOutAsTracksInFileOrderWithSectorsById)
{
    const LayoutCase& c = GetParam();
    WriteWholeFile(source, BuildDsk(c.tracks, c.sides, c.blocks));
    Result r = Convert({source, target});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kBanner) + "\nConversion finished.\n\n");
    EXPECT_EQ(r.err, "");
    auto raw = ReadWholeFile(target);
    EXPECT_EQ(raw.size(), c.rawSize);
    EXPECT_TRUE(raw == ExpectedRaw(c.blocks));
}

// 80 × 9 × 512 = 368640, whether the 80 blocks are 80 tracks on one side or 40 tracks on two. The
// interleaved pair gives 2 × 4608 = 9216, and a header with no blocks gives an empty file.
INSTANTIATE_TEST_SUITE_P(Table, Layouts, ::testing::Values(
    LayoutCase{"OneSide", 80, 1, Tracks(80, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 368640},
    LayoutCase{"TwoSides", 40, 2, Tracks(80, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 368640},
    LayoutCase{"Interleaved", 2, 1, Tracks(2, {1, 6, 2, 7, 3, 8, 4, 9, 5}), 9216},
    LayoutCase{"MixedSectorSizes", 1, 1, {TrackSpec{{2, 1, 3}, 2, {2, 1, 3}}}, 512 + 256 + 1024},
    LayoutCase{"NoTracks", 0, 2, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

const TrackSpec kNineSectors{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, {}};   // 4608 bytes
const TrackSpec kThreeSectors{{1, 2, 3}, 2, {}};                     // 1536 bytes
const TrackSpec kUnformatted{{}, 2, {}, false};

struct UnformattedCase {
    const char* name;
    int tracks;
    int sides;
    std::vector<TrackSpec> blocks;
    std::vector<size_t> blankSizes;
    size_t rawSize;
    const char* err;
};
void PrintTo(const UnformattedCase& c, std::ostream* os) { *os << c.name; }

class UnformattedTracks : public SkellinRun, public ::testing::WithParamInterface<UnformattedCase> {};

TEST_P(UnformattedTracks, KeepTheirPlaceAsE5hBytesAndAreNamed)
{
    const UnformattedCase& c = GetParam();
    WriteWholeFile(source, BuildDsk(c.tracks, c.sides, c.blocks));
    Result r = Convert({source, target});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kBanner) + "\nConversion finished.\n\n");
    EXPECT_EQ(r.err, c.err);
    auto raw = ReadWholeFile(target);
    EXPECT_EQ(raw.size(), c.rawSize);
    EXPECT_TRUE(raw == ExpectedRaw(c.blocks, c.blankSizes));
}

// Each blank takes the size of the nearest formatted track before it, or of the first formatted
// one after it when none comes before. SecondSide totals 1536 + 1536 + 4608 + 1536 = 9216 and
// names the side because the image has two.
INSTANTIATE_TEST_SUITE_P(Table, UnformattedTracks, ::testing::Values(
    UnformattedCase{"MiddleTrack", 3, 1, {kNineSectors, kUnformatted, kNineSectors}, {4608}, 13824,
                    "Track 1 is unformatted, written as 4608 bytes of E5h\n"},
    UnformattedCase{"SizedAsThePreviousTrack", 3, 1, {kNineSectors, kUnformatted, kThreeSectors}, {4608}, 10752,
                    "Track 1 is unformatted, written as 4608 bytes of E5h\n"},
    UnformattedCase{"FirstTrackSizedAsTheNext", 3, 1, {kUnformatted, kThreeSectors, kNineSectors}, {1536}, 7680,
                    "Track 0 is unformatted, written as 1536 bytes of E5h\n"},
    UnformattedCase{"FirstTwoTracks", 3, 1, {kUnformatted, kUnformatted, kThreeSectors}, {1536, 1536}, 4608,
                    "Track 0 is unformatted, written as 1536 bytes of E5h\n"
                    "Track 1 is unformatted, written as 1536 bytes of E5h\n"},
    UnformattedCase{"SecondSide", 2, 2, {kThreeSectors, kUnformatted, kNineSectors, kThreeSectors}, {1536}, 9216,
                    "Track 0 side 1 is unformatted, written as 1536 bytes of E5h\n"},
    UnformattedCase{"NoFormattedTrack", 2, 1, {kUnformatted, kUnformatted}, {0, 0}, 0,
                    "Track 0 is unformatted, nothing written: no formatted track gives its size\n"
                    "Track 1 is unformatted, nothing written: no formatted track gives its size\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int status;
    const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public SkellinRun, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, EndWithTheirCodeAndKeepAnExistingTarget)
{
    // Builds two one-sided tracks of sectors 1 to 3, each block 256 + 3 × 512 = 1792 bytes, 3840
    // bytes in all.
    auto dsk = BuildDsk(2, 1, Tracks(2, {1, 2, 3}));
    GetParam().damage(dsk);
    WriteWholeFile(source, dsk);
    // After a refusal, a target that already existed must stay byte for byte as it was.
    WriteWholeFile(target, {9, 9, 9});
    Result r = Convert({source, target});
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, "\n");
    EXPECT_EQ(r.out, std::string(kBanner) + GetParam().message + source + "\n\n");
    EXPECT_EQ(ReadWholeFile(target), (std::vector<uint8_t>{9, 9, 9}));
    // Only the source and the target remain in the folder, so the failed run left no other file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""), std::filesystem::directory_iterator()), 2);
}

constexpr int kTrack0 = 256;   // offset of the first Track-Info block
// Header 256, sector list at 18h, R third in each 8-byte entry; adding 8 or 16 reaches the second
// or third sector's ID.
constexpr int kTrack0Id = kTrack0 + 0x18 + 2;

// Status 5 is DiskInfoCorrupted, 6 TrackInfoCorrupted and 4 SourceRead. 103 tracks on 2 sides make
// 206 blocks, more than the 204 size bytes from 34h to FFh. TrackBeyondEnd gives a third block 7
// units with no bytes behind it.
INSTANTIATE_TEST_SUITE_P(Table, Refusals, ::testing::Values(
    RefusalCase{"StandardDsk", [](auto& d) { std::memcpy(d.data(), "MV - CPCEMU Disk-File\r\nDisk-Info\r\n", 34); },
                5, "Source file is corrupted: "},
    RefusalCase{"TrackSignature", [](auto& d) { d[kTrack0 + 12] = '!'; }, 6, "Source file is corrupted: "},
    RefusalCase{"DuplicatedId", [](auto& d) { d[kTrack0Id + 8] = 1; }, 6, "Source file is corrupted: "},
    RefusalCase{"IdZero", [](auto& d) { d[kTrack0Id] = 0; }, 6, "Source file is corrupted: "},
    RefusalCase{"IdAboveSectorCount", [](auto& d) { d[kTrack0Id + 16] = 4; }, 6, "Source file is corrupted: "},
    RefusalCase{"TooManySectors", [](auto& d) { d[kTrack0 + 0x15] = 29; }, 6, "Source file is corrupted: "},
    RefusalCase{"TooManyTrackBlocks", [](auto& d) { d[0x30] = 103; d[0x31] = 2; }, 6, "Source file is corrupted: "},
    RefusalCase{"TruncatedData", [](auto& d) { d.erase(d.end() - 100, d.end()); }, 4, "Error on read from source file: "},
    RefusalCase{"TrackBeyondEnd", [](auto& d) { d[0x36] = 7; d[0x30] = 3; }, 4, "Error on read from source file: "},
    RefusalCase{"ShortDiskInfo", [](auto& d) { d.erase(d.begin() + 200, d.end()); }, 4, "Error on read from source file: "}),
    [](const auto& info) { return std::string(info.param.name); });

// Both one and three arguments print the usage and end with status 10.
TEST_F(SkellinRun, WrongArgumentCountPrintsTheUsage)
{
    for (const auto& args : {std::vector<std::string>{source}, std::vector<std::string>{source, target, "x"}}) {
        Result r = Convert(args);
        EXPECT_EQ(r.status, 10);
        EXPECT_EQ(r.err, "\n");
        EXPECT_EQ(r.out, std::string(kBanner) +
                             "Utility converts Extended DSK image to RAW disk image.\n\nUsage:\n"
                             "  Skellin <src_file.dsk> <dest_file>\n\n");
    }
}

// Status 2 names a missing source, and status 3 names a target whose folder does not exist.
TEST_F(SkellinRun, UnopenableFilesAreNamed)
{
    Result missing = Convert({dir / "none.dsk", target});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, std::string(kBanner) + "Can't open source file: " + (dir / "none.dsk") + "\n\n");

    WriteWholeFile(source, BuildDsk(1, 1, Tracks(1, {1})));
    std::string unreachable = dir / "no/such/folder.raw";
    Result noFolder = Convert({source, unreachable});
    EXPECT_EQ(noFolder.status, 3);
    EXPECT_EQ(noFolder.out, std::string(kBanner) + "Can't create target file: " + unreachable + "\n\n");
}

// skellin x.dsk /dev/stdout | cmp - ref: the pipe carries the raw image alone; the banner and
// the notes on unformatted tracks go to standard error.
TEST_F(SkellinRun, StandardOutputCarriesTheImageAlone)
{
    const std::vector<TrackSpec> blocks = {kNineSectors, kUnformatted, kThreeSectors};
    WriteWholeFile(source, BuildDsk(3, 1, blocks));
    // The child returns 99 when its error text differs, so any misrouted banner or note shows as a
    // non-zero status.
    const ChildResult child = RunInChild(
        [&] {
            std::ostringstream childErr;
            const int status = ConvertDsk({source, "/dev/stdout"}, std::cout, childErr);
            const bool reported = childErr.str() == std::string(kBanner) +
                                                        "Track 1 is unformatted, written as 4608 bytes of E5h\n"
                                                        "\nConversion finished.\n\n";
            return reported ? status : 99;
        },
        {.catchOutput = true});
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(std::vector<uint8_t>(child.output.begin(), child.output.end()) == ExpectedRaw(blocks, {4608}));
}

TEST_F(SkellinRun, TargetMayReplaceTheSource)
{
    auto blocks = Tracks(2, {3, 1, 2});
    WriteWholeFile(source, BuildDsk(2, 1, blocks));
    // Converting a file onto itself must still yield the raw image of its original contents.
    EXPECT_EQ(Convert({source, source}).status, 0);
    EXPECT_TRUE(ReadWholeFile(source) == ExpectedRaw(blocks));
}

// The first lambda writes a two-track source into the folder and names out.raw; the second
// converts it to a given path. 7 and 3 equal TargetWrite and TargetCreate.
INSTANTIATE_TEST_SUITE_P(Skellin, WriterOutput, ::testing::Values(WriterCase{
    "skellin",
    [](const std::string& folder) {
        WriteWholeFile(folder + "in.dsk", BuildDsk(2, 1, Tracks(2, {1, 6, 2, 7, 3, 8, 4, 9, 5})));
        return "out.raw";
    },
    [](const std::string& folder, const std::string& output) {
        std::ostringstream out, err;
        return ConvertDsk({folder + "in.dsk", output}, out, err);
    },
    7, 3}));

}  // namespace
}  // namespace zv::skellin
