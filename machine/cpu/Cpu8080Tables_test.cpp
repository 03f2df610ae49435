/*
 * Checks the 8080 constant tables three ways. The first test checks them field by field, for every
 * opcode in order, against the golden file testdata/opcodes.txt. The second compares a few
 * templates written out by hand. The third runs each opcode once on the processor in both timings,
 * and Step and GetCycles must both report the table's cycles.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChipCpu8080.h"
#include "Cpu8080TestSupport.h"

namespace {

// Each separator starts a new field, but getline yields no trailing empty field, and an empty line
// yields no fields at all, which then fails the six-field check.
std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

// testdata/opcodes.txt: opcode | Intel template | Zilog template | length | cycles | PMD cycles
TEST(Cpu8080Tables, MatchTheGoldenTable)
{
    std::ifstream in(std::string(ZV_TEST_DATA_DIR) + "/opcodes.txt");
    ASSERT_TRUE(in.is_open());
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        auto f = Split(line, '|');
        ASSERT_EQ(f.size(), 6u) << line;
        const int op = std::stoi(f[0], nullptr, 16);
        // The lines must run 00h, 01h, … with no gaps or repeats; the field is parsed as hex, so
        // "C7" (199) must be the 200th line.
        ASSERT_EQ(op, count) << line;
        EXPECT_EQ(ChipCpu8080::Mnemonic(uint8_t(op), false), f[1]) << line;
        EXPECT_EQ(ChipCpu8080::Mnemonic(uint8_t(op), true), f[2]) << line;
        EXPECT_EQ(InstructionLengths[op], std::stoi(f[3])) << line;
        EXPECT_EQ(CycleTable[op], std::stoi(f[4])) << line;
        EXPECT_EQ(PmdCycleTable[op], std::stoi(f[5])) << line;
        EXPECT_LE(std::string(IntelMnemonics[op]).size(), 16u);
        EXPECT_LE(std::string(ZilogMnemonics[op]).size(), 16u);
        ++count;
    }
    EXPECT_EQ(count, 256);
}

TEST(Cpu8080Tables, NamedTemplates)
{
    EXPECT_STREQ(ChipCpu8080::Mnemonic(0xDD, false), "!call *");
    EXPECT_STREQ(ChipCpu8080::Mnemonic(0xC7, true), " rst  @");
    EXPECT_STREQ(ChipCpu8080::Mnemonic(0xC7, false), " rst  0");
    EXPECT_STREQ(ChipCpu8080::Mnemonic(0x41, false), " mov  b,c");
    EXPECT_STREQ(ChipCpu8080::Mnemonic(0x02, true), " ld   (bc),a");
    EXPECT_STREQ(ChipCpu8080::Mnemonic(0xCB, true), "!jp   *");
    EXPECT_STREQ(ChipCpu8080::Mnemonic(0xBD, false), " cmp  L");
    EXPECT_STREQ(ChipCpu8080::Mnemonic(0x2E, false), " mvi  l,%");
}

// The cycles a step reports are the table's, and the virtual GetCycles agrees with them.
TEST(Cpu8080Tables, StepCountsTheTableCycles)
{
    for (bool pmd : {false, true}) {
        for (int op = 0; op < 256; ++op) {
            if (op == 0x76 || op == 0xF3 || op == 0xFB)
                continue;   // HLT, DI and EI change the run state; tested apart
            FlatMemory mem;
            ChipCpu8080P cpu(mem);
            cpu.SetPmdTiming(pmd);
            cpu.SP = 0x8000;
            cpu.F = 0x02;   // every condition that tests a set flag fails, NZ/NC/PO/P succeed
            // The opcode is followed by 00h 40h, so any immediate word or jump or call target is
            // 4000h, and SP at 8000h leaves room for pushes.
            mem.Put(0, {uint8_t(op), 0x00, 0x40});
            cpu.clock = 2;
            const int got = cpu.Step(false);
            // Conditional returns (op & C7h == C0h) and calls (C4h) with bit 3 clear test NZ, NC,
            // PO or P, which F = 02h satisfies. C4h (CNZ) is taken and costs 17, or 20 with PMD
            // timing, while CCh (CZ) is not taken and keeps its table value.
            const bool condTaken = ((op & 0xC7) == 0xC0 || (op & 0xC7) == 0xC4) && !(op & 0x08);
            int want = pmd ? PmdCycleTable[op] : CycleTable[op];
            if (condTaken)
                want = pmd ? ((op & 0xC7) == 0xC0 ? 13 : 20) : ((op & 0xC7) == 0xC0 ? 11 : 17);
            EXPECT_EQ(got, want) << std::hex << op << " pmd " << pmd;
            cpu.clock = 2;
            EXPECT_EQ(cpu.GetCycles(uint8_t(op), condTaken), want);
        }
    }
}

}  // namespace
