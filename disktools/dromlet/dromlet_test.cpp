/*
 * Drives Dromlet through Run as a user would, with a key wait that only counts pauses, and checks
 * both the printed text and the bytes of the image. The DromletRun fixture keeps a fresh scratch
 * folder holding the image and the in/ and out/ host folders. Its helpers read and patch raw
 * 32-byte directory entries and data blocks, so that layouts the tool itself would not write can
 * be set up. Table-driven suites cover stored file sizes, command lines and failing runs, and
 * WriteLimit turns writes past an offset into failures to reach the error paths.
 */
#include "dromlet.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/writer_suite.h"
#include "scratch_dir.h"

namespace zv::dromlet {
namespace {

using disk::ReadWholeFile;
using disk::ScratchDir;
using disk::WriteWholeFile;
using ::testing::HasSubstr;
using ::testing::Not;

// Every run's output starts with this; Body checks and strips it, and tests that search the output
// measure offsets from its length, 23 characters.
constexpr char kBanner[] = "\nDromlet utility\nv1.2\n\n";

// Returns reproducible pseudo-random bytes, so the same seed rewrites the same file and different
// seeds give files that cannot be mistaken for one another. Each byte is bits 16 to 23 of a linear
// congruential step; seed 0 starts x at 1, steps it to 1103527590, and its first byte is 198.
std::vector<uint8_t> Pattern(size_t size, unsigned seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// Makes this process's writes at or beyond an offset of any file fail, as on a full disk.
class WriteLimit {
public:
    // Lowers only the soft file-size limit to offset, and ignores SIGXFSZ first, so a write
    // crossing the limit fails with an error instead of ending the test process. The limit holds
    // for every file this process writes, the image and host files alike, until the destructor
    // runs.
    explicit WriteLimit(rlim_t offset)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = offset;
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the saved limits before the saved handler, so the default SIGXFSZ action is back
    // only once writes are no longer limited.
    ~WriteLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_ {};
    void (*oldHandler_)(int) = nullptr;
};

// Each test gets a new scratch folder; image is the default image path and Format makes it a
// freshly formatted image.
class DromletRun : public ::testing::Test {
protected:
    struct Result {
        int status;
        std::string output;
    };

    // Prepends a program path as args[0], which Dromlet::Run skips, and captures everything
    // Dromlet prints; each key wait of the catalogue is counted in keyWaits instead of blocking.
    Result Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "/usr/bin/dromlet");
        std::ostringstream out;
        Dromlet dromlet(out, [this] { ++keyWaits; });
        int status = dromlet.Run(args);
        return {status, out.str()};
    }

    // The output of a command after the banner, without the final line end.
    static std::string Body(const Result& r)
    {
        // For output of length n the substring starts after the 23 banner characters and takes n -
        // 24 of them, dropping only the final line end; a 30-character output gives characters 23
        // to 28.
        EXPECT_EQ(r.output.rfind(kBanner, 0), 0u);
        EXPECT_EQ(r.output.back(), '\n');
        return r.output.substr(sizeof kBanner - 1, r.output.size() - sizeof kBanner);
    }

    // Reads the image afresh on each call and copies entry index, which lies 32 * index bytes into
    // the directory at kDirectoryOffset.
    CpmDirEntry EntryAt(int index)
    {
        auto bytes = ReadWholeFile(image);
        CpmDirEntry e;
        std::memcpy(&e, bytes.data() + kDirectoryOffset + 32 * index, 32);
        return e;
    }

    // Entries come back in directory order, so tests index them in the order files were written.
    std::vector<CpmDirEntry> UsedEntries()
    {
        std::vector<CpmDirEntry> used;
        for (int i = 0; i < kDirEntryCount; ++i) {
            if (EntryAt(i).user != kFreeEntry)
                used.push_back(EntryAt(i));
        }
        return used;
    }

    // Overwrites one directory entry with a raw layout: byte 0 user, bytes 1 to 11 the
    // space-padded 8.3 name without its terminating NUL, byte 12 ex, byte 15 rc, and one byte per
    // block from byte 16, at most 16 of them; every other byte becomes zero. This lets tests place
    // extents in any slot and order.
    void PutEntry(int index, const char name11[12], uint8_t ex, uint8_t rc, std::initializer_list<uint8_t> blocks,
                  uint8_t user = 0)
    {
        auto bytes = ReadWholeFile(image);
        uint8_t* e = bytes.data() + kDirectoryOffset + 32 * index;
        std::memset(e, 0, 32);
        e[0] = user;
        std::memcpy(e + 1, name11, 11);
        e[12] = ex;
        e[15] = rc;
        std::copy(blocks.begin(), blocks.end(), e + 16);
        WriteWholeFile(image, bytes);
    }

