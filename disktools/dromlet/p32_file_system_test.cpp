/*
 * Checks the CP/M name rules, pattern building and path splitting, then P32FileSystem against real
 * image files in a scratch folder. ImageFixture writes an image of E5h bytes of the right size,
 * PutEntry patches directory entries into that file, and Open then opens it without creation and
 * loads the directory, so entries must be placed before Open.
 */
#include "p32_file_system.h"

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace zv::dromlet {
namespace {

using disk::ReadWholeFile;
using disk::ScratchDir;
using disk::WriteWholeFile;

struct NameCase {
    const char* text;
    bool valid;
};
// gtest calls this to name a failing case, showing its text in quotes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class CpmNameRules : public ::testing::TestWithParam<NameCase> {};

// With no pattern target, '?' and '*' are refused as well as the characters in the forbidden set.
TEST_P(CpmNameRules, AcceptsOnlyEightDotThreeNamesOfAllowedCharacters)
{
    EXPECT_EQ(ValidateCpmName(GetParam().text, nullptr), GetParam().valid) << GetParam().text;
}

// "READ.ME.TXT" splits at the last dot into "READ.ME" and "TXT", and the dot left in the name
// field is refused; "NAME." passes with an empty extension, ".COM" fails on its empty name, and
// bytes above 7Eh such as C1h are refused.
INSTANTIATE_TEST_SUITE_P(Table, CpmNameRules, ::testing::Values(
    NameCase{"A.B", true},
    NameCase{"game.com", true},
    NameCase{"ABCDEFGH.TXT", true},
    NameCase{"NAME.", true},
    NameCase{"!#$&'+-@.^_~", true},
    NameCase{"", false},
    NameCase{"READ.ME.TXT", false},
    NameCase{"ABCDEFGHI.TX", false},
    NameCase{"ABCDEFGH.TXTX", false},
    NameCase{"ABC.TEXT", false},
    NameCase{".COM", false},
    NameCase{" A", false},
    NameCase{"A B", false},
    NameCase{"A.B C", false},
    NameCase{"A?", false},
    NameCase{"A*.COM", false},
    NameCase{"A:B", false},
    NameCase{"A[1]", false},
    NameCase{"A|B", false},
    NameCase{"A;1", false},
    NameCase{"A\x7F", false},
    NameCase{"A\x01", false},
    NameCase{"\xC1\xC2", false}));

struct PatternCase {
    const char* text;
    const char* chars;
    bool wildcard;
};
void PrintTo(const PatternCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class NamePatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(NamePatterns, PadFieldsAndExpandStars)
{
    NamePattern pattern;
    ASSERT_TRUE(ValidateCpmName(GetParam().text, &pattern));
    EXPECT_EQ(std::string(pattern.chars.begin(), pattern.chars.end()), GetParam().chars);
    EXPECT_EQ(pattern.wildcard, GetParam().wildcard);
}

INSTANTIATE_TEST_SUITE_P(Table, NamePatterns, ::testing::Values(
    PatternCase{"*.C*", "????????C??", true},
    PatternCase{"a.b", "A       B  ", false},
    PatternCase{"*", "????????   ", true},
    PatternCase{"X*Y.Z", "X???????Z  ", true},
    PatternCase{"AB?D.*", "AB?D    ???", true}));

// The folder keeps its separator, so "/x" splits into "/" and "x".
TEST(SplitPath, CutsAtTheLastSeparator)
{
    EXPECT_EQ(SplitPath("dir/sub/a.com").folder, "dir/sub/");
    EXPECT_EQ(SplitPath("dir/sub/a.com").name, "a.com");
    EXPECT_EQ(SplitPath("a.com").folder, "");
    EXPECT_EQ(SplitPath("/x").folder, "/");
    EXPECT_EQ(SplitPath("/x").name, "x");
}

// An image of E5h bytes with directory entries placed by hand, as another CP/M system may leave them.
class ImageFixture : public ::testing::Test {
protected:
    void SetUp() override { WriteWholeFile(path, std::vector<uint8_t>(kImageSize, kFreeEntry)); }

    // Only user (byte 0), name and extension (1-11), EX (12), RC (15) and blocks (from 16) are
    // set; the other bytes of the 32-byte entry are zeroed, so an unused block slot reads 0 and
    // ends the list.
    void PutEntry(int index, uint8_t user, const char name11[12], uint8_t ex, uint8_t rc,
                  std::initializer_list<uint8_t> blocks)
    {
        auto bytes = ReadWholeFile(path);
        uint8_t* e = bytes.data() + kDirectoryOffset + 32 * index;
        std::memset(e, 0, 32);
        e[0] = user;
        std::memcpy(e + 1, name11, 11);
        e[12] = ex;
        e[15] = rc;
        std::copy(blocks.begin(), blocks.end(), e + 16);
        WriteWholeFile(path, bytes);
    }

    // LoadDirectory runs only once OpenImage succeeds.
    bool Open()
    {
        bool created = false;
        fs.imageName = "test.p32";
        return fs.OpenImage(path, false, &created) && fs.LoadDirectory();
    }

    // Members are built in declaration order: path needs dir, and fs keeps a reference to out.
    ScratchDir dir;
    std::string path = dir / "test.p32";
    std::ostringstream out;
    P32FileSystem fs{out};
};

// A size of 0 lets OpenImage build a new image; after closing, the file must hold E5h throughout
// except the boot sector and the signature record.
TEST_F(ImageFixture, EmptyFileBecomesAFreshImageWhenCreationIsAllowed)
{
    WriteWholeFile(path, {});
    bool created = false;
    fs.imageName = "test.p32";
    ASSERT_TRUE(fs.OpenImage(path, true, &created));
    EXPECT_TRUE(created);
    EXPECT_EQ(out.str(), "Image 'test.p32' was created.\n");
    fs.CloseImage();
    std::vector<uint8_t> image(kImageSize, kFreeEntry);
    std::copy(BootSector.begin(), BootSector.end(), image.begin());
    std::copy(SignatureRecord.begin(), SignatureRecord.end(), image.begin() + kSignatureOffset);
    EXPECT_EQ(ReadWholeFile(path), image);
}

// A file that is neither empty nor kImageSize is refused even with creation allowed.
TEST_F(ImageFixture, ImageOfAnotherSizeIsRefused)
{
    WriteWholeFile(path, std::vector<uint8_t>(512512, kFreeEntry));
    bool created = false;
    fs.imageName = "test.p32";
    EXPECT_FALSE(fs.OpenImage(path, true, &created));
    EXPECT_EQ(out.str(), "Image 'test.p32' has bad size !!!\n");
}

TEST_F(ImageFixture, MissingImageIsNotCreatedWithoutPermission)
{
    bool created = false;
    fs.imageName = "none.p32";
    EXPECT_FALSE(fs.OpenImage(dir / "none.p32", false, &created));
    EXPECT_EQ(out.str(), "Can't open image 'none.p32' !!!\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.p32"));
}

// Entry 3 gives (1 & 1) * 128 + 80h = 256 records and entry 7 gives 0 * 128 + 16 = 16, so 272;
// SizeInK rounds to (272 + 15) / 16 = 17 blocks of 2 K = 34. Blocks 0 to 17 are used, leaving 157
// free with 18 first.
TEST_F(ImageFixture, LoadedDirectoryMarksTheBlocksOfEveryUserAndReadsFlags)
{
    const char name[] = "GAME    \xC3\xCFM";   // "COM" with the read-only and system bits
    PutEntry(3, 5, name, 1, 0x80, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    PutEntry(7, 5, name, 2, 16, {17});
    ASSERT_TRUE(Open()) << out.str();
    EntryInfo info = fs.LoadEntryInfo(3);
    EXPECT_EQ(info.name, "GAME.COM");
    EXPECT_EQ(info.user, 5);
    EXPECT_TRUE(info.readOnly);
    EXPECT_TRUE(info.hidden);
    EXPECT_EQ(fs.CountFileRecords(KeyOf(fs.Entry(3))), 272);
    EXPECT_EQ(SizeInK(272), 34);
    EXPECT_EQ(fs.CountFreeBlocks(), 174 - 17);
    EXPECT_EQ(fs.FindFreeBlock(), 18);
    EXPECT_EQ(fs.CountFreeEntries(), 62);
    EXPECT_EQ(fs.FindFreeEntry(), 0);
    EXPECT_EQ(fs.FindExtentEntry(KeyOf(fs.Entry(3)), 4), 7);

    NamePattern pattern;
    ASSERT_TRUE(ValidateCpmName("game.com", &pattern));
    // Matching masks bit 7, so "GAME.COM" still matches entry 3.
    EXPECT_EQ(fs.FindFirstMatch(pattern), 3);   // not the EX 2 entry
    EXPECT_EQ(fs.FindNextMatch(), -1);
    // After a miss lastMatch_ is kDirEntryCount, so further calls keep returning -1.
    EXPECT_EQ(fs.FindNextMatch(), -1);
}

// Block 0 is already marked by LoadDirectory for the directory, so marking 1 to 174 uses every
// block.
TEST_F(ImageFixture, BlockBitmapHoldsExactlyTheUsableBlocks)
{
    ASSERT_TRUE(Open());
    EXPECT_FALSE(fs.SetBlockUsed(175, true));
    for (int b = 1; b <= 174; ++b)
        ASSERT_TRUE(fs.SetBlockUsed(b, true));
    EXPECT_EQ(fs.CountFreeBlocks(), 0);
    EXPECT_EQ(fs.FindFreeBlock(), kBlockCount);
    ASSERT_TRUE(fs.SetBlockUsed(100, false));
    EXPECT_EQ(fs.FindFreeBlock(), 100);
}

struct CorruptCase {
    const char* name11;
    uint8_t block;
    const char* reported;
};
void PrintTo(const CorruptCase& c, std::ostream* os) { *os << '"' << c.reported << '"'; }

class CorruptedDirectory : public ImageFixture, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptedDirectory, RefusesTheWholeImage)
{
    // Entry 0 is valid, so the refusal comes from entry 5 alone.
    PutEntry(0, 0, "GOOD    COM", 0, 1, {1});
    PutEntry(5, 0, GetParam().name11, 0, 1, {GetParam().block});
    EXPECT_FALSE(Open());
    EXPECT_EQ(out.str(), std::string("Corrupted directory entry '") + GetParam().reported + "' !!!\n");
}

// A leading space loads as " ", then ".COM"; a dot, a byte above 7Eh or a '?' fails
// ValidateCpmName; block 175 fails SetBlockUsed.
INSTANTIATE_TEST_SUITE_P(Table, CorruptedDirectory, ::testing::Values(
    CorruptCase{" ABC    COM", 2, " .COM"},
    CorruptCase{"A.B     COM", 2, "A.B.COM"},
    CorruptCase{"AB\xC3     COM", 2, "AB\xC3.COM"},
    CorruptCase{"A?      COM", 2, "A?.COM"},
    CorruptCase{"BIG     COM", 175, "BIG.COM"}));

}  // namespace
}  // namespace zv::dromlet
