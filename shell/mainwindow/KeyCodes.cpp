/*
 * Turns a host key event into the virtual-key code the emulated keyboard's tables use, preferring
 * the key's physical place over what the layout calls it. VirtualKeyFromEvent first takes the X11
 * keycode less the offset as an evdev number and looks it up in kEvdevKeys through
 * VirtualKeyFromEvdev. Only when that gives 0 does the Qt key decide: digits, letters and F-keys
 * by range, three keypad keys by the keypad flag, then kQtKeys. Both tables are searched linearly,
 * and 0 means no known key.
 */
#include "KeyCodes.h"

#include <Qt>

#include "HostKeyState.h"

namespace {

// Example: X11 keycode 38 less 8 is evdev 30, which the table maps to 'A'.
constexpr int kX11KeycodeOffset = 8;

// evdev key numbers (linux/input-event-codes.h) of the keys the keyboard maps read.
struct EvdevKey {
    int code;
    int vk;
};

// Left and right Shift (42, 54), Control (29, 97) and both Enter keys (28, 96) give the same code,
// so the two sides are not told apart. Letters and digits map to their ASCII characters. Any
// number not listed, such as 84, gives 0.
constexpr EvdevKey kEvdevKeys[] = {
    {1, kVkEscape},   {2, '1'},   {3, '2'},   {4, '3'},   {5, '4'},   {6, '5'},   {7, '6'},
    {8, '7'},         {9, '8'},   {10, '9'},  {11, '0'},  {12, kVkOemMinus},        {13, kVkOemEquals},
    {14, kVkBack},    {15, kVkTab},           {16, 'Q'},  {17, 'W'},  {18, 'E'},  {19, 'R'},
    {20, 'T'},        {21, 'Y'},  {22, 'U'},  {23, 'I'},  {24, 'O'},  {25, 'P'},
    {26, kVkOemLeftBracket},      {27, kVkOemRightBracket},           {28, kVkReturn},
    {29, kVkControl}, {30, 'A'},  {31, 'S'},  {32, 'D'},  {33, 'F'},  {34, 'G'},  {35, 'H'},
    {36, 'J'},        {37, 'K'},  {38, 'L'},  {39, kVkOemSemicolon},  {40, kVkOemApostrophe},
    {41, kVkOemGrave},            {42, kVkShift},         {43, kVkOemBackslash},
    {44, 'Z'},        {45, 'X'},  {46, 'C'},  {47, 'V'},  {48, 'B'},  {49, 'N'},  {50, 'M'},
    {51, kVkOemComma},            {52, kVkOemPeriod},     {53, kVkOemSlash},  {54, kVkShift},
    {55, kVkMultiply},            {56, kVkMenu},          {57, kVkSpace},     {58, kVkCapital},
    {59, kVkF1},      {60, kVkF1 + 1},        {61, kVkF1 + 2},        {62, kVkF1 + 3},
    {63, kVkF1 + 4},  {64, kVkF1 + 5},        {65, kVkF1 + 6},        {66, kVkF1 + 7},
    {67, kVkF1 + 8},  {68, kVkF1 + 9},        {69, 0x90 /* Num Lock */}, {70, 0x91 /* Scroll Lock */},
    {71, kVkNumpad0 + 7},         {72, kVkNumpad0 + 8},   {73, kVkNumpad0 + 9},
    {74, kVkSubtract},            {75, kVkNumpad0 + 4},   {76, kVkNumpad0 + 5},
    {77, kVkNumpad0 + 6},         {78, kVkAdd},           {79, kVkNumpad0 + 1},
    {80, kVkNumpad0 + 2},         {81, kVkNumpad0 + 3},   {82, kVkNumpad0},   {83, kVkDecimal},
    {86, 0xE2 /* the key between left Shift and Z */},    {87, kVkF1 + 10},   {88, kVkF1 + 11},
    {96, kVkReturn},  {97, kVkControl},       {98, kVkDivide},        {100, kVkMenu},
    {102, kVkHome},   {103, kVkUp},           {104, kVkPrior},        {105, kVkLeft},
    {106, kVkRight},  {107, kVkEnd},          {108, kVkDown},         {109, kVkNext},
    {110, kVkInsert}, {111, kVkDelete},       {119, 0x13 /* Pause */},
};

struct QtKey {
    int key;
    int vk;
};

// Shift+Tab arrives as Key_Backtab and still counts as Tab. Letters, digits, F-keys and the keypad
// minus, slash and period are handled before this table is searched.
constexpr QtKey kQtKeys[] = {
    {Qt::Key_Escape, kVkEscape},     {Qt::Key_Tab, kVkTab},          {Qt::Key_Backtab, kVkTab},
    {Qt::Key_Backspace, kVkBack},    {Qt::Key_Return, kVkReturn},    {Qt::Key_Enter, kVkReturn},
    {Qt::Key_Insert, kVkInsert},     {Qt::Key_Delete, kVkDelete},    {Qt::Key_Pause, 0x13},
    {Qt::Key_Home, kVkHome},         {Qt::Key_End, kVkEnd},          {Qt::Key_Left, kVkLeft},
    {Qt::Key_Up, kVkUp},             {Qt::Key_Right, kVkRight},      {Qt::Key_Down, kVkDown},
    {Qt::Key_PageUp, kVkPrior},      {Qt::Key_PageDown, kVkNext},    {Qt::Key_Shift, kVkShift},
    {Qt::Key_Control, kVkControl},   {Qt::Key_Alt, kVkMenu},         {Qt::Key_CapsLock, kVkCapital},
    {Qt::Key_Space, kVkSpace},       {Qt::Key_Minus, kVkOemMinus},   {Qt::Key_Equal, kVkOemEquals},
    {Qt::Key_BracketLeft, kVkOemLeftBracket},                        {Qt::Key_BracketRight, kVkOemRightBracket},
    {Qt::Key_Semicolon, kVkOemSemicolon},                            {Qt::Key_Apostrophe, kVkOemApostrophe},
    {Qt::Key_QuoteLeft, kVkOemGrave},                                {Qt::Key_Backslash, kVkOemBackslash},
    {Qt::Key_Comma, kVkOemComma},    {Qt::Key_Period, kVkOemPeriod}, {Qt::Key_Slash, kVkOemSlash},
    {Qt::Key_Asterisk, kVkMultiply}, {Qt::Key_Plus, kVkAdd},
};

}  // namespace

