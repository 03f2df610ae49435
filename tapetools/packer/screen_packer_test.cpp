/*
 * Tests for packScreen. Tables check exact streams for runs and literal runs. Further tests check
 * the nearest-phrase rule, the size of pictures with nothing to pack, that only the range's shown
 * bytes are read, and the refusal of bad modes. A last test checks that unpackScreenStream
 * restores every range in every mode without touching other bytes.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "packer.h"
#include "screen_support.h"
#include "stream_reader.h"

namespace zv::tapetools {
namespace {

using Bytes = std::vector<uint8_t>;

int modeBit(int mode) { return 1 << (mode - 1); }

size_t at(int line, int offset) { return static_cast<size_t>(line * kScreenLineBytes + offset); }

// Packs and returns the target's bytes written (length field and stream).
Bytes packLines(const Bytes& picture, int first, int last, int mode) {
    // The target is prefilled with AAh. Every range has at least one line, so more than the 2
    // length bytes must come back.
    Bytes target(kScreenBytes, 0xAA);
    const int n = packScreen(target.data(), picture.data(), first, last, modeBit(mode));
    EXPECT_GT(n, 2);
    if (n <= 2) return {};
    target.resize(static_cast<size_t>(n));
    // The first two bytes hold the stream length, n − 2, little-endian.
    EXPECT_EQ(target[0] | (target[1] << 8), n - 2);
    return target;
}

Bytes streamOf(const Bytes& packed) { return Bytes(packed.begin() + 2, packed.end()); }

// Lines whose shown bytes hold neither a run nor a three-byte sequence seen anywhere before,
// so that nothing but literal runs can be found.
Bytes literalPicture(unsigned seed) {
    std::mt19937 rng(seed);
    Bytes picture(kScreenBytes, 0);
    // Holds each accepted three-byte sequence as a 24-bit key. From offset 2 on, a byte is redrawn
    // until the sequence it ends is new to the whole picture. Sequences that span two lines are
    // not checked.
    std::set<unsigned> seen;
    for (int line = 0; line < kScreenLines; ++line) {
        for (int o = 0; o < kScreenShownBytes; ++o) {
            for (;;) {
                const uint8_t b = static_cast<uint8_t>(rng());
                if (o >= 2) {
                    const unsigned key = (picture[at(line, o - 2)] << 16) | (picture[at(line, o - 1)] << 8) | b;
                    if (seen.count(key)) continue;
                    seen.insert(key);
                }
                picture[at(line, o)] = b;
                break;
            }
        }
    }
    return picture;
}

struct ScreenStreamCase {
    const char* name;
    int mode;
    int first, last;
    Bytes picture;
    Bytes stream;
};

class ScreenStream : public ::testing::TestWithParam<ScreenStreamCase> {};

TEST_P(ScreenStream, IsByteExact) {
    const ScreenStreamCase& c = GetParam();
    const Bytes packed = packLines(c.picture, c.first, c.last, c.mode);
    EXPECT_EQ(streamOf(packed), c.stream);
    Bytes out(kScreenBytes, 0);
    unpackScreenStream(streamOf(packed), c.mode, c.first, c.last, out);
    // Only the range's shown bytes are compared; the picture's other bytes are 99h filler.
    for (int line = c.first; line <= c.last; ++line)
        for (int o = 0; o < kScreenShownBytes; ++o) EXPECT_EQ(out[at(line, o)], c.picture[at(line, o)]);
}

Bytes picture(std::initializer_list<std::pair<int, Bytes>> lines) {
    Bytes p(kScreenBytes, 0x99);
    for (const auto& [line, bytes] : lines) std::copy(bytes.begin(), bytes.end(), p.begin() + static_cast<long>(at(line, 0)));
    return p;
}

Bytes ascending(uint8_t from) {
    Bytes b(kScreenShownBytes);
    for (int i = 0; i < kScreenShownBytes; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(from + i);
    return b;
}

Bytes with(Bytes b, int offset, uint8_t value) {
    b[static_cast<size_t>(offset)] = value;
    return b;
}

Bytes cat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

const Bytes kLine48(kScreenShownBytes, 7);

INSTANTIATE_TEST_SUITE_P(
    Table, ScreenStream,
    ::testing::Values(
        // A line of 48 equal bytes is one run, and two such lines two runs.
        ScreenStreamCase{"RunOf48Mode1", 1, 5, 5, picture({{5, kLine48}}), {0xED, 0x07}},
        ScreenStreamCase{"RunOf48Mode3", 3, 5, 5, picture({{5, kLine48}}), {0x07, 0xED}},
        ScreenStreamCase{"RunsStopAtTheLineMode2", 2, 0, 1, picture({{0, kLine48}, {1, kLine48}}),
                         {0xED, 0x07, 0xED, 0x07}},
        ScreenStreamCase{"RunsStopAtTheLineMode4", 4, 0, 1, picture({{0, kLine48}, {1, kLine48}}),
                         {0x07, 0xED, 0x07, 0xED}},
        // A full literal run.
        ScreenStreamCase{"FullLiteralRunMode1", 1, 0, 0, picture({{0, ascending(10)}}), cat({0xB0}, ascending(10))},
        ScreenStreamCase{"FullLiteralRunMode4", 4, 255, 255, picture({{255, ascending(10)}}), cat(ascending(10), {0xB0})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackScreen, EqualPhrasesAtDistances64And128ChooseTheNearer) {
    // Mode 1, packing line 2 down to line 0: lines 0 and 1 equal line 2 except at offset 43.
    const Bytes line = ascending(100);
    const Bytes p1 = picture({{0, with(line, 43, 0xEE)}, {1, with(line, 43, 0xEE)}, {2, line}});
    // The phrase sits at the end of the mode 1 stream and, mirrored, at the start of the mode 3
    // stream; its offset low byte 40h is the 64-byte distance.
    const Bytes s1 = streamOf(packLines(p1, 0, 2, 1));
    ASSERT_GE(s1.size(), 2u);
    EXPECT_EQ(Bytes(s1.end() - 2, s1.end()), (Bytes{0x10, 0x40}));  // length 4, distance 64
    // Mode 3, packing line 0 up to line 2: lines 1 and 2 equal line 0 except at offset 4.
    const Bytes p3 = picture({{0, line}, {1, with(line, 4, 0xEE)}, {2, with(line, 4, 0xEE)}});
    const Bytes s3 = streamOf(packLines(p3, 0, 2, 3));
    ASSERT_GE(s3.size(), 2u);
    EXPECT_EQ(Bytes(s3.begin(), s3.begin() + 2), (Bytes{0x40, 0x10}));
    // Mode 2 keeps the length in the low bits: distance 64 and length 4 give 01h.
    const Bytes s2 = streamOf(packLines(p1, 0, 2, 2));
    EXPECT_EQ(Bytes(s2.end() - 2, s2.end()), (Bytes{0x01, 0x40}));
}

TEST(PackScreen, AllLiteralLinesTakeFortyNineBytesEach) {
    const Bytes p = literalPicture(1);
    for (int mode = 1; mode <= 4; ++mode) {
        for (const auto& [first, last] : {std::pair{0, 0}, std::pair{7, 8}, std::pair{100, 139}, std::pair{0, 255}}) {
            Bytes target(kScreenBytes);
            const int n = last - first + 1;
            EXPECT_EQ(packScreen(target.data(), p.data(), first, last, modeBit(mode)), n * 49 + 2)
                << "mode " << mode << " lines " << first << "-" << last;
        }
    }
}

TEST(PackScreen, ReadsOnlyTheShownBytesOfItsLines) {
    const Bytes base = screenPicture(3);
    for (int mode = 1; mode <= 4; ++mode) {
        const Bytes want = packLines(base, 10, 10, mode);
        std::mt19937 rng(static_cast<unsigned>(mode));
        for (int trial = 0; trial < 3; ++trial) {
            Bytes other(kScreenBytes);
            for (auto& b : other) b = static_cast<uint8_t>(rng());
            std::copy(base.begin() + 640, base.begin() + 688, other.begin() + 640);
            const Bytes before = other;
            EXPECT_EQ(packLines(other, 10, 10, mode), want) << "mode " << mode;
            EXPECT_EQ(other, before);
        }
    }
}

TEST(PackScreen, RefusesUnknownModeBits) {
    const Bytes p(kScreenBytes, 0);
    for (int bit : {0, 3, 5, 16}) {
        Bytes target(kScreenBytes, 0xAA);
        EXPECT_EQ(packScreen(target.data(), p.data(), 0, 255, bit), kPackScreenBadMode);
        // A refused mode writes nothing, not even the length field.
        EXPECT_EQ(target, Bytes(kScreenBytes, 0xAA));
    }
}

// Every stream unpacks, line by line, to the range's shown bytes, and no item reaches into
// another line or the hidden bytes (the reader checks each item).
TEST(PackScreen, UnpacksToTheShownBytesOfTheRangeInEveryMode) {
    const std::pair<int, int> ranges[] = {{0, 0}, {10, 10}, {255, 255}, {37, 200}, {0, 255}};
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const Bytes p = screenPicture(seed);
        for (int mode = 1; mode <= 4; ++mode) {
            for (const auto& [first, last] : ranges) {
                const Bytes packed = packLines(p, first, last, mode);
                // 5Ah marks bytes that no item writes. Every hidden byte and every line outside
                // the range must still hold it after unpacking.
                Bytes out(kScreenBytes, 0x5A);
                unpackScreenStream(streamOf(packed), mode, first, last, out);
                for (size_t i = 0; i < out.size(); ++i) {
                    const int line = static_cast<int>(i / kScreenLineBytes);
                    const bool shown = line >= first && line <= last && i % kScreenLineBytes < kScreenShownBytes;
                    ASSERT_EQ(out[i], shown ? p[i] : 0x5A)
                        << "seed " << seed << " mode " << mode << " lines " << first << "-" << last << " at " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace zv::tapetools
