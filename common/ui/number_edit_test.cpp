/*
 * Tests the masked fields by sending key presses straight to a QLineEdit, so each key goes through
 * the helper's filter and the mask as typing would. Table cases check the shown and read values
 * for each width and radix, and that a radix switch reads in the old radix first. Other cases
 * check which keys are let through and how overtyping works in byte groups and text fields, where
 * the character selected after typing shows how the caret skips the mask's literals.
 */
#include "common/ui/number_edit.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>

#include "common/ui/test_app.h"

namespace {

void Type(QLineEdit& edit, const char* keys) {
    for (const char* k = keys; *k; ++k) {
        const QChar c = QLatin1Char(*k);
        // Each byte becomes one Latin-1 character, with the key code of its upper-case form and
        // the character itself as the event's text, which the filter checks.
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
}

void Press(QLineEdit& edit, Qt::Key key) {
    // A press with no text passes the filter as an editing key.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&edit, &press);
}

struct RadixCase {
    NumberWidth width;
    bool hex;
    int value;
    const char* shown;
};

void PrintTo(const RadixCase& c, std::ostream* os) {
    *os << (c.width == NumberWidth::Word ? "word " : "byte ") << (c.hex ? "hex " : "dec ") << c.value;
}

class NumberEditRadix : public ::testing::TestWithParam<RadixCase> {
protected:
    void SetUp() override { TestApp(); }
};

}  // namespace

TEST_P(NumberEditRadix, ShowsAndReadsTheValue) {
    const RadixCase& c = GetParam();
    QLineEdit edit;
    NumberEdit* field = NumberEdit::Attach(&edit, c.width, c.hex);
    ASSERT_EQ(NumberEdit::Of(&edit), field);
    field->SetValue(c.value);
    EXPECT_EQ(edit.displayText(), c.shown);
    // Values beyond the width read back masked: 0x10000 shows "#0000" and reads 0.
    EXPECT_EQ(field->Value(), c.value & (c.width == NumberWidth::Word ? 0xFFFF : 0xFF));
}

INSTANTIATE_TEST_SUITE_P(Table, NumberEditRadix, ::testing::Values(
    RadixCase{NumberWidth::Word, true, 0x1A2B, "#1A2B"},
    RadixCase{NumberWidth::Word, true, 0, "#0000"},
    RadixCase{NumberWidth::Word, true, 0x10000, "#0000"},
    RadixCase{NumberWidth::Byte, true, 0xFE, "#FE"},
    RadixCase{NumberWidth::Word, false, 65535, "65535"},
    RadixCase{NumberWidth::Word, false, 42, "00042"},
    RadixCase{NumberWidth::Byte, false, 7, "007"},
    RadixCase{NumberWidth::Byte, false, 255, "255"}));

struct SwitchCase {
    NumberWidth width;
    bool fromHex;
    const char* typed;  // keys typed over the field from its start
    const char* shownAfter;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << (c.width == NumberWidth::Word ? "word " : "byte ") << (c.fromHex ? "hex " : "dec ") << '"' << c.typed << '"';
}

class NumberEditSwitch : public ::testing::TestWithParam<SwitchCase> {
protected:
    void SetUp() override { TestApp(); }
};

TEST_P(NumberEditSwitch, ReadsInTheOldRadixBeforeShowingTheNew) {
    const SwitchCase& c = GetParam();
    QLineEdit edit;
    NumberEdit* field = NumberEdit::Attach(&edit, c.width, c.fromHex);
    // With the caret at 0, typed keys replace positions from the start; in a hex field the mask
    // steps over the "#", so a lone "1" lands on the first digit.
    edit.setCursorPosition(0);
    Type(edit, c.typed);
    field->SetHex(!c.fromHex);
    EXPECT_EQ(field->IsHex(), !c.fromHex);
    EXPECT_EQ(edit.inputMask(), NumberEdit::Mask(c.width, !c.fromHex));
    EXPECT_EQ(edit.displayText(), c.shownAfter);
}

// In a hex word field, "00ff" shows as "#00FF" through the mask's upper case, reads 255 and is
// then shown in decimal as "00255". A byte "c" typed over "#00" gives #C0, which is 192.
INSTANTIATE_TEST_SUITE_P(Table, NumberEditSwitch, ::testing::Values(
    SwitchCase{NumberWidth::Word, true, "00ff", "00255"},
    // empty positions read as "0": "#1" is #1000
    SwitchCase{NumberWidth::Word, true, "1", "04096"},
    SwitchCase{NumberWidth::Word, false, "4096", "#A000"},  // typed over "00000": 40960
    SwitchCase{NumberWidth::Word, false, "00255", "#00FF"},
    SwitchCase{NumberWidth::Byte, false, "200", "#C8"},
    SwitchCase{NumberWidth::Byte, true, "c", "192"},
    // beyond the field's width: the largest value
    SwitchCase{NumberWidth::Word, false, "99999", "#FFFF"},
    SwitchCase{NumberWidth::Byte, false, "999", "#FF"}));

TEST(NumberEditKeys, LetOnlyHexDigitsThrough) {
    TestApp();
    QLineEdit edit;
    NumberEdit* field = NumberEdit::Attach(&edit, NumberWidth::Word, true);
    edit.setCursorPosition(0);
    // Only "1" and "A" pass the filter and fill the first two positions; "g", "-", the blank and
    // "z" are dropped.
    Type(edit, "g-1 zA");
    EXPECT_EQ(edit.displayText(), "#1A00");
    EXPECT_EQ(field->Value(), 0x1A00);
    // editing keys still work
    Press(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.displayText(), "#1000");
}

TEST(NumberEditKeys, DecimalFieldsTakeDigitsOnly) {
    TestApp();
    QLineEdit edit;
    NumberEdit* field = NumberEdit::Attach(&edit, NumberWidth::Byte, false);
    edit.setCursorPosition(0);
    // The "a" is dropped, so "2" lands on the second position and the third keeps its "0".
    Type(edit, "1a2");
    EXPECT_EQ(edit.displayText(), "120");
    EXPECT_EQ(field->Value(), 120);
}

namespace {

struct FieldCase {
    const char* what;
    bool groups;        // eight byte groups, else a text field
    bool hex;
    TextField text;
    int startAt;        // where the caret stands with one character selected
    const char* typed;
    const char* shown;
    int selectedAfter;  // the character selected after typing
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.what; }

TextField Text(int count, int spacing, char blank, const char* prefix, LetterCase letterCase, bool printableOnly) {
    TextField field;
    field.count = count;
    field.spacing = spacing;
    field.blank = QLatin1Char(blank);
    field.prefix = QString::fromLatin1(prefix);
    field.letterCase = letterCase;
    field.printableOnly = printableOnly;
    return field;
}

class MaskedFields : public ::testing::TestWithParam<FieldCase> {
protected:
    void SetUp() override { TestApp(); }
};

}  // namespace

TEST_P(MaskedFields, TypeOverTheSelectedCharacter) {
    const FieldCase& c = GetParam();
    QLineEdit edit;
    NumberEdit* field = c.groups ? NumberEdit::Attach(&edit, NumberWidth::EightBytes, c.hex, true)
                                 : NumberEdit::AttachText(&edit, c.text);
    // Groups and text fields hold no one number, so Value gives -1 for both.
    EXPECT_EQ(field->Value(), -1);
    field->SelectAt(c.startAt);
    Type(edit, c.typed);
    EXPECT_EQ(edit.displayText(), QString::fromUtf8(c.shown));
    EXPECT_EQ(edit.selectionStart(), c.selectedAfter);
    EXPECT_EQ(edit.selectedText().size(), 1);
}

// After "3eff" typed from position 1, position 9 is the first digit of the third group, because
// the caret steps over the " #" literals. With the seven-character prefix "#4000  ", typing from 7
// lower-cases "MVI A" and leaves 12 selected. With spacing 4, "A" lands at 1 and "B" at 5, leaving
// 9 selected. In the last case, the two bytes above 7Eh are dropped.
INSTANTIATE_TEST_SUITE_P(Table, MaskedFields, ::testing::Values(
    FieldCase{"hexadecimal groups", true, true, {}, 1, "3eff", "#3E #FF #00 #00 #00 #00 #00 #00", 9},
    FieldCase{"decimal groups", true, false, {}, 4, "2551", "000 255 100 000 000 000 000 000", 9},
    FieldCase{"groups take hexadecimal digits only", true, true, {}, 29, "x-a", "#00 #00 #00 #00 #00 #00 #00 #A0", 30},
    FieldCase{"text with a fixed prefix, lower case", false, false, Text(7, 1, ' ', "#4000  ", LetterCase::Lower, false),
              7, "MVI A", "#4000  mvi a  ", 7 + 5},
    FieldCase{"upper case", false, false, Text(5, 1, ' ', "12345  ", LetterCase::Upper, false), 7, "ld", "12345  LD   ", 9},
    FieldCase{"every fourth character, \".\" where empty", false, false, Text(8, 4, '.', " ", LetterCase::AsTyped, true),
              1, "AB", " A   B   .   .   .   .   .   .", 9},
    FieldCase{"printable characters only", false, false, Text(8, 1, ' ', "", LetterCase::AsTyped, true), 0,
              "a\xc3\xa9" "b", "ab      ", 2}));
