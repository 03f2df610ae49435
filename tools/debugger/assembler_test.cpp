// The one-line assemblers: bytes of what they take, the position of what they refuse.

#include <gtest/gtest.h>

#include <string>

#include "assembler.h"

namespace {

// One table row; refused rows give only text and position, so the expected bytes default to zero.
struct AsmCase {
    const char* text;
    int result;            // -1..-3 the length, else the refused position
    uint8_t opcode = 0;
    uint16_t operand = 0;
};

// Lets a failing parameter be reported by its text instead of raw bytes.
void PrintTo(const AsmCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

void Check(int (*assemble)(std::string_view, uint8_t&, uint16_t&), const AsmCase& c)
{
    // Outputs start as AAh and AAAAh so an assembler that leaves them unwritten fails wherever the
    // expected bytes differ.
    uint8_t opcode = 0xAA;
    uint16_t operand = 0xAAAA;
    EXPECT_EQ(assemble(c.text, opcode, operand), c.result);
    // A refused result checks no output. A 1-byte result checks only the opcode, since no operand
    // is produced.
    if (c.result < 0) {
        EXPECT_EQ(opcode, c.opcode);
        if (c.result < -1) {
            EXPECT_EQ(operand, c.operand);
        }
    }
}

class Intel : public ::testing::TestWithParam<AsmCase> {};

TEST_P(Intel, AssemblesOrPointsAtTheFault) { Check(AssembleI8080, GetParam()); }

// Refused positions count from 0: in "mvi a,256" the second operand starts at 6, just after the
// comma, and in "pop sp" the operand word starts at 4.
INSTANTIATE_TEST_SUITE_P(Table, Intel, ::testing::Values(
    AsmCase{"mov a,b", -1, 0x78},
    AsmCase{"MOV A,B", -1, 0x78},
    AsmCase{"mov m,m", -1, 0x76},
    AsmCase{"mvi a,#FF", -2, 0x3E, 0xFF},
    AsmCase{"mvi m,255", -2, 0x36, 0xFF},
    AsmCase{"lxi sp,#C000", -3, 0x31, 0xC000},
    AsmCase{"lxi h,65535", -3, 0x21, 0xFFFF},
    AsmCase{"push psw", -1, 0xF5},
    AsmCase{"pop b", -1, 0xC1},
    AsmCase{"stax d", -1, 0x12},
    AsmCase{"ldax b", -1, 0x0A},
    AsmCase{"dad sp", -1, 0x39},
    AsmCase{"inr m", -1, 0x34},
    AsmCase{"cmp l", -1, 0xBD},
    AsmCase{"jnz #1234", -3, 0xC2, 0x1234},
    AsmCase{"cm 0", -3, 0xFC, 0x0000},
    AsmCase{"rpe", -1, 0xE8},
    AsmCase{"out #1c", -2, 0xD3, 0x1C},
    AsmCase{"cpi 10", -2, 0xFE, 10},
    AsmCase{"rst 7", -1, 0xFF},
    AsmCase{"xthl", -1, 0xE3},
    // refused
    AsmCase{"mvi a,256", 6},     // the second operand
    AsmCase{"lxi b,65536", 6},
    AsmCase{"pop sp", 4},        // the operand word
    AsmCase{"stax h", 5},
    AsmCase{"rst 8", 4},
    AsmCase{"jmp #", 4},
    AsmCase{"jmp 12a", 4},
    AsmCase{"inr b,c", 5},       // the comma: one operand only
    AsmCase{"nop x", 4},         // an operand where none is taken
    AsmCase{"mov a", 5},         // missing: the end of the text
    AsmCase{"jmp", 3},
    AsmCase{"mov a, b", 6},      // a blank after the comma leaves the second operand empty
    AsmCase{"mov q,b", 4},
    AsmCase{"ld a,b", 0},        // no such mnemonic
    AsmCase{"", 0},
    AsmCase{"   ", 0}));

class Zilog : public ::testing::TestWithParam<AsmCase> {};

TEST_P(Zilog, AssemblesOrPointsAtTheFault) { Check(AssembleZ80, GetParam()); }

// In "ld hl,(bc)" the fault is at 7, inside the parenthesis. In "sub a,b" the comma at 5 is
// refused, since sub takes one operand in this notation.
INSTANTIATE_TEST_SUITE_P(Table, Zilog, ::testing::Values(
    AsmCase{"ld a,(#1234)", -3, 0x3A, 0x1234},
    AsmCase{"ld (#1234),hl", -3, 0x22, 0x1234},
    AsmCase{"ld (#1234),a", -3, 0x32, 0x1234},
    AsmCase{"ld hl,(#10)", -3, 0x2A, 0x0010},
    AsmCase{"ld a,(de)", -1, 0x1A},
    AsmCase{"ld a,(bc)", -1, 0x0A},
    AsmCase{"ld a,(hl)", -1, 0x7E},
    AsmCase{"ld (hl),(hl)", -1, 0x76},
    AsmCase{"ld (hl),#10", -2, 0x36, 0x10},
    AsmCase{"ld (de),a", -1, 0x12},
    AsmCase{"ld sp,hl", -1, 0xF9},
    AsmCase{"ld sp,#8000", -3, 0x31, 0x8000},
    AsmCase{"LD B,C", -1, 0x41},
    AsmCase{"ld c,200", -2, 0x0E, 200},
    AsmCase{"add a,(hl)", -1, 0x86},
    AsmCase{"add a,#10", -2, 0xC6, 0x10},
    AsmCase{"adc a,b", -1, 0x88},
    AsmCase{"sbc a,5", -2, 0xDE, 5},
    AsmCase{"add hl,sp", -1, 0x39},
    AsmCase{"sub b", -1, 0x90},
    AsmCase{"cp #ff", -2, 0xFE, 0xFF},
    AsmCase{"inc bc", -1, 0x03},
    AsmCase{"dec (hl)", -1, 0x35},
    AsmCase{"jp c,#1234", -3, 0xDA, 0x1234},
    AsmCase{"jp #1234", -3, 0xC3, 0x1234},
    AsmCase{"jp (hl)", -1, 0xE9},
    AsmCase{"call p,0", -3, 0xF4, 0},
    AsmCase{"ret", -1, 0xC9},
    AsmCase{"ret c", -1, 0xD8},
    AsmCase{"rst #38", -1, 0xFF},
    AsmCase{"rst 8", -1, 0xCF},
    AsmCase{"push af", -1, 0xF5},
    AsmCase{"ex de,hl", -1, 0xEB},
    AsmCase{"ex (sp),hl", -1, 0xE3},
    AsmCase{"in a,(#10)", -2, 0xDB, 0x10},
    AsmCase{"out (#1f),a", -2, 0xD3, 0x1F},
    AsmCase{"halt", -1, 0x76},
    // refused
    AsmCase{"ld bc,(#10)", 6},     // the second operand
    AsmCase{"ld hl,(bc)", 7},      // inside the parenthesis
    AsmCase{"ld a,(sp)", 6},
    AsmCase{"ld af,#10", 3},       // af is refused
    AsmCase{"ld (sp),a", 3},
    AsmCase{"ld a,256", 5},
    AsmCase{"sub a,b", 5},         // the comma
    AsmCase{"cp a,b", 4},
    AsmCase{"rst 7", 4},           // not a restart address in this notation
    AsmCase{"rst #40", 4},
    AsmCase{"ex af,af", 3},
    AsmCase{"ret 5", 4},           // ret takes no number
    AsmCase{"adc hl,bc", 4},
    AsmCase{"add a", 5},           // missing
    AsmCase{"ld a", 4},
    AsmCase{"in b,(1)", 3},
    AsmCase{"out (256),a", 4},
    AsmCase{"jp q", 3},
    AsmCase{"mov a,b", 0}));

}  // namespace