    // Fills a whole data block; block numbers count from the directory, which is block 0, so block
    // 1 is the first one files get.
    void PutBlock(int block, uint8_t fill)
    {
        auto bytes = ReadWholeFile(image);
        std::memset(bytes.data() + kDirectoryOffset + block * kBlockSize, fill, kBlockSize);
        WriteWholeFile(image, bytes);
    }

    // Full-formats the default image, creating it when missing; tests that need files add them
    // afterwards.
    void Format() { ASSERT_EQ(Run({image, "/f"}).status, 0); }

    ScratchDir dir;
    // The path carries the .p32 extension Dromlet appends, so tests read the image directly
    // through it.
    std::string image = dir / "disk.p32";
    std::string in = dir.Folder() + "in/";
    std::string out = dir.Folder() + "out/";
    // Counts calls of the key wait passed to Dromlet in Run.
    int keyWaits = 0;

    void SetUp() override
    {
        std::filesystem::create_directory(in);
        std::filesystem::create_directory(out);
    }
};

TEST_F(DromletRun, FormatCreatesAnImageWithBootSectorAndSignature)
{
    // Naming the image without .p32 also checks that the extension is appended, as the messages
    // and the path read below show.
    Result r = Run({dir / "disk", "/f"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, std::string(kBanner) + "Image 'disk.p32' was created.\nImage 'disk.p32' was formated.\n\n");

    // The image is 360K: a 256-byte boot sector, then E5h filler, then a 128-byte signature in the
    // final record.
    auto bytes = ReadWholeFile(image);
    ASSERT_EQ(bytes.size(), 368640u);
    // The boot sector is rebuilt from three fixed pieces at offsets 0, 20 and 128 over zeros; the
    // text's own NUL is copied too.
    std::vector<uint8_t> boot(256, 0);
    const uint8_t code[] = {0x21, 0x90, 0x00, 0x4E, 0xE5, 0xCD, 0x52, 0xFF, 0xE1, 0x23,
                            0x7E, 0xA7, 0xC2, 0x83, 0x00, 0x76, 0x1F, 0x1B, 0x2C, 0x22};
    std::copy(std::begin(code), std::end(code), boot.begin());
    const char text[] = "This disk don`t contain bootable system";
    std::copy(std::begin(text), std::end(text), boot.begin() + 20);
    const uint8_t start[] = {0x31, 0x00, 0xBF, 0xCD, 0x1F, 0xF9, 0xC3, 0x40, 0xEC};
    std::copy(std::begin(start), std::end(start), boot.begin() + 128);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 256), boot);

    std::vector<uint8_t> signature(128, 0);
    const char sentence[] = "This disk was formatted by the Dromlet utility of the Zoravex suite.";
    std::copy(std::begin(sentence), std::end(sentence), signature.begin());
    // 368512 is 368640 - 128, the start of the final record.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 368512, bytes.end()), signature);

    // Everything else, the directory included, is still E5h.
    EXPECT_TRUE(std::all_of(bytes.begin() + 256, bytes.begin() + 368512, [](uint8_t b) { return b == 0xE5; }));
}

