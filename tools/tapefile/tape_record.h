#pragma once
// The records of a PMD 85 tape as PTP files hold them: each record is a 16-bit little-endian
// count followed by that many bytes. A header record (count 63) holds the tape preamble and the
// 15-byte header; the record after it is the body: the data bytes and their 8-bit sum.
// A PMD file holds the same bytes without the counts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 16 x FFh, 16 x 00h, 16 x 55h: a header is recognised only by this exact run.
constexpr int kTapePreambleRun = 16;
constexpr int kTapePreambleLength = 3 * kTapePreambleRun;
constexpr int kPtpHeaderLength = 15;
constexpr int kHeaderRecordLength = kTapePreambleLength + kPtpHeaderLength;   // 63
constexpr int kPtpNameLength = 8;
// Longest record a 16-bit count can announce.
constexpr size_t kPtpMaxRecordLength = 0xFFFF;

// The 15 bytes that follow the preamble.
struct PtpHeader {
    uint8_t number = 0;      // file number
    uint8_t type = 0;        // type character; '>' marks a tokenised BASIC program
    uint16_t start = 0;      // load address
    uint16_t length = 0;     // data bytes in the body minus one
    uint8_t name[kPtpNameLength] = {};
    uint8_t checksum = 0;    // 8-bit sum of the 14 bytes before it

    void ToBytes(uint8_t out[kPtpHeaderLength]) const;
    void FromBytes(const uint8_t in[kPtpHeaderLength]);
};

// A character a header's name holds: printable ASCII, one byte each. The tape windows show a
// name's other bytes as Windows-1250 characters, so no other character could be read back as
// typed.
constexpr bool IsTapeNameCharacter(char32_t c) { return c >= 0x20 && c <= 0x7E; }

// A tape name made from a file name, as the tape tools and the header editor offer one: the part
// after the last "/" or "\", cut to maxLength characters, then at its last "."; a character a
// tape name may not hold (IsTapeNameCharacter), as UTF-8 or a stray byte, is one "_". A name
// made so holds only what the header editor takes, so that it reads back as it was written.
std::string DefaultTapeName(std::string_view fileName, size_t maxLength);

// The 8-bit sum of the n bytes, stored in *sum when sum is given; true when it equals
// bytes[n], the byte right after them, which must be readable.
bool CalcChecksum(const uint8_t* bytes, size_t n, uint8_t* sum);

// The 8-bit sum alone, reading exactly n bytes.
uint8_t ByteSum(const uint8_t* bytes, size_t n);

bool IsTapePreamble(const uint8_t* bytes);

// A header with the given fields, the name cut or padded with spaces to 8 characters and the
// checksum computed.
PtpHeader MakePtpHeader(uint8_t number, uint8_t type, uint16_t start, uint16_t length,
                        std::string_view name);

// Appends the 63 bytes of a header as tape carries them: preamble and header.
void AppendHeaderBytes(std::vector<uint8_t>& out, const PtpHeader& header);

// Appends one PTP record: the count, then the bytes. False, with nothing appended, when the
// count would not fit in 16 bits.
bool AppendPtpRecord(std::vector<uint8_t>& out, const uint8_t* bytes, size_t n);

// Appends the header record: count 63, preamble, header.
void AppendHeaderRecord(std::vector<uint8_t>& out, const PtpHeader& header);
