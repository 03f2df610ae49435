#pragma once
// The settings window's change codes that applying the settings acts on, by name. The codes
// are those the settings window's OK lists; kept here apart from its tables, whose model
// constants share names with the machine's.

#include <vector>

using ChangeList = std::vector<int>;

namespace apply {
enum Code : int {
    kMachine = 1,
    kCompatibility = 2,
    kHalfPass = 7,
    kColors = 8,
    kFullScreen = 9,
    kBorder = 10,
    kSoundOutput = 11,
    kVolume = 12,
    kMusica = 13,
    kMif85 = 14,
    kKeyboard = 15,
    kJoystick = 16,
    kMouseType = 17,
    kMouseHideCursor = 18,
    kMouseSensitivity = 19,
    kRomModule = 20,
    kRomInserted = 21,
    kRomMega = 22,
    kPmd32 = 29,
    kDriveAImage = 30,   // drive d: image 30 + 2d, write protection 31 + 2d
    kLastDriveCode = 37,
    kHintInDebugger = 38,
    kRaom = 39,
    kRaomPackage = 40,
    kBt100 = 41,
    kGc01 = 42,
    kXy41xx = 43,
    kMg0507 = 44,
    kZeta = 45,
    kCentronics = 46,
    kVideoInterrupt = 47,
    kFirst = 1,
    kLast = 49,
};

inline bool Has(const ChangeList& list, int code)
{
    for (int c : list)
        if (c == code)
            return true;
    return false;
}

// Every code, as the first start applies them.
inline ChangeList AllCodes()
{
    ChangeList list;
    for (int code = kFirst; code <= kLast; ++code)
        list.push_back(code);
    return list;
}
}  // namespace apply
