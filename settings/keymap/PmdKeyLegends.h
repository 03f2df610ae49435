#pragma once
// What the keys of the PMD 85 keyboard say, by their place in the key matrix: the character
// the monitor's key table gives a key, unshifted and with Shift, or the name printed on a key
// that gives a control code.

#include <cstdint>

struct PmdKeyLegend {
    const char* legend;    // UTF-8; empty where no key sits
    const char* shifted;   // the character with Shift; empty when the key has none
};

// Columns 0 to 14, bits 0 to 4, as KeyMatrixMap names them.
constexpr int kPmdKeyColumns = 15;
constexpr int kPmdKeyBits = 5;
extern const PmdKeyLegend PmdKeyLegends[kPmdKeyColumns][kPmdKeyBits];

// The two keys outside the matrix: Shift and Stop.
extern const char* const kPmdShiftLegend;
extern const char* const kPmdStopLegend;
