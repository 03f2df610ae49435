/*
 * Tests the tape record helpers against exact expected bytes. The cases cover the header record
 * with its count and preamble, header byte round trips, checksums, the 16-bit record limit and
 * tape names made from file names.
 */
#include "tape_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(HeaderRecord, LaysOutCountPreambleAndHeader)
{
    Bytes out;
    AppendHeaderRecord(out, MakePtpHeader(0x12, '>', 0x2401, 0x0102, "PROG"));
    Bytes want = {63, 0};
    want.insert(want.end(), 16, 0xFF);
    want.insert(want.end(), 16, 0x00);
    want.insert(want.end(), 16, 0x55);
    // Start 2401h and length 0102h appear low byte first, and the name is padded to eight
    // characters.
    const Bytes header = {0x12, '>', 0x01, 0x24, 0x02, 0x01, 'P', 'R', 'O', 'G', ' ', ' ', ' ', ' '};
    want.insert(want.end(), header.begin(), header.end());
    unsigned sum = 0;
    for (uint8_t b : header)
        sum += b;
    // The last byte is the sum of the 14 header bytes modulo 256.
    want.push_back(static_cast<uint8_t>(sum));
    EXPECT_EQ(out, want);
}

TEST(DefaultTapeName, TakesTheFileNameCutThenItsExtension)
{
    EXPECT_EQ(DefaultTapeName("games/space.scr", 8), "space");
    EXPECT_EQ(DefaultTapeName("c:\\pmd\\prog.bin", 8), "prog");
    // The name is cut to eight before the extension is sought, so only the last dot of the cut
    // text counts.
    EXPECT_EQ(DefaultTapeName("x.bin.ptp", 8), "x.bin");   // cut to "x.bin.pt" first
    EXPECT_EQ(DefaultTapeName("verylongname.bin", 8), "verylong");
    EXPECT_EQ(DefaultTapeName("verylongname.bin", 10), "verylongna");
    EXPECT_EQ(DefaultTapeName("d.dir/noext", 8), "noext");
    EXPECT_EQ(DefaultTapeName("d/.bin", 8), ".bin");     // nothing before the extension: it stays
    // Leading blanks do not count as a name before the dot, so this extension stays too.
    EXPECT_EQ(DefaultTapeName("d/  .bin", 8), "  .bin");
}

// A name made from a file's name holds only what the header editor takes, so that it reads back
// in the tape windows as it was written.
TEST(DefaultTapeName, MakesEachCharacterNoTapeNameHoldsOneUnderscore)
{
    EXPECT_EQ(DefaultTapeName("hry/\xc5\xbe" "aba.bin", 8), "_aba");
    // Each two-byte character becomes one underscore, so eight of them fill the name and ".bin" is
    // cut off before any dot is found.
    EXPECT_EQ(DefaultTapeName("\xc4\x8d\xc5\xa5\xc5\xa1\xc5\xbe\xc3\xa1\xc3\xa9\xc3\xad\xc3\xb3.bin", 8), "________");
    EXPECT_EQ(DefaultTapeName("a\xff\tb.bin", 8), "a__b");   // a stray byte and a control character
    const std::string euro = DefaultTapeName("\xe2\x82\xac.scr", 8);
    // Only checks that every byte of the result is printable.
    EXPECT_TRUE(std::all_of(euro.begin(), euro.end(), [](char c) { return IsTapeNameCharacter(static_cast<unsigned char>(c)); }));
}

TEST(HeaderRecord, NameIsCutToEightCharacters)
{
    const PtpHeader header = MakePtpHeader(0, '?', 0, 0, "ABCDEFGHIJ");
    EXPECT_EQ(std::string(header.name, header.name + kPtpNameLength), "ABCDEFGH");
}

TEST(HeaderRecord, BytesRoundTrip)
{
    // Bytes 2–3 and 4–5 are read little-endian, so 34h 12h gives start 1234h.
    const uint8_t bytes[kPtpHeaderLength] = {5, 'X', 0x34, 0x12, 0x78, 0x56, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x99};
    PtpHeader header;
    header.FromBytes(bytes);
    EXPECT_EQ(header.start, 0x1234);
    EXPECT_EQ(header.length, 0x5678);
    uint8_t back[kPtpHeaderLength];
    header.ToBytes(back);
    EXPECT_EQ(Bytes(back, back + kPtpHeaderLength), Bytes(bytes, bytes + kPtpHeaderLength));
}

TEST(CalcChecksum, SumsAndComparesWithTheFollowingByte)
{
    // 00h, 3Fh, 00h, 00h, FFh, 00h, "A" and seven spaces add up to 025Fh.
    uint8_t header[15] = {0x00, 0x3F, 0x00, 0x00, 0xFF, 0x00, 'A', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x5F};
    uint8_t sum = 0;
    EXPECT_TRUE(CalcChecksum(header, 14, &sum));
    EXPECT_EQ(sum, 0x5F);
    // A stored checksum one higher than the sum no longer matches.
    header[14] = 0x60;
    EXPECT_FALSE(CalcChecksum(header, 14, nullptr));
}

TEST(PtpRecord, CountThenBytesAndRefusesWhatSixteenBitsCannotCount)
{
    Bytes out;
    const uint8_t data[3] = {7, 8, 9};
    ASSERT_TRUE(AppendPtpRecord(out, data, 3));
    EXPECT_EQ(out, (Bytes{3, 0, 7, 8, 9}));

    const Bytes big(0x10000, 0xAA);
    Bytes longest;
    // 0xFFFF is the largest count: the count bytes FFh FFh plus 65535 data bytes make 0x10001
    // bytes.
    ASSERT_TRUE(AppendPtpRecord(longest, big.data(), 0xFFFF));
    EXPECT_EQ(longest.size(), 0x10001u);
    EXPECT_EQ(longest[0], 0xFF);
    EXPECT_EQ(longest[1], 0xFF);

    Bytes refused;
    // One byte more is refused, and nothing is written.
    EXPECT_FALSE(AppendPtpRecord(refused, big.data(), big.size()));
    EXPECT_TRUE(refused.empty());
}

}  // namespace
