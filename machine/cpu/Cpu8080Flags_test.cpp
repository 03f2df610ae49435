// Every flag of the arithmetic and logic instructions, for every operand, against a model of the
// chip written from its rules: AC from bit 3 of A, of the operand and of the result through two
// small tables, CY from bit 8, and DAA as the chip decides it from the nibbles of A.
#include <gtest/gtest.h>

#include "ChipCpu8080.h"
#include "Cpu8080TestSupport.h"

namespace {

int Szp(int r)
{
    int ones = 0;
    for (int b = 0; b < 8; ++b)
        ones += (r >> b) & 1;
    return (r & 0x80) | ((r & 0xFF) == 0 ? 0x40 : 0) | (ones % 2 == 0 ? 0x04 : 0) | 0x02;
}

int Bit3Index(int a, int v, int r)
{
    return ((a >> 3) & 1) | (((v >> 3) & 1) << 1) | (((r >> 3) & 1) << 2);
}
constexpr bool kAddAc[8] = {false, true, true, true, false, false, false, true};
constexpr bool kSubAc[8] = {true, true, false, true, false, true, false, false};

struct Expect {
    int a, f;
};

Expect Model(int kind, int a, int v, int cy)
{
    int r;
    switch (kind) {
    case 0: case 1: {   // ADD, ADC
        r = a + v + (kind == 1 ? cy : 0);
        int ac = kAddAc[Bit3Index(a, v, r)] ? 0x10 : 0;
        return {r & 0xFF, Szp(r & 0xFF) | ac | ((r >> 8) & 1)};
    }
    case 2: case 3: case 7: {   // SUB, SBB, CMP
        r = a - v - (kind == 3 ? cy : 0);
        int ac = kSubAc[Bit3Index(a, v, r)] ? 0x10 : 0;
        int f = Szp(r & 0xFF) | ac | ((r >> 8) & 1);
        return {kind == 7 ? a : (r & 0xFF), f};
    }
    case 4:   // ANA
        r = a & v;
        return {r, Szp(r) | (((a | v) & 8) ? 0x10 : 0)};
    case 5:
        r = a ^ v;
        return {r, Szp(r)};
    default:
        r = a | v;
        return {r, Szp(r)};
    }
}

class AluFlags : public ::testing::TestWithParam<int> {};

TEST_P(AluFlags, MatchTheChipForEveryOperand)
{
    const int kind = GetParam();
    FlatMemory mem;
    ChipCpu8080 cpu(mem);
    for (int cy = 0; cy < 2; ++cy) {
        for (int a = 0; a < 256; ++a) {
            for (int v = 0; v < 256; ++v) {
                mem.Put(0, {uint8_t(0x80 + 8 * kind), uint8_t(0xC6 + 8 * kind), uint8_t(v)});
                for (int form = 0; form < 2; ++form) {   // register B, then the immediate form
                    cpu.PC = uint16_t(form);
                    cpu.A = uint8_t(a);
                    cpu.F = uint8_t(0x02 | cy);
                    cpu.BC = uint16_t(v << 8);
                    cpu.Step(false);
                    Expect want = Model(kind, a, v, cy);
                    ASSERT_EQ(cpu.A, want.a) << kind << " " << a << " " << v << " " << cy;
                    ASSERT_EQ(cpu.F, want.f) << kind << " " << a << " " << v << " " << cy;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AddAdcSubSbbAnaXraOraCmp, AluFlags, ::testing::Range(0, 8));

TEST(Cpu8080Flags, InrAndDcrKeepCarry)
{
    FlatMemory mem;
    ChipCpu8080 cpu(mem);
    mem.Put(0, {0x3C, 0x3D});   // INR A, DCR A
    for (int cy = 0; cy < 2; ++cy) {
        for (int v = 0; v < 256; ++v) {
            cpu.PC = 0;
            cpu.A = uint8_t(v);
            cpu.F = uint8_t(0x02 | cy);
            cpu.Step(false);
            int r = (v + 1) & 0xFF;
            ASSERT_EQ(cpu.A, r);
            ASSERT_EQ(cpu.F, Szp(r) | ((r & 0x0F) == 0 ? 0x10 : 0) | cy) << v;
            cpu.A = uint8_t(v);
            cpu.F = uint8_t(0x02 | cy);
            cpu.Step(false);
            r = (v - 1) & 0xFF;
            ASSERT_EQ(cpu.A, r);
            ASSERT_EQ(cpu.F, Szp(r) | ((v & 0x0F) != 0 ? 0x10 : 0) | cy) << v;
        }
    }
}

// DAA as the chip decides it: the low correction on AC or a low nibble above 9, the high one on
// CY, a high nibble above 9, or a high nibble of 9 with a low nibble above 9.
TEST(Cpu8080Flags, DaaForEveryAccumulatorAndFlagPair)
{
    FlatMemory mem;
    ChipCpu8080 cpu(mem);
    mem.Put(0, {0x27});
    for (int index = 0; index < 1024; ++index) {
        const int a = index & 0xFF, cy = (index >> 8) & 1, ac = (index >> 9) & 1;
        const int lo = a & 0x0F, hi = a >> 4;
        int correction = 0, newCy = cy;
        if (ac || lo > 9)
            correction |= 0x06;
        if (cy || hi > 9 || (hi >= 9 && lo > 9)) {
            correction |= 0x60;
            newCy = 1;
        }
        const int r = (a + correction) & 0xFF;
        const int newAc = ((a ^ correction ^ (a + correction)) & 0x10);
        cpu.PC = 0;
        cpu.A = uint8_t(a);
        cpu.F = uint8_t(0x02 | cy | (ac << 4));
        cpu.Step(false);
        ASSERT_EQ(cpu.A, r) << index;
        ASSERT_EQ(cpu.F, Szp(r) | newAc | newCy) << index;
    }
}

struct SmallCase {
    const char* name;
    uint8_t op;
    uint8_t a, f;
    uint16_t hl, bc;
    uint8_t wantA, wantF;
    uint16_t wantHl;
};
class CarryOnly : public ::testing::TestWithParam<SmallCase> {};

TEST_P(CarryOnly, TouchOnlyCarryAndCanonicalBits)
{
    const SmallCase& c = GetParam();
    FlatMemory mem;
    ChipCpu8080 cpu(mem);
    mem.Put(0, {c.op});
    cpu.A = c.a;
    cpu.F = c.f;
    cpu.HL = c.hl;
    cpu.BC = c.bc;
    cpu.Step(false);
    EXPECT_EQ(cpu.A, c.wantA) << c.name;
    EXPECT_EQ(cpu.F, c.wantF) << c.name;
    EXPECT_EQ(cpu.HL, c.wantHl) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, CarryOnly, ::testing::Values(
    SmallCase{"RLC", 0x07, 0x81, 0xFE, 0, 0, 0x03, 0xD7, 0},
    SmallCase{"RRC", 0x0F, 0x01, 0x28, 0, 0, 0x80, 0x03, 0},
    SmallCase{"RAL", 0x17, 0x80, 0x02, 0, 0, 0x00, 0x03, 0},
    SmallCase{"RAR", 0x1F, 0x01, 0x03, 0, 0, 0x80, 0x03, 0},
    SmallCase{"STC", 0x37, 0x00, 0x02, 0, 0, 0x00, 0x03, 0},
    SmallCase{"CMC", 0x3F, 0x00, 0xD7, 0, 0, 0x00, 0xD6, 0},
    SmallCase{"CMA", 0x2F, 0x5A, 0x13, 0, 0, 0xA5, 0x13, 0},
    SmallCase{"DAD carry", 0x09, 0x00, 0xC6, 0x8000, 0x8001, 0x00, 0xC7, 0x0001},
    SmallCase{"DAD no carry", 0x09, 0x00, 0x03, 0x1234, 0x1111, 0x00, 0x02, 0x2345}
));

TEST(Cpu8080Flags, PushAndPopPswMakeFlagsCanonical)
{
    FlatMemory mem;
    ChipCpu8080 cpu(mem);
    mem.Put(0, {0xF1, 0xF5});   // POP PSW, PUSH PSW
    mem.Put(0x9000, {0xFF, 0x00});
    cpu.SP = 0x9000;
    cpu.Step(false);
    EXPECT_EQ(cpu.F, 0xD7);
    EXPECT_EQ(cpu.A, 0x00);
    cpu.F = 0x28;   // only a state load can give these bits
    cpu.A = 0x77;
    cpu.Step(false);
    EXPECT_EQ(mem.Ram()[0x9000], 0x02);
    EXPECT_EQ(mem.Ram()[0x9001], 0x77);
}

}  // namespace
