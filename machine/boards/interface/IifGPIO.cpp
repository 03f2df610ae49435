/*
 * Maps ports 4Ch-4Fh onto the 8255's registers and stamps each access with the processor clock. It
 * passes the chip's mode words, and its reset, to the device callbacks of both sides.
 */
#include "IifGPIO.h"

IifGPIO::IifGPIO()
{
    SetModeClosure(MakeCallback<&IifGPIO::OnModeWord>(this));
}

void IifGPIO::WritePort(uint8_t port, uint8_t value, int clock)
{
    // Masking with FCh keeps only 4Ch-4Fh; any other port is ignored and leaves the clock stamp
    // alone.
    if ((port & 0xFC) != 0x4C)
        return;
    lastAccessClock = clock;
    int reg = port & 3;
    // Kept only while Write runs, so OnModeWord hands devices the byte as written (E0h, where the
    // chip keeps C0h); it is -1 again afterwards, so a reset's mode word goes through as the chip
    // gives it.
    if (reg == 3)
        writtenControl = value;
    Write(reg, value);
    writtenControl = -1;
}

uint8_t IifGPIO::ReadPort(uint8_t port, int clock)
{
    if ((port & 0xFC) != 0x4C)
        return 0xFF;
    lastAccessClock = clock;
    return Read(port & 3);
}

void IifGPIO::Reset()
{
    for (int side = 0; side < 2; ++side)
        if (resetHooks[side][kBeforeReset])
            resetHooks[side][kBeforeReset]();
    ChipPIO8255::Reset(false);
    for (int side = 0; side < 2; ++side)
        if (resetHooks[side][kAfterReset])
            resetHooks[side][kAfterReset]();
}

PortCallback IifGPIO::AttachPort(int side, int which, PortCallback cb)
{
    if (side < 0 || side > 1 || which < 0 || which > 1)
        return {};
    PortCallback old = resetHooks[side][which];
    resetHooks[side][which] = cb;
    return old;
}

ModeCallback IifGPIO::AttachPortC(int side, ModeCallback cb)
{
    if (side < 0 || side > 1)
        return {};
    ModeCallback old = controlWordHooks[side];
    controlWordHooks[side] = cb;
    return old;
}

void IifGPIO::OnModeWord(uint8_t control)
{
    // Falls back to the chip's byte only when no control write is in progress.
    uint8_t value = writtenControl >= 0 ? uint8_t(writtenControl) : control;
    for (auto& hook : controlWordHooks)
        if (hook)
            hook(value);
}