// Quick format frees the directory only, unlike /f, which rewrites the whole image.
TEST_F(DromletRun, QuickFormatClearsOnlyTheDirectory)
{
    Format();
    WriteWholeFile(in + "A.BIN", Pattern(5000, 1));
    ASSERT_EQ(Run({image, "/a", in + "A.BIN"}).status, 0);
    auto before = ReadWholeFile(image);

    Result r = Run({image, "/q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), "Directory of image 'disk.p32' was cleaned.\n");
    auto after = ReadWholeFile(image);
    // The directory span 9216 to 11263 is all E5h after /q, and every byte after it, the added
    // file's data included, is unchanged.
    EXPECT_TRUE(std::all_of(after.begin() + 9216, after.begin() + 9216 + 2048, [](uint8_t b) { return b == 0xE5; }));
    EXPECT_TRUE(std::equal(after.begin() + 9216 + 2048, after.end(), before.begin() + 9216 + 2048));
}

// One expected directory entry: its ex and rc bytes and how many of its 16 block slots are in use.
struct ExtentShape {
    uint8_t ex;
    uint8_t rc;
    int blocks;
};

// A host file size with the entries it should take, and the record count and size in K the
// catalogue should show.
struct SizeCase {
    int64_t size;
    std::vector<ExtentShape> entries;
    int records;
    int sizeK;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class AddedFileSizes : public DromletRun, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(AddedFileSizes, AreStoredAsCpmExtentsListedAndExtractedUnchanged)
{
    const SizeCase& c = GetParam();
    Format();
    auto data = Pattern(static_cast<size_t>(c.size), 7);
    WriteWholeFile(in + "data.bin", data);

    // A mask of *.* over the in folder picks up the single file and stores its name upper-cased.
    Result add = Run({image, "/a", in + "*.*"});
    EXPECT_EQ(add.status, 0);
    EXPECT_EQ(Body(add), "Adding file(s) to 'disk.p32'\n  path: '" + in + "', mask: '*.*'\n\n"
                         "File 'DATA.BIN' added\n\nDone. 1 file(s) added.\n\n");

    auto entries = UsedEntries();
    ASSERT_EQ(entries.size(), c.entries.size());
    // Blocks are handed out from 1 upward and continue across entries, so the second entry of a
    // 34816-byte file starts at block 17.
    int nextBlock = 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const CpmDirEntry& e = entries[i];
        EXPECT_EQ(e.user, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.name), 11), "DATA    BIN");
        EXPECT_EQ(e.ex, c.entries[i].ex) << "entry " << i;
        EXPECT_EQ(e.s1, 0);
        EXPECT_EQ(e.s2, 0);
        EXPECT_EQ(e.rc, c.entries[i].rc) << "entry " << i;
        for (int b = 0; b < 16; ++b)
            EXPECT_EQ(e.blocks[b], b < c.entries[i].blocks ? nextBlock++ : 0) << "entry " << i << " slot " << b;
    }

    Result cat = Run({image, "/c"});
    char line[64];
    std::snprintf(line, sizeof line, "DATA.BIN      %4d %4dK  --\t\n", c.records, c.sizeK);
    EXPECT_THAT(cat.output, HasSubstr(line));
    // Free space is 348K less the file, so the disk holds 174 blocks of 2K for files.
    std::snprintf(line, sizeof line, "%dK in 1 file(s), %dK free", c.sizeK, 348 - c.sizeK);
    EXPECT_THAT(cat.output, HasSubstr(line));

    Result x = Run({image, "/x", out + "*.*"});
    EXPECT_EQ(x.status, 0);
    auto extracted = ReadWholeFile(out + "DATA.BIN");
    // A file comes back in whole records, the last one padded with zeros.
    ASSERT_EQ(extracted.size(), static_cast<size_t>(c.records) * 128);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), extracted.begin()));
    EXPECT_TRUE(std::all_of(extracted.begin() + data.size(), extracted.end(), [](uint8_t b) { return b == 0; }));
}

// Blocks are 2K and records 128 bytes; an entry holds 16 blocks, that is two 16K logical extents,
// with ex the last logical extent it covers and rc the records in that one. 100000 bytes make 782
// records (781.25 rounded up) in 49 blocks (98K): three full entries of 256 records with ex 1, 3
// and 5, then 14 records in extent 6. 356352 bytes fill all 174 blocks; the eleventh entry holds
// 14 blocks, 224 records, so ex 21 and rc 96.
INSTANTIATE_TEST_SUITE_P(Table, AddedFileSizes, ::testing::Values(
    SizeCase{0, {{0, 0, 0}}, 0, 0},
    SizeCase{128, {{0, 1, 1}}, 1, 2},
    SizeCase{2000, {{0, 16, 1}}, 16, 2},
    SizeCase{2048, {{0, 16, 1}}, 16, 2},
    SizeCase{16384, {{0, 0x80, 8}}, 128, 16},
    SizeCase{32768, {{1, 0x80, 16}}, 256, 32},
    SizeCase{34816, {{1, 0x80, 16}, {2, 16, 1}}, 272, 34},
    SizeCase{100000, {{1, 0x80, 16}, {3, 0x80, 16}, {5, 0x80, 16}, {6, 14, 1}}, 782, 98},
    SizeCase{356352, {{1, 0x80, 16}, {3, 0x80, 16}, {5, 0x80, 16}, {7, 0x80, 16}, {9, 0x80, 16}, {11, 0x80, 16},
                      {13, 0x80, 16}, {15, 0x80, 16}, {17, 0x80, 16}, {19, 0x80, 16}, {21, 96, 14}},
             2784, 348}));

TEST_F(DromletRun, AddStopsWhenTheDiskIsFull)
{
    Format();
    // One byte more than the 348K of free space; the failure leaves no entry behind and ends the
    // add before B.BIN, so no file is counted.
    WriteWholeFile(in + "A.BIN", Pattern(356353, 1));
    WriteWholeFile(in + "B.BIN", Pattern(10, 2));
    Result r = Run({image, "/a", in + "*.BIN"});
    // A full disk still ends with status 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), "Adding file(s) to 'disk.p32'\n  path: '" + in + "', mask: '*.BIN'\n\n"
                       "Disk full !!!\n\nDone. 0 file(s) added.\n\n");
    EXPECT_TRUE(UsedEntries().empty());
}

