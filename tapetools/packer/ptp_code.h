#pragma once
// PTP tape records for the PMD 85: each record is a 16-bit little-endian count and that many
// bytes. A header record (count 63) holds the tape preamble and the 15-byte header; the
// record after it is the body: the data bytes and their 8-bit sum.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zv::tapetools {

// Refused: the data do not fit the 16-bit fields of a record (or there are none).
constexpr int kTapeBlockTooLong = -22;

// Longest body a PTP data record can carry: its count (data + checksum) is 16 bits.
constexpr size_t kPtpMaxBodyLength = 0xFFFE;

// 8-bit sum of n bytes (the tape-file library's sum).
uint8_t calculateChecksum(const uint8_t* data, size_t n);

// Appends one header record and its body record for `length` data bytes: the given start
// address, name (cut or padded with spaces to 8 characters), type and file number.
// Returns 0, or kTapeBlockTooLong when length is 0 or above kPtpMaxBodyLength; nothing is
// appended then.
int constructCode(std::vector<uint8_t>& out, uint16_t start, std::string_view name,
                  const uint8_t* data, size_t length, uint8_t type = '?', uint8_t number = 0);

}  // namespace zv::tapetools
