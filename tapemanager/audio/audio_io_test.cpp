/*
 * Tests the wave components against a fake backend, driving its device with Run and then taking up
 * the returned buffers with Pump, as the window's timer would. NumberedOutput fills buffer n with
 * the byte n, so the played bytes show order, sizes and passed-over buffers. Conversion tests open
 * a 48000 Hz 16-bit stereo device and compare where level changes fall. The UnpacedDevice tests
 * check that a pump takes only the buffers waiting when it began. The thread tests run the device
 * on a thread of its own while the test's thread pumps.
 */
#include "audio_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "fake_audio_backend.h"
#include "frame_converter.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr auto kOut = StreamDirection::kOutput;
constexpr auto kIn = StreamDirection::kInput;

TEST(TAudioIO, PropertiesKeepTheirLimits)
{
    FakeAudioBackend backend;
    TAudioOut out(backend);
    // The count is held between 2 and 4, and quantization becomes 8 or 16.
    out.SetNumBuffers(1);
    EXPECT_EQ(out.NumBuffers(), 2);
    out.SetNumBuffers(9);
    EXPECT_EQ(out.NumBuffers(), 4);
    out.SetQuantization(12);
    EXPECT_EQ(out.Quantization(), 16);
    out.SetQuantization(3);
    EXPECT_EQ(out.Quantization(), 8);
    out.SetQuantization(16);
    out.SetStereo(true);
    // 8191 bytes of 4-byte 16-bit stereo frames round down to 8188.
    out.SetBufferSize(8191);
    EXPECT_EQ(out.UsedBufferSize(), 8188);
    out.SetBufferSize(100);
    EXPECT_EQ(out.BufferSize(), 512);
    EXPECT_EQ(out.WaveDevice(), -1);
    EXPECT_EQ(out.FrameRate(), 22050);
}

// An output whose handler numbers its buffers: buffer n is filled with the byte n.
struct NumberedOutput {
    NumberedOutput() : out(backend)
    {
        // 8-bit mono with 1000-byte buffers: each frame is one byte, so played bytes count frames
        // and each byte names the fill it came from.
        out.SetQuantization(8);
        out.SetFrameRate(43200);
        out.SetBufferSize(1000);
        out.OnFillBuffer = [this](uint8_t* buffer, int& size) {
            // A non-negative entry of sizes replaces the size; fills beyond the list return true
            // and keep the full size.
            if (sizes.size() > asked && sizes[asked] >= 0)
                size = sizes[asked];
            const bool filled = fills.size() <= asked || fills[asked];
            std::fill(buffer, buffer + size, static_cast<uint8_t>(asked));
            ++asked;
            // onFill runs inside the handler, so a test can stop or restart the component from
            // there.
            if (onFill)
                onFill();
            return filled;
        };
        out.OnStop = [this] { ++stops; };
    }
    // Plays frames and takes up the buffers that came back.
    void Play(unsigned long frames)
    {
        backend.Run(kOut, frames, 100);
        out.Pump();
    }

    FakeAudioBackend backend;
    TAudioOut out;
    size_t asked = 0;
    std::vector<int> sizes;        // the size each fill leaves; -1 keeps it
    std::vector<bool> fills;       // what each fill returns; true beyond
    std::function<void()> onFill;
    int stops = 0;
};

TEST(TAudioOut, PlaysTheBuffersInOrderAtTheirReturnedSize)
{
    NumberedOutput o;
    // Fill 1 leaves 300 bytes. Fill 2 leaves 0, so its buffer is queued empty and passed over.
    o.sizes = {-1, 300, 0, -1, -1, -1};
    ASSERT_TRUE(o.out.Start()) << o.out.LastError();
    // Setup asks for all four buffers before the stream starts.
    EXPECT_EQ(o.asked, 4u) << "the first buffers are asked for at the start";
    EXPECT_TRUE(o.backend.IsRunning(kOut));
    o.Play(2300);
    // buffers 0 (1000 bytes), 1 (300), 2 passed over, 3 (1000), 4 ...
    Bytes expected(1000, 0);
    expected.insert(expected.end(), 300, 1);
    expected.insert(expected.end(), 1000, 3);
    EXPECT_EQ(o.backend.played, expected);
    // At least buffers 0 to 2 came back and were asked for again: 4 + 3.
    EXPECT_GE(o.asked, 7u);
}