TEST_F(DromletRun, AddStopsWhenTheDirectoryIsFull)
{
    Format();
    // 65 empty files need one entry each, one more than the 64 that fit; they go in by name order,
    // so F100 to F163 are added and F164 meets the full directory.
    for (int i = 0; i < 65; ++i)
        WriteWholeFile(in + "F" + std::to_string(100 + i), {});
    Result r = Run({image, "/a", in + "F*"});
    EXPECT_THAT(r.output, HasSubstr("File 'F163' added\nDirectory full !!!\n\nDone. 64 file(s) added."));
    EXPECT_EQ(UsedEntries().size(), 64u);
}

TEST_F(DromletRun, AddSkipsNamesAlreadyInTheImageAndNamesNotInCpmForm)
{
    Format();
    WriteWholeFile(in + "a.com", Pattern(300, 1));
    ASSERT_EQ(Run({image, "/a", in + "a.com"}).status, 0);
    WriteWholeFile(in + "b.com", Pattern(300, 2));
    WriteWholeFile(in + "toolongname.com", Pattern(300, 3));
    WriteWholeFile(in + "c?.com", Pattern(300, 4));
    // A folder whose name matches the mask is passed over without a message. The rest are listed
    // upper-cased in name order: a name already stored is refused, a wildcard character or a name
    // over eight characters is refused as bad format, and only B.COM goes in.
    std::filesystem::create_directory(in + "d.com");

    Result r = Run({image, "/a", in + "*.COM"});
    EXPECT_EQ(Body(r), "Adding file(s) to 'disk.p32'\n  path: '" + in + "', mask: '*.COM'\n\n"
                       "File 'A.COM' already exist !!!\n"
                       "File 'B.COM' added\n"
                       "Name of tihs file 'C?.COM' has incorrect format !!!\n"
                       "Name of tihs file 'TOOLONGNAME.COM' has incorrect format !!!\n"
                       "\nDone. 1 file(s) added.\n\n");
    // The image stays readable: no wildcard reached its directory.
    EXPECT_EQ(Run({image, "/c"}).status, 0);
    EXPECT_EQ(UsedEntries().size(), 2u);
}

TEST_F(DromletRun, AddWithAMaskThatFindsNothingReportsTheMask)
{
    Format();
    Result r = Run({image, "/a", in + "*.XYZ"});
    EXPECT_EQ(r.status, 0);
    // The whole path and mask are echoed as typed, and no Done line follows.
    EXPECT_THAT(r.output, HasSubstr("\nPath or file/mask '" + in + "*.XYZ is invalid!!!\n\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("Done.")));
}

TEST_F(DromletRun, AddToAMissingImageCreatesAndFormatsIt)
{
    WriteWholeFile(in + "X.BIN", Pattern(10, 1));
    Result r = Run({dir / "new", "/a", in + "X.BIN"});
    EXPECT_EQ(r.status, 0);
    // Creation and format are reported right after the banner, before the add starts.
    EXPECT_EQ(r.output.find("Image 'new.p32' was created.\nImage 'new.p32' was formated.\nAdding"),
              sizeof kBanner - 1);
}

// A write failure part way through a file gives back that file's entries and blocks; the files
// added before it stay.
TEST_F(DromletRun, AddThatFailsPartWayLeavesNoTraceOfThatFile)
{
    Format();
    WriteWholeFile(in + "A.BIN", Pattern(2048, 1));
    WriteWholeFile(in + "B.BIN", Pattern(5 * 2048, 2));

    Result r;
    {
        // A.BIN takes block 1 and B.BIN would take blocks 2 to 6, so the limit lets blocks 2 and 3
        // be written and fails on block 4.
        WriteLimit limit(kDirectoryOffset + 4 * kBlockSize);   // block 4 cannot be written
        r = Run({image, "/a", in + "*.BIN"});
    }

    EXPECT_EQ(r.status, 0);
    // No Done line follows: the add ends at the write error, yet the status is 0.
    EXPECT_EQ(Body(r), "Adding file(s) to 'disk.p32'\n  path: '" + in + "', mask: '*.BIN'\n\n"
                       "File 'A.BIN' added\n"
                       "Error on write to the image 'disk.p32' !!!\n");
    auto entries = UsedEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].blocks[0], 1);
    // Blocks 2 and 3 count as free again; only A.BIN's 2K is in use.
    EXPECT_THAT(Run({image, "/c"}).output, HasSubstr("2K in 1 file(s), 346K free"));
}

