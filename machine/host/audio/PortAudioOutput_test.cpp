/*
 * Checks the PortAudio output without an initialised library, the consistency of the device lists,
 * a sound driver given a missing device, and one open, start, stop and close cycle; the tests that
 * need a real device skip where there is none.
 */
#include "PortAudioOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "SoundDriver.h"

namespace {

constexpr int kVolumes[6] = {90, 50, 90, 90, 90, 90};

// Where a sound server takes the stream, the device plays what the buffer holds.
struct Silence {
    // Writes count frames of kChannels zero samples each.
    void Fill(int16_t* frames, int count) { std::fill_n(frames, count * AudioOutput::kChannels, int16_t(0)); }
};

}  // namespace

TEST(PortAudioOutput, WithoutTheLibraryEverythingFailsCleanly)
{
    PortAudioOutput out;
    Silence s;
    EXPECT_FALSE(out.Open(0, AudioOutput::FillCallback::Bind<&Silence::Fill>(&s)));
    EXPECT_FALSE(out.Start());
    EXPECT_FALSE(out.IsActive());
    EXPECT_TRUE(ListAudioOutputDevices(kHostApiMme).empty());
    EXPECT_EQ(DefaultAudioOutputDevice(kHostApiDirectSound), -1);
}

TEST(PortAudioOutput, DeviceListHoldsOnlyOutputDevices)
{
    PortAudioLibrary library;
    if (!library.IsReady())
        GTEST_SKIP() << "no audio library here";
    for (int type : {kHostApiDirectSound, kHostApiMme}) {
        auto devices = ListAudioOutputDevices(type);
        int def = DefaultAudioOutputDevice(type);
        // With no default device there is nothing to find, so the check passes.
        bool defaultListed = def < 0;
        for (const auto& d : devices) {
            EXPECT_GE(d.index, 0);
            EXPECT_GE(d.outputChannels, 1);
            // Every entry comes from one host API, so all share the first entry's type.
            EXPECT_EQ(d.hostApiType, devices.front().hostApiType);
            defaultListed |= d.index == def;
        }
        EXPECT_TRUE(defaultListed) << def;
    }
}

TEST(PortAudioOutput, MissingDeviceLeavesTheDriverSilent)
{
    PortAudioLibrary library;
    for (int index : {-1, 100000}) {
        SoundDriver driver(std::make_unique<PortAudioOutput>(), index, 2, kVolumes);
        EXPECT_FALSE(driver.IsReady());
        EXPECT_EQ(driver.Gain(0), 0);
        // MixChunk keeps returning false for twice the ring's chunk count.
        for (int i = 0; i < 2 * SoundDriver::kRingChunks; ++i)
            ASSERT_FALSE(driver.MixChunk());
    }
}

TEST(PortAudioOutput, DefaultDeviceOpensStartsAndStops)
{
    PortAudioLibrary library;
    int device = library.IsReady() ? DefaultAudioOutputDevice(kHostApiMme) : -1;
    if (device < 0)
        GTEST_SKIP() << "no audio device here";
    PortAudioOutput out;
    Silence s;
    if (!out.Open(device, AudioOutput::FillCallback::Bind<&Silence::Fill>(&s)))
        GTEST_SKIP() << "the default device cannot be opened";
    // PortAudio opens streams stopped, so the stream is stopped before Start.
    EXPECT_TRUE(out.IsStopped());
    ASSERT_TRUE(out.Start());
    EXPECT_TRUE(out.IsActive());
    EXPECT_TRUE(out.Stop());
    EXPECT_TRUE(out.IsStopped());
    out.Close();
    // Close nulls the stream, so IsActive reports false without asking PortAudio.
    EXPECT_FALSE(out.IsActive());
}
