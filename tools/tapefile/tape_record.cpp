/*
 * Converts PMD 85 tape headers to and from their 15 bytes, computes and checks 8-bit sums, and
 * appends preambles, headers and PTP records to a byte vector. MakePtpHeader derives the checksum
 * from the bytes ToBytes lays out, so the stored sum matches that layout. DefaultTapeName builds a
 * tape name from a file path.
 */
#include "tape_record.h"

#include <cstring>

#include "common/text_encoding.h"

namespace {

// Low byte first: 1234h appends 34h, then 12h.
void PutWord(std::vector<uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

// Number at 0 and type at 1, then start and length little-endian at 2–5, the eight name bytes at
// 6–13 and the checksum at 14.
void PtpHeader::ToBytes(uint8_t out[kPtpHeaderLength]) const
{
    out[0] = number;
    out[1] = type;
    out[2] = static_cast<uint8_t>(start & 0xFF);
    out[3] = static_cast<uint8_t>(start >> 8);
    out[4] = static_cast<uint8_t>(length & 0xFF);
    out[5] = static_cast<uint8_t>(length >> 8);
    std::memcpy(out + 6, name, kPtpNameLength);
    out[14] = checksum;
}

void PtpHeader::FromBytes(const uint8_t in[kPtpHeaderLength])
{
    number = in[0];
    type = in[1];
    start = static_cast<uint16_t>(in[2] | (in[3] << 8));
    length = static_cast<uint16_t>(in[4] | (in[5] << 8));
    std::memcpy(name, in + 6, kPtpNameLength);
    checksum = in[14];
}

uint8_t ByteSum(const uint8_t* bytes, size_t n)
{
    // Summing in unsigned and keeping the low byte gives the sum modulo 256.
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

bool CalcChecksum(const uint8_t* bytes, size_t n, uint8_t* sum)
{
    const uint8_t value = ByteSum(bytes, n);
    if (sum)
        *sum = value;
    // Reads one byte past the n summed.
    return value == bytes[n];
}

bool IsTapePreamble(const uint8_t* bytes)
{
    for (int i = 0; i < kTapePreambleLength; ++i) {
        // Bytes 0–15 must be FFh, 16–31 must be 00h and 32–47 must be 55h.
        const uint8_t want = i < kTapePreambleRun ? 0xFF : i < 2 * kTapePreambleRun ? 0x00 : 0x55;
        if (bytes[i] != want)
            return false;
    }
    return true;
}

PtpHeader MakePtpHeader(uint8_t number, uint8_t type, uint16_t start, uint16_t length,
                        std::string_view name)
{
    PtpHeader header;
    header.number = number;
    header.type = type;
    header.start = start;
    header.length = length;
    for (int i = 0; i < kPtpNameLength; ++i)
        header.name[i] = i < static_cast<int>(name.size()) ? static_cast<uint8_t>(name[i]) : ' ';
    uint8_t bytes[kPtpHeaderLength];
    header.ToBytes(bytes);
    // The sum covers bytes 0–13 and leaves out the checksum byte itself.
    header.checksum = ByteSum(bytes, kPtpHeaderLength - 1);
    return header;
}

void AppendHeaderBytes(std::vector<uint8_t>& out, const PtpHeader& header)
{
    // 48 preamble bytes and then the 15 header bytes, with no count in front.
    out.insert(out.end(), kTapePreambleRun, 0xFF);
    out.insert(out.end(), kTapePreambleRun, 0x00);
    out.insert(out.end(), kTapePreambleRun, 0x55);
    uint8_t bytes[kPtpHeaderLength];
    header.ToBytes(bytes);
    out.insert(out.end(), bytes, bytes + kPtpHeaderLength);
}

bool AppendPtpRecord(std::vector<uint8_t>& out, const uint8_t* bytes, size_t n)
{
    // The check comes before anything is appended, so a refused record leaves out unchanged; n of
    // 0 appends only the count bytes 00h 00h.
    if (n > kPtpMaxRecordLength)
        return false;
    PutWord(out, static_cast<unsigned>(n));
    if (n > 0)
        out.insert(out.end(), bytes, bytes + n);
    return true;
}

void AppendHeaderRecord(std::vector<uint8_t>& out, const PtpHeader& header)
{
    PutWord(out, kHeaderRecordLength);
    AppendHeaderBytes(out, header);
}

std::string DefaultTapeName(std::string_view fileName, size_t maxLength)
{
    const size_t slash = fileName.find_last_of("/\\");
    const std::string_view base = fileName.substr(slash == std::string_view::npos ? 0 : slash + 1);
    // A name typed by the user is refused where it holds a character no name takes; one made from
    // the file name cannot be refused, so each such character counts as one and becomes "_".
    std::string name;
    // The limit counts output characters, and each code point read adds exactly one, however many
    // bytes it took.
    for (size_t pos = 0; pos < base.size() && name.size() < maxLength;) {
        const char32_t c = NextCodePoint(base, pos);
        name += IsTapeNameCharacter(c) ? static_cast<char>(c) : '_';
    }
    // The extension goes, unless nothing but blanks stands before it (".bin"): a name is never
    // made empty.
    const size_t dot = name.find_last_of('.');
    // The dot and what follows go only when a non-blank character comes before it: "  .bin" stays,
    // and "x.bin.pt" becomes "x.bin".
    if (dot != std::string::npos && name.find_first_not_of(' ') < dot)
        name.resize(dot);
    return name;
}
