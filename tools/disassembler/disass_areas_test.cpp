// The area list: where a new area goes, the next free address, and the list file.

#include "disass_areas.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/text_stream.h"

namespace {

// Insert places a new area after every area whose start is not greater, so areas with equal starts
// keep their arrival order. Here 7000h goes in front at 0, the second 8000h area lands at 2 behind
// the first, the third lands at 3, and 9000h goes at the end.
TEST(DisassAreaList, AreasWithEqualStartsKeepTheOrderTheyCameIn)
{
    DisassAreaList list;
    EXPECT_EQ(list.Insert({0x8000, 0x80FF, 0, kAreaCode, false}), 0);
    EXPECT_EQ(list.Insert({0x7000, 0x7001, 0, kAreaBytes, false}), 0);
    EXPECT_EQ(list.Insert({0x8000, 0x8001, 0, kAreaText, false}), 2);
    EXPECT_EQ(list.Insert({0x8000, 0x8002, 0, kAreaSpace, false}), 3);
    EXPECT_EQ(list.Insert({0x9000, 0x9000, 0, kAreaCode, false}), 4);
    std::vector<int> types;
    for (const DisassArea& a : list.Areas())
        types.push_back(a.type);
    EXPECT_EQ(types, (std::vector<int>{kAreaBytes, kAreaCode, kAreaText, kAreaSpace, kAreaCode}));

    // Rows 3 and 1 go, while the repeated 3 and the out-of-range 9 are ignored. That leaves bytes,
    // text and the 9000h code area, so the text area moves to index 1.
    list.Remove({3, 1, 3, 9});
    ASSERT_EQ(list.Areas().size(), 3u);
    EXPECT_EQ(list.Areas()[1].type, kAreaText);
}

struct NextFreeCase {
    DisassArea area;
    int next;
};

class NextFree : public ::testing::TestWithParam<NextFreeCase> {};

TEST_P(NextFree, FollowsTheArea) { EXPECT_EQ(NextFreeAddress(GetParam().area), GetParam().next); }

// Word areas round their length up to even: 8000h..8002h is 3 bytes, so 8000h + 3 + 1 = 8004h, the
// same as the 4-byte area. Other kinds give to + 1. Both wrap: to = FFFFh gives 0, and the 1-byte
// word area at FFFFh gives FFFFh + 1 + 1 = 1.
INSTANTIATE_TEST_SUITE_P(Table, NextFree,
                         ::testing::Values(NextFreeCase{{0x8000, 0x8002, 0, kAreaWords, false}, 0x8004},
                                           NextFreeCase{{0x8000, 0x8003, 0, kAreaWords, false}, 0x8004},
                                           NextFreeCase{{0x8000, 0x8002, 0, kAreaBytes, false}, 0x8003},
                                           NextFreeCase{{0x8000, 0xFFFF, 0, kAreaCode, false}, 0x0000},
                                           NextFreeCase{{0xFFFF, 0xFFFF, 0, kAreaWords, false}, 0x0001}));

struct ListFileCase {
    const char* name;
    std::string text;
    std::vector<DisassArea> areas;   // what the list holds afterwards
    int badLine;                     // 0: read to the end
};

class ListFile : public ::testing::TestWithParam<ListFileCase> {};

TEST_P(ListFile, Loads)
{
    DisassAreaList list;
    list.Insert({1, 2, 3, kAreaCode, false});   // replaced by what the file holds
    MemoryStream stream(GetParam().text);
    // None of these files fills the list or reaches kMostBytes, so full and beyondBytes are
    // expected false in every row.
    EXPECT_EQ(list.Load(stream), (AreaFileRead{GetParam().badLine, false})) << GetParam().name;
    EXPECT_EQ(list.Areas(), GetParam().areas) << GetParam().name;
}

const DisassArea kA{32768, 33023, 0, kAreaCode, false};
const DisassArea kB{0, 15, 256, kAreaWords, true};
const DisassArea kC{65535, 65535, 65535, kAreaSpace, false};

INSTANTIATE_TEST_SUITE_P(
    Table, ListFile,
    ::testing::Values(
        ListFileCase{"empty", "", {}, 0},
        ListFileCase{"crlf", "32768,33023,0,0,0\r\n0,15,256,3,1\r\n", {kA, kB}, 0},
        ListFileCase{"blank lines, blanks, tabs", "\r\n  \t32768,\t33023, 0, 0,0\r\n\r\n\t0,15,256,3,1", {kA, kB}, 0},
        ListFileCase{"lf only", "32768,33023,0,0,0\n0,15,256,3,1\n", {kA, kB}, 0},
        ListFileCase{"cr only, the last byte a cr", "32768,33023,0,0,0\r0,15,256,3,1\r", {kA, kB}, 0},
        ListFileCase{"two on a line", "32768,33023,0,0,0 0,15,256,3,1\r\n", {kA, kB}, 0},
        ListFileCase{"a zero byte is a bad record", std::string("32768,33023,0,0,0\r\n\0garbage", 27), {kA}, 2},
        ListFileCase{"the widest values", "65535,65535,65535,4,0", {kC}, 0},
        ListFileCase{"type 1 keeps its flag", "1,2,0,1,1", {{1, 2, 0, kAreaBytes, true}}, 0},
        ListFileCase{"over two lines", "32768,33023,\r\n0,0,0\r\n", {}, 1},
        ListFileCase{"a blank before a comma", "32768 ,33023,0,0,0", {}, 1},
        ListFileCase{"twelve digits", "103079215104,33023,0,0,0", {}, 1},
        ListFileCase{"end before start", "33023,32768,0,0,0", {}, 1},
        ListFileCase{"type 5", "0,1,0,5,0", {}, 1},
        ListFileCase{"flag 2", "0,1,0,0,2", {}, 1},
        ListFileCase{"offset 65536", "0,1,65536,0,0", {}, 1},
        ListFileCase{"a bad third record", "32768,33023,0,0,0\r\n\r\n0,15,256,3,1\n\n0,1,2,3\r\n", {kA, kB}, 5},
        ListFileCase{"text after a record", "32768,33023,0,0,0;x\r\n", {kA}, 1}));

// A list holds as many areas as the address space has bytes: a longer file keeps those, and
// names the line of the first record beyond them whatever it holds.
struct LongListCase {
    const char* name;
    int records;        // lines of "0,0,0,0,0" the file starts with
    std::string rest;   // what follows them
    AreaFileRead read;
};

class LongListFile : public ::testing::TestWithParam<LongListCase> {};

TEST_P(LongListFile, IsReadUpToTheListsMost)
{
    std::string text;
    for (int i = 0; i < GetParam().records; ++i)
        text += "0,0,0,0,0\n";
    MemoryStream stream(text + GetParam().rest);
    DisassAreaList list;
    EXPECT_EQ(list.Load(stream), GetParam().read) << GetParam().name;
    // Whatever follows, the list keeps exactly kMostAreas records. Each 0..0 area is one byte, so
    // their total length equals that count.
    ASSERT_EQ(list.Areas().size(), size_t(DisassAreaList::kMostAreas)) << GetParam().name;
    EXPECT_EQ(list.TotalLength(), DisassAreaList::kMostAreas);
    // Full, it takes no more.
    EXPECT_EQ(list.Insert({0, 0, 0, kAreaCode, false}), -1);
    EXPECT_EQ(list.Areas().size(), size_t(DisassAreaList::kMostAreas));
}

constexpr int kMost = DisassAreaList::kMostAreas;

// Load checks Full before reading each record, so the line after the last kept record is reported
// full whatever it holds. In the third row, two blank lines push the truncated record to line
// kMost + 3, and 200000 records stop at kMost + 1. Blanks and line ends after a full list end the
// reading cleanly.
INSTANTIATE_TEST_SUITE_P(Table, LongListFile,
                         ::testing::Values(LongListCase{"as many as it holds", kMost, "\r\n \t\r\n", {}},
                                           LongListCase{"one more", kMost + 1, "", {kMost + 1, true}},
                                           LongListCase{"a bad record after blank lines", kMost, "\n\n0,1\n",
                                                        {kMost + 3, true}},
                                           LongListCase{"200,000 records", 200000, "", {kMost + 1, true}}));

// A file's text is read up to kMostBytes, whatever they hold: a record, a run of blanks or of
// line ends that reaches past them stops the reading there with its own message, the areas
// before it kept. A 0 byte is a bad record.
struct AreaLimitCase {
    const char* name;
    std::string head;
    char fill;
    int64_t fillBytes;
    std::string tail;
    AreaFileRead read;
    size_t kept;
};

// Prints a parameter by its name instead of its text, which here runs to megabytes.
void PrintTo(const AreaLimitCase& c, std::ostream* os) { *os << c.name; }

class ListFileAtItsLimit : public ::testing::TestWithParam<AreaLimitCase> {};

TEST_P(ListFileAtItsLimit, IsReadUpToTheMostBytes)
{
    const AreaLimitCase& c = GetParam();
    MemoryStream stream(c.head + std::string(size_t(c.fillBytes), c.fill) + c.tail);
    DisassAreaList list;
    EXPECT_EQ(list.Load(stream), c.read);
    EXPECT_EQ(list.Areas().size(), c.kept);
}

constexpr int64_t kMostBytes = DisassAreaList::kMostBytes;
const std::string kRecord = "1,2,0,1,0";

// Each record is 23 bytes, the longest a record can be, so a full list of them is 65536 × 23 =
// 1507328 bytes, well under kMostBytes.
std::string WidestRecords(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "65535,65535,65535,4,1\r\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListFileAtItsLimit,
    ::testing::Values(AreaLimitCase{"BlanksUpToTheMost", kRecord + "\n", ' ', kMostBytes - 10, "", {}, 1},
                      AreaLimitCase{"BlanksOneBytePast", kRecord + "\n", ' ', kMostBytes - 9, "", {2, false, true}, 1},
                      AreaLimitCase{"ARecordEndingAtTheMost", "", ' ', kMostBytes - 9, kRecord, {}, 1},
                      AreaLimitCase{"ADigitOneBytePast", "", ' ', kMostBytes - 9, kRecord + "0", {1, false, true}, 0},
                      AreaLimitCase{"ARecordAcrossTheMost", "", '\t', kMostBytes - 5, kRecord, {1, false, true}, 0},
                      AreaLimitCase{"LineEndsPast", "", '\n', kMostBytes + 1, "", {int(kMostBytes) + 1, false, true}, 0},
                      AreaLimitCase{"AZeroByteAfterARecord", kRecord + "\r\n", '\0', 1, "", {2, false}, 1},
                      AreaLimitCase{"AZeroByteInARecord", "1,2,0", '\0', 1, ",1,0\n", {1, false}, 0},
                      AreaLimitCase{"AFileOfZeros", "", '\0', 4096, "", {1, false}, 0},
                      AreaLimitCase{"AFullListOfTheWidestRecords", WidestRecords(DisassAreaList::kMostAreas), '\n', 2,
                                    "", {}, size_t(DisassAreaList::kMostAreas)}),
    [](const auto& info) { return std::string(info.param.name); });

// Insert has put the area starting at 1 before the one at 32768, so FileText writes it first, with
// its flag as 1.
TEST(DisassAreaList, FileTextIsOneDecimalRecordALine)
{
    DisassAreaList list;
    list.Insert({0x8000, 0x80FF, 0, kAreaCode, false});
    list.Insert({1, 2, 0, kAreaBytes, true});
    EXPECT_EQ(list.FileText(), "1,2,0,1,1\r\n32768,33023,0,0,0\r\n");
}

}  // namespace
