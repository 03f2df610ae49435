#pragma once
// The state of the host keyboard as the emulated keyboard reads it: one entry per Windows
// virtual-key code, so the key maps stay the tables the machine's documents give. The main
// window fills it from the host's key events by physical key; SystemPIO::ScanKeyboard reads it.

#include <array>
#include <cstdint>

// Windows virtual-key codes used by the key maps. Letters and digits are their upper-case
// ASCII codes ('A' to 'Z', '0' to '9').
enum VirtualKey : uint8_t {
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12,   // Alt
    kVkCapital = 0x14,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkPrior = 0x21,  // Page Up
    kVkNext = 0x22,   // Page Down
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVkNumpad0 = 0x60,   // Num 0 to Num 9 follow in order
    kVkMultiply = 0x6A,
    kVkAdd = 0x6B,
    kVkSubtract = 0x6D,
    kVkDecimal = 0x6E,
    kVkDivide = 0x6F,
    kVkF1 = 0x70,        // F1 to F12 follow in order
    kVkOemSemicolon = 0xBA,
    kVkOemEquals = 0xBB,
    kVkOemComma = 0xBC,
    kVkOemMinus = 0xBD,
    kVkOemPeriod = 0xBE,
    kVkOemSlash = 0xBF,
    kVkOemGrave = 0xC0,
    kVkOemLeftBracket = 0xDB,
    kVkOemBackslash = 0xDC,
    kVkOemRightBracket = 0xDD,
    kVkOemApostrophe = 0xDE,
};

class HostKeyState {
public:
    bool IsDown(int key) const { return key >= 0 && key < 256 && down_[key] != 0; }
    void Set(int key, bool isDown)
    {
        if (key >= 0 && key < 256)
            down_[key] = isDown ? 1 : 0;
    }
    void ReleaseAll() { down_.fill(0); }

private:
    std::array<uint8_t, 256> down_{};
};
