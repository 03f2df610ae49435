// The debugger's lines: listings, dumps, registers, flags, counters and the instruction walks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChipCpu8080.h"
#include "Cpu8080TestSupport.h"
#include "debugger_text.h"

namespace {

constexpr TextOptions kHex{false, false, false};
constexpr TextOptions kDec{true, false, false};
constexpr TextOptions kUpper{false, true, false};
constexpr TextOptions kZilog{false, false, true};
constexpr TextOptions kZilogDec{true, false, true};

struct ListCase {
    uint16_t address;
    std::vector<uint8_t> bytes;
    TextOptions options;
    const char* line;
    uint16_t next;
};

class ListLine : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListLine, ShowsTheInstructionAndMovesPastIt)
{
    const ListCase& c = GetParam();
    FlatMemory memory;
    for (size_t i = 0; i < c.bytes.size(); ++i)
        memory.Put(c.address + int(i), {c.bytes[i]});
    uint16_t address = c.address;
    EXPECT_EQ(FormatListLine(memory, address, c.options), c.line);
    EXPECT_EQ(address, c.next);
}

INSTANTIATE_TEST_SUITE_P(Table, ListLine, ::testing::Values(
    // the four examples, byte for byte
    ListCase{0x0000, {0xCD, 0x05, 0x00}, kHex, " #0000 CD0500   call #0005", 0x0003},
    ListCase{0x0100, {0x3E, 0x05}, kHex, " #0100 3E05     mvi  a,#05", 0x0102},
    ListCase{0x0038, {0xFF}, kZilog, " #0038 FF       rst  #38", 0x0039},
    ListCase{0x0000, {0xCD, 0x05, 0x00}, kDec, " 00000 CD0500   call 5", 0x0003},
    // undocumented aliases, each as long as the instruction it stands for
    ListCase{0x0000, {0x08}, kHex, " #0000 08      !nop", 0x0001},
    ListCase{0x0000, {0x38}, kHex, " #0000 38      !nop", 0x0001},
    ListCase{0x0000, {0xD9}, kHex, " #0000 D9      !ret", 0x0001},
    ListCase{0x0000, {0xCB, 0x34, 0x12}, kHex, " #0000 CB3412  !jmp  #1234", 0x0003},
    ListCase{0x0000, {0xCB, 0x34, 0x12}, kZilog, " #0000 CB3412  !jp   #1234", 0x0003},
    ListCase{0x0000, {0xDD, 0x34, 0x12}, kHex, " #0000 DD3412  !call #1234", 0x0003},
    ListCase{0x0000, {0xED, 0x00, 0x80}, kZilog, " #0000 ED0080  !call #8000", 0x0003},
    ListCase{0x0000, {0xFD, 0xFF, 0xFF}, kHex, " #0000 FDFFFF  !call #FFFF", 0x0003},
    // upper case: mnemonics and registers; hexadecimal digits are upper case anyway
    ListCase{0x0000, {0xCD, 0x05, 0x00}, kUpper, " #0000 CD0500   CALL #0005", 0x0003},
    ListCase{0x0000, {0x2C}, kHex, " #0000 2C       inr  L", 0x0001},
    ListCase{0x0000, {0x2C}, kUpper, " #0000 2C       INR  L", 0x0001},
    ListCase{0x0000, {0x3A, 0xAB, 0x1C}, kZilog, " #0000 3AAB1C   ld   a,(#1CAB)", 0x0003},
    // decimal: five-digit addresses, plain operands, the restart number
    ListCase{0x1A2B, {0x3E, 0x05}, kDec, " 06699 3E05     mvi  a,5", 0x1A2D},
    ListCase{0x0038, {0xFF}, kZilogDec, " 00056 FF       rst  56", 0x0039},
    ListCase{0x0000, {0xFF}, kHex, " #0000 FF       rst  7", 0x0001},
    // at FFFFh the operand comes from 0000h and 0001h and the next line starts at the wrap
    ListCase{0xFFFF, {0xC3, 0x34, 0x12}, kHex, " #FFFF C33412   jmp  #1234", 0x0002}));

struct DumpCase {
    uint16_t address;
    int type;
    bool decimal;
    const char* line;
    uint16_t next;
};

class DumpLine : public ::testing::TestWithParam<DumpCase> {};

TEST_P(DumpLine, ShowsBytesAndCharactersAcrossTheWrap)
{
    const DumpCase& c = GetParam();
    FlatMemory memory;
    // "ABC" at FFF8h, then 00h, 7Fh, 20h, 3Eh, FFh; 0000h on: "xyz" then zeros
    memory.Put(0xFFF8, {'A', 'B', 'C', 0x00, 0x7F, 0x20, 0x3E, 0xFF});
    memory.Put(0x0000, {'x', 'y', 'z'});
    uint16_t address = c.address;
    EXPECT_EQ(FormatDumpLine(memory, address, c.type, c.decimal), c.line);
    EXPECT_EQ(address, c.next);
}