TEST(TAudioOut, AHandlerThatFillsNothingAtOnceDoesNotStart)
{
    NumberedOutput o;
    // The first fill returns false, so Setup closes the device and reports the error.
    o.fills = {false};
    EXPECT_FALSE(o.out.Start());
    EXPECT_EQ(o.out.LastError(), "There must be at least one filled buffer");
    EXPECT_FALSE(o.out.IsOpen());
    EXPECT_FALSE(o.backend.IsOpen(kOut));
}

TEST(TAudioOut, NeverQueuesABufferWhoseFillFailed)
{
    NumberedOutput o;
    // Fill 1 fails, so buffer 1 is never queued. Fill 4 fails, so the returning buffer 0 leaves
    // the cycle. Neither byte may be heard while the rest keep going.
    o.fills = {true, false, true, true, false, true};
    ASSERT_TRUE(o.out.Start());
    o.Play(3000);
    o.Play(3000);
    EXPECT_GT(o.backend.played.size(), 4000u);
    for (uint8_t b : o.backend.played)
        ASSERT_TRUE(b != 1 && b != 4) << int(b);
}

TEST(TAudioOut, StoppingGracefullyPlaysTheQueuedBuffersOut)
{
    NumberedOutput o;
    ASSERT_TRUE(o.out.Start());
    // After a graceful stop, the four queued 1000-frame buffers still play and no more fills are
    // asked for.
    o.out.StopGracefully();
    EXPECT_TRUE(o.out.IsOpen());
    o.Play(3999);
    EXPECT_TRUE(o.out.IsOpen()) << "one byte of the fourth buffer is still to play";
    o.Play(1);
    // The last buffer's return closes the device in Pump through CloseWhenDrained.
    EXPECT_FALSE(o.out.IsOpen());
    EXPECT_EQ(o.stops, 1);
    EXPECT_EQ(o.asked, 4u);
    Bytes expected;
    for (uint8_t n = 0; n < 4; ++n)
        expected.insert(expected.end(), 1000, n);
    EXPECT_EQ(o.backend.played, expected);
}

TEST(TAudioOut, StoppingAtOnceCutsTheSound)
{
    NumberedOutput o;
    ASSERT_TRUE(o.out.Start());
    o.Play(500);
    o.out.StopAtOnce();
    EXPECT_FALSE(o.out.IsOpen());
    EXPECT_FALSE(o.backend.IsOpen(kOut));
    EXPECT_EQ(o.stops, 1);
    // The close cleared active_, so elapsed time reads 0.
    EXPECT_EQ(o.out.ElapsedTime(), 0.0);
    EXPECT_FALSE(o.backend.Run(kOut, 100));
}

TEST(TAudioOut, AHandlerMayStopTheComponent)
{
    NumberedOutput o;
    ASSERT_TRUE(o.out.Start());
    // The stop inside the sixth fill makes StillOpen fail for its caller, which neither queues nor
    // closes again, so OnStop runs once.
    o.onFill = [&] {
        if (o.asked == 6)
            o.out.StopAtOnce();
    };
    o.Play(2000);
    EXPECT_FALSE(o.out.IsOpen());
    EXPECT_EQ(o.asked, 6u);
    EXPECT_EQ(o.stops, 1);

    // and start it again from inside
    ASSERT_TRUE(o.out.Start());
    bool restarted = false;
    // Stop and Start inside a fill: the fill in progress wrote byte 10 and its buffer is dropped,
    // and the new opening fills bytes 11 to 14.
    o.onFill = [&] {
        if (!restarted) {
            restarted = true;
            o.out.StopAtOnce();
            EXPECT_TRUE(o.out.Start());
        }
    };
    o.Play(2000);
    EXPECT_TRUE(restarted);
    EXPECT_TRUE(o.out.IsOpen());
    EXPECT_EQ(o.asked, 15u) << "four at the start, one that stopped, four at the restart";
    o.Play(1000);
    EXPECT_EQ(o.backend.played.back(), 11) << "the restart's first buffer";
}

