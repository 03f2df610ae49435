#pragma once
// The PC keyboard of the keyboard map, each key with the legend of the PMD 85 key it presses
// under the keyboard options the system port scans with.

#include <string>
#include <vector>

struct KeyMapOptions {
    bool changeZy = false;   // the host keys Y and Z trade places
    bool bsDel = false;      // Backspace presses DEL (else the left arrow)
};

struct KeyCap {
    double x, y, w;        // in key pitches; every row is one pitch high, row 0 the function keys
    int hostKey;           // Windows virtual-key code; 0 for a key the emulator never reads
    std::string pcName;    // the PC key's own legend
    std::string legend;    // the PMD 85 key it presses; empty when none
    std::string shifted;   // that key's character with Shift, when it has one besides its legend
};

std::vector<KeyCap> KeyboardCaps(const KeyMapOptions& options);
