#pragma once
// General-purpose interface board on ports 4Ch-4Fh: an 8255 on the connectors K3 (side A: port A
// for data, port C upper half for handshake) and K4 (side B: port B, port C lower half). The
// printers, plotters, the joystick interface and the PMD 32 unit hang on it through the
// callbacks below.

#include <cstdint>

#include "BoundCallback.h"
#include "ChipPIO8255.h"
#include "PeripheralDevice.h"

class IifGPIO : public PeripheralDevice, public ChipPIO8255 {
public:
    enum Side { kSideA = 0, kSideB = 1 };
    enum ResetHook { kBeforeReset = 0, kAfterReset = 1 };

    IifGPIO();
    ~IifGPIO() override = default;

    // 4Ch-4Fh are registers 0-3
    void WritePort(uint8_t port, uint8_t value, int clock) override;
    uint8_t ReadPort(uint8_t port, int clock) override;
    // A device unhooks its 8255 callbacks before the chip is reset and hooks them again after.
    void Reset() override;
    int GetType() const override { return kDeviceGpio; }

    // Each returns the callback it replaces; a side or hook out of range stores nothing.
    PortCallback AttachPort(int side, int which, PortCallback cb);
    // Called with every mode word: the byte the processor wrote, or 9Bh from a reset.
    ModeCallback AttachPortC(int side, ModeCallback cb);

    // Device side, passed through to the 8255
    void SetPortInput(int port, uint8_t value) { SetInput(port, value); }
    uint8_t GetPortOutput(int port) const { return GetOutput(port); }
    bool TestPortBit(int port, int bit) const { return GetOutputBit(port, bit); }

    // The processor clock of the last port access: the time stamp of what the devices report.
    int LastAccessClock() const { return lastAccessClock; }

private:
    void OnModeWord(uint8_t control);

    int lastAccessClock = 0;
    int writtenControl = -1;   // the byte being written to the control register, while it is
    PortCallback resetHooks[2][2];   // [side][before, after]
    ModeCallback controlWordHooks[2];
};
