#pragma once
// Music board on ports FCh-FFh: an 8253 whose three counters count the processor clock, each a
// square-wave voice (sound sources 3, 4 and 5). The gates are tied high; the ports read FFh.

#include <cstdint>

#include "BoundCallback.h"
#include "ChipPIT8253.h"
#include "PeripheralDevice.h"

class IfMusica : public PeripheralDevice, public ChipPIT8253 {
public:
    // (source, level, clock-cycle time of the change within the current tick)
    using SoundCallback = BoundCallback<void(int source, bool level, int clock)>;
    static constexpr int kFirstSource = 3;

    IfMusica();
    ~IfMusica() override = default;

    // FCh-FEh counters 0-2, FFh control
    void WritePort(uint8_t port, uint8_t value, int clock) override;
    uint8_t ReadPort(uint8_t port, int clock) override { return 0xFF; }
    int GetType() const override { return kDeviceMusica; }

    SoundCallback SetOutputCallback(SoundCallback cb);   // returns the one it replaces

    // Clock listener: one pulse per cycle to each counter in turn, a change stamped with the
    // clock of its own cycle. Answers the cycles that may pass before a voice may change.
    int Clock(int clock, int cycles);

private:
    void OnOutput(int counter, bool level);

    int runningClock = 0;
    SoundCallback output;
};