int VirtualKeyFromEvdev(int evdevCode)
{
    for (const EvdevKey& k : kEvdevKeys)
        if (k.code == evdevCode)
            return k.vk;
    return 0;
}

int VirtualKeyFromEvent(uint32_t nativeScanCode, int qtKey, bool keypad)
{
    // A keycode of 0, meaning none, and anything up to 8 skip the lookup, since subtracting the
    // offset would give 0 or less.
    if (nativeScanCode > kX11KeycodeOffset) {
        // An unknown place gives 0, which falls through to the Qt key. Example: keycode 248 is
        // evdev 240, which is not listed, so Key_W still gives 'W'.
        if (const int vk = VirtualKeyFromEvdev(int(nativeScanCode) - kX11KeycodeOffset))
            return vk;
    }
    // Qt's Key_0..Key_9 and Key_A..Key_Z equal the ASCII characters, so they pass unchanged. With
    // the keypad flag, Key_3 becomes kVkNumpad0 + 3.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? kVkNumpad0 + (qtKey - Qt::Key_0) : qtKey;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey;
    // Key_F12 gives kVkF1 + 11, the same code that evdev 88 gives.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return kVkF1 + (qtKey - Qt::Key_F1);
    // Without the keypad flag, minus, slash and period reach the table's main-keyboard codes.
    // Asterisk and plus map to their keypad codes either way.
    if (keypad) {
        if (qtKey == Qt::Key_Minus)
            return kVkSubtract;
        if (qtKey == Qt::Key_Slash)
            return kVkDivide;
        if (qtKey == Qt::Key_Period)
            return kVkDecimal;
    }
    for (const QtKey& k : kQtKeys)
        if (k.key == qtKey)
            return k.vk;
    // Keys in neither path, such as Key_LaunchMail, return 0.
    return 0;
}
