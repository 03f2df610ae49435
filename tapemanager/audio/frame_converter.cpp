/*
 * Converts frames between stream formats in three steps per input frame: decode each channel to a
 * float of about -1 to 1, map the channels, and, when the rates differ, interpolate linearly
 * between consecutive input frames. The interpolation state (last_, position_, primed_) carries
 * across Convert calls, so a stream cut into pieces converts to the same bytes as it would whole.
 */
#include "frame_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

FrameConverter::FrameConverter(const StreamFormat& from, const StreamFormat& to)
    : from_(from), to_(to), step_(static_cast<double>(from.rate) / to.rate)
{
}

size_t FrameConverter::MaxOutputFrames(size_t frames) const
{
    if (from_.rate == to_.rate)
        return frames;
    // For 43200 to 36000 Hz the step is 1.2; 777 frames give ceil(778 / 1.2) + 1 = 650, which
    // leaves room for the frame held over from the previous call.
    return static_cast<size_t>(std::ceil((frames + 1) / step_)) + 1;
}

float FrameConverter::Sample(const uint8_t* frame, int channel) const
{
    // Clamping the channel makes a mono input give the same value to both output channels.
    const int c = std::min(channel, from_.channels - 1);
    switch (from_.type) {
    case SampleType::kU8:
        // Unsigned 8-bit is centred on 128: 0xDA gives 90 / 128 and 0x00 gives -1.
        return (frame[c] - 128) / 128.0f;
    case SampleType::kS16: {
        int16_t v;
        // memcpy reads the sample in host byte order without the buffer having to be aligned.
        std::memcpy(&v, frame + 2 * c, 2);
        return v / 32768.0f;
    }
    case SampleType::kF32: {
        float v;
        std::memcpy(&v, frame + 4 * c, 4);
        return v;
    }
    }
    return 0;
}

void FrameConverter::PutFrame(const float* values, std::vector<uint8_t>& out, size_t at) const
{
    uint8_t* frame = out.data() + at * to_.BytesPerFrame();
    for (int c = 0; c < to_.channels; ++c) {
        const float v = values[c];
        switch (to_.type) {
        case SampleType::kU8:
            // Full scale +1 gives 256, clamped to 255; -1 gives exactly 0.
            frame[c] = static_cast<uint8_t>(std::clamp(std::lround(v * 128.0f) + 128, 0L, 255L));
            break;
        case SampleType::kS16: {
            // +1.0 gives 32768, which an int16_t cannot hold, hence the clamp.
            const int16_t s = static_cast<int16_t>(std::clamp(std::lround(v * 32768.0f), -32768L, 32767L));
            std::memcpy(frame + 2 * c, &s, 2);
            break;
        }
        case SampleType::kF32:
            std::memcpy(frame + 4 * c, &v, 4);
            break;
        }
    }
}

size_t FrameConverter::Convert(const uint8_t* in, size_t frames, std::vector<uint8_t>& out)
{
    const int inBytes = from_.BytesPerFrame();
    if (IsIdentity()) {
        out.assign(in, in + frames * inBytes);
        return frames;
    }
    // Sized to the bound first, then trimmed to the frames actually produced.
    out.resize(MaxOutputFrames(frames) * to_.BytesPerFrame());
    size_t produced = 0;
    float values[2];
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* frame = in + i * inBytes;
        for (int c = 0; c < to_.channels; ++c)
            values[c] = 0;
        // Stereo to mono is the mean: 1000 and -1000 give 0.
        if (to_.channels == 1 && from_.channels == 2)
            values[0] = (Sample(frame, 0) + Sample(frame, 1)) / 2;
        else
            for (int c = 0; c < to_.channels; ++c)
                values[c] = Sample(frame, c);
        if (from_.rate == to_.rate) {
            PutFrame(values, out, produced++);
            continue;
        }
        // The very first input frame only sets the start of the first interval; its output, at
        // position 0, is made when the second frame arrives.
        if (!primed_) {
            std::copy(values, values + 2, last_);
            primed_ = true;
            continue;
        }
        // Output frames fall between the last input frame (at 0) and this one (at 1).
        while (position_ < 1.0) {
            float mixed[2];
            for (int c = 0; c < to_.channels; ++c)
                mixed[c] = last_[c] + (values[c] - last_[c]) * static_cast<float>(position_);
            PutFrame(mixed, out, produced++);
            position_ += step_;
        }
        position_ -= 1.0;
        std::copy(values, values + 2, last_);
    }
    out.resize(produced * to_.BytesPerFrame());
    return produced;
}
