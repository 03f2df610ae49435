#pragma once
// The disassembly of a list of areas as 8080 assembler text, area after area in list order.
//
// Label mode writes source for an assembler: each line starts with a label field, jump and
// call targets and 16-bit operands become labels "L" + four hexadecimal digits, numbers are in
// assembler form (0FFH) in the hexadecimal radix. Address mode writes a listing: each line
// starts with its address, numbers are plain, and an optional column of the bytes in
// hexadecimal stands before the statement. Addresses on the lines and in label definitions are
// running addresses (memory address + the area's offset, modulo 10000h); operands are written
// as they stand in memory. A label is defined only where an instruction or a data area starts.
//
// Lines end with CR LF; an empty line follows each area and each jump, return or PCHL.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "disass_areas.h"

// A copy of the 64 KB the processor sees, read as the memory map reads: FFh outside 0..FFFFh,
// a word's high byte at (address + 1) AND FFFFh.
class MemoryImage {
public:
    MemoryImage() { bytes_.fill(0xFF); }

    std::array<uint8_t, 0x10000>& Bytes() { return bytes_; }
    uint8_t Byte(int address) const { return address >= 0 && address <= 0xFFFF ? bytes_[size_t(address)] : 0xFF; }
    uint16_t Word(int address) const { return uint16_t(Byte(address) | Byte((address + 1) & 0xFFFF) << 8); }

private:
    std::array<uint8_t, 0x10000> bytes_;
};

struct DisassOptions {
    bool labels = true;      // label mode; false: address mode
    bool hexDump = false;    // address mode: the column of the bytes
    bool decimal = false;    // decimal numbers in place of hexadecimal ones
    bool upperCase = false;  // mnemonics and directives in upper case
    bool zilog = false;      // Zilog Z80 mnemonics in place of Intel 8080 ones
};

// Takes the text a piece at a time, in order; false when it could not, which ends the writing.
using DisassemblySink = std::function<bool(std::string_view piece)>;

// The text handed to sink as it is made, in pieces of about kDisassemblyPiece bytes, so that a
// long disassembly is never held whole. False when the sink refused a piece.
constexpr size_t kDisassemblyPiece = 64 * 1024;
bool WriteDisassembly(const std::vector<DisassArea>& areas, const MemoryImage& memory, const DisassOptions& options,
                      const DisassemblySink& sink);

// The whole text at once.
std::string DisassemblyText(const std::vector<DisassArea>& areas, const MemoryImage& memory,
                            const DisassOptions& options);
