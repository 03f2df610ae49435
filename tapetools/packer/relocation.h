#pragma once
#include <cstdint>

namespace zv::tapetools {

// Adds base to the 16-bit little-endian word at each listed offset of a routine template,
// wrapping at 16 bits: the templates hold addresses relative to their own start.
void relocateRoutine(uint8_t* buffer, const uint16_t* offsets, int count, uint16_t base);

}  // namespace zv::tapetools
