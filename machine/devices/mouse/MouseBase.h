#pragma once
// The two mice on I/O port 8Ch. The host mouse moves over the emulated screen; MouseBase turns
// its positions into whole emulated steps, and each mouse presents them to the computer its own
// way: the 602 as quadrature signals, the Poly-08 as serial packets with an interrupt.
//
// Threads: Move, SetArea and SetSensitivity come from the GUI thread; Tick and ReadPort from the
// emulation thread. What passes between them goes through atomics and single-producer queues.

#include <cstdint>

#include "PeripheralDevice.h"

class MouseBase : public PeripheralDevice {
public:
    MouseBase(int scale, int originX, int originY);
    ~MouseBase() override = default;

    void WritePort(uint8_t port, uint8_t value, int clock) override {}
    void Reset() override {}

    virtual void Tick(int clock, int cycles) = 0;
    // Host position in window pixels; each button is +1 pressed, -1 released, 0 unchanged.
    virtual void Move(int x, int y, int middle, int right, int left) = 0;

    // Where the emulated screen lies in the window and how many host pixels make one of its
    // pixels; the next Move only takes its position.
    void SetArea(int scale, int originX, int originY);
    void SetSensitivity(int n);   // host steps per emulated step, 1 to 4
    int Sensitivity() const { return sensitivity; }

    bool hideCursor = true;   // the shell hides the host cursor over the screen

protected:
    // Emulated steps since the stored position, divided by the sensitivity. An axis keeps its
    // stored position until it has moved a whole step, so slow movements add up.
    void TakeSteps(int x, int y, int& dx, int& dy);

private:
    int scale = 1;
    int originX = 0, originY = 0;
    bool havePosition = false;
    int lastX = 0, lastY = 0;
    int sensitivity = 1;
};
