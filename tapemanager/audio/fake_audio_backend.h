#pragma once
// A sound device for tests: it opens only the formats it is told to take, and it runs only
// when the test says so, on the thread that calls Run: the test's own, or one that stands for
// the device's. As a real device does, closing a stream waits for a run in progress.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_backend.h"

class FakeAudioBackend : public AudioBackend {
public:
    // The formats the device takes; none: any.
    std::vector<StreamFormat> accepted;
    // What it offers when the asked format is refused.
    std::vector<StreamFormat> fallbacks;
    bool refuseStart = false;

    // Everything output streams have played, in the device's format (read it while the device
    // does not run).
    std::vector<uint8_t> played;
    // What input streams record, in the device's format; silence once it has been used up.
    std::vector<uint8_t> recordSource;
    size_t recordPosition = 0;

    // The format of the stream of the direction opened last.
    StreamFormat LastFormat(StreamDirection direction) const { return lastFormat_[Slot(direction)]; }
    bool IsOpen(StreamDirection direction) const;
    bool IsRunning(StreamDirection direction) const;
    // Runs the device of the direction for frames: the stream's callback is called with them
    // in pieces of at most piece frames. False when no started stream is open.
    bool Run(StreamDirection direction, unsigned long frames, unsigned long piece = 1024);

    std::unique_ptr<AudioStream> Open(StreamDirection direction, int device, const StreamFormat& format,
                                      StreamCallback& callback, std::string& error) override;
    std::vector<StreamFormat> FallbackFormats(StreamDirection direction, int device) override;

private:
    class Stream;
    static size_t Slot(StreamDirection direction) { return direction == StreamDirection::kOutput ? 0 : 1; }

    // Guards the streams, what they play and record, and their runs.
    mutable std::mutex mutex_;
    std::array<Stream*, 2> streams_{};
    std::array<StreamFormat, 2> lastFormat_{};
};
