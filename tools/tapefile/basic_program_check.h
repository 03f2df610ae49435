#pragma once
// For the fuzz targets of the BASIC importers: a program's line records walked by their links,
// and the input taken as a text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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

// A fuzz input as a BASIC text: its first byte chooses, with its bit 0, that the rest is cut
// to 7-bit characters.
struct BasicFuzzText {
    bool sevenBits = false;
    std::string text;
};

inline BasicFuzzText BasicFuzzTextOf(const uint8_t* data, size_t size)
{
    BasicFuzzText input;
    if (size == 0)
        return input;
    input.sevenBits = data[0] & 1;
    input.text.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (input.sevenBits)
        for (char& c : input.text)
            c = char(c & 0x7F);
    return input;
}
