#pragma once
// ZX Spectrum TAP output: each block is a 16-bit little-endian length, a flag byte (00h for a
// header, FFh for data), the bytes and the XOR of the flag and all the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::tapetools {

constexpr int kTapHeaderLength = 17;
constexpr int kTapNameLength = 10;
// A block's length field counts flag, data and checksum in 16 bits.
constexpr size_t kTapMaxDataLength = 0xFFFF - 2;

// The 17 bytes of a tape header: type, name padded with spaces, data length, two parameters.
struct TapHeader {
    uint8_t type = 0;   // 0 program, 3 code
    std::string name;
    uint16_t dataLength = 0;
    uint16_t param1 = 0;
    uint16_t param2 = 0;
};

// What the BASIC loader sets and loads.
struct BasicLoaderSettings {
    int border = 0;
    int paper = 0;
    int ink = 7;
    int clearAddress = 24575;
    int runAddress = 32768;
    bool headerPoke = false;   // line 40: stop printing tape headers while loading
    bool d80 = false;          // LOAD *"name" CODE
};

uint8_t calculateXorChecksum(uint8_t flag, const uint8_t* data, size_t n);

// Appends one block; kTapeBlockTooLong (ptp_code.h) when the data do not fit its length field.
int appendTapBlock(std::vector<uint8_t>& out, uint8_t flag, const uint8_t* data, size_t n);
int appendTapHeader(std::vector<uint8_t>& out, const TapHeader& header);

// Copies one template line (line number, length field, body up to and including ENTER 0Dh),
// putting the next of `numbers` for each '#', the first number for each '@' and the next of
// the zero-terminated `texts` for each '$', numbers in decimal; stores the line length.
// Returns the bytes written.
int expandBasicLine(std::vector<uint8_t>& out, const uint8_t* line, const int* numbers, const char* texts);

// The tokenised loader program: lines 10, 20, 30, [40], 50, 60.
std::vector<uint8_t> constructBasicLoader(const BasicLoaderSettings& settings, std::string_view name);

// Loader header block and its data block.
int constructTapLoader(std::vector<uint8_t>& out, const BasicLoaderSettings& settings, std::string_view name);

// Code header block (start address, unpacked length) and the code data block;
// kTapeBlockTooLong when the code or the unpacked length do not fit the 16-bit fields.
int constructTapCode(std::vector<uint8_t>& out, std::string_view name, uint16_t start,
                     int sourceLength, const uint8_t* code, size_t n);

}  // namespace zv::tapetools
