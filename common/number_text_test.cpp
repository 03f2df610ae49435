/*
 * Table-driven googletest suites. Each has a case struct, a parameterized fixture and one TEST_P
 * that calls the function and compares, plus a Values table instantiated as Table. The tables pin
 * down masking, the assembler leading zero and blank fill in masked fields. They also cover what
 * ParseLeadingNumber leaves behind and the exact int range TextToInt accepts.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <climits>

using NS = NumberStyle;

struct FormatCase {
    int value;
    NumberStyle style;
    const char* want;
};
class FormatNumberTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumberTest, GivesTheUserInterfaceText) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatNumber(c.value, c.style), c.want);
}

// Word pads hex to four digits and decimal to five, byte to two and three; without Hex or ZeroPad
// the decimal has no padding, so 7 as a plain word is "7".
INSTANTIATE_TEST_SUITE_P(Table, FormatNumberTest, ::testing::Values(
    FormatCase{0, NS::Word | NS::Hex | NS::HashPrefix, "#0000"},
    FormatCase{0x3F, NS::Byte | NS::Hex | NS::HashPrefix, "#3F"},
    FormatCase{0xC000, NS::Word | NS::Hex, "C000"},
    FormatCase{255, NS::Byte | NS::ZeroPad, "255"},
    FormatCase{7, NS::Byte | NS::ZeroPad, "007"},
    FormatCase{7, NS::Word | NS::ZeroPad, "00007"},
    FormatCase{512, NS::Word | NS::ZeroPad, "00512"},
    FormatCase{7, NS::Word, "7"},
    FormatCase{0xA000, NS::Word | NS::Hex | NS::AsmSuffix, "0A000H"},
    FormatCase{0x9FFF, NS::Word | NS::Hex | NS::AsmSuffix, "9FFFH"},
    FormatCase{0x1234, NS::Word | NS::Hex | NS::AsmSuffix, "1234H"},
    FormatCase{0xA5, NS::Byte | NS::Hex | NS::AsmSuffix, "0A5H"},
    FormatCase{0x3F, NS::Byte | NS::Hex | NS::AsmSuffix, "3FH"},
    // the leading "0" of the assembler style looks at the value, not at the radix
    FormatCase{0xC000, NS::Word | NS::AsmSuffix, "049152H"},
    // only the low 16 or 8 bits are shown
    FormatCase{0x10000, NS::Word | NS::Hex, "0000"},
    FormatCase{-1, NS::Word | NS::Hex, "FFFF"},
    FormatCase{0x1FF, NS::Byte | NS::Hex, "FF"},
    FormatCase{0x1FF, NS::Byte, "255"}));

struct HexWordCase {
    const char* text;
    bool hasPrefix;
    int want;
};
class ParseHexWordTest : public ::testing::TestWithParam<HexWordCase> {};

TEST_P(ParseHexWordTest, ReadsMaskedFieldText) {
    const HexWordCase& c = GetParam();
    // The input is streamed into the failure message because a table row has no name of its own.
    EXPECT_EQ(ParseHexWord(c.text, c.hasPrefix), c.want) << '"' << c.text << '"';
}

// With hasPrefix, "#1 2 " becomes "0x1020", so blanks fill as zeros in place; without it " 12  "
// reads as decimal 1200, and "70000" fits TextToInt but exceeds FFFFh, giving -1.
INSTANTIATE_TEST_SUITE_P(Table, ParseHexWordTest, ::testing::Values(
    HexWordCase{"#FFFF", true, 0xFFFF},
    HexWordCase{"#c000", true, 0xC000},
    HexWordCase{"#1 2 ", true, 0x1020},  // unfilled positions read as "0"
    HexWordCase{"#    ", true, 0},
    HexWordCase{"#XY", true, -1},
    HexWordCase{"#", true, -1},
    HexWordCase{"#10000", true, -1},
    HexWordCase{"123", false, 123},
    HexWordCase{" 12  ", false, 1200},
    HexWordCase{"70000", false, -1},
    HexWordCase{"-1", false, -1},
    HexWordCase{"12a", false, -1},
    HexWordCase{"", false, -1}));

struct LeadingCase {
    const char* text;
    int want;
    const char* rest;
};
class ParseLeadingNumberTest : public ::testing::TestWithParam<LeadingCase> {};

TEST_P(ParseLeadingNumberTest, TakesTheDigitsOffTheText) {
    const LeadingCase& c = GetParam();
    // A copy, since ParseLeadingNumber edits its argument in place.
    std::string text = c.text;
    EXPECT_EQ(ParseLeadingNumber(text), c.want);
    EXPECT_EQ(text, c.rest);
}

// Cases with no leading digit, the empty string among them, return -1 and leave the text
// untouched.
INSTANTIATE_TEST_SUITE_P(Table, ParseLeadingNumberTest, ::testing::Values(
    LeadingCase{"12,34", 12, ",34"},
    LeadingCase{"12", 12, ""},
    LeadingCase{"12,", 12, ""},  // a lone character after the digits goes with them
    LeadingCase{"7 8 9", 7, " 8 9"},
    LeadingCase{",5", -1, ",5"},
    LeadingCase{"", -1, ""},
    LeadingCase{"0", 0, ""},
    // too many digits: every digit is consumed, the value stops at the largest int
    LeadingCase{"99999999999999999999,1", INT_MAX, ",1"}));

struct TextToIntCase {
    const char* text;
    bool allowHex;
    bool ok;
    int want;
};
class TextToIntTest : public ::testing::TestWithParam<TextToIntCase> {};

TEST_P(TextToIntTest, AcceptsOnlyWholeNumbers) {
    const TextToIntCase& c = GetParam();
    // 12345 is a sentinel: a failed parse must leave the output alone, which the second
    // expectation checks.
    int v = 12345;
    EXPECT_EQ(TextToInt(c.text, v, c.allowHex), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.want : 12345);
}

// The hex prefixes count only with allowHex, come after the sign ("-$10" is -16) and need at least
// one digit; a blank before or after always fails.
INSTANTIATE_TEST_SUITE_P(Table, TextToIntTest, ::testing::Values(
    TextToIntCase{"640", false, true, 640},
    TextToIntCase{"-12", false, true, -12},
    TextToIntCase{"+5", false, true, 5},
    TextToIntCase{"-2147483648", false, true, INT_MIN},
    TextToIntCase{"2147483647", false, true, INT_MAX},
    TextToIntCase{"2147483648", false, false, 0},
    TextToIntCase{"12abc", false, false, 0},
    TextToIntCase{" 5", false, false, 0},
    TextToIntCase{"5 ", false, false, 0},
    TextToIntCase{"", false, false, 0},
    TextToIntCase{"-", false, false, 0},
    TextToIntCase{"0x10", false, false, 0},
    TextToIntCase{"0x10", true, true, 16},
    TextToIntCase{"$ff", true, true, 255},
    TextToIntCase{"-$10", true, true, -16},
    TextToIntCase{"$", true, false, 0},
    TextToIntCase{"0x", true, false, 0}));
