#include "wav_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tape_record.h"
#include "wav_tool.h"
#include "tarnwick_test_support.h"
#include "common/test_support.h"
#include "common/writer_suite.h"

namespace {

using namespace tarnwick_test;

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

// A tape of one header block of length bytes.
std::string TripTape(size_t length)
{
    Bytes data(length);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31);
    Bytes tape;
    AppendHeaderBlock(tape, 1, "TRIP", data);
    return std::string(tape.begin(), tape.end());
}

class WavTrip : public ::testing::Test {
protected:
    void SetUp() override { WriteWholeFile(source, TripTape(100)); }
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

// The test program's outputs in the table every writer of a file the user names is run through.
// A tape recorded from a line whose mean level is removed, as a sound card's is, goes into one
// output opened once for the whole run: a pipe or /dev/stdout takes every block. The program runs
// in this process, as the table's rows that drop to another user may no longer reach the build.
int RunTool(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{"tarnwick-wav"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    std::FILE* quiet = std::fopen("/dev/null", "w");
    const int status = RunTarnwickWav(static_cast<int>(argv.size()), argv.data(), quiet ? quiet : stderr);
    if (quiet)
        std::fclose(quiet);
    return status;
}

std::string PrepareTape(const std::string& folder)
{
    WriteWholeFile(folder + "source.ptp", TripTape(1000));
    return "played.wav";
}

std::string PrepareLine(const std::string& folder)
{
    PrepareTape(folder);
    EXPECT_EQ(RunTool({"play", folder + "source.ptp", folder + "played.wav", "--phase"}), 0);
    WavAudio played;
    EXPECT_TRUE(ReadWav(folder + "played.wav", played));
    WavAudio line;
    line.format = {played.format.rate, 1, SampleType::kS16};
    double sum = 0;
    for (const uint8_t sample : played.frames)
        sum += sample;
    const int mean = played.frames.empty() ? 128 : static_cast<int>(sum / static_cast<double>(played.frames.size()));
    for (const uint8_t sample : played.frames) {
        const int level = (sample - mean) * 200;
        line.frames.push_back(static_cast<uint8_t>(level & 0xFF));
        line.frames.push_back(static_cast<uint8_t>((level >> 8) & 0xFF));
    }
    EXPECT_TRUE(WriteWav(folder + "line.wav", line));
    return "recorded.ptp";
}

INSTANTIATE_TEST_SUITE_P(TarnwickWav, WriterOutput, ::testing::Values(
    WriterCase{.writer = "tarnwick-wav play",
               .prepare = PrepareTape,
               .run = [](const std::string& folder, const std::string& output) {
                   return RunTool({"play", folder + "source.ptp", output});
               },
               .failureStatus = 1},
    WriterCase{.writer = "tarnwick-wav record",
               .prepare = PrepareLine,
               .run = [](const std::string& folder, const std::string& output) {
                   return RunTool({"record", folder + "line.wav", output});
               },
               .failureStatus = 1,
               .kind = WriterCase::Kind::kAppends}));

}  // namespace
