#pragma once
// The 8080 routines that BruskScr puts in front of a packed screen: one per mode, called at
// their address A with the packed data [16-bit stream length][stream] right behind them. They
// unpack straight into video RAM, skipping the 16 hidden bytes of every line, and return.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::tapetools {

// Routine length of a mode bit (116, 116, 110, 110); 0 for an unknown bit.
int screenRoutineLength(int modeBit);

// Where a mode's routine starts writing: the first byte of the first line (modes 1 and 2) or the
// last shown byte of the last line (modes 3 and 4).
uint16_t screenAddress(int modeBit, int firstLine, int lastLine);

// Appends the routine of the mode, relocated to `routineAddress` and given the screen address,
// followed by the packed data (length field and stream).
void constructBin(std::vector<uint8_t>& out, const uint8_t* packed, size_t length, int modeBit,
                  uint16_t routineAddress, uint16_t screenAddress);

}  // namespace zv::tapetools
