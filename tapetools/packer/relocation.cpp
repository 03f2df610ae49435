/*
 * Rebases a routine template by adding base to each listed 16-bit little-endian word.
 */
#include "relocation.h"

namespace zv::tapetools {

void relocateRoutine(uint8_t* buffer, const uint16_t* offsets, int count, uint16_t base) {
    for (int i = 0; i < count; ++i) {
        uint8_t* w = buffer + offsets[i];
        // The sum is truncated to 16 bits. For example, FFF0h + 20h gives 0010h.
        const uint16_t value = static_cast<uint16_t>((w[0] | (w[1] << 8)) + base);
        w[0] = static_cast<uint8_t>(value & 0xFF);
        w[1] = static_cast<uint8_t>(value >> 8);
    }
}

}  // namespace zv::tapetools
