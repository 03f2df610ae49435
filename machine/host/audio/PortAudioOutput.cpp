/*
 * Plays the sound driver's frames through a PortAudio output stream and lists output devices by
 * host API type. Open checks the device, stores the fill callback and opens the stream with this
 * object as the callback's user data. PortAudio's thread then calls StreamCallback, which hands
 * each buffer to Fill and so to the stored callback. Start and Stop run and halt the stream. Close
 * aborts a running stream before closing it and dropping the callback.
 */
#include "PortAudioOutput.h"

#include <portaudio.h>

namespace {

int StreamCallback(const void*, void* output, unsigned long frameCount, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* userData)
{
    static_cast<const PortAudioOutput*>(userData)->Fill(output, frameCount);
    // Always continuing keeps the stream running until Stop or Close halts it.
    return paContinue;
}

// The host API index that stands for the given type: its own, or the default one when this
// system has none of that type.
PaHostApiIndex HostApiFor(int hostApiType)
{
    PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(PaHostApiTypeId(hostApiType));
    // A negative index means that type is absent here; if the default is negative too, the callers
    // return empty results.
    if (api < 0)
        api = Pa_GetDefaultHostApi();
    return api;
}

}  // namespace

PortAudioOutput::~PortAudioOutput()
{
    Close();
}

bool PortAudioOutput::Open(int deviceIndex, FillCallback fill)
{
    if (stream_ || deviceIndex < 0)
        return false;
    int count = Pa_GetDeviceCount();
    // A count of zero or less covers both no devices and a PortAudio error code.
    if (count <= 0 || deviceIndex >= count)
        return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(deviceIndex);
    if (!info || info->maxOutputChannels < kChannels)
        return false;
    PaStreamParameters params{};
    params.device = deviceIndex;
    params.channelCount = kChannels;
    params.sampleFormat = paInt16;
    params.suggestedLatency = info->defaultLowOutputLatency;
    params.hostApiSpecificStreamInfo = nullptr;
    // Stored before opening because the stream is opened with this object as its user data;
    // cleared again when opening fails so no stale callback stays behind.
    fill_ = fill;
    PaStream* stream = nullptr;
    PaError err = Pa_OpenStream(&stream, nullptr, &params, kSampleRate, kFramesPerBuffer, paClipOff | paDitherOff,
                                &StreamCallback, this);
    if (err != paNoError || !stream) {
        fill_ = FillCallback();
        return false;
    }
    stream_ = stream;
    return true;
}

void PortAudioOutput::Fill(void* output, unsigned long frames) const
{
    fill_(static_cast<int16_t*>(output), int(frames));
}

bool PortAudioOutput::Start()
{
    return stream_ && Pa_StartStream(stream_) == paNoError;
}

bool PortAudioOutput::Stop()
{
    return stream_ && Pa_StopStream(stream_) == paNoError;
}

void PortAudioOutput::Close()
{
    if (!stream_)
        return;
    // Pa_IsStreamStopped gives 0 only while the stream runs, so only a running stream is aborted,
    // and its queued buffers are dropped.
    if (Pa_IsStreamStopped(stream_) == 0)
        Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
    fill_ = FillCallback();
}

bool PortAudioOutput::IsActive() const
{
    // Comparing with 1 turns PortAudio's negative error codes into false.
    return stream_ && Pa_IsStreamActive(stream_) == 1;
}

bool PortAudioOutput::IsStopped() const
{
    return stream_ && Pa_IsStreamStopped(stream_) == 1;
}

std::vector<AudioDeviceEntry> ListAudioOutputDevices(int hostApiType)
{
    std::vector<AudioDeviceEntry> list;
    PaHostApiIndex api = HostApiFor(hostApiType);
    if (api < 0)
        return list;
    int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxOutputChannels < 1 || info->hostApi != api)
            continue;
        const PaHostApiInfo* apiInfo = Pa_GetHostApiInfo(info->hostApi);
        list.push_back({i, info->name ? info->name : "", apiInfo ? int(apiInfo->type) : -1, info->maxOutputChannels});
    }
    return list;
}

int DefaultAudioOutputDevice(int hostApiType)
{
    PaHostApiIndex api = HostApiFor(hostApiType);
    if (api < 0)
        return -1;
    const PaHostApiInfo* info = Pa_GetHostApiInfo(api);
    if (!info || info->defaultOutputDevice == paNoDevice)
        return -1;
    return info->defaultOutputDevice;
}
