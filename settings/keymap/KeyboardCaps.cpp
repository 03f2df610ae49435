/*
 * Builds the list of PC key caps for the keyboard map. Each cap carries the PMD 85 legend of the
 * key that host key presses under the given options. A fixed table gives each PC key's position,
 * width, virtual-key code and name. PressedKey maps a host key to the pressed key, first through
 * the Y/Z swap and the Backspace and Enter special cases, then through KeyMatrixMap. MatrixKey
 * turns a column and bit mask into an entry of PmdKeyLegends. Shift, Esc and Control get fixed
 * legends rather than a table lookup.
 */
#include "KeyboardCaps.h"

#include <bit>
#include <cctype>

#include "HostKeyState.h"
#include "KeyMaps.h"
#include "PmdKeyLegends.h"

namespace {

// x, y and w are in key pitches, hostKey is a virtual-key code or 0 for a key that is never read,
// and name is the PC key's own legend.
struct PcKey {
    double x, y, w;
    int hostKey;
    const char* name;
};

// A PC keyboard with the editing keys right of the main block; the numeric keypad is left out.
const PcKey kPcKeys[] = {
    {0, 0, 1, kVkEscape, "Esc"},
    {2, 0, 1, kVkF1, "F1"}, {3, 0, 1, kVkF1 + 1, "F2"}, {4, 0, 1, kVkF1 + 2, "F3"}, {5, 0, 1, kVkF1 + 3, "F4"},
    {6.5, 0, 1, kVkF1 + 4, "F5"}, {7.5, 0, 1, kVkF1 + 5, "F6"}, {8.5, 0, 1, kVkF1 + 6, "F7"},
    {9.5, 0, 1, kVkF1 + 7, "F8"}, {11, 0, 1, kVkF1 + 8, "F9"}, {12, 0, 1, kVkF1 + 9, "F10"},
    {13, 0, 1, kVkF1 + 10, "F11"}, {14, 0, 1, kVkF1 + 11, "F12"},

    {0, 1, 1, kVkOemGrave, "`"}, {1, 1, 1, '1', "1"}, {2, 1, 1, '2', "2"}, {3, 1, 1, '3', "3"},
    {4, 1, 1, '4', "4"}, {5, 1, 1, '5', "5"}, {6, 1, 1, '6', "6"}, {7, 1, 1, '7', "7"}, {8, 1, 1, '8', "8"},
    {9, 1, 1, '9', "9"}, {10, 1, 1, '0', "0"}, {11, 1, 1, kVkOemMinus, "-"}, {12, 1, 1, kVkOemEquals, "="},
    {13, 1, 2, kVkBack, "Backspace"},

    {0, 2, 1.5, kVkTab, "Tab"}, {1.5, 2, 1, 'Q', "Q"}, {2.5, 2, 1, 'W', "W"}, {3.5, 2, 1, 'E', "E"},
    {4.5, 2, 1, 'R', "R"}, {5.5, 2, 1, 'T', "T"}, {6.5, 2, 1, 'Y', "Y"}, {7.5, 2, 1, 'U', "U"},
    {8.5, 2, 1, 'I', "I"}, {9.5, 2, 1, 'O', "O"}, {10.5, 2, 1, 'P', "P"}, {11.5, 2, 1, kVkOemLeftBracket, "["},
    {12.5, 2, 1, kVkOemRightBracket, "]"}, {13.5, 2, 1.5, kVkOemBackslash, "\\"},

    {0, 3, 1.75, kVkCapital, "Caps Lock"}, {1.75, 3, 1, 'A', "A"}, {2.75, 3, 1, 'S', "S"},
    {3.75, 3, 1, 'D', "D"}, {4.75, 3, 1, 'F', "F"}, {5.75, 3, 1, 'G', "G"}, {6.75, 3, 1, 'H', "H"},
    {7.75, 3, 1, 'J', "J"}, {8.75, 3, 1, 'K', "K"}, {9.75, 3, 1, 'L', "L"},
    {10.75, 3, 1, kVkOemSemicolon, ";"}, {11.75, 3, 1, kVkOemApostrophe, "'"}, {12.75, 3, 2.25, kVkReturn, "Enter"},

    {0, 4, 2.25, kVkShift, "Shift"}, {2.25, 4, 1, 'Z', "Z"}, {3.25, 4, 1, 'X', "X"}, {4.25, 4, 1, 'C', "C"},
    {5.25, 4, 1, 'V', "V"}, {6.25, 4, 1, 'B', "B"}, {7.25, 4, 1, 'N', "N"}, {8.25, 4, 1, 'M', "M"},
    {9.25, 4, 1, kVkOemComma, ","}, {10.25, 4, 1, kVkOemPeriod, "."}, {11.25, 4, 1, kVkOemSlash, "/"},
    {12.25, 4, 2.75, kVkShift, "Shift"},

    {0, 5, 1.25, kVkControl, "Ctrl"}, {1.25, 5, 1.25, 0, "Win"}, {2.5, 5, 1.25, kVkMenu, "Alt"},
    {3.75, 5, 6.25, kVkSpace, ""}, {10, 5, 1.25, kVkMenu, "Alt"}, {11.25, 5, 1.25, 0, "Win"},
    {12.5, 5, 1.25, 0, "Menu"}, {13.75, 5, 1.25, kVkControl, "Ctrl"},

    {15.5, 1, 1, kVkInsert, "Insert"}, {16.5, 1, 1, kVkHome, "Home"}, {17.5, 1, 1, kVkPrior, "PgUp"},
    {15.5, 2, 1, kVkDelete, "Delete"}, {16.5, 2, 1, kVkEnd, "End"}, {17.5, 2, 1, kVkNext, "PgDn"},
    {16.5, 4, 1, kVkUp, "\u2191"}, {15.5, 5, 1, kVkLeft, "\u2190"}, {16.5, 5, 1, kVkDown, "\u2193"},
    {17.5, 5, 1, kVkRight, "\u2192"},
};

// The row is the index of the lowest set bit of the mask. For example, mask 0x10 gives row 4, and
// mask 0x02 gives row 1.
const PmdKeyLegend* MatrixKey(int column, int mask)
{
    return &PmdKeyLegends[column][std::countr_zero(unsigned(mask))];
}

// The PMD 85 key a host key presses, as the system port's scan reads the host keys.
const PmdKeyLegend* PressedKey(int hostKey, const KeyMapOptions& options)
{
    // The swap happens before any lookup, so Y then takes Z's table entry and Z takes Y's.
    if (options.changeZy && (hostKey == 'Y' || hostKey == 'Z'))
        hostKey = hostKey == 'Y' ? 'Z' : 'Y';
    switch (hostKey) {
    case kVkBack:
        // Without bsDel, Backspace is column 12, row 2 (mask 0x04). With bsDel, it is column 13,
        // row 1 (mask 0x02).
        return options.bsDel ? MatrixKey(13, 0x02) : MatrixKey(12, 0x04);
    case kVkReturn:
        return MatrixKey(14, 0x10);   // both end-of-line keys read EOL, whichever Enter presses
    default:
        break;
    }
    // The map ends at an entry whose key is 0, and the first matching entry wins. Host key 0, as
    // on Win and Menu, stops the loop before any entry is compared, so it gives nullptr and an
    // empty legend.
    for (const KeyMatrixRow* row = KeyMatrixMap; row->key != 0; ++row)
        if (row->key == hostKey)
            return MatrixKey(row->column, row->mask);
    return nullptr;
}

// The shifted character is shown when it is more than the letter's lower case.
bool ShowsShifted(const PmdKeyLegend& key)
{
    // The legend fields are turned into std::string so they can be compared with == and their
    // lengths measured.
    const std::string legend = key.legend;
    const std::string shifted = key.shifted;
    if (shifted.empty() || shifted == legend)
        return false;
    // A one-character legend whose shifted form is just its lower case is hidden. For example, "Q"
    // with "q" gives false, while "1" with "!" gives true because tolower leaves '1' unchanged.
    return !(legend.size() == 1 && shifted.size() == 1 && std::tolower(uint8_t(legend[0])) == uint8_t(shifted[0]));
}

}  // namespace

std::vector<KeyCap> KeyboardCaps(const KeyMapOptions& options)
{
    std::vector<KeyCap> caps;
    caps.reserve(std::size(kPcKeys));
    for (const PcKey& pc : kPcKeys) {
        KeyCap cap{pc.x, pc.y, pc.w, pc.hostKey, pc.name, {}, {}};
        // Checked before PressedKey, so the modifier keys get the Shift or STOP legend even if the
        // matrix map lists them too. Both Shift keys, and both Ctrl keys, get the same legend.
        if (pc.hostKey == kVkShift) {
            cap.legend = kPmdShiftLegend;
        } else if (pc.hostKey == kVkEscape || pc.hostKey == kVkControl) {
            cap.legend = kPmdStopLegend;
        } else if (const PmdKeyLegend* key = PressedKey(pc.hostKey, options)) {
            cap.legend = key->legend;
            if (ShowsShifted(*key))
                cap.shifted = key->shifted;
        }
        caps.push_back(std::move(cap));
    }
    return caps;
}
