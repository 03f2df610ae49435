#pragma once
// An output back-end without a sound card: the stream "plays" only when the owner asks it to
// pull frames, on the owner's thread. Lets the mixing, the pacing and the WAV capture of the
// sound driver run where there is no audio device.

#include <atomic>
#include <cstdint>
#include <vector>

#include "AudioOutput.h"

class TestAudioOutput : public AudioOutput {
public:
    // failOpen: the device "cannot be opened".
    explicit TestAudioOutput(bool failOpen = false) : failOpen_(failOpen) {}

    bool Open(int deviceIndex, FillCallback fill) override;
    bool Start() override;
    bool Stop() override;
    void Close() override;
    bool IsActive() const override { return active_; }
    bool IsStopped() const override { return !active_; }

    // Asks the driver for frames as the audio device would, whether or not the stream runs.
    std::vector<int16_t> Pull(int frames);

    int OpenedDevice() const { return device_; }
    int Starts() const { return starts_; }
    bool IsOpen() const { return open_; }

private:
    bool failOpen_;
    bool open_ = false;
    std::atomic<bool> active_{false};
    int device_ = -1;
    int starts_ = 0;
    FillCallback fill_;
};
