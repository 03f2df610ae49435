/*
 * Tests a header-editing form through its public calls only. It covers the start and length shown
 * as "#" plus four hexadecimal digits or as five decimal digits and read back, the trimming and
 * printable checks on the type and name, and the order in which CheckAll reports faults. It also
 * covers the header built from the fields, and the field texts made from a header or a file path.
 * The expected strings fix the exact formatting any change to the form must keep.
 */
#include "tape_header_form.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Fault = TapeHeaderForm::Fault;

TEST(TapeHeaderForm, ShowsTheValuesInEitherRadixAndKeepsThem)
{
    TapeHeaderForm form;
    // 9217 is 2401h and 4095 is 0FFFh, so the hexadecimal texts are "#" and four digits.
    form.SetValues(9217, 4095);
    EXPECT_EQ(form.StartText(), "#2401");
    EXPECT_EQ(form.LengthText(), "#0FFF");

    // unchecking the box: the texts are still hexadecimal
    form.SwitchRadix(false, form.StartText(), true);
    // After the switch the stored values show in five decimal digits with leading zeros, though
    // the start text passed in was still hexadecimal.
    EXPECT_EQ(form.StartText(), "09217");
    EXPECT_EQ(form.LengthText(), "04095");
    // CheckValues parses the start in the current radix: decimal 09217 gives back 2401h, and the
    // length stays as SetValues left it.
    ASSERT_TRUE(form.CheckValues("09217"));
    uint16_t start = 0, length = 0;
    form.GetValues(start, length);
    EXPECT_EQ(start, 0x2401);
    EXPECT_EQ(length, 0x0FFF);

    // showing the dialog re-reads the start in the radix it has
    form.SwitchRadix(false, "00100", false);
    // With the last argument false the passed text is taken as the start in the radix the form
    // has, so decimal "00100" is 100 and shows as "#0064" once hexadecimal.
    EXPECT_EQ(form.StartText(), "00100");
    form.SwitchRadix(true, "00100", false);
    EXPECT_EQ(form.StartText(), "#0064");
    EXPECT_EQ(form.LengthText(), "#0FFF") << "the length is never read back";
}

// One start text checked on a form that holds start 1234h and the given length; wantStart is what
// GetValues yields afterwards.
struct ValuesCase {
    const char* what;
    bool hex;
    const char* startText;
    int length;
    bool wantOk;
    uint16_t wantStart;
};

class CheckingValues : public ::testing::TestWithParam<ValuesCase> {};

TEST_P(CheckingValues, RefusesABadStartOrAnEmptyBlock)
{
    const ValuesCase& c = GetParam();
    TapeHeaderForm form;
    // The form starts in hexadecimal, and the decimal cases switch first, keeping the values.
    form.SetValues(0x1234, c.length);
    if (!c.hex)
        form.SwitchRadix(false, form.StartText(), true);
    EXPECT_EQ(form.CheckValues(c.startText), c.wantOk) << c.what;
    uint16_t start = 0, length = 0;
    form.GetValues(start, length);
    // A refused start reads back as 0, not the 1234h set before. A refused length of 0 still
    // leaves the parsed start.
    EXPECT_EQ(start, c.wantStart) << c.what;
    EXPECT_EQ(length, c.length) << c.what << ": the length stays as given";
}

// Blanks in a hexadecimal start are zero digits, so "# 1 2" is 0102h. Decimal 99999 exceeds 65535
// and is refused. Length 0 is refused even though its start parses.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckingValues,
    ::testing::Values(ValuesCase{"the largest start", true, "#FFFF", 1, true, 0xFFFF},
                      ValuesCase{"blanks read as 0", true, "# 1 2", 1, true, 0x0102},
                      ValuesCase{"a character that is no digit", true, "#12G4", 1, false, 0},
                      ValuesCase{"decimal beyond a word", false, "99999", 1, false, 0},
                      ValuesCase{"decimal", false, "09217", 10, true, 0x2401},
                      ValuesCase{"a block of one data byte", true, "#2401", 0, false, 0x2401}),
    [](const ::testing::TestParamInfo<ValuesCase>& info) { return "Case" + std::to_string(info.index); });

// One text for CheckType or CheckName, with the fault expected and the text the check leaves in
// its argument.
struct TextCase {
    const char* what;
    bool type;          // the type field, else the name field
    const char* text;
    Fault want;
    const char* wantText;   // after trimming
};

class CheckingTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(CheckingTexts, TrimThenTakeOnlyPrintableCharacters)
{
    const TextCase& c = GetParam();
    std::string text = c.text;
    // Both checks take the string by reference and trim it in place, so text is compared again
    // after the call.
    EXPECT_EQ(c.type ? TapeHeaderForm::CheckType(text) : TapeHeaderForm::CheckName(text), c.want) << c.what;
    EXPECT_EQ(text, c.wantText) << c.what;
}