TEST_F(DromletRun, CatalogueListsFilesOfEveryUserSortedTwoToALine)
{
    Format();
    // Raw entries of users 0 and 5; GAME's two extents are written directly, 256 records in 16
    // blocks plus 16 records in one more.
    PutEntry(0, "ZED     TXT", 0, 3, {1});
    PutEntry(1, "GAME    \xC3\xCFM", 1, 0x80, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 5);
    PutEntry(2, "GAME    \xC3\xCFM", 2, 16, {18}, 5);
    PutEntry(3, "ALPHA      ", 0, 0, {});

    Result r = Run({image, "/c"});
    EXPECT_EQ(r.status, 0);
    // Names are sorted and laid out across rows, two per line; GAME's extents merge into one file
    // of 272 records and 34K with RH flags, ALPHA lists without a dot, and 36K used leaves 312K of
    // the 348K free.
    EXPECT_EQ(Body(r), "Catalogue of 'disk.p32', mask: '*.*'\n\n"
                       "Name          RECS  SIZE  RH\tName          RECS  SIZE  RH\n"
                       "----------------------------\t----------------------------\n"
                       "ALPHA            0    0K  --\tGAME.COM       272   34K  RH\n"
                       "ZED.TXT          3    2K  --\t\n"
                       "\n"
                       "36K in 3 file(s), 312K free\n\n");

    // The mask is matched without regard to case and only GAME.COM passes; the free figure still
    // counts the whole disk.
    Result masked = Run({image, "/c", "*.c*"});
    EXPECT_THAT(masked.output, HasSubstr("mask: '*.c*'"));
    EXPECT_THAT(masked.output, HasSubstr("34K in 1 file(s), 312K free"));
}

TEST_F(DromletRun, CataloguePausesAfterEveryThirtyTwoFiles)
{
    Format();
    for (int i = 0; i < 33; ++i)
        WriteWholeFile(in + "F" + std::to_string(100 + i), {});
    ASSERT_EQ(Run({image, "/a", in + "*"}).status, 0);

    Result r = Run({image, "/c"});
    // With 33 files only one pause happens, after the 32nd, F131, which ends its line; the prompt
    // ends in a carriage return so the next line is written over it.
    EXPECT_EQ(keyWaits, 1);
    EXPECT_THAT(r.output, HasSubstr("F131             0    0K  --\n"
                                    "Press any key to continue...\r"
                                    "F132             0    0K  --\t\n\n0K in 33 file(s), 348K free"));
}