INSTANTIATE_TEST_SUITE_P(Table, DumpLine, ::testing::Values(
    DumpCase{0xFFF8, kListDump, false, " #FFF8  #41 #42 #43 #00 #7F #20 #3E #FF  ABC.. >.", 0x0000},
    DumpCase{0xFFF8, kListDump, true, " 65528  065 066 067 000 127 032 062 255  ABC.. >.", 0x0000},
    DumpCase{0xFFF8, kListAscii, false, " #FFF8   ABC.. >.xyz.....................", 0x0018}));

TEST(Walks, NextStepsByTheLengthTable)
{
    FlatMemory memory;
    memory.Put(0x0100, {0x00, 0x3E, 0x05, 0xCD, 0x00, 0x00, 0x00});
    EXPECT_EQ(NextInstructionAddress(memory, 0x0100, 0), 0x0100);
    EXPECT_EQ(NextInstructionAddress(memory, 0x0100, 3), 0x0106);
    memory.Put(0xFFFE, {0xC3});
    EXPECT_EQ(NextInstructionAddress(memory, 0xFFFE, 1), 0x0001);
}

TEST(Walks, PrevFindsTheLowestStartThatReachesTheAddress)
{
    FlatMemory memory;
    // 0100h NOP, 0101h LXI H,2100h (21 00 21), 0104h: the walk back from 0104h by one can start
    // at 0101h, but 0100h (NOP) ends at 0101h, short of 0104h.
    memory.Put(0x0100, {0x00, 0x21, 0x00, 0x21, 0x00});
    EXPECT_EQ(PrevInstructionAddress(memory, 0x0104, 1), 0x0101);
    // Two back from 0104h: 00FEh (zeros, NOP NOP) ends at 0100h; 00FFh: NOP, then 0100h NOP:
    // 0101h; 0100h: NOP, LXI: 0104h.
    EXPECT_EQ(PrevInstructionAddress(memory, 0x0104, 2), 0x0100);
    // Unaligned: one back from 0103h, inside the LXI, the first start whose instruction reaches
    // 0103h or beyond is 0101h, a line that overlaps 0103h.
    EXPECT_EQ(PrevInstructionAddress(memory, 0x0103, 1), 0x0101);
    // Below 0000h the walk wraps: 3-byte instructions at FFFEh reach 0001h.
    FlatMemory wrap;
    wrap.Put(0xFFFE, {0xC3, 0x00, 0x00});
    EXPECT_EQ(PrevInstructionAddress(wrap, 0x0001, 1), 0xFFFE);
}

TEST(Registers, FlagsRegistersAndCounters)
{
    FlatMemory memory;
    ChipCpu8080 cpu(memory);
    cpu.SetAF(0x12D7);   // S Z AC P CY all set (bits 3 and 5 as the 8080 keeps them clear)
    cpu.BC = 0x1A2B;
    cpu.inte = true;
    const char* const set[6] = {" M", " Z", "AC", "PE", " C", "EI"};
    for (int flag = 0; flag < 6; ++flag)
        EXPECT_EQ(FlagText(cpu, flag), set[flag]) << flag;
    cpu.SetAF(0x1202);
    cpu.inte = false;
    const char* const clear[6] = {" P", "NZ", "NA", "PO", "NC", "DI"};
    for (int flag = 0; flag < 6; ++flag)
        EXPECT_EQ(FlagText(cpu, flag), clear[flag]) << flag;
    EXPECT_EQ(RegisterText(cpu, 0, false), "AF:#1202");
    EXPECT_EQ(RegisterText(cpu, 1, false), "BC:#1A2B");
    EXPECT_EQ(RegisterText(cpu, 1, true), "BC:06699");

    EXPECT_EQ(TicksText(0), "T:0000000000");
    EXPECT_EQ(TicksText(12345), "T:0000012345");
    EXPECT_EQ(TicksText(int32_t(0x80000005u)), "T:0000000005");   // the low 31 bits
    EXPECT_EQ(TicksText(0x7FFFFFFF), "T:2147483647");
    EXPECT_EQ(PagingText(0x45, false), "MM:#45");
    EXPECT_EQ(PagingText(5, true), "MM:005");
}

TEST(ListLabel, ShowsTheSourceAndTheOffsetAsAWord)
{
    EXPECT_EQ(ListLabelText(0, 0x10, false), "(MEM1+#0010)");
    EXPECT_EQ(ListLabelText(6, -2, false), "(HL-#0002)");
    EXPECT_EQ(ListLabelText(8, 0, false), "(SP)");
    EXPECT_EQ(ListLabelText(7, 32768, false), "(PC+#8000)");
    EXPECT_EQ(ListLabelText(2, -32768, true), "(MEM3-32768)");
    EXPECT_EQ(ListLabelText(3, 16, true), "(AF+16)");
}

TEST(ReplaceFirst, ReplacesOnlyTheFirstOccurrence)
{
    std::string text = " ld   (&),&";
    EXPECT_TRUE(ReplaceFirst(text, "&", "#1234"));
    EXPECT_EQ(text, " ld   (#1234),&");
    std::string none = " nop";
    EXPECT_FALSE(ReplaceFirst(none, "*", "#0000"));
    EXPECT_EQ(none, " nop");
}

}  // namespace
