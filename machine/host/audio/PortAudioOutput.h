#pragma once
// The sound driver's output through PortAudio: a callback-driven stream of stereo, signed
// 16-bit frames at 44100 Hz in buffers of 880, with clipping and dithering off, on a numbered
// output device at that device's default low latency. Also the list of output devices that the
// sound settings offer.
//
// PortAudio must be initialised (PortAudioLibrary) before any of this is used and stay so until
// every stream is closed. Without an audio device every call fails cleanly: Open reports false
// and the lists are empty.

#include <string>
#include <vector>

#include "AudioOutput.h"
#include "PortAudioLibrary.h"

class PortAudioOutput : public AudioOutput {
public:
    PortAudioOutput() = default;
    ~PortAudioOutput() override;

    bool Open(int deviceIndex, FillCallback fill) override;
    bool Start() override;
    bool Stop() override;
    void Close() override;
    bool IsActive() const override;
    bool IsStopped() const override;

    // What PortAudio's thread calls for every buffer; not for other callers.
    void Fill(void* output, unsigned long frames) const;

private:
    void* stream_ = nullptr;
    FillCallback fill_;
};

// PortAudio's host API type numbers for the two output types the settings name.
constexpr int kHostApiDirectSound = 1;
constexpr int kHostApiMme = 2;

struct AudioDeviceEntry {
    int index;              // the PortAudio device number, as "device-index" stores it
    std::string name;
    int hostApiType;
    int outputChannels;
};

// The devices with at least one output channel whose host API has the given type, in device
// order. A host API type this system does not have stands for the system's default host API,
// so that either output type of the settings lists the devices that can play here.
std::vector<AudioDeviceEntry> ListAudioOutputDevices(int hostApiType);

// The default output device of that host API (with the same stand-in); -1 when there is none.
int DefaultAudioOutputDevice(int hostApiType);
