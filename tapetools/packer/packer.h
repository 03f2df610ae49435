#pragma once
// LZ77 packer with run-length items, writing the packed stream that the 8080 and Z80 unpack
// routines read in place on the target machine.
//
// Stream items, in the unpacker's reading order (first byte tells the kind):
//   81h..BFh  literal run   n = byte - 80h literal bytes follow (1..63)
//   C0h..FFh  short run     one byte b, repeated (byte - C0h) + 3 times (3..66)
//   80h       long run      count k, byte b: b repeated k + 67 times (67..322)
//   00h..7Fh  phrase        offset low byte follows; copy of earlier unpacked data
// Modes 1 and 2 pack from the last byte to the first and are unpacked forwards; modes 3 and 4
// pack from the first byte to the last and are unpacked backwards (the stream is then read
// from its last byte to its first, so every item is stored mirrored).
//
// The screen packer writes the same stream for a picture of video RAM: 256 lines of 64 bytes,
// of which the first 48 are shown. It packs the shown bytes of a range of lines, keeps every
// item inside one line and counts phrase distances in video RAM bytes, so that a routine can
// unpack straight into video RAM, skipping the hidden bytes of each line.
#include <cstdint>

namespace zv::tapetools {

// How a mode lays out phrases: dictionary size, phrase lengths and where the length and the
// high offset bits sit in a phrase's first byte.
struct PackModeParams {
    int dictSize;
    int phraseMin;
    int phraseMax;
    int phraseShift;
    int phraseMask;
    int offsetShift;
    int offsetMask;
};

constexpr int kPackBadMode = -5;
constexpr int kPackScreenBadMode = -4;
constexpr int kPackIneffective = -16;

constexpr int kScreenBytes = 16384;
constexpr int kScreenLines = 256;
constexpr int kScreenLineBytes = 64;
constexpr int kScreenShownBytes = 48;

// Mode bit 1, 2, 4 or 8 -> mode number 1..4; 0 for any other value.
int packModeNumber(int modeBit);

// The parameters of a mode bit, or nullptr for an unknown bit.
const PackModeParams* packModeParams(int modeBit);

// The phrase's first byte for a length and an offset under the given parameters.
uint8_t phraseFirstByte(const PackModeParams& params, int length, int offset);

// Packs data[0 .. length-1] in place. On success the stream stands in data[0 .. result-1]
// for every mode. The buffer is overwritten also on failure, so callers pass a copy.
// Returns the packed length, kPackBadMode or kPackIneffective (the stream would overtake
// source bytes not yet read, which is also what lets the routines unpack in place).
// The counters, when given, receive the literal bytes plus run bytes and the control bytes.
int pack(uint8_t* data, int length, int modeBit, int* dataCount, int* overheadCount);

// Packs the shown bytes of lines firstLine..lastLine (0..255, first <= last) of a 16384-byte
// picture into a 16384-byte target: the stream's 16-bit little-endian length, then the stream.
// The picture is only read. Returns the bytes written (stream length + 2), kPackScreenBadMode
// or kPackIneffective (the target would overflow, which a 16384-byte target never does).
// No literal run holds more than 48 bytes, no run is longer than 48 (so there are no long
// runs), and among phrases of equal length the nearest wins.
int packScreen(uint8_t* target, const uint8_t* source, int firstLine, int lastLine, int modeBit);

}  // namespace zv::tapetools
