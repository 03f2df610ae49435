#include "SoundDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "TestAudioOutput.h"
#include "common/test_support.h"
#include "common/writer_suite.h"

namespace {

constexpr int kFull[6] = {100, 100, 100, 100, 100, 100};

struct Driver {
    TestAudioOutput* out;
    std::unique_ptr<SoundDriver> driver;
};

Driver MakeDriver(int sources, std::span<const int> volumes = kFull, bool failOpen = false)
{
    auto out = std::make_unique<TestAudioOutput>(failOpen);
    TestAudioOutput* raw = out.get();
    return {raw, std::make_unique<SoundDriver>(std::move(out), 3, sources, volumes)};
}

// Mixes until the ring holds all 50 chunks and the stream has started.
void FillRing(SoundDriver& d)
{
    for (int i = 0; i < SoundDriver::kRingChunks; ++i)
        ASSERT_FALSE(d.MixChunk());
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
}  // namespace

// --- step signals -----------------------------------------------------------------------------

struct LevelEvent {
    int source;
    bool level;
    int clock;
};
struct Segment {
    int fromFrame;   // the mixed value from this frame to the next segment
    int left;        // in units of one source's gain (all sources share a gain here)
};
struct StepCase {
    const char* name;
    std::vector<LevelEvent> first;    // events of the first tick
    std::vector<LevelEvent> second;   // events of the second tick
    std::vector<Segment> chunk1, chunk2;
};

class StepMixing : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepMixing, GivesTheExpectedSamples)
{
    const StepCase& c = GetParam();
    auto [out, d] = MakeDriver(2);
    const int gain = d->Gain(0);
    ASSERT_EQ(gain, 16383);

    for (const auto& e : c.first)
        d->SetSourceLevel(e.source, e.level, e.clock);
    ASSERT_FALSE(d->MixChunk());
    for (const auto& e : c.second)
        d->SetSourceLevel(e.source, e.level, e.clock);
    ASSERT_FALSE(d->MixChunk());
    for (int i = 2; i < SoundDriver::kRingChunks; ++i)
        ASSERT_FALSE(d->MixChunk());
    ASSERT_EQ(out->Starts(), 1);

