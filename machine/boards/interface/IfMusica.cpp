#include "IfMusica.h"

#include <algorithm>

IfMusica::IfMusica()
{
    for (int i = 0; i < 3; ++i) {
        SetGate(i, true);
        SetOutputClosure(i, MakeCallback<&IfMusica::OnOutput>(this));
    }
}

void IfMusica::WritePort(uint8_t port, uint8_t value, int clock)
{
    if ((port & 0xFC) == 0xFC)
        Write(port & 3, value);
}

IfMusica::SoundCallback IfMusica::SetOutputCallback(SoundCallback cb)
{
    SoundCallback old = output;
    output = cb;
    return old;
}

int IfMusica::Clock(int clock, int cycles)
{
    // The call's cycles end at clock: a change is stamped with the cycle it falls on, however
    // many instructions the call covers.
    runningClock = clock - cycles;
    // Each cycle clocks counters 0, 1 and 2 in turn. Stretches where no voice changes go in bulk;
    // a cycle that may change one goes pulse by pulse, so the changes keep their order and the
    // running clock of their own cycle.
    while (cycles > 0) {
        int quiet = std::min({QuietEdges(0), QuietEdges(1), QuietEdges(2), cycles});
        if (quiet > 0) {
            for (int i = 0; i < 3; ++i)
                ClockEdges(i, quiet);
            runningClock += quiet;
            cycles -= quiet;
            continue;
        }
        ++runningClock;
        for (int i = 0; i < 3; ++i) {
            ChipPIT8253::Clock(i, true);
            ChipPIT8253::Clock(i, false);
        }
        --cycles;
    }
    return std::min({QuietEdges(0), QuietEdges(1), QuietEdges(2), kQuietNothingDue});
}

void IfMusica::OnOutput(int counter, bool level)
{
    if (output)
        output(kFirstSource + counter, level, runningClock);
}
