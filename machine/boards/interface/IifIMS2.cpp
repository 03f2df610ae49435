/*
 * Maps ports 7Ch-7Fh onto an 8255 and models open-collector handshake lines. Port B bits 1-3 are
 * recomputed whenever port C's lower half is written or the instrument changes a line.
 */
#include "IifIMS2.h"

IifIMS2::IifIMS2()
{
    SetWriteClosure(kPortCLower, MakeCallback<&IifIMS2::RecomputeLines>(this));
    RecomputeLines();
}

void IifIMS2::WritePort(uint8_t port, uint8_t value, int clock)
{
    if ((port & 0xFC) == 0x7C)
        Write(port & 3, value);
}

uint8_t IifIMS2::ReadPort(uint8_t port, int clock)
{
    if ((port & 0xFC) != 0x7C)
        return 0xFF;
    return Read(port & 3);
}

void IifIMS2::Reset()
{
    ChipPIO8255::Reset(false);
    for (auto& line : deviceLines)
        line = 1;
    RecomputeLines();
}

void IifIMS2::RecomputeLines()
{
    for (int n = 1; n <= 3; ++n)
        SetInputBit(1, n, GetOutputBit(2, n) || !deviceLines[n - 1]);
}

void IifIMS2::SetLine(int line, bool level)
{
    if (line >= 1 && line <= 3) {
        deviceLines[line - 1] = level ? 1 : 0;
        SetInputBit(1, line, GetOutputBit(2, line) || !level);
    } else if (line == 4) {
        SetInputBit(1, 4, !level);
    }
}

bool IifIMS2::TestLine(int line) const
{
    if (line < 1 || line > 7)
        return true;
    return !GetOutputBit(2, line);
}

uint8_t IifIMS2::ReadData() const
{
    if (GetOutputBit(2, 0))
        return 0xFF;
    // Port A is inverted because bus data is active low, so 3Ch reads as C3h.
    return uint8_t(~GetOutput(0));
}
