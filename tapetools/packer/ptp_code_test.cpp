/*
 * Checks constructCode's byte layout (preamble, header fields, name padding and cutting, body and
 * sums), the header sum, and the lengths it refuses.
 */
#include "ptp_code.h"

#include <gtest/gtest.h>

namespace zv::tapetools {
namespace {

TEST(ConstructCode, WritesHeaderRecordAndBodyRecord) {
    const std::vector<uint8_t> data = {0x10, 0x20, 0xF0};
    std::vector<uint8_t> out = {0xAA};  // appends after what is there
    ASSERT_EQ(constructCode(out, 0x9000, "GAME", data.data(), data.size()), 0);
    // One existing byte, then a 2-byte count, the 63-byte header record, a 2-byte count, and 3
    // data bytes plus their sum.
    ASSERT_EQ(out.size(), 1u + 2 + 63 + 2 + 4);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 63);
    EXPECT_EQ(out[2], 0);
    // The preamble at offsets 3..50: 16 bytes of FFh, 16 bytes of 00h, then 16 bytes of 55h.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[3 + i], 0xFF);
        EXPECT_EQ(out[19 + i], 0x00);
        EXPECT_EQ(out[35 + i], 0x55);
    }
    // The 15 header bytes at 51..65: number 0, type '?', start 9000h little-endian, length − 1 =
    // 2, "GAME" padded with spaces, and a final byte that is the sum of the first 14.
    const std::vector<uint8_t> header(out.begin() + 51, out.begin() + 66);
    const std::vector<uint8_t> want = {0, '?', 0x00, 0x90, 0x02, 0x00, 'G', 'A', 'M', 'E',
                                       ' ', ' ', ' ', ' ', 0};
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end() - 1),
              std::vector<uint8_t>(want.begin(), want.end() - 1));
    EXPECT_EQ(header.back(), calculateChecksum(header.data(), 14));
    EXPECT_EQ(out[66], 4);
    EXPECT_EQ(out[67], 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 68, out.end()),
              (std::vector<uint8_t>{0x10, 0x20, 0xF0, 0x20}));
}

TEST(ConstructCode, HeaderChecksumIsTheSumOfFourteenBytes) {
    const uint8_t header[14] = {0x00, 0x3F, 0x00, 0x00, 0xFF, 0x00, 'A', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // 3Fh + FFh + 41h + seven spaces (E0h) = 25Fh, and the low byte is 5Fh.
    EXPECT_EQ(calculateChecksum(header, 14), 0x5F);
}

TEST(ConstructCode, LongNamesAreCutToEightCharacters) {
    const uint8_t data[1] = {1};
    std::vector<uint8_t> out;
    ASSERT_EQ(constructCode(out, 0, "ABCDEFGHIJ", data, 1), 0);
    // With out empty the header starts at 50, so the name field is 56..63.
    EXPECT_EQ(std::string(out.begin() + 56, out.begin() + 64), "ABCDEFGH");
}

TEST(ConstructCode, RefusesLengthsTheRecordsCannotHold) {
    std::vector<uint8_t> big(0x10000, 0);
    // The rejected lengths are zero, one past the maximum, and 10000h.
    for (size_t length : {size_t{0}, kPtpMaxBodyLength + 1, big.size()}) {
        std::vector<uint8_t> out;
        EXPECT_EQ(constructCode(out, 0, "X", big.data(), length), kTapeBlockTooLong) << length;
        EXPECT_TRUE(out.empty());
    }
    std::vector<uint8_t> out;
    ASSERT_EQ(constructCode(out, 0, "X", big.data(), kPtpMaxBodyLength), 0);
    // The body count at 65..66 is FFFEh + 1 = FFFFh. The header's length field at 54..55 is FFFEh
    // − 1 = FFFDh.
    EXPECT_EQ(out[65] | (out[66] << 8), 0xFFFF);
    EXPECT_EQ(out[54] | (out[55] << 8), 0xFFFD);
}

}  // namespace
}  // namespace zv::tapetools
