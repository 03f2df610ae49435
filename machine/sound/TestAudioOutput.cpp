/*
 * Fakes an output device: Open refuses a second open or a forced failure, Start and Stop toggle
 * activity only while open, and Pull calls the stored fill callback only while open, whether or
 * not the stream runs.
 */
#include "TestAudioOutput.h"

bool TestAudioOutput::Open(int deviceIndex, FillCallback fill)
{
    if (failOpen_ || open_)
        return false;
    open_ = true;
    device_ = deviceIndex;
    fill_ = fill;
    return true;
}

bool TestAudioOutput::Start()
{
    if (!open_ || active_)
        return false;
    active_ = true;
    ++starts_;
    return true;
}

bool TestAudioOutput::Stop()
{
    if (!open_ || !active_)
        return false;
    active_ = false;
    return true;
}

void TestAudioOutput::Close()
{
    active_ = false;
    open_ = false;
    fill_ = FillCallback();
}

std::vector<int16_t> TestAudioOutput::Pull(int frames)
{
    // Samples the callback leaves unwritten keep 0x5A5A; while closed, the whole buffer does.
    std::vector<int16_t> out(size_t(frames) * kChannels, int16_t(0x5A5A));
    if (open_ && frames > 0)
        fill_(out.data(), frames);
    return out;
}
