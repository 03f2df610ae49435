#pragma once
// The fixed tables of the settings window: change codes, model keys, the colour table with
// its names and the attribute rows the colour pickers show.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/logic/model_index.h"

// What an OK changed, as the shell's applying of settings asks for it. A code may be
// listed more than once; only its presence counts.
enum SettingsChange : int {
    ScMachine = 1,           // model or monitor ROM: rebuild the machine
    ScCompatibility = 2,     // "compatibility-mode" of "Model-3"
    ScRam256k = 3,
    ScRam64k = 4,
    ScSplit8k = 5,
    ScTapeIf = 6,
    ScHalfPass = 7,
    ScColors = 8,            // profile, palette or attribute colours
    ScFullScreen = 9,
    ScBorder = 10,
    ScSoundOutput = 11,      // out-type, device or sound interface
    ScVolume = 12,           // a volume or mute
    ScMusica = 13,           // sound interface changed from or to Musica
    ScMif85 = 14,            // sound interface changed from or to MIF 85
    ScKeyboard = 15,
    ScJoystick = 16,
    ScMouseType = 17,
    ScMouseHideCursor = 18,
    ScMouseSensitivity = 19,
    ScRomModule = 20,
    ScRomInserted = 21,
    ScRomMega = 22,
    ScKzd = 23,
    ScKzdImage = 24,
    ScKzdWriteProtect = 25,
    ScPmd30 = 26,
    ScPmd30Image = 27,
    ScPmd30WriteProtect = 28,
    ScPmd32 = 29,
    ScDriveAImage = 30,      // drive n (0 to 3): image 30 + 2n, write protection 31 + 2n
    ScDriveAWriteProtect = 31,
    ScHintInDebugger = 38,
    ScRaom = 39,
    ScRaomPackage = 40,      // RAOM switched on, or its version changed, with a package chosen
    ScBt100 = 41,            // printer kinds 41 to 46 in the order of the printer list
    ScGc01 = 42,
    ScXy41xx = 43,
    ScMg0507 = 44,
    ScZeta = 45,
    ScCentronics = 46,
    ScVideoInterrupt = 47,
    ScMh102 = 48,
    ScApu8231 = 49,
};
constexpr int kFirstSettingsChange = 1;
constexpr int kLastSettingsChange = 49;

using ChangeList = std::vector<int>;

bool HasChange(const ChangeList& list, int code);

// Model index 0 to 7 in the order of the model radio buttons (model_index.h).
extern const std::array<const char*, kModelCount> kModelKeys;
// The models' names, as their buttons and the messages about them show them (UTF-8).
extern const std::array<const char*, kModelCount> kModelCaptions;

// The index of a model key; Consul 2717 for any other text.
int ModelIndexFromKey(std::string_view key);

bool IsPmd85Model(int model);  // PMD 85-1, -2, -2A, -3

// Colour numbers 0 to 15 are the sixteen standard colours from black to white, 16 light grey.
constexpr int kColorCount = 17;
constexpr int kColorWhite = 15;
constexpr int kColorLightGray = 16;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
extern const std::array<Rgb, kColorCount> kColorTable;
extern const std::array<const char*, kColorCount> kColorNames;

// The number of a stored colour name, compared exactly; white for anything else.
int ColorFromName(std::string_view name);
// The stored name of a colour number; "white" for 15 and for any number outside the table.
std::string ColorToName(int color);

// The colour numbers the four attribute pickers show (attributes 00, 01, 10, 11) for each
// colour profile and palette. Row 4, the user's own palette, is read from the settings.
constexpr int kAttributeRowCount = 7;
constexpr int kDefinedAttributeRow = 4;
using AttributeRow = std::array<int, 4>;
using AttributeRows = std::array<AttributeRow, kAttributeRowCount>;
AttributeRows InitialAttributeRows();

// The row shown for a colour profile item (0 mono .. 5 grayscale A) and palette item
// (0 RGB, 1 video, 2 own colours).
int AttributeRowFor(int colorProfile, int palette);
