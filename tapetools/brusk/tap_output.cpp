/*
 * Builds ZX Spectrum TAP images for a tokenised BASIC loader and for a code block. The template
 * lines hold placeholders, and expandBasicLine fills them with decimal numbers and texts before it
 * sets each line's length field. constructTapLoader and constructTapCode each append a header
 * block with flag 00h and then a data block with flag FFh. appendTapBlock frames and checksums
 * both blocks. A length error comes back as a nonzero code, and then no data block is appended.
 */
#include "tap_output.h"

#include <cstring>

#include "ptp_code.h"

namespace zv::tapetools {

namespace {

// ZX Spectrum BASIC tokens.
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kRem = 0xEA, kBorder = 0xE7, kPaper = 0xDA, kInk = 0xD9, kVal = 0xB0,
                  kClear = 0xFD, kPoke = 0xF4, kCode = 0xAF, kLoad = 0xEF, kRandomize = 0xF9,
                  kUsr = 0xC0;
constexpr int kAutostartLine = 10;

// Numbers are written as VAL "digits", so no hidden five-byte number form is needed.
const uint8_t kLine10[] = {0, 10, 0, 0, kRem, 'L', 'o', 'a', 'd', 'e', 'r', ' ', 'b', 'y', ' ', '$', ' ', 'v', '#', '.', '#', kEnter};
const uint8_t kLine20[] = {0, 20, 0, 0, kBorder, kVal, '"', '#', '"', ':', kPaper, kVal, '"', '#', '"', ':', kInk, kVal, '"', '#', '"', kEnter};
const uint8_t kLine30[] = {0, 30, 0, 0, kClear, kVal, '"', '#', '"', kEnter};
const uint8_t kLine40[] = {0, 40, 0, 0, kPoke, kVal, '"', '2', '3', '7', '3', '9', '"', ',', kCode, '"', 'o', '"', kEnter};
const uint8_t kLine50[] = {0, 50, 0, 0, kLoad, '"', '$', '"', kCode, kEnter};
// The '$' takes the tape name that is passed in. This form differs from kLine50 only by the '*'
// after LOAD.
const uint8_t kLine50D80[] = {0, 50, 0, 0, kLoad, '*', '"', '$', '"', kCode, kEnter};
// The '#' takes the run address.
const uint8_t kLine60[] = {0, 60, 0, 0, kRandomize, kUsr, kVal, '"', '#', '"', kEnter};

constexpr const char* kProgramName = "Brusk";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 4;

// Writes the value little-endian: 1234h becomes 34h, 12h.
void putWord(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

// Because the stored byte is this XOR, the XOR of the flag, the data and the checksum together is
// zero. For example, flag FFh with data {01h, 02h} gives FCh.
uint8_t calculateXorChecksum(uint8_t flag, const uint8_t* data, size_t n) {
    uint8_t x = flag;
    for (size_t i = 0; i < n; ++i) x ^= data[i];
    return x;
}

int appendTapBlock(std::vector<uint8_t>& out, uint8_t flag, const uint8_t* data, size_t n) {
    // Returns before anything is appended, so `out` is unchanged on failure.
    if (n > kTapMaxDataLength) return kTapeBlockTooLong;
    // The length field also counts the flag and the checksum, so 4 data bytes give 06h 00h.
    putWord(out, static_cast<unsigned>(n + 2));
    out.push_back(flag);
    out.insert(out.end(), data, data + n);
    out.push_back(calculateXorChecksum(flag, data, n));
    return 0;
}

int appendTapHeader(std::vector<uint8_t>& out, const TapHeader& h) {
    std::vector<uint8_t> bytes;
    bytes.push_back(h.type);
    for (int i = 0; i < kTapNameLength; ++i)
        bytes.push_back(i < static_cast<int>(h.name.size()) ? static_cast<uint8_t>(h.name[i]) : ' ');
    putWord(bytes, h.dataLength);
    putWord(bytes, h.param1);
    putWord(bytes, h.param2);
    return appendTapBlock(out, 0x00, bytes.data(), bytes.size());
}

// The template must contain an ENTER byte, since scanning stops only after copying one. Bytes that
// come from numbers or texts are never scanned, so a '#' inside a text is not expanded again.
int expandBasicLine(std::vector<uint8_t>& out, const uint8_t* line, const int* numbers, const char* texts) {
    const size_t begin = out.size();
    const int* next = numbers;
    out.insert(out.end(), line, line + 4);  // line number (big-endian) and length field
    for (const uint8_t* p = line + 4;; ++p) {
        if (*p == '#' || *p == '@') {
            // '#' moves on through `numbers`, while '@' always reads numbers[0] without moving on.
            // For this reason `numbers` may be null only when the template has neither
            // placeholder.
            const int value = (*p == '#') ? *next++ : numbers[0];
            const std::string digits = std::to_string(value);
            out.insert(out.end(), digits.begin(), digits.end());
        } else if (*p == '$') {
            const size_t n = std::strlen(texts);
            out.insert(out.end(), texts, texts + n);
            // Moves past the terminator to the next text, so `texts` holds zero-terminated strings
            // placed one after another.
            texts += n + 1;
        } else {
            out.push_back(*p);
            if (*p == kEnter) break;
        }
    }
    const size_t written = out.size() - begin;
    // The stored length leaves out the 4-byte prefix but counts the ENTER: a line of 15 bytes
    // stores 11.
    out[begin + 2] = static_cast<uint8_t>((written - 4) & 0xFF);
    out[begin + 3] = static_cast<uint8_t>((written - 4) >> 8);
    return static_cast<int>(written);
}

std::vector<uint8_t> constructBasicLoader(const BasicLoaderSettings& s, std::string_view name) {
    std::vector<uint8_t> program;
    const std::string programName = std::string(kProgramName) + '\0';
    const int version[] = {kVersionMajor, kVersionMinor};
    expandBasicLine(program, kLine10, version, programName.c_str());
    const int colours[] = {s.border, s.paper, s.ink};
    expandBasicLine(program, kLine20, colours, "");
    // A single setting serves as a one-element number list for the one '#'.
    expandBasicLine(program, kLine30, &s.clearAddress, "");
    if (s.headerPoke) expandBasicLine(program, kLine40, nullptr, "");
    const std::string tapeName(name);
    // The tape name is copied into a std::string so that the '$' expansion gets a zero-terminated
    // text.
    expandBasicLine(program, s.d80 ? kLine50D80 : kLine50, nullptr, tapeName.c_str());
    expandBasicLine(program, kLine60, &s.runAddress, "");
    return program;
}

int constructTapLoader(std::vector<uint8_t>& out, const BasicLoaderSettings& settings, std::string_view name) {
    const std::vector<uint8_t> program = constructBasicLoader(settings, name);
    TapHeader h;
    h.type = 0;
    h.name = std::string(name);
    h.dataLength = static_cast<uint16_t>(program.size());
    h.param1 = kAutostartLine;
    // A param2 equal to the program length puts the variables area right after the program, so the
    // loader carries no variables.
    h.param2 = static_cast<uint16_t>(program.size());
    // The data block is appended only after the header block has succeeded.
    if (const int rc = appendTapHeader(out, h); rc != 0) return rc;
    return appendTapBlock(out, 0xFF, program.data(), program.size());
}

int constructTapCode(std::vector<uint8_t>& out, std::string_view name, uint16_t start,
                     int sourceLength, const uint8_t* code, size_t n) {
    // Every check comes before any append, so a refused call leaves `out` untouched. A
    // `sourceLength` of 65536 is refused even when the code itself is small.
    if (n > kTapMaxDataLength || sourceLength < 0 || sourceLength > 0xFFFF) return kTapeBlockTooLong;
    TapHeader h;
    // Type 3 is code: param1 holds the start address and param2 holds the unpacked length.
    h.type = 3;
    h.name = std::string(name);
    h.dataLength = static_cast<uint16_t>(n);
    h.param1 = start;
    h.param2 = static_cast<uint16_t>(sourceLength);
    if (const int rc = appendTapHeader(out, h); rc != 0) return rc;
    return appendTapBlock(out, 0xFF, code, n);
}

}  // namespace zv::tapetools
