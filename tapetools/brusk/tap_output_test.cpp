/*
 * Tests the TAP writers by parsing their bytes back instead of comparing whole images. readTap
 * splits an image into blocks and checks each length field, each checksum and that nothing is left
 * over. readBasic does the same for BASIC lines, checking each line number, length field and
 * closing ENTER. The loader tests compare every line body byte by byte against the settings. The
 * code-block tests check the header fields and the refusal of lengths that do not fit 16 bits,
 * with `out` left empty after a refusal.
 */
#include "tap_output.h"

#include <gtest/gtest.h>

#include "ptp_code.h"

namespace zv::tapetools {
namespace {

using Bytes = std::vector<uint8_t>;

// One parsed block: the flag byte and the data without the checksum.
struct Block {
    uint8_t flag;
    Bytes data;
};

// Splits a TAP image into blocks, checking each block's length and XOR checksum.
std::vector<Block> readTap(const Bytes& tap) {
    std::vector<Block> blocks;
    size_t i = 0;
    while (i + 2 <= tap.size()) {
        // The length field is little-endian and counts the flag, the data and the checksum.
        const size_t len = tap[i] | (tap[i + 1] << 8);
        EXPECT_GE(len, 2u);
        EXPECT_LE(i + 2 + len, tap.size());
        // Data starts after the flag at i+3 and stops before the checksum at i+2+len-1, so it
        // holds len-2 bytes.
        Block b{tap[i + 2], Bytes(tap.begin() + static_cast<long>(i) + 3, tap.begin() + static_cast<long>(i + 1 + len))};
        uint8_t x = 0;
        // The XOR runs over the flag, the data and the checksum, so a correct block gives zero.
        for (size_t k = 0; k < len; ++k) x ^= tap[i + 2 + k];
        EXPECT_EQ(x, 0) << "checksum of block " << blocks.size();
        blocks.push_back(b);
        i += 2 + len;
    }
    // Fails when stray bytes remain that are too few to make a block.
    EXPECT_EQ(i, tap.size());
    return blocks;
}

// The loader's lines as (number, body without ENTER), checking each length field.
std::vector<std::pair<int, Bytes>> readBasic(const Bytes& p) {
    std::vector<std::pair<int, Bytes>> lines;
    size_t i = 0;
    while (i + 4 <= p.size()) {
        // The line number is big-endian while the length field is little-endian.
        const int number = (p[i] << 8) | p[i + 1];
        const size_t len = p[i + 2] | (p[i + 3] << 8);
        EXPECT_LE(i + 4 + len, p.size());
        EXPECT_EQ(p[i + 4 + len - 1], 0x0D);
        // The body leaves out the 4-byte prefix and the closing ENTER.
        lines.emplace_back(number, Bytes(p.begin() + static_cast<long>(i) + 4, p.begin() + static_cast<long>(i + 4 + len - 1)));
        i += 4 + len;
    }
    EXPECT_EQ(i, p.size());
    return lines;
}

// Lets byte lists mix token values and character literals; each int is cut to 8 bits.
Bytes bytes(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
    return b;
}
Bytes withText(Bytes b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

TEST(TapLoader, LinesAndHeaderFollowTheSettings) {
    BasicLoaderSettings s;
    s.border = 1;
    s.paper = 7;
    s.ink = 0;
    s.clearAddress = 24575;
    s.runAddress = 32768;
    Bytes tap;
    ASSERT_EQ(constructTapLoader(tap, s, "GAME"), 0);
    const auto blocks = readTap(tap);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].flag, 0x00);
    ASSERT_EQ(blocks[0].data.size(), 17u);
    const Bytes& h = blocks[0].data;
    EXPECT_EQ(h[0], 0);
    // "GAME" is padded with spaces to the 10-byte name field.
    EXPECT_EQ(std::string(h.begin() + 1, h.begin() + 11), "GAME      ");
    const size_t programLength = blocks[1].data.size();
    EXPECT_EQ(h[11] | (h[12] << 8), static_cast<int>(programLength));
    EXPECT_EQ(h[13] | (h[14] << 8), 10);  // starts itself at line 10
    // Both the data length and param2 equal the program block's size.
    EXPECT_EQ(h[15] | (h[16] << 8), static_cast<int>(programLength));
    EXPECT_EQ(blocks[1].flag, 0xFF);

