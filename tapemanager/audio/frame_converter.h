#pragma once
// Turns frames of one stream format into another: the sample type (80h is the zero of 8-bit
// samples), the channels (mono goes to both, both become their mean) and the rate (linear
// interpolation). The state carries from one run to the next, so a stream cut into buffers
// converts as one.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio_backend.h"

class FrameConverter {
public:
    FrameConverter() = default;
    FrameConverter(const StreamFormat& from, const StreamFormat& to);

    bool IsIdentity() const { return from_ == to_; }
    const StreamFormat& From() const { return from_; }
    const StreamFormat& To() const { return to_; }

    // The most frames that frames input frames can give.
    size_t MaxOutputFrames(size_t frames) const;

    // Replaces out with the frames converted from frames input frames; their count.
    size_t Convert(const uint8_t* in, size_t frames, std::vector<uint8_t>& out);

private:
    float Sample(const uint8_t* frame, int channel) const;
    void PutFrame(const float* values, std::vector<uint8_t>& out, size_t at) const;

    StreamFormat from_;
    StreamFormat to_;
    double step_ = 1.0;        // input frames per output frame
    double position_ = 0.0;    // of the next output frame, from the last input frame kept
    bool primed_ = false;
    float last_[2] = {};
};