TEST(TAudioOut, APausedDevicePlaysSilenceAndKeepsItsBuffers)
{
    NumberedOutput o;
    // Paused before the start, Start still fills and queues, but Process plays 0x80 without taking
    // a buffer.
    o.out.SetPaused(true);
    ASSERT_TRUE(o.out.Start());
    o.Play(250);
    EXPECT_EQ(o.backend.played, Bytes(250, 0x80));
    EXPECT_EQ(o.out.ElapsedTime(), 0.0);
    o.out.SetPaused(false);
    o.Play(10);
    // Once unpaused, buffer 0 plays from its start.
    EXPECT_EQ(Bytes(o.backend.played.begin() + 250, o.backend.played.end()), Bytes(10, 0));
}

TEST(TAudioOut, ElapsedTimeCountsAtTheFrameRate)
{
    NumberedOutput o;
    o.out.SetBufferSize(8192);
    // Only 48000 Hz 16-bit stereo is accepted, so the 43200 Hz 8-bit mono request falls back to it
    // and is converted.
    o.backend.accepted = {{48000, 2, SampleType::kS16}};
    o.backend.fallbacks = {{48000, 2, SampleType::kS16}};
    ASSERT_TRUE(o.out.Start());
    o.Play(24000);
    // 24000 device frames at 48000 Hz are 21600 samples at 43200 Hz, which is 0.5 s.
    EXPECT_DOUBLE_EQ(o.out.ElapsedTime(), 0.5);
    o.Play(1);
    EXPECT_DOUBLE_EQ(o.out.ElapsedTime(), 21600.0 / 43200) << "whole samples at 43200 Hz";
    o.Play(2);
    // 24003 frames are 21602.7 samples, floored to 21602.
    EXPECT_DOUBLE_EQ(o.out.ElapsedTime(), 21602.0 / 43200);
}

TEST(TAudioOut, OpensAsTheDeviceAllowsAndConverts)
{
    NumberedOutput o;
    const StreamFormat device{48000, 2, SampleType::kS16};
    o.backend.accepted = {device};
    // The 8-bit mono fallback is not accepted, so the second fallback is the one opened.
    o.backend.fallbacks = {{48000, 1, SampleType::kU8}, device};
    ASSERT_TRUE(o.out.Start());
    EXPECT_EQ(o.out.DeviceFormat(), device);
    EXPECT_EQ(o.backend.LastFormat(kOut), device);
    EXPECT_EQ(o.out.Format(), (StreamFormat{43200, 1, SampleType::kU8}));
    o.Play(1000);
    // 1000 device frames of 4 bytes each.
    ASSERT_EQ(o.backend.played.size(), 4000u);
    // buffer 0 holds the byte 0: -1.0 on both channels
    EXPECT_EQ(o.backend.played[0], 0x00);
    EXPECT_EQ(o.backend.played[1], 0x80);
}

// What the handlers give reaches a device of 48000 Hz 16-bit stereo as the same signal: read
// back at 43200 Hz its level changes stand where they stood, within a sample.
TEST(TAudioOut, ADeviceOf48000HzStereoGetsTheSameSignal)
{
    FakeAudioBackend backend;
    const StreamFormat device{48000, 2, SampleType::kS16};
    backend.accepted = {device};
    backend.fallbacks = {device};
    TAudioOut out(backend);
    out.SetQuantization(8);
    out.SetFrameRate(43200);
    Bytes given;
    out.OnFillBuffer = [&](uint8_t* buffer, int& size) {
        for (int i = 0; i < size; ++i) {
            const size_t n = given.size();
            // Runs of 18 samples alternate between 0x80 and 0xDA, and the pattern's phase flips
            // every 7000 samples.
            buffer[i] = (n / 18 + n / 7000) % 2 ? 0x80 : 0xDA;   // cells, and now and then a slip
            given.push_back(buffer[i]);
        }
        return true;
    };
    ASSERT_TRUE(out.Start());
    for (int i = 0; i < 20; ++i) {
        backend.Run(kOut, 4800);
        out.Pump();
    }
    // The played device bytes are converted back to the handlers' format, so the edges can be
    // compared.
    FrameConverter back(device, out.Format());
    Bytes heard;
    back.Convert(backend.played.data(), backend.played.size() / 4, heard);
    auto edges = [](const Bytes& signal, size_t limit) {
        std::vector<size_t> at;
        for (size_t i = 1; i < std::min(limit, signal.size()); ++i) {
            // 0xAD lies between the two levels, so each crossing is one level change.
            if ((signal[i] > 0xAD) != (signal[i - 1] > 0xAD))
                at.push_back(i);
        }
        return at;
    };
    const size_t span = 40000;   // 0.93 s
    const std::vector<size_t> sent = edges(given, span), got = edges(heard, span);
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_LE(std::max(sent[i], got[i]) - std::min(sent[i], got[i]), 1u) << i;
}

