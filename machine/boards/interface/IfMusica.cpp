#include "IfMusica.h"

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

void IfMusica::Clock(int clock, int cycles)
{
    runningClock = clock;
    for (int i = 0; i < cycles; ++i) {
        ChipPIT8253::Clock(0, true);
        ChipPIT8253::Clock(0, false);
        ChipPIT8253::Clock(1, true);
        ChipPIT8253::Clock(1, false);
        ChipPIT8253::Clock(2, true);
        ChipPIT8253::Clock(2, false);
        ++runningClock;
    }
}

void IfMusica::OnOutput(int counter, bool level)
{
    if (output)
        output(kFirstSource + counter, level, runningClock);
}
