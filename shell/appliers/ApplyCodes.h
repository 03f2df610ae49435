#pragma once
// The change codes that applying the settings acts on, under the names the appliers use. The
// numbers are the settings window's own (settings_tables.h); only the names are added here.

#include "settings/logic/settings_tables.h"

namespace apply {
enum Code : int {
    kMachine = ScMachine,
    kCompatibility = ScCompatibility,
    kHalfPass = ScHalfPass,
    kColors = ScColors,
    kFullScreen = ScFullScreen,
    kBorder = ScBorder,
    kSoundOutput = ScSoundOutput,
    kVolume = ScVolume,
    kMusica = ScMusica,
    kMif85 = ScMif85,
    kKeyboard = ScKeyboard,
    kJoystick = ScJoystick,
    kMouseType = ScMouseType,
    kMouseHideCursor = ScMouseHideCursor,
    kMouseSensitivity = ScMouseSensitivity,
    kRomModule = ScRomModule,
    kRomInserted = ScRomInserted,
    kRomMega = ScRomMega,
    kPmd32 = ScPmd32,
    kDriveAImage = ScDriveAImage,   // drive d: image 30 + 2d, write protection 31 + 2d
    kLastDriveCode = ScDriveAImage + 7,
    kHintInDebugger = ScHintInDebugger,
    kRaom = ScRaom,
    kRaomPackage = ScRaomPackage,
    kBt100 = ScBt100,
    kGc01 = ScGc01,
    kXy41xx = ScXy41xx,
    kMg0507 = ScMg0507,
    kZeta = ScZeta,
    kCentronics = ScCentronics,
    kVideoInterrupt = ScVideoInterrupt,
    kFirst = kFirstSettingsChange,
    kLast = kLastSettingsChange,
};

inline bool Has(const ChangeList& list, int code) { return HasChange(list, code); }

// Every code, as the first start applies them.
inline ChangeList AllCodes()
{
    ChangeList list;
    for (int code = kFirst; code <= kLast; ++code)
        list.push_back(code);
    return list;
}
}  // namespace apply
