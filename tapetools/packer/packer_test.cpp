/*
 * Tests for pack. A table gives inputs with their exact expected streams; each case is packed from
 * a copy, since pack writes in place. The test checks the stream byte for byte, checks that the
 * two counters add up to the stream length, and checks that unpackStream restores the input.
 * Further tests cover unknown mode bits, input that gains nothing, phrases at the edge of the
 * dictionary, and a large mixed round trip in all four modes.
 */
#include "packer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "stream_reader.h"

namespace zv::tapetools {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeat(uint8_t b, int n) { return Bytes(static_cast<size_t>(n), b); }
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Mode 1..4 maps to mode bit 1, 2, 4 or 8, the form pack expects.
int modeBit(int mode) { return 1 << (mode - 1); }

struct StreamCase {
    const char* name;
    int mode;
    Bytes data;
    Bytes stream;
};

class PackedStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(PackedStream, IsByteExact) {
    const StreamCase& c = GetParam();
    Bytes buf = c.data;
    // Both counters start at -1, so a counter that pack never writes would break the sum check
    // below.
    int dataCount = -1, overheadCount = -1;
    const int n = pack(buf.data(), static_cast<int>(buf.size()), modeBit(c.mode), &dataCount,
                       &overheadCount);
    ASSERT_EQ(n, static_cast<int>(c.stream.size()));
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), c.stream);
    EXPECT_EQ(dataCount + overheadCount, n);
    // Unpacks the expected stream rather than buf, so the table itself is checked against the
    // reader even if pack were to match it by chance.
    EXPECT_EQ(unpackStream(c.stream, c.mode, c.data.size()), c.data);
}

const Bytes kAbc4 = text("ABCABCABCABC");
// A run and a phrase of equal length: the run is taken (3 X against "XXX" further on, and 5 Z
// against the five Z at the end).
const Bytes kTies = cat({repeat(0, 10), text("XXXA"), repeat('Z', 5), text("XXXB"), repeat('Z', 5)});
// Two phrases of 3 ("ABC" at distances 4 and 8): the farther one is taken.
const Bytes kFarthest = cat({repeat(0, 10), text("ABCDABCEABCF")});

