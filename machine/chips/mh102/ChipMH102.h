#pragma once
// MH102 8 x 8 multiplier: two operand registers and a 16-bit product, unsigned or in
// sign-magnitude form. Registers follow the address lines: bit 0 selects X (0) or Y (1) on a
// write and the low (0) or high (1) product byte on a read; bit 1 selects signed mode.

#include <cstdint>

class ChipMH102 {
public:
    ChipMH102() = default;
    virtual ~ChipMH102() = default;

    // CPU side
    void Write(int reg, uint8_t value);   // sets the mode and an operand, then recomputes
    uint8_t Read(int reg);                // sets the mode; the product stays that of the last write
    uint8_t Peek(int reg) const;

    uint16_t Product() const { return product; }
    bool SignedMode() const { return signedMode; }

private:
    void Recompute();

    uint8_t x = 0;
    uint8_t y = 0;
    uint16_t product = 0;
    bool signedMode = false;
};
