#include "wav_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tape_record.h"
#include "common/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(WavFile, ReadsWhatItWrites)
{
    TempDir dir;
    for (const StreamFormat& format :
         {StreamFormat{43200, 1, SampleType::kU8}, StreamFormat{48000, 2, SampleType::kS16},
          StreamFormat{44100, 1, SampleType::kF32}}) {
        WavAudio audio;
        audio.format = format;
        for (int i = 0; i < 10 * format.BytesPerFrame(); ++i)
            audio.frames.push_back(static_cast<uint8_t>(i * 7));
        ASSERT_TRUE(WriteWav(dir / "a.wav", audio));
        WavAudio read;
        ASSERT_TRUE(ReadWav(dir / "a.wav", read));
        EXPECT_EQ(read.format, format);
        EXPECT_EQ(read.frames, audio.frames);
    }
    WriteWholeFile(dir / "not.wav", "RIFF....WAVEjunk");
    WavAudio read;
    EXPECT_FALSE(ReadWav(dir / "not.wav", read));
    EXPECT_FALSE(ReadWav(dir / "missing.wav", read));
}

class WavTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        Bytes tape;
        AppendHeaderRecord(tape, MakePtpHeader(1, '?', 0x2401, 99, "TRIP"));
        Bytes body(100);
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<uint8_t>(i * 31);
        body.push_back(ByteSum(body.data(), body.size()));
        AppendPtpRecord(tape, body.data(), body.size());
        WriteWholeFile(source, std::string(tape.begin(), tape.end()));
    }
    static int Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

    TempDir dir;
    std::string source = dir / "source.ptp";
    std::string tool = ZV_TARNWICK_WAV;
};

// The player's signal runs straight into the recorder when the line removes the mean level,
// as a sound card does; an 8-bit loop that keeps it never crosses the recorder's middle.
TEST_F(WavTrip, ThroughSox)
{
    if (Run("sox --version") != 0)
        GTEST_SKIP() << "sox is not installed";
    ASSERT_EQ(Run(tool + " play " + source + " " + dir / "played.wav" + " --phase"), 0);
    ASSERT_EQ(Run("sox " + dir / "played.wav" + " -r 44100 -b 16 -c 2 " + dir / "line.wav" + " highpass 10 speed 1.03"), 0);
    ASSERT_EQ(Run(tool + " record " + dir / "line.wav" + " " + dir / "recorded.ptp"), 0);
    EXPECT_EQ(ReadWholeFile(dir / "recorded.ptp"), ReadWholeFile(source));
}

TEST_F(WavTrip, RecordingWithoutABlockWritesNothingAndFails)
{
    WavAudio silence;
    silence.format = {44100, 1, SampleType::kU8};
    silence.frames.assign(44100, 0x80);
    const std::string wav = dir / "silence.wav";
    ASSERT_TRUE(WriteWav(wav, silence));
    const std::string command = tool + " record " + wav + " " + dir / "out.ptp" + " 2>" + dir / "err.txt";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.ptp"));
    EXPECT_EQ(ReadWholeFile(dir / "err.txt"), "no block found in " + wav + "\n");
}

TEST_F(WavTrip, RefusesWhatItCannotUse)
{
    EXPECT_NE(Run(tool + " play " + dir / "missing.ptp" + " " + dir / "out.wav"), 0);
    EXPECT_NE(Run(tool + " record " + source + " " + dir / "out.ptp"), 0);
    EXPECT_NE(Run(tool + " fly"), 0);
}

}  // namespace
