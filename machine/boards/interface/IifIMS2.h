#pragma once
// IMS-2 instrument-bus interface on ports 7Ch-7Fh: an 8255 whose port A carries the bus data
// (active low), port C lower half drives handshake lines 1-3 and port B reads them back. The
// lines are open collector: a line reads 1 in port B while the computer drives it (its port C
// bit set) or the instrument pulls it (its device level 0).

#include <cstdint>

#include "ChipPIO8255.h"
#include "PeripheralDevice.h"

class IifIMS2 : public PeripheralDevice, public ChipPIO8255 {
public:
    IifIMS2();
    ~IifIMS2() override = default;

    // 7Ch-7Fh are registers 0-3
    void WritePort(uint8_t port, uint8_t value, int clock) override;
    uint8_t ReadPort(uint8_t port, int clock) override;
    void Reset() override;   // also releases the instrument's lines
    int GetType() const override { return kDeviceIms2; }

    // Instrument side. Lines 1-3: the instrument's level on a handshake line; line 4: port B
    // bit 4 reads the inverted level. Other lines do nothing.
    void SetLine(int line, bool level);
    // True when port C bit `line` (1-7) is low at the pins; true for any other line.
    bool TestLine(int line) const;
    // The data byte on the bus: FFh while port C bit 0 is set, else port A inverted.
    uint8_t ReadData() const;

private:
    void RecomputeLines();

    uint8_t deviceLines[3] = {1, 1, 1};   // 1 released, 0 pulled
};
