#pragma once
// For the fuzz targets of the BASIC importers: walks a program's line records by their links.

#include <cstddef>
#include <cstdint>
#include <span>

#include "basic_program.h"

// The number of line records of a program loaded at 2401h, or -1 when a link does not lead to
// the start of the next record (a record ends with its 00h) or the zero link does not end the
// data exactly.
inline long BasicRecordCount(std::span<const uint8_t> program)
{
    const auto word = [&](size_t at) { return unsigned(program[at] | program[at + 1] << 8); };
    uint16_t address = kBasicProgramStart;
    size_t pos = 0;
    long records = 0;
    while (pos + 2 <= program.size()) {
        const unsigned link = word(pos);
        if (link == 0)
            return pos + 2 == program.size() ? records : -1;
        // link, number, closing 00h
        const size_t length = uint16_t(link - address);
        if (length < 5 || pos + length > program.size() || program[pos + length - 1] != 0)
            return -1;
        pos += length;
        address = uint16_t(link);
        ++records;
    }
    return -1;
}