TEST(TAudioOut, DeviceFailuresAreReported)
{
    NumberedOutput o;
    // No fallback is listed, so the wanted format's refusal text is reported.
    o.backend.accepted = {{48000, 2, SampleType::kS16}};
    EXPECT_FALSE(o.out.Start());
    EXPECT_EQ(o.out.LastError(), "the fake device refuses the format");

    o.backend.accepted.clear();
    // Opening succeeds but starting fails; the output's empty prefix leaves the device's text
    // alone.
    o.backend.refuseStart = true;
    EXPECT_FALSE(o.out.Start());
    EXPECT_EQ(o.out.LastError(), "the fake device refuses to start");
    EXPECT_FALSE(o.out.IsOpen());

    o.backend.refuseStart = false;
    ASSERT_TRUE(o.out.Start());
    // A second Start while the component is open is refused by OpenWaveDevice.
    EXPECT_FALSE(o.out.Start());
    EXPECT_EQ(o.out.LastError(), "Wave output device is already open");
}

TEST(TAudioOut, DestroyingItStopsTheDevice)
{
    FakeAudioBackend backend;
    {
        TAudioOut out(backend);
        out.OnFillBuffer = [](uint8_t*, int&) { return true; };
        ASSERT_TRUE(out.Start());
        EXPECT_TRUE(backend.IsOpen(kOut));
    }
    // The destructor closes the device.
    EXPECT_FALSE(backend.IsOpen(kOut));
}

TEST(TAudioIn, HandsOverTheRecordingInOrder)
{
    FakeAudioBackend backend;
    backend.recordSource.resize(5000);
    std::iota(backend.recordSource.begin(), backend.recordSource.end(), uint8_t{0});
    TAudioIn in(backend);
    in.SetQuantization(8);
    in.SetFrameRate(36000);
    in.SetBufferSize(1000);
    Bytes recorded;
    int handed = 0;
    in.OnBufferFilled = [&](const uint8_t* buffer, int size) {
        recorded.insert(recorded.end(), buffer, buffer + size);
        return ++handed != 3;   // buffer 2 is not queued again
    };
    ASSERT_TRUE(in.Start()) << in.LastError();
    backend.Run(kIn, 2500, 300);
    in.Pump();
    // 2500 frames complete buffers 0 and 1, and buffer 2 is half recorded.
    EXPECT_EQ(recorded, Bytes(backend.recordSource.begin(), backend.recordSource.begin() + 2000));
    backend.Run(kIn, 6000, 300);
    in.Pump();
    // Buffers 2, 3, 0 and 1 complete within 3500 frames, and the remaining frames are lost with
    // nothing queued. Buffer 2 leaves the cycle.
    EXPECT_EQ(handed, 6);
    ASSERT_EQ(recorded.size(), 6000u);
    EXPECT_EQ(Bytes(recorded.begin(), recorded.begin() + 5000), backend.recordSource);
    EXPECT_EQ(Bytes(recorded.begin() + 5000, recorded.end()), Bytes(1000, 0x80)) << "silence after the source";
    EXPECT_TRUE(in.IsOpen());
    backend.Run(kIn, 3000, 300);
    in.Pump();
    EXPECT_EQ(handed, 9) << "buffers 3, 0 and 1 go round";
}

