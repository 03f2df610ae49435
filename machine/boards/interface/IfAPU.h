#pragma once
// Arithmetic-unit board on ports 3Ch-3Fh: an 8231A behind a read latch. 3Ch writes data and 3Dh
// a command. A read takes two steps: reading 3Ch (data) or 3Dh (status) starts the chip's read
// into the latch and gives FFh; reading 3Eh or 3Fh then gives the latch. While a data read is
// pending every port reads FFh; a write or the fall of the chip's PAUSE line ends it.

#include <cstdint>

#include "ChipAPU8231.h"
#include "PeripheralDevice.h"

class IfAPU : public PeripheralDevice, public ChipAPU8231 {
public:
    IfAPU();
    ~IfAPU() override = default;

    void WritePort(uint8_t port, uint8_t value, int clock) override;
    uint8_t ReadPort(uint8_t port, int clock) override;
    void Reset() override;
    int GetType() const override { return kDeviceApu; }

    // Clock listener: the chip's busy times count processor cycles. Answers the cycles that may
    // pass before the running command ends.
    int Clock(int clock, int cycles)
    {
        ChipAPU8231::Clock(cycles);
        return QuietCycles();
    }

    int LastAccessClock() const { return lastAccessClock; }

private:
    void OnPause(bool level);

    int lastAccessClock = 0;
    uint8_t latch = 0xFF;
    bool readPending = false;
};
