/*
 * Table tests check which byte strings IsValidUtf8 accepts and that DecodeText keeps UTF-8 but
 * reads other bytes as Windows-1250. They also check that FoldCase upper-cases Latin, Greek and
 * Cyrillic letters while leaving other characters and stray bytes as they are.
 */
#include "common/text_encoding.h"

#include <gtest/gtest.h>

struct Utf8Case {
    const char* bytes;
    bool valid;
};
class IsValidUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(IsValidUtf8Test, AcceptsOnlyWellFormedSequences) {
    // Streaming the bytes names the failing case in the message.
    EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid) << GetParam().bytes;
}

INSTANTIATE_TEST_SUITE_P(Table, IsValidUtf8Test, ::testing::Values(
    Utf8Case{"plain", true},
    Utf8Case{"Ma\xC5\xA5o", true},              // Maťo
    Utf8Case{"\xE2\x82\xAC", true},             // euro sign
    Utf8Case{"\xF0\x9F\x98\x80", true},         // outside the BMP
    Utf8Case{"\xE8o", false},                   // Windows-1250 "č"
    Utf8Case{"\xC5", false},                    // cut short
    Utf8Case{"\xC0\xAF", false},                // overlong
    Utf8Case{"\xED\xA0\x80", false},            // a surrogate
    Utf8Case{"\xF4\x90\x80\x80", false}));      // beyond U+10FFFF

TEST(DecodeText, ReadsWindows1250WhenTheBytesAreNotUtf8) {
    // "Žluťoučký kůň" as Windows-1250
    EXPECT_EQ(DecodeText("\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2"), "Žluťoučký kůň");
    // The first, a middle and the last high byte go through the table.
    EXPECT_EQ(DecodeText("\x80\xA0\xFF"), "€\u00A0˙");
    // UTF-8 input with the same letters comes back unchanged, not read byte by byte as
    // Windows-1250.
    EXPECT_EQ(DecodeText("Žluťoučký kůň"), "Žluťoučký kůň");
}

// The trailing underscore keeps this name apart from the FoldCase function it tests.
struct FoldCase_ {
    const char* text;
    const char* folded;
};
class FoldCaseTest : public ::testing::TestWithParam<FoldCase_> {};

TEST_P(FoldCaseTest, UpperCasesLettersOfEveryAlphabet) {
    EXPECT_EQ(FoldCase(GetParam().text), GetParam().folded);
}

// The cases run from ASCII through Central European, Greek and Cyrillic letters, then capitals and
// non-letters that must stay, and last a stray byte.
INSTANTIATE_TEST_SUITE_P(Table, FoldCaseTest, ::testing::Values(
    FoldCase_{"abc.Def_9", "ABC.DEF_9"},
    FoldCase_{"čšžťďňľĺŕřůäôáéíóúý", "ČŠŽŤĎŇĽĹŔŘŮÄÔÁÉÍÓÚÝ"},
    FoldCase_{"ąćęłńśźżőű", "ĄĆĘŁŃŚŹŻŐŰ"},
    FoldCase_{"ÿ", "Ÿ"},
    FoldCase_{"αβγςάώ", "ΑΒΓΣΆΏ"},
    FoldCase_{"жёўӂ", "ЖЁЎӁ"},
    FoldCase_{"ČÁ×÷ß", "ČÁ×÷ß"},
    FoldCase_{"a\xE8z", "A\xE8Z"}));  // a stray byte stays as it is