    std::vector<int16_t> got = out->Pull(2 * SoundDriver::kChunkFrames);
    auto check = [&](const std::vector<Segment>& segs, int base) {
        for (size_t s = 0; s < segs.size(); ++s) {
            int end = s + 1 < segs.size() ? segs[s + 1].fromFrame : SoundDriver::kChunkFrames;
            for (int f = segs[s].fromFrame; f < end; ++f) {
                int16_t want = int16_t(segs[s].left * gain);
                ASSERT_EQ(got[2 * (base + f)], want) << "frame " << base + f;
                ASSERT_EQ(got[2 * (base + f) + 1], want) << "frame " << base + f;
            }
        }
    };
    check(c.chunk1, 0);
    check(c.chunk2, SoundDriver::kChunkFrames);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StepMixing,
    ::testing::Values(
        StepCase{"RiseMidTick", {{0, true, 2048}}, {}, {{0, 0}, {44, 1}}, {{0, 1}}},
        StepCase{"PulseWithinTick", {{0, true, 1024}, {0, false, 3072}}, {}, {{0, 0}, {22, 1}, {66, 0}}, {{0, 0}}},
        // 88 x 46 / 4096 = 0: both changes fall in frame 0, the last one stays
        StepCase{"TwoChangesInOneFrame", {{0, true, 0}, {0, false, 46}}, {}, {{0, 0}}, {{0, 0}}},
        StepCase{"RepeatedLevelWritesNothing", {{0, true, 0}, {0, true, 2048}}, {}, {{0, 1}}, {{0, 1}}},
        StepCase{"SourcesAdd", {{0, true, 0}, {1, true, 2048}}, {{0, false, 0}}, {{0, 1}, {44, 2}}, {{0, 1}}},
        // a slice that overshoots the tick: the level starts the next chunk instead of being lost
        StepCase{"ChangePastTickEnd", {{0, true, 4100}}, {}, {{0, 0}}, {{0, 1}}},
        StepCase{"NegativeClockIgnored", {{0, true, -100}}, {}, {{0, 0}}, {{0, 0}}},
        StepCase{"UnknownSourceIgnored", {{2, true, 0}, {-1, true, 0}}, {}, {{0, 0}}, {{0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoundDriver, MutedSourceStillFollowsLevelsAsSilence)
{
    auto [out, d] = MakeDriver(2);
    d->SetSourceLevel(0, true, 0);
    d->Mute();
    EXPECT_EQ(d->Gain(0), 0);
    d->SetSourceLevel(0, false, 1024);   // hold becomes 0
    d->SetSourceLevel(0, true, 2048);    // 0 again: nothing to write
    d->Unmute();
    EXPECT_EQ(d->Gain(0), 16383);
    FillRing(*d);
    std::vector<int16_t> got = out->Pull(SoundDriver::kChunkFrames * 2);
    EXPECT_EQ(got[0], 16383);
    EXPECT_EQ(got[2 * 22], 0);
    EXPECT_EQ(got[2 * 87], 0);
    // the next chunk holds 0 until the level changes at full gain again
    EXPECT_EQ(got[2 * 88], 0);
}

struct VolumeCase {
    int sources;
    int percent;
    int16_t gain;
};
class Volumes : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(Volumes, AllSourcesTogetherStayWithin16Bits)
{
    const auto& c = GetParam();
    int v[6] = {c.percent, c.percent, c.percent, c.percent, c.percent, c.percent};
    auto [out, d] = MakeDriver(c.sources, v);
    for (int i = 0; i < c.sources; ++i)
        EXPECT_EQ(d->Gain(i), c.gain);
    EXPECT_LE(int(c.gain) * c.sources, 32767);
}

INSTANTIATE_TEST_SUITE_P(Table, Volumes,
                         ::testing::Values(VolumeCase{2, 100, 16383}, VolumeCase{3, 100, 10922},
                                           VolumeCase{6, 100, 5461}, VolumeCase{3, 50, 5461},
                                           VolumeCase{2, 0, 0}, VolumeCase{6, 90, 4915},
                                           // outside 0-100 the percentage is held to its range
                                           VolumeCase{2, 150, 16383}, VolumeCase{3, -5, 0}));

// --- generator --------------------------------------------------------------------------------

struct ConstantGenerator {
    int16_t left, right;
    int calls = 0;
    void Generate(int16_t* frames, int count)
    {
        ++calls;
        for (int i = 0; i < count; ++i) {
            frames[2 * i] = left;
            frames[2 * i + 1] = right;
        }
    }
};

TEST(SoundDriver, GeneratorFillsSourceTwoBoundedByItsGain)
{
    int v[6] = {100, 100, 60, 100, 100, 100};
    auto [out, d] = MakeDriver(3, v);
    const int g = d->Gain(2);
    ConstantGenerator gen{16384, -16384};
    d->SetGeneratorCallback(SoundDriver::Generator::Bind<&ConstantGenerator::Generate>(&gen));
    // a level change on source 2 is overwritten by the generator
    d->SetSourceLevel(2, true, 0);
    FillRing(*d);
    EXPECT_EQ(gen.calls, SoundDriver::kRingChunks);
    std::vector<int16_t> got = out->Pull(SoundDriver::kChunkFrames);
    EXPECT_EQ(got[0], g);
    EXPECT_EQ(got[1], -g);
    EXPECT_EQ(got[2 * 87 + 1], -g);

    SoundDriver::Generator old = d->SetGeneratorCallback({});
    EXPECT_EQ(old, SoundDriver::Generator::Bind<&ConstantGenerator::Generate>(&gen));
}

// --- pacing and output ------------------------------------------------------------------------

TEST(SoundDriver, FullRingPacesTheEmulationUntilTheStreamDrainsIt)
{
    auto [out, d] = MakeDriver(2);
    // silence while the stream waits for the ring to fill
    std::vector<int16_t> early = out->Pull(10);
    EXPECT_EQ(early, std::vector<int16_t>(20, 0));

    FillRing(*d);
    EXPECT_EQ(out->Starts(), 1);
    EXPECT_TRUE(out->IsActive());
    EXPECT_TRUE(d->MixChunk());
    EXPECT_TRUE(d->MixChunk());

    out->Pull(AudioOutput::kFramesPerBuffer);   // ten chunks played
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(d->MixChunk()) << i;
    EXPECT_TRUE(d->MixChunk());
}

TEST(SoundDriver, PauseStopsTheStreamUntilTheRingFillsAgain)
{
    auto [out, d] = MakeDriver(2);
    FillRing(*d);
    out->Pull(SoundDriver::kRingFrames);   // everything played
    d->Pause();
    EXPECT_TRUE(out->IsStopped());
    for (int i = 0; i < SoundDriver::kRingChunks - 1; ++i)
        EXPECT_FALSE(d->MixChunk());
    EXPECT_TRUE(out->IsStopped());
    EXPECT_FALSE(d->MixChunk());
    EXPECT_EQ(out->Starts(), 2);
    d->Pause();
    d->Resume();
    EXPECT_TRUE(out->IsActive());
}

TEST(SoundDriver, StalledStreamStopsPacingInsteadOfFreezing)
{
    auto [out, d] = MakeDriver(2);
    FillRing(*d);
    for (int i = 0; i < SoundDriver::kStallTicks; ++i)
        ASSERT_TRUE(d->MixChunk()) << i;
    // nothing drained for that long: the emulation goes on and the newest audio is kept
    d->SetSourceLevel(0, true, 0);
    EXPECT_FALSE(d->MixChunk());
    EXPECT_FALSE(d->MixChunk());
    std::vector<int16_t> all = out->Pull(SoundDriver::kRingFrames);
    EXPECT_EQ(all[2 * (SoundDriver::kRingFrames - 1)], d->Gain(0));
    // once the stream drains again it paces again
    EXPECT_FALSE(d->MixChunk());
    for (int i = 1; i < SoundDriver::kRingChunks; ++i)
        ASSERT_FALSE(d->MixChunk());
    EXPECT_TRUE(d->MixChunk());
}

TEST(SoundDriver, OutputBeyondTheRingRepeatsTheLastFrame)
{
    auto [out, d] = MakeDriver(2);
    d->SetSourceLevel(1, true, 0);
    FillRing(*d);
    std::vector<int16_t> got = out->Pull(SoundDriver::kRingFrames + 100);
    const int16_t g = d->Gain(1);
    for (int f = 0; f < SoundDriver::kRingFrames + 100; ++f)
        ASSERT_EQ(got[2 * f], g) << f;
    got = out->Pull(5);
    EXPECT_EQ(got, std::vector<int16_t>(10, g));
}

TEST(SoundDriver, StoppedEmulationOutputsSilenceAndMixesNothing)
{
    auto [out, d] = MakeDriver(2);
    d->SetSourceLevel(0, true, 0);
    FillRing(*d);
    d->SetEmulationStopped(true);
    EXPECT_FALSE(d->MixChunk());
    std::vector<int16_t> got = out->Pull(20);
    EXPECT_EQ(got, std::vector<int16_t>(40, 0));
    d->SetEmulationStopped(false);
    got = out->Pull(1);
    EXPECT_EQ(got[0], d->Gain(0));
}

TEST(SoundDriver, UnopenableDeviceLeavesTheDriverSilent)
{
    auto [out, d] = MakeDriver(2, kFull, /*failOpen=*/true);
    EXPECT_FALSE(d->IsReady());
    EXPECT_EQ(d->Gain(0), 0);
    for (int i = 0; i < 2 * SoundDriver::kRingChunks; ++i)
        ASSERT_FALSE(d->MixChunk());
    EXPECT_EQ(out->Starts(), 0);
    TempDir dir;
    EXPECT_EQ(d->StartWavCapture(dir / "x.wav"), SoundDriver::WavStart::NoSound);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
}

// --- WAV capture --------------------------------------------------------------------------------

TEST(SoundDriver, OneChunkCaptureHasTheRiffLayout)
{
    TempDir dir;
    auto path = dir / "one.wav";
    auto [out, d] = MakeDriver(2);
    ASSERT_EQ(d->StartWavCapture(path), SoundDriver::WavStart::Started);
    EXPECT_EQ(d->StartWavCapture(dir / "two.wav"), SoundDriver::WavStart::AlreadyCapturing);
    EXPECT_FALSE(std::filesystem::exists(dir / "two.wav"));
    d->SetSourceLevel(0, true, 2048);
    ASSERT_FALSE(d->MixChunk());
    ASSERT_TRUE(d->StopWavCapture());
    EXPECT_FALSE(d->StopWavCapture());
    d->MixChunk();   // after the stop nothing is appended

    std::vector<uint8_t> f = ReadAll(path);
    ASSERT_EQ(f.size(), 396u);
    const uint8_t header[36] = {'R', 'I', 'F', 'F', 0x84, 0x01, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0};
    EXPECT_EQ(std::memcmp(f.data(), header, sizeof header), 0);
    EXPECT_EQ(std::memcmp(f.data() + 36, "data", 4), 0);
    EXPECT_EQ(Le32(&f[4]), 388u);
    EXPECT_EQ(Le32(&f[40]), 352u);
    int16_t s[176];
    std::memcpy(s, f.data() + 44, sizeof s);
    EXPECT_EQ(s[2 * 43], 0);
    EXPECT_EQ(s[2 * 44], 16383);
    EXPECT_EQ(s[2 * 87 + 1], 16383);
}

TEST(SoundDriver, CaptureGoesOnWhileTheRingIsFullAndEndsWithTheDriver)
{
    TempDir dir;
    auto path = dir / "long.wav";
    {
        auto [out, d] = MakeDriver(2);
        ASSERT_EQ(d->StartWavCapture(path), SoundDriver::WavStart::Started);
        FillRing(*d);
        EXPECT_TRUE(d->MixChunk());   // a full ring mixes nothing, so nothing more is written
    }
    std::vector<uint8_t> f = ReadAll(path);
    ASSERT_EQ(f.size(), 44u + 50 * 352u);
    EXPECT_EQ(Le32(&f[40]), 50u * 352u);
}

TEST(SoundDriver, CaptureFileThatCannotBeCreatedFails)
{
    TempDir dir;
    auto [out, d] = MakeDriver(2);
    EXPECT_EQ(d->StartWavCapture(dir / "missing/x.wav"), SoundDriver::WavStart::FileFailed);
    EXPECT_FALSE(d->IsCapturing());
    d->SetEmulationStopped(true);
    EXPECT_EQ(d->StartWavCapture(dir / "x.wav"), SoundDriver::WavStart::NoSound);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
}

// --- the capture in the table of writers --------------------------------------------------------

namespace {

constexpr int kCaptureChunks = 20;   // far less than a pipe holds, so a reader never falls behind

// A capture of a fixed signal through the test back-end: the same bytes every run. 0 when the
// capture was written whole, 1 when it could not be started or ended as failed.
int CaptureInto(const std::string& output)
{
    auto [out, d] = MakeDriver(2);
    if (d->StartWavCapture(output) != SoundDriver::WavStart::Started)
        return 1;
    for (int i = 0; i < kCaptureChunks; ++i) {
        d->SetSourceLevel(0, i % 2 == 0, 1000);
        d->SetSourceLevel(1, i % 3 == 0, 3000);
        d->MixChunk();
    }
    const bool stopped = d->StopWavCapture();
    return stopped && !d->TakeWavCaptureFailure() ? 0 : 1;
}

// The emulation thread's stand-in mixes on, the device playing what fills the ring, while the
// pipe's reader takes nothing.
int CaptureIntoAStalledPipe(const std::string& output)
{
    Driver driver = MakeDriver(2);
    TestAudioOutput* out = driver.out;
    SoundDriver& d = *driver.driver;
    if (d.StartWavCapture(output) != SoundDriver::WavStart::Started)
        return 2;
    // One tick: a chunk mixed, or a full ring that the device plays from.
    int mixed = 0;
    auto tick = [&] {
        if (d.MixChunk())
            out->Pull(AudioOutput::kFramesPerBuffer);
        else
            ++mixed;
    };
    for (int i = 0; i < 100000 && d.IsCapturing(); ++i) {
        d.SetSourceLevel(0, i % 2 == 0, 0);
        tick();
    }
    if (d.IsCapturing())
        return 3;   // the pipe took everything
    if (!d.TakeWavCaptureFailure() || d.TakeWavCaptureFailure())
        return 4;   // the end is told once
    // The sound goes on without the capture, and there is nothing left to stop.
    mixed = 0;
    for (int i = 0; i < 4 * SoundDriver::kRingChunks; ++i)
        tick();
    if (mixed < 2 * SoundDriver::kRingChunks)
        return 5;
    return d.StopWavCapture() ? 6 : 0;
}

// A pipe cannot be gone back to: it keeps the header's sizes 0.
std::string WithoutSizes(std::string bytes)
{
    if (bytes.size() >= size_t(SoundDriver::kWavHeaderSize)) {
        bytes.replace(4, 4, 4, '\0');
        bytes.replace(40, 4, 4, '\0');
    }
    return bytes;
}

}  // namespace

// The emulator started from a terminal that nobody reads, recording sound into /dev/stdout: the
// capture ends, and the emulation thread never waits for the terminal.
TEST(SoundCapture, IntoATerminalThatNobodyReadsEndsWithoutWaiting)
{
    StalledTerminal terminal;
    if (!terminal.IsOpen())
        GTEST_SKIP() << "this machine gives no terminal of one's own";
    const ChildResult child =
        RunInChild([&] { return CaptureIntoAStalledPipe(terminal.Held()); }, {.timeoutSeconds = 30});
    EXPECT_EQ(child.status, 0) << "-1: the capture waited for the terminal's reader";
}

INSTANTIATE_TEST_SUITE_P(Sound, WriterOutput, ::testing::Values(
    WriterCase{.writer = "WAV capture",
               .prepare = [](const std::string&) { return "capture.wav"; },
               .run = [](const std::string&, const std::string& output) { return CaptureInto(output); },
               .failureStatus = 1,
               .opensWithoutWaiting = true,
               .stall = [](const std::string&, const std::string& output) { return CaptureIntoAStalledPipe(output); },
               .throughPipe = WithoutSizes}));
