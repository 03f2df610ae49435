#include "KeyCodes.h"

#include <gtest/gtest.h>

#include <Qt>

#include "HostKeyState.h"

namespace {

struct KeyCase {
    const char* name;
    uint32_t scanCode;   // X11 keycode: evdev + 8
    int qtKey;
    bool keypad;
    int vk;
};

class KeyFromEvent : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyFromEvent, GivesTheKeyMapsVirtualKey)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(VirtualKeyFromEvent(c.scanCode, c.qtKey, c.keypad), c.vk);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyFromEvent,
    ::testing::Values(
        // By place: a German keyboard's Z key (Qt says Y) sits where the tables expect Y.
        KeyCase{"PlaceOfY", 21 + 8, Qt::Key_Z, false, 'Y'},
        KeyCase{"LetterA", 30 + 8, Qt::Key_A, false, 'A'},
        KeyCase{"DigitOneWithShift", 2 + 8, Qt::Key_Exclam, false, '1'},
        KeyCase{"RightShift", 54 + 8, Qt::Key_Shift, false, kVkShift},
        KeyCase{"KeypadSeven", 71 + 8, Qt::Key_Home, true, kVkNumpad0 + 7},
        KeyCase{"KeypadEnter", 96 + 8, Qt::Key_Enter, true, kVkReturn},
        KeyCase{"F12", 88 + 8, Qt::Key_F12, false, kVkF1 + 11},
        KeyCase{"Grave", 41 + 8, Qt::Key_QuoteLeft, false, kVkOemGrave},
        // No scan code: the Qt key stands in.
        KeyCase{"QtLetter", 0, Qt::Key_Q, false, 'Q'},
        KeyCase{"QtKeypadDigit", 0, Qt::Key_3, true, kVkNumpad0 + 3},
        KeyCase{"QtF1", 0, Qt::Key_F1, false, kVkF1},
        KeyCase{"QtLeft", 0, Qt::Key_Left, false, kVkLeft},
        KeyCase{"QtKeypadMinus", 0, Qt::Key_Minus, true, kVkSubtract},
        KeyCase{"UnknownKey", 0, Qt::Key_LaunchMail, false, 0},
        // A scan code outside the table falls back to the Qt key.
        KeyCase{"UnknownScanCode", 240 + 8, Qt::Key_W, false, 'W'}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
