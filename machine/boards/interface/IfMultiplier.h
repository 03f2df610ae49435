#pragma once
// MH102 multiplier board on ports 2Ch-2Fh: 2Ch and 2Dh unsigned, 2Eh and 2Fh signed; written,
// they take X and Y; read, the low and high product byte.

#include <cstdint>

#include "ChipMH102.h"
#include "PeripheralDevice.h"

class IfMultiplier : public PeripheralDevice, public ChipMH102 {
public:
    void WritePort(uint8_t port, uint8_t value, int clock) override
    {
        if ((port & 0xFC) == 0x2C)
            Write(port & 3, value);
    }
    uint8_t ReadPort(uint8_t port, int clock) override
    {
        return (port & 0xFC) == 0x2C ? Read(port & 3) : 0xFF;
    }
    int GetType() const override { return kDeviceMultiplier; }
};
