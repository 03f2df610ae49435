/*
 * Checks FrameConverter on unsigned 8-bit square waves: equal formats copy bytes unchanged, levels
 * and channels map to exact values, a rate change up and back down keeps each zero crossing within
 * a sample and a half of its expected place, and converting in odd-sized pieces gives exactly the
 * bytes of one whole conversion.
 */
#include "frame_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr StreamFormat kU8Mono43200{43200, 1, SampleType::kU8};
constexpr StreamFormat kU8Mono36000{36000, 1, SampleType::kU8};
constexpr StreamFormat kS16Stereo48000{48000, 2, SampleType::kS16};

// n samples of a square wave of half-periods of half samples
Bytes Square(size_t n, int half, uint8_t high = 0xDA, uint8_t low = 0x26)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (i / static_cast<size_t>(half)) % 2 ? low : high;
    return b;
}

std::vector<int16_t> Samples16(const Bytes& bytes)
{
    std::vector<int16_t> s(bytes.size() / 2);
    // Reads the samples in host byte order, as PutFrame wrote them.
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// The sample indices at which the sign (around 80h) changes
std::vector<size_t> Crossings(const Bytes& u8)
{
    std::vector<size_t> at;
    for (size_t i = 1; i < u8.size(); ++i) {
        // A crossing is the index of the first sample on the other side of 80h from its
        // predecessor.
        if ((u8[i] >= 0x80) != (u8[i - 1] >= 0x80))
            at.push_back(i);
    }
    return at;
}

TEST(FrameConverter, SameFormatCopies)
{
    FrameConverter same(kU8Mono43200, kU8Mono43200);
    EXPECT_TRUE(same.IsIdentity());
    const Bytes in = Square(100, 18);
    Bytes out;
    // Mono 8-bit frames are one byte each, so 100 frames are the 100 input bytes.
    EXPECT_EQ(same.Convert(in.data(), in.size(), out), 100u);
    EXPECT_EQ(out, in);
}

TEST(FrameConverter, MapsLevelsAndChannels)
{
    FrameConverter up(StreamFormat{48000, 1, SampleType::kU8}, kS16Stereo48000);
    const Bytes in{0xDA, 0x80, 0x00, 0xFF};
    Bytes out;
    ASSERT_EQ(up.Convert(in.data(), in.size(), out), 4u);
    // 0xDA is 90 / 128 = 0.703125, times 32768 gives 23040; 0x00 is -1, giving -32768; 0xFF is 127
    // / 128, giving 32512; each value is written to both channels.
    EXPECT_EQ(Samples16(out), (std::vector<int16_t>{23040, 23040, 0, 0, -32768, -32768, 32512, 32512}));

    FrameConverter down(kS16Stereo48000, StreamFormat{48000, 1, SampleType::kU8});
    const std::vector<int16_t> stereo{23040, 23040, 1000, -1000, -32768, -32768};
    Bytes stereoBytes(stereo.size() * 2);
    std::memcpy(stereoBytes.data(), stereo.data(), stereoBytes.size());
    ASSERT_EQ(down.Convert(stereoBytes.data(), 3, out), 3u);
    // 23040 maps back to 90 + 128 = 0xDA; 1000 and -1000 average to 0, that is 0x80; -32768 gives
    // 0.
    EXPECT_EQ(out, (Bytes{0xDA, 0x80, 0x00})) << "both channels become their mean";

    FrameConverter toFloat(StreamFormat{48000, 1, SampleType::kU8}, StreamFormat{48000, 1, SampleType::kF32});
    ASSERT_EQ(toFloat.Convert(in.data(), 2, out), 2u);
    float f[2];
    std::memcpy(f, out.data(), sizeof f);
    EXPECT_FLOAT_EQ(f[0], 90.0f / 128);
    EXPECT_FLOAT_EQ(f[1], 0.0f);
}

// A tape signal through a device that plays 48000 Hz 16-bit stereo and back at the
// recording rate: its edges stay where they were, within a sample.
TEST(FrameConverter, RateChangesKeepTheEdges)
{
    // One second of input, with a crossing every 18 samples.
    const Bytes in = Square(43200, 18);
    FrameConverter out(kU8Mono43200, kS16Stereo48000);
    Bytes device;
    const size_t frames = out.Convert(in.data(), in.size(), device);
    // A step of 43200 / 48000 = 0.9 turns 43200 frames into about 48000.
    EXPECT_NEAR(static_cast<double>(frames), 48000.0, 2.0);

    // Returns at 36000 Hz rather than 43200, so the 18-sample half-periods become 18 × 36000 /
    // 43200 = 15 samples and crossing i should fall near (i + 1) × 15.
    FrameConverter back(kS16Stereo48000, kU8Mono36000);
    Bytes recorded;
    const size_t samples = back.Convert(device.data(), frames, recorded);
    EXPECT_NEAR(static_cast<double>(samples), 36000.0, 2.0);
    const std::vector<size_t> edges = Crossings(recorded);
    // Both conversions must keep every crossing: none lost or added.
    ASSERT_EQ(edges.size(), Crossings(in).size());
    for (size_t i = 0; i < edges.size(); ++i)
        ASSERT_NEAR(static_cast<double>(edges[i]), (i + 1) * 15.0, 1.5) << i;
}

TEST(FrameConverter, AStreamCutIntoPiecesConvertsAsOne)
{
    const Bytes in = Square(10000, 18);
    FrameConverter whole(kU8Mono43200, kU8Mono36000);
    Bytes expected;
    whole.Convert(in.data(), in.size(), expected);

    FrameConverter pieces(kU8Mono43200, kU8Mono36000);
    Bytes joined, part;
    // 777 does not divide 10000, so the pieces end with one of 676 frames and the carried state is
    // exercised at every boundary.
    for (size_t at = 0; at < in.size(); at += 777) {
        const size_t n = std::min<size_t>(777, in.size() - at);
        const size_t got = pieces.Convert(in.data() + at, n, part);
        // The bound must hold for each piece on its own, including the frame carried over from the
        // previous piece.
        EXPECT_LE(got, pieces.MaxOutputFrames(n));
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, expected);
}

}  // namespace