TEST(TAudioIn, StopsWhenTheLastBufferComesBack)
{
    FakeAudioBackend backend;
    TAudioIn in(backend);
    in.SetQuantization(8);
    in.SetBufferSize(512);
    int handed = 0;
    in.OnBufferFilled = [&](const uint8_t*, int) {
        ++handed;
        return true;
    };
    ASSERT_TRUE(in.Start());
    // Stopped before any frames arrive: the four buffers come back without being handed over, and
    // the last return closes the device.
    in.StopGracefully();
    backend.Run(kIn, 4 * 512);
    in.Pump();
    EXPECT_EQ(handed, 0) << "a stopping component hands nothing over";
    EXPECT_FALSE(in.IsOpen());

    backend.refuseStart = true;
    EXPECT_FALSE(in.Start());
    // An input's start error carries the record prefix.
    EXPECT_EQ(in.LastError(), "Error starting wave record: the fake device refuses to start");
}

TEST(TAudioIn, RecordsFromADeviceOf48000HzStereo)
{
    FakeAudioBackend backend;
    const StreamFormat device{48000, 2, SampleType::kS16};
    backend.accepted = {device};
    backend.fallbacks = {device};
    // 0.1 s of a square wave of 20-frame half-periods at 48000 Hz: 15 at 36000 Hz
    for (int i = 0; i < 4800; ++i) {
        // A 20-frame half-period at 48000 Hz is 15 frames at 36000 Hz.
        const int16_t v = (i / 20) % 2 ? -20000 : 20000;
        for (int c = 0; c < 2; ++c) {
            backend.recordSource.push_back(static_cast<uint8_t>(v & 0xFF));
            backend.recordSource.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
    }
    TAudioIn in(backend);
    in.SetQuantization(8);
    in.SetFrameRate(36000);
    // 600 one-byte frames per buffer, so each device buffer holds 800 frames of 48000 Hz stereo.
    in.SetBufferSize(600);
    Bytes recorded;
    in.OnBufferFilled = [&](const uint8_t* buffer, int size) {
        recorded.insert(recorded.end(), buffer, buffer + size);
        return true;
    };
    ASSERT_TRUE(in.Start());
    EXPECT_EQ(in.DeviceFormat(), device);
    for (int i = 0; i < 10; ++i) {
        backend.Run(kIn, 480);
        in.Pump();
    }
    // 4800 device frames fill six 800-frame buffers, which is 3600 recorded bytes.
    ASSERT_GE(recorded.size(), 2990u);
    int changes = 0;
    for (size_t i = 1; i < 2990; ++i) {
        if ((recorded[i] >= 0x80) != (recorded[i - 1] >= 0x80)) {
            ++changes;
            // Each change lies within one sample of a multiple of 15.
            EXPECT_LE(std::min(i % 15, 15 - i % 15), 1u) << i;
        }
    }
    // The edges at 15, 30, ..., 2985 below 2990 make 2985 / 15 = 199.
    EXPECT_EQ(changes, 199);
}

// A device that is not paced in real time (ALSA's null device) has every queued buffer back at
// once. The test stands for the window's event loop: it pumps, then runs what was posted
// meanwhile. A pump takes only the buffers that were back when it began, so the stop that the
// first handler posts comes in the loop's next turn.
class UnpacedDevice : public ::testing::TestWithParam<StreamDirection> {};

TEST_P(UnpacedDevice, APumpTakesTheBuffersWaitingWhenItBeganAndAStopPostedMeanwhileIsHandled)
{
    const StreamDirection direction = GetParam();
    constexpr int kBufferBytes = 512;
    // A handler ends its buffer's cycle past this, so that a pump without a bound ends too.
    constexpr int kEndless = 1000;
    FakeAudioBackend backend;
    TAudioIn in(backend);
    TAudioOut out(backend);
    TAudioIO& component = direction == kIn ? static_cast<TAudioIO&>(in) : out;
    component.SetQuantization(8);
    component.SetBufferSize(kBufferBytes);
    bool started = false;
    int handled = 0;
    std::vector<std::function<void()>> posted;
    auto handle = [&] {
        if (!started)
            return true;   // the output's first fills
        if (++handled == 1)
            posted.push_back([&] { component.StopAtOnce(); });
        // Each handler runs the unpaced device through all four buffers, so more buffers come back
        // during the pump.
        backend.Run(direction, TAudioIO::kMaxBuffers * kBufferBytes);
        return handled < kEndless;
    };
    in.OnBufferFilled = [&](const uint8_t*, int) { return handle(); };
    out.OnFillBuffer = [&](uint8_t*, int&) { return handle(); };
    ASSERT_TRUE(component.Start()) << component.LastError();
    started = true;
    ASSERT_TRUE(backend.Run(direction, TAudioIO::kMaxBuffers * kBufferBytes));

    component.Pump();
    // The pump ends after the four buffers that were waiting when it began, although more came
    // back meanwhile.
    EXPECT_EQ(handled, TAudioIO::kMaxBuffers);
    ASSERT_EQ(posted.size(), 1u);
    // The posted stop, run in the loop's next turn, closes the device.
    posted.front()();
    EXPECT_FALSE(component.IsOpen());
    EXPECT_FALSE(backend.IsOpen(direction));
}

INSTANTIATE_TEST_SUITE_P(Directions, UnpacedDevice, ::testing::Values(kIn, kOut),
                         [](const ::testing::TestParamInfo<StreamDirection>& info) {
                             return std::string(info.param == kIn ? "Input" : "Output");
                         });

// The device runs on a thread of its own, as a real one does, while the test's thread stands
// for the GUI thread: it pumps every millisecond until the component has closed.
class DeviceThread {
public:
    DeviceThread(FakeAudioBackend& backend, StreamDirection direction)
        : thread_([this, &backend, direction] {
              while (!stop_) {
                  // Runs the device about every millisecond until stopped; the destructor joins
                  // the thread before the test reads the results.
                  backend.Run(direction, 441, 147);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~DeviceThread()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// False when the component is still open after ten seconds.
bool PumpUntilClosed(TAudioIO& component)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (component.IsOpen() && std::chrono::steady_clock::now() < end) {
        component.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !component.IsOpen();
}

TEST(TAudioIOThreads, PlaysEveryBufferInOrder)
{
    NumberedOutput o;
    const size_t buffers = 30;
    std::vector<double> times;   // the elapsed time at every fill
    o.onFill = [&] {
        // ElapsedTime is read on the test's thread while the device thread adds frames, and the
        // readings must never go back.
        times.push_back(o.out.ElapsedTime());
        if (o.asked == buffers)
            o.out.StopGracefully();
    };
    {
        DeviceThread device(o.backend, kOut);
        ASSERT_TRUE(o.out.Start());
        EXPECT_TRUE(PumpUntilClosed(o.out));
    }
    EXPECT_EQ(o.stops, 1);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_GT(times.back(), 0.0);
    Bytes heard;
    for (uint8_t b : o.backend.played) {
        if (b != 0x80)   // the silence while no buffer was queued
            heard.push_back(b);
    }
    Bytes expected;
    for (size_t n = 0; n < buffers; ++n)
        expected.insert(expected.end(), 1000, static_cast<uint8_t>(n));
    EXPECT_EQ(heard, expected);
}

TEST(TAudioIOThreads, HandsOverWholeBuffersInOrder)
{
    FakeAudioBackend backend;
    // bytes that count up, so that a buffer shows whether it came whole
    backend.recordSource.resize(200000);
    // The bytes count up modulo 251, so a buffer that is torn or mixed breaks the +1 chain.
    for (size_t i = 0; i < backend.recordSource.size(); ++i)
        backend.recordSource[i] = static_cast<uint8_t>(i % 251);
    TAudioIn in(backend);
    in.SetQuantization(8);
    in.SetFrameRate(36000);
    in.SetBufferSize(1000);
    int handed = 0;
    bool whole = true;
    in.OnBufferFilled = [&](const uint8_t* buffer, int size) {
        for (int i = 1; i < size; ++i)
            whole &= buffer[i] == (buffer[i - 1] + 1) % 251;
        if (++handed == 20)
            in.StopGracefully();
        return true;
    };
    {
        DeviceThread device(backend, kIn);
        ASSERT_TRUE(in.Start());
        EXPECT_TRUE(PumpUntilClosed(in));
    }
    EXPECT_EQ(handed, 20);
    EXPECT_TRUE(whole);
}

}  // namespace