// Runs store count minus 3 above C0h (66 gives FFh) or, as 80h items, count minus 67 (100 gives
// 21h, 67 gives 00h, 322 gives FFh). In mode 1, 323 bytes give a 322-byte run taken from the end
// and one literal byte before it. Modes 3 and 4 store the same items mirrored. In the mode 3
// tie-break cases the stream read from its last byte gives literal Y, a run of 3 X, literal QQ, a
// phrase of 4, then the ten zeros.
INSTANTIATE_TEST_SUITE_P(
    Table, PackedStream,
    ::testing::Values(
        StreamCase{"LongRun100", 1, repeat(0, 100), {0x80, 0x21, 0x00}},
        StreamCase{"ShortRun66", 1, repeat(0, 66), {0xFF, 0x00}},
        StreamCase{"LongRun67", 1, repeat(0, 67), {0x80, 0x00, 0x00}},
        StreamCase{"LongRun322", 1, repeat(0, 322), {0x80, 0xFF, 0x00}},
        StreamCase{"Run322ThenLiteral", 1, repeat(0, 323), {0x81, 0x00, 0x80, 0xFF, 0x00}},
        StreamCase{"LongRunMirrored", 3, repeat(0, 100), {0x00, 0x21, 0x80}},
        StreamCase{"Run322ThenLiteralMirrored", 3, repeat(7, 323), {0x07, 0xFF, 0x80, 0x07, 0x81}},
        StreamCase{"RunOfTenBeatsEqualPhrase", 1, cat({repeat(9, 10), text("Q"), repeat(9, 10)}),
                   {0xC7, 0x09, 0x81, 'Q', 0xC7, 0x09}},
        StreamCase{"OverlappingPhraseMode3", 3, kAbc4, {0x03, 0x60, 'A', 'B', 'C', 0x83}},
        StreamCase{"OverlappingPhraseMode4", 4, kAbc4, {0x03, 0x06, 'A', 'B', 'C', 0x83}},
        StreamCase{"OverlappingPhraseMode1", 1, kAbc4, {0x83, 'A', 'B', 'C', 0x60, 0x03}},
        StreamCase{"OverlappingPhraseMode2", 2, kAbc4, {0x83, 'A', 'B', 'C', 0x06, 0x03}},
        StreamCase{"RunWinsTie", 3, kTies,
                   {0x00, 0xC7, 'X', 0xC0, 'A', 0x81, 'Z', 0xC2, 'X', 0xC0, 'B', 0x81, 'Z', 0xC2}},
        StreamCase{"PhraseOfFourBeatsRunOfThree", 3, cat({repeat(0, 10), text("XXXYQQXXXY")}),
                   {0x00, 0xC7, 0x06, 0x10, 'Q', 'Q', 0x82, 'X', 0xC0, 'Y', 0x81}},
        StreamCase{"FarthestPhraseWins", 3, kFarthest,
                   {0x00, 0xC7, 0x08, 0x00, 'D', 0x81, 0x04, 0x00, 'E', 'A', 'B', 'C', 'F', 0x85}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pack, RefusesUnknownModeBit) {
    Bytes buf = repeat(0, 100);
    // Bits 0, 3, 5 and 16 are each refused, and the comparison after the loop shows the buffer was
    // not touched.
    for (int bit : {0, 3, 5, 16}) EXPECT_EQ(pack(buf.data(), 100, bit, nullptr, nullptr), kPackBadMode);
    EXPECT_EQ(buf, repeat(0, 100));
}

TEST(Pack, DataThatGainNothingAreIneffective) {
    std::mt19937 rng(7);
    Bytes noise(200);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    // The inputs are an empty input, one byte, two equal bytes (too short for a run of three) and
    // 200 random bytes. None of them can shrink.
    const Bytes tails[] = {{}, {1}, {1, 1}, noise};
    for (int mode = 1; mode <= 4; ++mode) {
        for (const Bytes& t : tails) {
            Bytes buf = t;
            EXPECT_EQ(pack(buf.data(), static_cast<int>(buf.size()), modeBit(mode), nullptr, nullptr),
                      kPackIneffective) << "mode " << mode << " size " << t.size();
        }
    }
    // 63 bytes that are neither runs nor phrases come first in packing order: the literal run
    // cannot be closed, however well the rest packs.
    Bytes buf = cat({repeat(0, 1000), Bytes(noise.begin(), noise.begin() + 63)});
    // Mode bit 1 packs from the last byte to the first, so the 63 noise bytes at the end are the
    // first ones met.
    EXPECT_EQ(pack(buf.data(), static_cast<int>(buf.size()), 1, nullptr, nullptr), kPackIneffective);
}

TEST(Pack, FarOffsetsStayInsideTheDictionary) {
    // A phrase whose only copy lies exactly dictSize bytes back cannot be used; one byte
    // nearer it can.
    std::mt19937 rng(3);
    for (int mode = 1; mode <= 4; ++mode) {
        const int dict = packModeParams(modeBit(mode))->dictSize;
        for (int gap : {dict - 1, dict}) {
            // gap + 40 random bytes, each forced odd so that none is zero and none joins the zero
            // padding. The first 10 bytes are then copied to position gap, exactly gap bytes after
            // the original.
            Bytes data(static_cast<size_t>(gap + 40));
            for (auto& b : data) b = static_cast<uint8_t>(rng() | 1);
            std::memcpy(&data[static_cast<size_t>(gap)], &data[0], 10);
            // Adding 100 zeros at each end gives both packing directions a run to pay for the
            // literal runs.
            data.insert(data.begin(), 100, 0);
            data.insert(data.end(), 100, 0);
            Bytes buf = data;
            const int n = pack(buf.data(), static_cast<int>(buf.size()), modeBit(mode), nullptr, nullptr);
            if (n < 0) continue;  // the random bytes may not pay for their literal runs
            buf.resize(static_cast<size_t>(n));
            EXPECT_EQ(unpackStream(buf, mode, data.size()), data);
        }
    }
}

TEST(Pack, MixedDataRoundTripInEveryMode) {
    std::mt19937 rng(11);
    Bytes data;
    // Builds about 20000 bytes from three kinds of piece: runs of 3..402 equal bytes, copies of
    // 3..32 bytes from up to 3000 bytes back, and 0..7 random bytes.
    while (data.size() < 20000) {
        switch (rng() % 3) {
            case 0: data.insert(data.end(), 3 + rng() % 400, static_cast<uint8_t>(rng())); break;
            case 1: {
                const size_t len = 3 + rng() % 30;
                if (data.size() > len + 1) {
                    // r is below size − len, so from ≥ len and the copied span from − len + 1 ..
                    // from starts at index 1 or later and lies inside the existing data.
                    const size_t from = data.size() - 1 - rng() % std::min<size_t>(data.size() - len, 3000);
                    for (size_t i = 0; i < len; ++i) data.push_back(data[from - len + 1 + i]);
                }
                break;
            }
            default:
                for (unsigned i = rng() % 8; i > 0; --i) data.push_back(static_cast<uint8_t>(rng()));
        }
    }
    for (int mode = 1; mode <= 4; ++mode) {
        Bytes buf = data;
        int dc = 0, oc = 0;
        const int n = pack(buf.data(), static_cast<int>(buf.size()), modeBit(mode), &dc, &oc);
        ASSERT_GT(n, 0) << "mode " << mode;
        // The result must also be under half the input, not merely a round trip.
        EXPECT_LT(n, static_cast<int>(data.size()) / 2);
        EXPECT_EQ(dc + oc, n);
        buf.resize(static_cast<size_t>(n));
        EXPECT_EQ(unpackStream(buf, mode, data.size()), data) << "mode " << mode;
    }
}

}  // namespace
}  // namespace zv::tapetools