TEST_F(DromletRun, EraseFreesEveryExtentOfMatchingFiles)
{
    Format();
    // The second extent stands before the first one, as another system may leave it.
    PutEntry(4, "BIG     DAT", 2, 16, {18});
    PutEntry(9, "BIG     DAT", 1, 0x80, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    PutEntry(10, "KEEP    DAT", 0, 1, {1});

    // The lower-case mask matches; both BIG extents, 17 blocks, are freed and counted as one file,
    // reported by its raw 11-character name.
    Result r = Run({image, "/e", "big.*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), "Erasing file(s) from 'disk.p32', mask: 'big.*'\n\n"
                       "File 'BIG     DAT' eresed\n\nDone. 1 file(s) erased.\n\n");
    auto entries = UsedEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name[0], 'K');
    EXPECT_THAT(Run({image, "/c"}).output, HasSubstr("2K in 1 file(s), 346K free"));
}

// The erase changed nothing on the disk, so the run does not end as a success.
TEST_F(DromletRun, DirectoryThatCannotBeWrittenBackEndsWithOne)
{
    Format();
    PutEntry(0, "GONE    DAT", 0, 1, {1});
    Result r;
    {
        // No write can reach the directory, so the erase is announced and counted, but the entry
        // stays and the status is 1.
        WriteLimit limit(kDirectoryOffset);
        r = Run({image, "/e", "*.*"});
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.output, HasSubstr("Done. 1 file(s) erased.\n\nError on write to the image 'disk.p32' !!!\n"));
    EXPECT_EQ(UsedEntries().size(), 1u);
}

TEST_F(DromletRun, EraseMatchingNothingLeavesTheDirectoryAsItWas)
{
    Format();
    PutEntry(0, "KEEP    DAT", 0, 1, {1});
    auto before = ReadWholeFile(image);
    Result r = Run({image, "/e", "*.COM"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.output, HasSubstr("\nDone. 0 file(s) erased.\n\n"));
    // The image comes back byte for byte, so nothing was altered.
    EXPECT_EQ(ReadWholeFile(image), before);
}

TEST_F(DromletRun, ExtractWritesExtentsInTheirOrderWhereverTheyStand)
{
    Format();
    PutEntry(0, "BIG     DAT", 2, 2, {20});
    PutEntry(1, "BIG     DAT", 1, 0x80, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    // Each block is filled with its own number, so the extracted file shows which block every 2K
    // came from.
    for (int b = 2; b <= 17; ++b)
        PutBlock(b, static_cast<uint8_t>(b));
    PutBlock(20, 0xAA);

    Result r = Run({image, "/x", out + "big.dat"});
    // A name without wildcards gets a second line with the name as typed.
    EXPECT_EQ(Body(r), "Extracting file(s) from 'disk.p32'\n  path: '" + out + "', mask: 'big.dat'\n\n"
                       "File 'BIG.DAT' extracted\nFile 'big.dat' was extracted\n\n");
    auto bytes = ReadWholeFile(out + "BIG.DAT");
    // Extent 1 gives 256 records and extent 2 gives 2, written in ex order although extent 2
    // stands first in the directory.
    ASSERT_EQ(bytes.size(), 258u * 128);
    for (int b = 0; b < 16; ++b)
        EXPECT_EQ(bytes[b * 2048], b + 2);
    EXPECT_EQ(bytes[16 * 2048], 0xAA);
    EXPECT_EQ(bytes.back(), 0xAA);
}

TEST_F(DromletRun, ExtractOfAMissingNameReportsItAsTyped)
{
    Format();
    Result r = Run({image, "/x", out + "none.bin"});
    EXPECT_EQ(r.status, 0);
    // The message uses the lower-case name as typed, and the status stays 0.
    EXPECT_EQ(Body(r), "Extracting file(s) from 'disk.p32'\n  path: '" + out + "', mask: 'none.bin'\n\n"
                       "File 'none.bin' not found !!!\n");
}

TEST_F(DromletRun, ExtractThatFailsKeepsTheHostFileItWouldReplace)
{
    Format();
    PutEntry(0, "OLD     DAT", 0, 32, {1, 2});
    WriteWholeFile(out + "OLD.DAT", {1, 2, 3});

    Result r;
    {
        // OLD.DAT needs two blocks, 4096 bytes, so writing it fails after the first 2048.
        WriteLimit limit(kBlockSize);   // the host file cannot grow past one block
        r = Run({image, "/x", out + "*.DAT"});
    }

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), "Extracting file(s) from 'disk.p32'\n  path: '" + out + "', mask: '*.DAT'\n\n"
                       "Error on write to the file 'OLD.DAT' !!!\n");
    // The old host file keeps its three bytes and nothing else is left in out/.
    EXPECT_EQ(ReadWholeFile(out + "OLD.DAT"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 1);
}

TEST_F(DromletRun, ExtractOntoAFolderEndsTheExtraction)
{
    Format();
    PutEntry(0, "A       DAT", 0, 1, {1});
    PutEntry(1, "B       DAT", 0, 1, {2});
    // A folder with the first output name stops the extraction there: B.DAT is never written and
    // the status stays 0.
    std::filesystem::create_directory(out + "A.DAT");
    Result r = Run({image, "/x", out + "*.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), "Extracting file(s) from 'disk.p32'\n  path: '" + out + "', mask: '*.DAT'\n\n"
                       "File 'A.DAT' already exist !!!\n");
    EXPECT_FALSE(std::filesystem::exists(out + "B.DAT"));
}

// The file an extraction writes, in every form the console tools' outputs take.
INSTANTIATE_TEST_SUITE_P(Dromlet, WriterOutput, ::testing::Values(WriterCase{
    .writer = "dromlet /x",
    .prepare =
        [](const std::string& folder) {
            // The prepared case has an image holding GAME.COM and an empty out/ folder to extract
            // into; the add creates the image, since it is missing.
            std::filesystem::create_directory(folder + "out");
            WriteWholeFile(folder + "GAME.COM", Pattern(5000, 1));
            std::ostringstream out;
            EXPECT_EQ(Dromlet(out, {}).Run({"dromlet", folder + "disk.p32", "/a", folder + "GAME.COM"}), 0);
            return "out/GAME.COM";
        },
    .run =
        [](const std::string& folder, const std::string&) {
            std::ostringstream out;
            // The extraction target is the same out/GAME.COM under the folder; the second argument
            // is unused.
            return Dromlet(out, {}).Run({"dromlet", folder + "disk.p32", "/x", folder + "out/GAME.COM"});
        },
    .failureStatus = 0,   // Dromlet reports a file it cannot write and goes on
    .namesItsOutput = true}));

// One command line after the program path, whether it parses, and the fields expected when it
// does.
struct ParseCase {
    std::vector<std::string> args;
    bool accepted;
    unsigned options;
    const char* hostFolder;
    const char* cpmName;
};
void PrintTo(const ParseCase& c, std::ostream* os)
{
    for (const auto& a : c.args)
        *os << a << ' ';
}

class CommandLines : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLines, AcceptOnlyTheListedCombinations)
{
    std::ostringstream out;
    Dromlet dromlet(out, {});
    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin(), "dromlet");
    ASSERT_EQ(dromlet.ParseCommandLine(args), GetParam().accepted);
    // A refused line's fields are left unchecked.
    if (!GetParam().accepted)
        return;
    EXPECT_EQ(dromlet.options, GetParam().options);
    EXPECT_EQ(dromlet.hostFolder, GetParam().hostFolder);
    EXPECT_EQ(dromlet.cpmName, GetParam().cpmName);
}

// /c without a name takes *.*, and any word after /c is its name, /f included. /f alone sets
// kMayCreate, but with /a it does not. After /a the last '/' splits folder from name, so /f
// becomes folder '/' and name 'f', and a repeated /a keeps the last one. For /c and /e a name
// holding '/' is a usage error unless it begins with '/'; FailingRuns shows such a name refused
// later. /f with /q, pairs such as /e with /x, and other spellings of a switch are refused.
INSTANTIATE_TEST_SUITE_P(Table, CommandLines, ::testing::Values(
    ParseCase{{}, false, 0, "", ""},
    ParseCase{{"img"}, false, 0, "", ""},
    ParseCase{{"img", "/c"}, true, kCatalogue, "", "*.*"},
    ParseCase{{"img", "/c", "/f"}, true, kCatalogue, "", "/f"},
    ParseCase{{"img", "/c", "a.*"}, true, kCatalogue, "", "a.*"},
    ParseCase{{"img", "/f"}, true, kFullFormat | kMayCreate, "", ""},
    ParseCase{{"img", "/q"}, true, kQuickFormat, "", ""},
    ParseCase{{"img", "/f", "/a", "d/x.com"}, true, kFullFormat | kAddFiles, "d/", "x.com"},
    ParseCase{{"img", "/q", "/a", "*.*"}, true, kQuickFormat | kAddFiles, "", "*.*"},
    ParseCase{{"img", "/a", "/f"}, true, kAddFiles, "/", "f"},
    ParseCase{{"img", "/a", "one/a.com", "/a", "b.com"}, true, kAddFiles, "", "b.com"},
    ParseCase{{"img", "/c", "/dir/a.com"}, true, kCatalogue, "", "/dir/a.com"},
    ParseCase{{"img", "/c", "dir/*.com"}, false, 0, "", ""},
    ParseCase{{"img", "/e", "*.com"}, true, kEraseFiles, "", "*.com"},
    ParseCase{{"img", "/e", "dir/*.com"}, false, 0, "", ""},
    ParseCase{{"img", "/e", "./a.com"}, false, 0, "", ""},
    ParseCase{{"img", "/x", "dir/sub/*.com"}, true, kExtractFiles, "dir/sub/", "*.com"},
    ParseCase{{"img", "/a"}, false, 0, "", ""},
    ParseCase{{"img", "/e"}, false, 0, "", ""},
    ParseCase{{"img", "/f", "/q"}, false, 0, "", ""},
    ParseCase{{"img", "/e", "a", "/x", "b"}, false, 0, "", ""},
    ParseCase{{"img", "/c", "a", "/f"}, false, 0, "", ""},
    ParseCase{{"img", "/f", "/e", "a"}, false, 0, "", ""},
    ParseCase{{"img", "/x", "a", "/a", "b"}, false, 0, "", ""},
    ParseCase{{"img", "/F"}, false, 0, "", ""},
    ParseCase{{"img", "/z"}, false, 0, "", ""},
    ParseCase{{"img", "-f"}, false, 0, "", ""},
    ParseCase{{"img", "/fq"}, false, 0, "", ""}));

TEST_F(DromletRun, UsageErrorsPrintTheSyntaxAndEndWithOne)
{
    Format();
    // The image exists, so the syntax is printed because of the command line itself and not
    // because of a missing image.
    for (const auto& args : {std::vector<std::string>{image}, std::vector<std::string>{image, "/e", "dir/*.COM"},
                             std::vector<std::string>{image, "/c", "dir/*.COM"}}) {
        SCOPED_TRACE(args.back());
        Result r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Body(r), "Syntax:\n"
                           "  dromlet imagefile[.p32] /c [ cpm_name ]\n"
                           "  dromlet imagefile[.p32] [ /f | /q ] [ /a [path/]cpm_name ]\n"
                           "  dromlet imagefile[.p32] /e cpm_name\n"
                           "  dromlet imagefile[.p32] /x [path/]cpm_name\n"
                           "    /c\tshow catalogue of the image\n"
                           "    /f\tfull format of the image\n"
                           "    /q\tquick format of the image\n"
                           "    /a\tadd file(s) to the image (image will be created if not exist)\n"
                           "    /e\terase file(s) from the image\n"
                           "    /x\textract file(s) from the image\n"
                           "    'imagefile' is name of the file of the image\n"
                           "    'cpm_name' is the file name in CP/M 8.3 format\n"
                           "\t       which can contain wildchars '*' or '?'\n"
                           "\t       and can be with dir-path of the file(s) to add or extract\n");
    }
}

