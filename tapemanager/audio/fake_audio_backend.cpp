/*
 * A test sound device whose streams run only when the test calls Run. Open stores the new Stream
 * in the slot of its direction (output 0, input 1) and remembers its format; the Stream empties
 * that slot when destroyed, under the same mutex that Run holds for each piece, so destroying a
 * stream waits for a piece in progress. An output run lets the callback fill a buffer and appends
 * it to played; an input run fills a buffer from recordSource at recordPosition, pads the rest
 * with silence and hands it to the callback.
 */
#include "fake_audio_backend.h"

#include <algorithm>

class FakeAudioBackend::Stream : public AudioStream {
public:
    Stream(FakeAudioBackend& backend, StreamDirection direction, const StreamFormat& format, StreamCallback& callback)
        : backend_(backend), direction_(direction), format_(format), callback_(callback)
    {
        // Runs only from Open, which already holds the mutex, so the slot is written without a
        // lock of its own.
        backend_.streams_[Slot(direction_)] = this;
    }
    ~Stream() override
    {
        const std::lock_guard lock(backend_.mutex_);
        // Taking the lock here blocks until any piece that Run is processing on this stream has
        // finished.
        backend_.streams_[Slot(direction_)] = nullptr;
    }

    bool Start(std::string& error) override
    {
        const std::lock_guard lock(backend_.mutex_);
        // Lets a test make Start fail; the stream stays open but not running, so Run on it returns
        // false.
        if (backend_.refuseStart) {
            error = "the fake device refuses to start";
            return false;
        }
        running_ = true;
        return true;
    }

    // Reads running_ without locking; its callers IsRunning and Run already hold the mutex.
    bool Running() const { return running_; }

    void Run(unsigned long frames)
    {
        const size_t frameBytes = static_cast<size_t>(format_.BytesPerFrame());
        std::vector<uint8_t> bytes(frames * frameBytes);
        if (direction_ == StreamDirection::kOutput) {
            callback_.Process(nullptr, bytes.data(), frames);
            backend_.played.insert(backend_.played.end(), bytes.begin(), bytes.end());
            return;
        }
        // Silence is 80h for unsigned 8-bit samples and zero for the others, so input past the end
        // of recordSource reads as silence.
        std::fill(bytes.begin(), bytes.end(), format_.type == SampleType::kU8 ? 0x80 : 0);
        std::vector<uint8_t>& source = backend_.recordSource;
        // Guards a recordPosition at or past the end: with 100 source bytes and position 100,
        // available is 0 and the buffer stays silent.
        const size_t available = source.size() > backend_.recordPosition ? source.size() - backend_.recordPosition : 0;
        const size_t n = std::min(available, bytes.size());
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(backend_.recordPosition), n, bytes.begin());
        backend_.recordPosition += n;
        callback_.Process(bytes.data(), nullptr, frames);
    }

private:
    FakeAudioBackend& backend_;
    StreamDirection direction_;
    StreamFormat format_;
    StreamCallback& callback_;
    bool running_ = false;
};

bool FakeAudioBackend::IsOpen(StreamDirection direction) const
{
    const std::lock_guard lock(mutex_);
    return streams_[Slot(direction)] != nullptr;
}

bool FakeAudioBackend::IsRunning(StreamDirection direction) const
{
    const std::lock_guard lock(mutex_);
    const Stream* stream = streams_[Slot(direction)];
    return stream && stream->Running();
}

bool FakeAudioBackend::Run(StreamDirection direction, unsigned long frames, unsigned long piece)
{
    while (frames > 0) {
        // The lock is taken per piece and released between pieces, so a stream closed mid-run
        // stops the loop with false after the pieces already delivered.
        const std::lock_guard lock(mutex_);
        Stream* stream = streams_[Slot(direction)];
        if (!stream || !stream->Running())
            return false;
        // A piece of 0 counts as 1; frames 2500 with piece 1024 run as 1024, 1024 and 452.
        const unsigned long n = std::min(frames, std::max(piece, 1UL));
        stream->Run(n);
        frames -= n;
    }
    return true;
}

std::unique_ptr<AudioStream> FakeAudioBackend::Open(StreamDirection direction, int, const StreamFormat& format,
                                                    StreamCallback& callback, std::string& error)
{
    const std::lock_guard lock(mutex_);
    // One stream per direction: a second Open fails until the first stream is destroyed.
    if (streams_[Slot(direction)]) {
        error = "the fake device is busy";
        return nullptr;
    }
    // An empty accepted list takes any format; otherwise the format must equal one entry.
    if (!accepted.empty() && std::find(accepted.begin(), accepted.end(), format) == accepted.end()) {
        error = "the fake device refuses the format";
        return nullptr;
    }
    // Set only when the open succeeds, so a refused format leaves the previous value.
    lastFormat_[Slot(direction)] = format;
    return std::make_unique<Stream>(*this, direction, format, callback);
}

// Gives the same list for every direction and device.
std::vector<StreamFormat> FakeAudioBackend::FallbackFormats(StreamDirection, int)
{
    return fallbacks;
}
