#pragma once
// The host side of the sound driver: one output stream of stereo, signed 16-bit frames at
// 44100 Hz, played in buffers of 880 frames that the back-end asks for on a thread of its own.
// The program plays through PortAudio (machine/host/audio); tests use TestAudioOutput, which
// hands the buffers out on request.

#include <cstdint>

#include "BoundCallback.h"

class AudioOutput {
public:
    // (interleaved left/right frames to fill, number of frames)
    using FillCallback = BoundCallback<void(int16_t* frames, int count)>;

    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kFramesPerBuffer = 880;

    virtual ~AudioOutput() = default;

    // Opens the stream on the numbered output device, stopped. false when it cannot be opened;
    // fill is then never called.
    virtual bool Open(int deviceIndex, FillCallback fill) = 0;
    virtual bool Start() = 0;
    // Stops after the buffer being filled; fill is not running when it returns.
    virtual bool Stop() = 0;
    // Aborts and closes the stream; fill is not running and is never called again once it returns.
    virtual void Close() = 0;
    virtual bool IsActive() const = 0;
    virtual bool IsStopped() const = 0;
};
