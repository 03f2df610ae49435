#include "ChipMH102.h"

void ChipMH102::Write(int reg, uint8_t value)
{
    signedMode = reg & 2;
    if (reg & 1)
        y = value;
    else
        x = value;
    Recompute();
}

uint8_t ChipMH102::Peek(int reg) const
{
    return uint8_t((reg & 1) ? product >> 8 : product);
}

uint8_t ChipMH102::Read(int reg)
{
    signedMode = reg & 2;
    return Peek(reg);
}

// Sign-magnitude: bit 7 of each operand is its sign, bits 0-6 its magnitude. The 14-bit product
// of the magnitudes is split 7 and 7 over the two bytes, and bit 7 of both carries the sign.
void ChipMH102::Recompute()
{
    if (!signedMode) {
        product = uint16_t(x * y);
        return;
    }
    unsigned m = unsigned(x & 0x7F) * unsigned(y & 0x7F);
    uint8_t sign = ((x ^ y) & 0x80) ? 0x80 : 0x00;
    uint8_t low = uint8_t((m & 0x7F) | sign);
    uint8_t high = uint8_t(((m >> 7) & 0x7F) | sign);
    product = uint16_t(low | (high << 8));
}
