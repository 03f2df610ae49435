// Reading byte groups, and copying and filling ranges across FFFFh, on a flat 64 KB memory.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Cpu8080TestSupport.h"
#include "memory_tools.h"

namespace {

// One row of the table: the text and radix given to ScanByteGroups, the count and FirstTooLarge
// result expected, and the values of the groups read. Values past count are not checked.
struct GroupsCase {
    const char* text;
    bool decimal;
    int count;
    int tooLarge;
    std::array<int, 8> values;
};

class ByteGroupsRead : public ::testing::TestWithParam<GroupsCase> {};

TEST_P(ByteGroupsRead, AsTheFieldsShowThem)
{
    const GroupsCase& c = GetParam();
    const ByteGroups groups = ScanByteGroups(c.text, c.decimal);
    EXPECT_EQ(groups.count, c.count) << c.text;
    EXPECT_EQ(groups.FirstTooLarge(), c.tooLarge) << c.text;
    for (int i = 0; i < c.count; ++i)
        EXPECT_EQ(groups.values[i], c.values[i]) << c.text << " group " << i;
}

// The rows cover both radices, a decimal value above 255 in group 4, a short line, a hexadecimal
// group missing its "#", and the empty field.
INSTANTIATE_TEST_SUITE_P(Table, ByteGroupsRead, ::testing::Values(
    GroupsCase{"#3E #FF #00 #0a #10 #20 #30 #40", false, 8, -1, {0x3E, 0xFF, 0, 0x0A, 0x10, 0x20, 0x30, 0x40}},
    GroupsCase{"062 255 000 010 016 032 048 064", true, 8, -1, {62, 255, 0, 10, 16, 32, 48, 64}},
    GroupsCase{"062 255 000 010 300 259 048 064", true, 8, 4, {62, 255, 0, 10, 300, 259, 48, 64}},
    GroupsCase{"#3E #FF #00", false, 3, -1, {0x3E, 0xFF, 0}},
    GroupsCase{"#3E #FF 00 #01", false, 2, -1, {0x3E, 0xFF}},   // a group without its "#" ends it
    GroupsCase{"1 2 3 4 5 6 7 8", true, 8, -1, {1, 2, 3, 4, 5, 6, 7, 8}},
    GroupsCase{"", true, 0, -1, {}}));

// In hexadecimal the digits start one column after the group's "#": group 7 starts at 28, so its
// digits start at 29.
TEST(ByteGroupsRead, ColumnsOfTheGroups)
{
    EXPECT_EQ(GroupColumn(0, true), 0);
    EXPECT_EQ(GroupColumn(0, false), 1);
    EXPECT_EQ(GroupColumn(7, false), 29);
}

// Memory holding its own address's low byte, then a copy; the bytes at the given addresses.
struct CopyCase {
    const char* what;
    int from, end, to;
    std::vector<std::pair<int, int>> expect;   // address, byte
};

class Copying : public ::testing::TestWithParam<CopyCase> {};

TEST_P(Copying, NeverReadsAByteItHasOverwritten)
{
    const CopyCase& c = GetParam();
    FlatMemory memory;
    // Each address holds its low byte XOR its high byte, so the bytes differ from page to page and
    // a byte copied to the wrong place shows up. Pattern computes the same value for the checks.
    for (int a = 0; a < 0x10000; ++a)
        memory.WriteByte(a, uint8_t(a ^ (a >> 8)));
    CopyRange(memory, c.from, c.end, c.to);
    for (const auto& [address, byte] : c.expect)
        EXPECT_EQ(memory.ReadByte(address), byte) << c.what << " at " << std::hex << address;
}

// The address is masked to 16 bits first, so the table can name addresses past FFFFh, such as
// 1000Fh.
uint8_t Pattern(int a) { return uint8_t((a & 0xFFFF) ^ ((a & 0xFFFF) >> 8)); }

// Each case checks the first and last destination bytes, a middle byte where the wrong direction
// would have read an already overwritten value, and a byte outside the destination that must keep
// its pattern. For "overlapping upwards", a forward copy would have spread Pattern(1000h) over the
// whole range, so 2000h would not hold Pattern(1FFFh).
INSTANTIATE_TEST_SUITE_P(Table, Copying, ::testing::Values(
    CopyCase{"overlapping upwards", 0x1000, 0x1FFF, 0x1001,
             {{0x1001, Pattern(0x1000)}, {0x1800, Pattern(0x17FF)}, {0x2000, Pattern(0x1FFF)}, {0x1000, Pattern(0x1000)}}},
    CopyCase{"overlapping downwards", 0x1000, 0x1FFF, 0x0FFF,
             {{0x0FFF, Pattern(0x1000)}, {0x1800, Pattern(0x1801)}, {0x1FFE, Pattern(0x1FFF)}, {0x1FFF, Pattern(0x1FFF)}}},
    CopyCase{"overlapping across FFFFh", 0xFFF0, 0x1000F, 0x0008,
             {{0x0008, Pattern(0xFFF0)}, {0x0017, Pattern(0xFFFF)}, {0x0018, Pattern(0x0000)}, {0x0027, Pattern(0x000F)},
              {0x0007, Pattern(0x0007)}}},
    CopyCase{"onto a range that runs past FFFFh", 0x2000, 0x200F, 0xFFF8,
             {{0xFFF8, Pattern(0x2000)}, {0x0007, Pattern(0x200F)}, {0x0008, Pattern(0x0008)}}},
    CopyCase{"nothing when the end is below the start", 0x3000, 0x2FFF, 0x4000, {{0x4000, Pattern(0x4000)}}}));

TEST(Filling, RunsAcrossFFFFh)
{
    FlatMemory memory;
    // 32 bytes from FFF0h end at 1000Fh, so the fill wraps to 0000h..000Fh. FFEFh and 0010h lie
    // just outside the range and must still read 0.
    FillRange(memory, 0xFFF0, 0xFFF0 + 32 - 1, 0x5A);
    for (int a = 0xFFF0; a < 0xFFF0 + 32; ++a)
        EXPECT_EQ(memory.ReadByte(a & 0xFFFF), 0x5A) << std::hex << a;
    EXPECT_EQ(memory.ReadByte(0xFFEF), 0);
    EXPECT_EQ(memory.ReadByte(0x0010), 0);
}

}  // namespace