    const auto lines = readBasic(blocks[1].data);
    ASSERT_EQ(lines.size(), 5u);  // no line 40 without the header POKE
    EXPECT_EQ(lines[0].first, 10);
    EXPECT_EQ(lines[0].second, withText(bytes({0xEA}), "Loader by Brusk v1.4"));
    EXPECT_EQ(lines[1].first, 20);
    EXPECT_EQ(lines[1].second, bytes({0xE7, 0xB0, '"', '1', '"', ':', 0xDA, 0xB0, '"', '7', '"', ':', 0xD9, 0xB0, '"', '0', '"'}));
    EXPECT_EQ(lines[2].first, 30);
    EXPECT_EQ(lines[2].second, bytes({0xFD, 0xB0, '"', '2', '4', '5', '7', '5', '"'}));
    EXPECT_EQ(lines[3].first, 50);
    EXPECT_EQ(lines[3].second, bytes({0xEF, '"', 'G', 'A', 'M', 'E', '"', 0xAF}));
    EXPECT_EQ(lines[4].first, 60);
    EXPECT_EQ(lines[4].second, bytes({0xF9, 0xC0, 0xB0, '"', '3', '2', '7', '6', '8', '"'}));
}

TEST(TapLoader, HeaderPokeAndD80Syntax) {
    BasicLoaderSettings s;
    s.headerPoke = true;
    s.d80 = true;
    const auto lines = readBasic(constructBasicLoader(s, "X"));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3].first, 40);
    EXPECT_EQ(lines[3].second, bytes({0xF4, 0xB0, '"', '2', '3', '7', '3', '9', '"', ',', 0xAF, '"', 'o', '"'}));
    EXPECT_EQ(lines[4].first, 50);
    EXPECT_EQ(lines[4].second, bytes({0xEF, '*', '"', 'X', '"', 0xAF}));
}

// A name of exactly 10 characters is stored whole. The data length (4) and param2 (5000) are
// checked apart, since the code block and the unpacked length are separate values.
TEST(TapCode, HeaderCarriesStartAndUnpackedLength) {
    const Bytes code = {1, 2, 3, 0x80};
    Bytes tap;
    ASSERT_EQ(constructTapCode(tap, "LONGNAME12", 0x8000, 5000, code.data(), code.size()), 0);
    const auto blocks = readTap(tap);
    ASSERT_EQ(blocks.size(), 2u);
    const Bytes& h = blocks[0].data;
    EXPECT_EQ(h[0], 3);
    EXPECT_EQ(std::string(h.begin() + 1, h.begin() + 11), "LONGNAME12");
    EXPECT_EQ(h[11] | (h[12] << 8), 4);
    EXPECT_EQ(h[13] | (h[14] << 8), 0x8000);
    EXPECT_EQ(h[15] | (h[16] << 8), 5000);
    EXPECT_EQ(blocks[1].data, code);
    // The last byte of the image is the data block's checksum.
    EXPECT_EQ(tap[tap.size() - 1], calculateXorChecksum(0xFF, code.data(), code.size()));
}

TEST(TapCode, RefusesLengthsTheBlockCannotHold) {
    const Bytes big(kTapMaxDataLength + 1, 0);
    Bytes tap;
    EXPECT_EQ(constructTapCode(tap, "X", 0, 100, big.data(), big.size()), kTapeBlockTooLong);
    // 65536 is one past the 16-bit param2 range, so it is refused even with only 10 code bytes.
    EXPECT_EQ(constructTapCode(tap, "X", 0, 65536, big.data(), 10), kTapeBlockTooLong);
    // Neither refused call appended anything.
    EXPECT_TRUE(tap.empty());
    // The largest data length together with the largest unpacked length is accepted.
    EXPECT_EQ(constructTapCode(tap, "X", 0, 65535, big.data(), kTapMaxDataLength), 0);
}

TEST(ExpandBasicLine, FillsNumbersFirstNumberAndTexts) {
    // The AAh after ENTER is never copied, since expansion stops at the first ENTER.
    const uint8_t line[] = {0, 99, 0, 0, '#', '@', '#', '$', '$', 0x0D, 0xAA};
    const int numbers[] = {12, 345};
    Bytes out;
    // '#' gives "12", '@' repeats numbers[0] as "12", the next '#' gives "345", and the two '$'
    // give "ab" and "c". Together with ENTER that makes 4 + 11 = 15 bytes, and 11 is stored as the
    // length.
    EXPECT_EQ(expandBasicLine(out, line, numbers, "ab\0c"), 4 + 2 + 2 + 3 + 3 + 1);
    EXPECT_EQ(out, withText(bytes({0, 99, 11, 0}), "1212345abc\r"));
}

}  // namespace
}  // namespace zv::tapetools
