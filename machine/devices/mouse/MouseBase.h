#pragma once
// The two mice on I/O port 8Ch. The host mouse moves over the emulated screen; MouseBase turns
// its positions into whole emulated steps, and each mouse presents them to the computer its own
// way: the 602 as quadrature signals, the Poly-08 as serial packets with an interrupt.
//
// Threads: Move, SetArea and SetSensitivity come from the GUI thread; Tick and ReadPort from the
// emulation thread. What passes between them goes through atomics and single-producer queues.

#include <algorithm>
#include <cstdint>

#include "BoundCallback.h"
#include "PeripheralDevice.h"

class MouseBase : public PeripheralDevice {
public:
    MouseBase(int scale, int originX, int originY);
    ~MouseBase() override = default;

    void WritePort(uint8_t port, uint8_t value, int clock) override {}
    void Reset() override {}

    // Clock listener; answers the cycles that may pass before the mouse changes its signals or
    // asks for an interrupt (kQuietNothingDue while it has nothing to send: a movement from the
    // GUI thread then waits for the next call, at most until the end of the processor's run).
    virtual int Tick(int clock, int cycles) = 0;
    // Host position in window pixels; each button is +1 pressed, -1 released, 0 unchanged.
    virtual void Move(int x, int y, int middle, int right, int left) = 0;

    // Where the emulated screen lies in the window and how many host pixels make one of its
    // pixels; the next Move only takes its position.
    void SetArea(int scale, int originX, int originY);
    void SetSensitivity(int n);   // host steps per emulated step, 1 to 4
    int Sensitivity() const { return sensitivity; }

    bool hideCursor = true;   // the shell hides the host cursor over the screen

protected:
    // Cycles a clock that only counts while the mouse has something to send may count at the
    // call that finds the host's movement: at most one period and one instruction's cycles, so
    // that a movement found late by a long call still goes out a period at a time.
    static int StartCount(int counted, int period) { return std::min(counted, period + kLongestInstruction); }
    static constexpr int kLongestInstruction = 32;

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
