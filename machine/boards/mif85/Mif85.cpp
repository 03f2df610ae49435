/*
 * Decodes the board's ports: ECh keeps the enable bit, EFh selects an SAA1099 register and EEh
 * writes it. Each selection and data write is mirrored in a 32-byte copy, which GetRegisters reads
 * and LoadState replays into the chip.
 */
#include "Mif85.h"

#include <algorithm>

Mif85::Mif85()
{
    chip_.SetSoundParameters(ChipSAA1099::kParamsStereo16At44100);
}

void Mif85::WritePort(uint8_t port, uint8_t value, int clock)
{
    switch (port) {
    case 0xEC:
        enable_ = value & 1;
        break;
    case 0xEE:
        chip_.WriteData(value);
        reg_[address_] = value;
        break;
    case 0xEF:
        chip_.WriteAddress(value);
        address_ = value & 0x1F;
        break;
    default:
        break;
    }
}

void Mif85::Reset()
{
    enable_ = 0;
    chip_.Clear();
    reg_.fill(0);
    address_ = 0;
}

int Mif85::GetRegisters(uint8_t* out) const
{
    if (out)
        std::copy(reg_.begin(), reg_.end(), out);
    return kRegisters;
}

void Mif85::LoadState(uint8_t enable, const uint8_t* registers)
{
    if (!registers)
        return;
    std::copy(registers, registers + kRegisters, reg_.begin());
    for (int r = 0; r < kRegisters; ++r) {
        chip_.WriteAddress(uint8_t(r));
        chip_.WriteData(reg_[r]);
    }
    // Replaying ends with register 31 selected in the chip, so the mirrored address is set to
    // match it.
    address_ = kRegisters - 1;
    enable_ = enable & 1;
}
