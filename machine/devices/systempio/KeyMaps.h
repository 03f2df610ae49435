#pragma once
// The key-matrix tables of the system port: each row names a host key (Windows virtual-key
// code), the matrix column it presses and the bit mask within that column. Every list ends
// with a row whose key code is 0.

#include <cstdint>

struct KeyMatrixRow {
    uint8_t key;
    uint8_t column;
    uint8_t mask;
};

// PMD 85 layout of every model but the Mato: columns 0 to 14, bits 0 to 4. Bit 4 of columns
// 13 and 14 (the two end-of-line keys) has no row: the Enter key drives it.
extern const KeyMatrixRow KeyMatrixMap[73];

// Numeric keypad for the PMD 85 layout; mask bit 5 also presses Shift.
extern const KeyMatrixRow NumpadKeyMap[16];

// Mato layout: columns 0 to 6, bits 0 to 6.
extern const KeyMatrixRow MatoKeyMap[50];

// Extra Mato keys. Rows 0 to 34 are used while Shift is up, rows 36 to 40 while it is down;
// row 35 ends the first list. Mask bit 7 also presses Shift; a row from position 15 on also
// presses Ctrl, and a row of the second list releases Shift.
extern const KeyMatrixRow MatoExtraKeyMap[42];
constexpr int kMatoExtraShiftedStart = 36;
constexpr int kMatoExtraCtrlStart = 15;
