#pragma once
// The wave components' device through PortAudio, which must be started (PortAudioLibrary)
// for as long as a stream is open. The device number is PortAudio's; -1 is its default
// device of the direction. A device that refuses a format offers its own default rate with
// 16-bit or float samples, mono or stereo.

#include "audio_backend.h"

class PortAudioBackend : public AudioBackend {
public:
    std::unique_ptr<AudioStream> Open(StreamDirection direction, int device, const StreamFormat& format,
                                      StreamCallback& callback, std::string& error) override;
    std::vector<StreamFormat> FallbackFormats(StreamDirection direction, int device) override;
};
