#pragma once
// Memory-wide tools of the debugger: reading the eight byte groups of a dump line or a find
// pattern, copying and filling ranges. Every address is taken modulo 64 KB, so a range that runs
// past FFFFh goes on at 0000h; writes go through the map, so ROM and unmapped areas stay as they
// are.

#include <array>
#include <cstdint>
#include <string_view>

class ChipMemory;

// The eight byte groups of a dump line or pattern field: "062 255 000 ..." in decimal,
// "#3E #FF #00 ..." in hexadecimal, blanks between groups optional. Groups are read as long as
// they stand there (up to three decimal or two hexadecimal digits each); count is how many were
// read, so a value above 255 (three decimal digits) is kept for the caller to refuse.
struct ByteGroups {
    int count = 0;
    std::array<int, 8> values{};

    bool Complete() const { return count == 8; }
    // The first group above 255, or -1.
    int FirstTooLarge() const;
};
ByteGroups ScanByteGroups(std::string_view text, bool decimal);

// The character at which a group starts in its field: after the "#" in hexadecimal.
inline int GroupColumn(int group, bool decimal) { return 4 * group + (decimal ? 0 : 1); }

// Copies the bytes from..end (inclusive; nothing when end < from) to the range starting at to.
// The direction follows the distance from source to destination modulo 64 KB, so an overlapping
// destination never overwrites a source byte before it was read, across FFFFh as well.
void CopyRange(ChipMemory& memory, int from, int end, int to);
// Writes value at every address from..end (inclusive).
void FillRange(ChipMemory& memory, int from, int end, uint8_t value);