struct FailureCase {
    std::vector<std::string> args;   // "IMG" stands for the formatted image's path without ".p32"
    const char* message;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.message; }

class FailingRuns : public DromletRun, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Swaps any argument beginning with IMG for the scratch disk path plus the rest of that
    // argument, so IMG.P32 becomes the scratch disk.P32.
    std::vector<std::string> WithImage(std::vector<std::string> args)
    {
        for (auto& a : args) {
            if (a.rfind("IMG", 0) == 0)
                a = (dir / "disk") + a.substr(3);
        }
        return args;
    }
};

TEST_P(FailingRuns, ReportTheStatusAndEndWithOne)
{
    Format();
    Result r = Run(WithImage(GetParam().args));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Body(r), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, FailingRuns, ::testing::Values(
    FailureCase{{"IMG", "/c", "/f"}, "Name of tihs file '/f' has incorrect format !!!\n"},
    FailureCase{{"IMG", "/e", "/dir/*.COM"}, "Name of tihs file '/dir/*.COM' has incorrect format !!!\n"},
    FailureCase{{"IMG.P32", "/c"}, "Can't open image 'disk.P32.p32' !!!\n"},
    FailureCase{{"IMG.p32x", "/q"}, "Can't open image 'disk.p32x.p32' !!!\n"}));

