#pragma once
// What the wave components need of a sound device: a stream in one fixed sample format, whose
// own thread calls back for every run of frames. PortAudio serves the program, a fake serves
// the tests.

#include <memory>
#include <string>
#include <vector>

enum class SampleType { kU8, kS16, kF32 };

struct StreamFormat {
    int rate = 0;
    int channels = 1;
    SampleType type = SampleType::kU8;

    int BytesPerSample() const { return type == SampleType::kU8 ? 1 : type == SampleType::kS16 ? 2 : 4; }
    int BytesPerFrame() const { return BytesPerSample() * channels; }
    bool operator==(const StreamFormat&) const = default;
};

enum class StreamDirection { kOutput, kInput };

// Runs on the device's thread: it may touch only what its owner shares through atomics, and
// must not lock, allocate or call out.
class StreamCallback {
public:
    // Output streams fill output, input streams take input (none means silence); frames of the
    // stream's format.
    virtual void Process(const void* input, void* output, unsigned long frames) = 0;

protected:
    ~StreamCallback() = default;
};

// An open device. Destroying it stops the device at once and closes it; no callback runs after.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    virtual bool Start(std::string& error) = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // device -1 is the system's default device of the direction. None, with the device's
    // error text, when the device refuses the format.
    virtual std::unique_ptr<AudioStream> Open(StreamDirection direction, int device, const StreamFormat& format,
                                              StreamCallback& callback, std::string& error) = 0;
    // The formats the device allows, tried in order when it refuses the one asked for.
    virtual std::vector<StreamFormat> FallbackFormats(StreamDirection direction, int device) = 0;
};
