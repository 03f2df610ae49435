/*
 * Each access stamps lastAccessClock. readPending is set by a 3Ch read and cleared by a write,
 * Reset or PAUSE going low; while it is set, every read answers FFh and leaves the latch alone.
 */
#include "IfAPU.h"

IfAPU::IfAPU()
{
    SetEack(false);
    SetSvack(false);
    SetPauseCallback(MakeCallback<&IfAPU::OnPause>(this));
}

void IfAPU::WritePort(uint8_t port, uint8_t value, int clock)
{
    lastAccessClock = clock;
    readPending = false;
    // 3Ch reaches chip address 1 and 3Dh address 0, for writes as for reads.
    if (port == 0x3C)
        Write(1, value);
    else if (port == 0x3D)
        Write(0, value);
}

uint8_t IfAPU::ReadPort(uint8_t port, int clock)
{
    lastAccessClock = clock;
    if (readPending)
        return 0xFF;
    switch (port) {
    case 0x3C:
        readPending = true;
        latch = Read(1);
        return 0xFF;
    case 0x3D:
        latch = Read(0);
        return 0xFF;
    case 0x3E:
    case 0x3F:
        return latch;
    default:
        return 0xFF;
    }
}

void IfAPU::Reset()
{
    readPending = false;
    ChipAPU8231::Reset();
}

void IfAPU::OnPause(bool level)
{
    if (!level)
        readPending = false;
}
