/*
 * Puts the sound backend on PortAudio. Open picks a device (a numbered one, or the direction's
 * default for a negative number), opens a one-direction callback stream in the asked format and
 * wraps it in a PortAudioStream, which aborts the stream if it is running and closes it when
 * destroyed. The PortAudio callback passes each buffer straight to the StreamCallback given to
 * Open, whose address is kept as user data, so it must outlive the stream. FallbackFormats builds
 * formats from the device's default rate, each sample type and one or two channels.
 */
#include "portaudio_backend.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>

namespace {

int StreamCallbackThunk(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* userData)
{
    static_cast<StreamCallback*>(userData)->Process(input, output, frames);
    // Always continues, so a started stream runs until the destructor aborts it.
    return paContinue;
}

PaSampleFormat PaFormat(SampleType type)
{
    switch (type) {
    case SampleType::kU8:
        return paUInt8;
    case SampleType::kS16:
        return paInt16;
    case SampleType::kF32:
        return paFloat32;
    }
    // Reached only for a value outside the enum.
    return paInt16;
}

PaDeviceIndex DeviceFor(StreamDirection direction, int device)
{
    // A number past the device count becomes paNoDevice, which Open and FallbackFormats report as
    // no device.
    if (device >= 0)
        return device < Pa_GetDeviceCount() ? device : paNoDevice;
    return direction == StreamDirection::kOutput ? Pa_GetDefaultOutputDevice() : Pa_GetDefaultInputDevice();
}

class PortAudioStream : public AudioStream {
public:
    explicit PortAudioStream(PaStream* stream) : stream_(stream) {}
    ~PortAudioStream() override
    {
        // Pa_IsStreamStopped gives 1 when stopped, 0 when running and a negative error code
        // otherwise; only a running stream is aborted, which drops its queued buffers instead of
        // playing them out.
        if (Pa_IsStreamStopped(stream_) == 0)
            Pa_AbortStream(stream_);
        Pa_CloseStream(stream_);
    }

    bool Start(std::string& error) override
    {
        const PaError err = Pa_StartStream(stream_);
        if (err == paNoError)
            return true;
        error = Pa_GetErrorText(err);
        return false;
    }

private:
    PaStream* stream_;
};

}  // namespace

std::unique_ptr<AudioStream> PortAudioBackend::Open(StreamDirection direction, int device,
                                                    const StreamFormat& format, StreamCallback& callback,
                                                    std::string& error)
{
    const PaDeviceIndex index = DeviceFor(direction, device);
    const PaDeviceInfo* info = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
    if (!info) {
        error = "No such wave device";
        return nullptr;
    }
    const bool output = direction == StreamDirection::kOutput;
    PaStreamParameters params{};
    params.device = index;
    params.channelCount = format.channels;
    params.sampleFormat = PaFormat(format.type);
    // The components queue buffers of their own; a roomy device buffer rides out a busy GUI.
    params.suggestedLatency = output ? info->defaultHighOutputLatency : info->defaultHighInputLatency;
    PaStream* stream = nullptr;
    // Passing null for the other side makes the stream one-way; clipping and dithering are off so
    // samples pass unchanged, and the unspecified buffer size lets PortAudio hand the callback any
    // frame count.
    const PaError err = Pa_OpenStream(&stream, output ? nullptr : &params, output ? &params : nullptr, format.rate,
                                      paFramesPerBufferUnspecified, paClipOff | paDitherOff, &StreamCallbackThunk,
                                      &callback);
    if (err != paNoError || !stream) {
        error = Pa_GetErrorText(err);
        return nullptr;
    }
    return std::make_unique<PortAudioStream>(stream);
}

std::vector<StreamFormat> PortAudioBackend::FallbackFormats(StreamDirection direction, int device)
{
    std::vector<StreamFormat> formats;
    const PaDeviceIndex index = DeviceFor(direction, device);
    const PaDeviceInfo* info = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
    if (!info)
        return formats;
    // The default rate is a double in PortAudio; 44100.0 becomes 44100.
    const int rate = static_cast<int>(std::lround(info->defaultSampleRate));
    const int maxChannels = direction == StreamDirection::kOutput ? info->maxOutputChannels : info->maxInputChannels;
    for (SampleType type : {SampleType::kU8, SampleType::kS16, SampleType::kF32}) {
        // At most two channels: a device with eight output channels gives three types × two
        // channel counts, six formats, and one with none in that direction gives an empty list.
        for (int channels = 1; channels <= std::min(maxChannels, 2); ++channels)
            formats.push_back({rate, channels, type});
    }
    return formats;
}