// The emulator holds a mounted image through an open file of its own under an exclusive flock.
class ImageHeldElsewhere : public FailingRuns {};

TEST_P(ImageHeldElsewhere, SaysThatAnotherProgramUsesIt)
{
    Format();
    // The holder takes a non-blocking exclusive flock on its own descriptor and keeps it until
    // after the run, so Dromlet meets a held image.
    int holder = open(image.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    Result r = Run(WithImage(GetParam().args));
    close(holder);
    EXPECT_EQ(r.status, 1);
    // The run first reports its ordinary failure and then adds that another program holds the
    // image; for /a the first line says the image already exists.
    EXPECT_EQ(Body(r), std::string(GetParam().message) + "Image 'disk.p32' is used by another program !!!\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ImageHeldElsewhere, ::testing::Values(
    FailureCase{{"IMG", "/c"}, "Can't open image 'disk.p32' !!!\n"},
    FailureCase{{"IMG", "/a", "*.*"}, "Image 'disk.p32' already exist !!!\n"}));

// An image reached through another user's link in a sticky folder is refused by the rule; nothing
// else then opens it, by a road that follows every link, to ask whether another program holds it.
TEST_F(DromletRun, AnImageTheRuleRefusesIsNotOpenedToAskWhoHoldsIt)
{
    // Making a link owned by another user needs root.
    if (geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root to make";
    Format();
    const std::string sticky = dir / "shared";
    std::filesystem::create_directory(sticky);
    chmod(sticky.c_str(), 01777);
    ASSERT_EQ(symlink(dir.Folder().c_str(), (sticky + "/mid").c_str()), 0);
    // The link, inside a world-writable sticky folder, is given to a non-root owner, so it is not
    // the caller's own link.
    ASSERT_EQ(lchown((sticky + "/mid").c_str(), 65534, 65534), 0);
    int holder = open(image.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    Result r = Run({sticky + "/mid/disk.p32", "/c"});
    close(holder);
    EXPECT_EQ(r.status, 1);
    // Only the open failure appears: the line about another program, which the held flock brings
    // in ImageHeldElsewhere, is absent.
    EXPECT_EQ(Body(r), "Can't open image 'disk.p32' !!!\n");
}

TEST_F(DromletRun, ImageNameWithoutExtensionGetsIt)
{
    Format();
    // disk alone opens disk.p32.
    Result r = Run({dir / "disk", "/c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.output, HasSubstr("Catalogue of 'disk.p32', mask: '*.*'"));
}

TEST_F(DromletRun, CorruptedDirectoryEndsTheRun)
{
    Format();
    // A dot inside the eight-character name field makes the entry corrupt; the message joins name
    // and extension with a dot, and the run ends with 1.
    PutEntry(0, "A.B     COM", 0, 1, {1});
    Result r = Run({image, "/c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Body(r), "Corrupted directory entry 'A.B.COM' !!!\n");
}

// *.* matches names with or without a dot; letters match across case; * spans dots; the whole name
// must match, so game.comx fails; ? needs exactly one character; and only a mask ending in .* may
// match a name that has no dot.
TEST(HostMasks, MatchLikeTheUsersShell)
{
    EXPECT_TRUE(HostMaskMatches("*.*", "README"));
    EXPECT_TRUE(HostMaskMatches("*.*", "a.b.c"));
    EXPECT_TRUE(HostMaskMatches("*.COM", "game.com"));
    EXPECT_TRUE(HostMaskMatches("G?ME.*", "game"));
    EXPECT_TRUE(HostMaskMatches("g*", "GAME.COM"));
    EXPECT_FALSE(HostMaskMatches("*.COM", "game.comx"));
    EXPECT_FALSE(HostMaskMatches("G?ME", "GME"));
    EXPECT_FALSE(HostMaskMatches("*.BIN", "bin"));
}

}  // namespace
}  // namespace zv::dromlet