// Characters are judged as whole code points, not by one of their bytes: "~" (7Eh) passes, while
// 1Fh and two-byte UTF-8 characters fail. Only leading and trailing blanks are removed.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckingTexts,
    ::testing::Values(TextCase{"a space is no type", true, " ", Fault::kTypeMissing, ""},
                      TextCase{"tilde", true, "~", Fault::kNone, "~"},
                      TextCase{"a type of a letter", true, " >", Fault::kNone, ">"},
                      TextCase{"e acute", true, "\xC3\xA9", Fault::kTypeNotPrintable, "\xC3\xA9"},
                      TextCase{"a control character", true, "\x1F", Fault::kTypeNotPrintable, "\x1F"},
                      TextCase{"a letter whose low byte is A is still refused", true, "\xC5\x81",
                               Fault::kTypeNotPrintable, "\xC5\x81"},
                      TextCase{"a trailing space goes", false, "GAME ", Fault::kNone, "GAME"},
                      TextCase{"spaces inside stay", false, " MY GAME ", Fault::kNone, "MY GAME"},
                      TextCase{"an empty name", false, "   ", Fault::kNameMissing, ""},
                      TextCase{"a name holding e acute", false, "G\xC3\xA9", Fault::kNameNotPrintable,
                               "G\xC3\xA9"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return "Case" + std::to_string(info.index); });

// Each step clears only the fault just reported, showing the type is checked before the name and
// the name before the values; length 0 stays the bad value until SetValues(0, 1).
TEST(TapeHeaderForm, ChecksTypeNameAndValuesInThatOrder)
{
    TapeHeaderForm form;
    form.SetValues(0, 0);
    std::string type = "", name = "";
    EXPECT_EQ(form.CheckAll(type, name, "#0000"), Fault::kTypeMissing);
    type = "?";
    EXPECT_EQ(form.CheckAll(type, name, "#0000"), Fault::kNameMissing);
    name = "X";
    EXPECT_EQ(form.CheckAll(type, name, "#0000"), Fault::kBadValues);
    form.SetValues(0, 1);
    EXPECT_EQ(form.CheckAll(type, name, "#0000"), Fault::kNone);
    EXPECT_STREQ(TapeHeaderForm::FaultKeys(Fault::kBadValues).messageKey, "err.Values.Message");
}

TEST(TapeHeaderForm, MakesTheHeaderItsFieldsHold)
{
    // The sum of 00h, 3Fh, 00h, 00h, FFh, 00h, "A" and seven spaces is 025Fh.
    const PtpHeader header = TapeHeaderForm::MakeHeader("00", "?", "A", 0, 0xFF);
    // Only the low byte of the sum 025Fh is stored.
    EXPECT_EQ(header.checksum, 0x5F);
    EXPECT_EQ(std::string(header.name, header.name + 8), "A       ");

    // The number text "7 " reads its blank as the digit 0, giving decimal 70; a name longer than
    // eight characters is cut.
    const PtpHeader basic = TapeHeaderForm::MakeHeader("7 ", ">", "LONGNAME1", 0x2401, 0x63);
    EXPECT_EQ(basic.number, 70) << "a blank reads as 0";
    EXPECT_EQ(basic.type, '>');
    EXPECT_EQ(std::string(basic.name, basic.name + 8), "LONGNAME");
}

TEST(TapeHeaderForm, FillsItsFieldsFromAHeaderOrAFile)
{
    const PtpHeader header = MakePtpHeader(5, '>', 0, 0, " PROG");
    // The number is shown with two digits, the type as one character and the name with its blanks
    // trimmed.
    EXPECT_EQ(TapeHeaderForm::NumberText(header.number), "05");
    EXPECT_EQ(TapeHeaderForm::TypeText(header.type), ">");
    EXPECT_EQ(TapeHeaderForm::NameText(header.name), "PROG");
    // The name offered for a file is one OK takes as it stands, as the tape tools make it.
    const struct {
        const char* path;
        const char* name;
    } files[] = {
        {"/tapes/game.bin", "GAME"},
        {"program.bin", "PROGRAM"},
        {"/t/prog.txt-1234567-tmp.tmp", "PROG"},
        {"/t/ a b.c", "A B"},
        {"/hry/\xc5\xbe" "aba.bin", "_ABA"},   // "žaba.bin"
        {"/t/.bin", ".BIN"},                    // nothing before the extension
    };
    // NameForFile is expected to give the tape name of the base name in upper case, without its
    // extension or leading blanks, which CheckName then accepts unchanged.
    for (const auto& file : files) {
        std::string name = TapeHeaderForm::NameForFile(file.path);
        EXPECT_EQ(name, file.name) << file.path;
        EXPECT_EQ(TapeHeaderForm::CheckName(name), TapeHeaderForm::Fault::kNone) << file.path;
        EXPECT_EQ(name, file.name) << "trimmed already";
    }
}

}  // namespace
