/*
 * Drives the wave components' buffer cycle between the GUI thread and the device's thread. On the
 * GUI thread, buffers are filled or read in the handlers' format, converted, and their indices
 * pushed to the device through toDevice_. On the device thread, Process copies bytes between the
 * current buffer and the stream and pushes each finished index onto fromDevice_. Pump takes those
 * indices back and passes each to the subclass's BufferDone, which refills or hands over the
 * buffer and queues it again. Each opening bumps generation_, so every caller of a handler checks
 * StillOpen afterwards, because the handler may have stopped or restarted the component;
 * queuedCount_ counts buffers out on the device, and a graceful stop closes once it reaches zero.
 */
#include "audio_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- IndexRing ----

bool TAudioIO::IndexRing::Push(int index)
{
    const unsigned tail = tail_.load(std::memory_order_relaxed);
    // The counters are unsigned and wrap, so tail minus head stays the number of items even after
    // overflow; the ring is full at kSize (8) items.
    if (tail - head_.load(std::memory_order_acquire) >= kSize)
        return false;
    // The slot is written before the release store of tail, so the consumer's acquire load of tail
    // also sees the index.
    items_[tail % kSize] = index;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

bool TAudioIO::IndexRing::Pop(int& index)
{
    const unsigned head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire))
        return false;
    index = items_[head % kSize];
    // The release store of head tells the producer that the slot may be written again.
    head_.store(head + 1, std::memory_order_release);
    return true;
}

unsigned TAudioIO::IndexRing::Count() const
{
    return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_relaxed);
}

void TAudioIO::IndexRing::Clear()
{
    // Plain stores: both callers run this while no started stream can call Process, either after
    // stream_ is reset or before StartStream.
    head_ = 0;
    tail_ = 0;
}

// ---- TAudioIO ----

TAudioIO::TAudioIO(AudioBackend& backend, StreamDirection direction) : backend_(backend), direction_(direction) {}

TAudioIO::~TAudioIO()
{
    // The owner is going: no event reaches it any more.
    OnStart = nullptr;
    // Both events are cleared first, so the close below does not call back into an owner that is
    // being destroyed.
    OnStop = nullptr;
    if (open_) {
        active_ = running_ = false;
        CloseWaveDevice();
    }
}

void TAudioIO::SetBufferSize(int bytes)
{
    bufferSize_ = std::max(bytes, kMinBufferSize);
}

int TAudioIO::UsedBufferSize() const
{
    // Example: 8191 bytes in 16-bit stereo, with 4-byte frames, gives 8191 - 3 = 8188.
    return bufferSize_ - bufferSize_ % Format().BytesPerFrame();
}

void TAudioIO::SetNumBuffers(int count)
{
    numBuffers_ = std::clamp(count, kMinBuffers, kMaxBuffers);
}

void TAudioIO::SetQuantization(int bits)
{
    // Any value up to 8 means 8 bits and anything else means 16, so 12 gives 16 and 3 gives 8.
    quantization_ = bits <= 8 ? 8 : 16;
}

StreamFormat TAudioIO::Format() const
{
    return {frameRate_, stereo_ ? 2 : 1, quantization_ == 8 ? SampleType::kU8 : SampleType::kS16};
}

bool TAudioIO::Start()
{
    return Setup() && StartIt();
}

void TAudioIO::StopAtOnce()
{
    if (!open_)
        return;
    active_ = running_ = false;
    CloseWaveDevice();
}

void TAudioIO::StopGracefully()
{
    if (!open_)
        return;
    running_ = false;
}

double TAudioIO::ElapsedTime() const
{
    // Zero before a start, after a stop, and while either rate is unknown.
    if (!active_ || deviceFormat_.rate <= 0 || frameRate_ <= 0)
        return 0;
    // Device frames are scaled to the handlers' rate and floored to whole samples: 24001 frames at
    // 48000 Hz become floor(21600.9) = 21600 samples at 43200 Hz, which is 0.5 s.
    const double samples =
        std::floor(static_cast<double>(deviceFrames_.load(std::memory_order_relaxed)) * frameRate_ / deviceFormat_.rate);
    return samples / frameRate_;
}

bool TAudioIO::OpenWaveDevice(const char* alreadyOpen)
{
    if (open_) {
        lastError_ = alreadyOpen;
        return false;
    }
    const StreamFormat wanted = Format();
    std::string error;
    // The wanted format stands until a fallback takes its place.
    deviceFormat_ = wanted;
    stream_ = backend_.Open(direction_, waveDevice_, wanted, *this, error);
    if (!stream_) {
        for (const StreamFormat& format : backend_.FallbackFormats(direction_, waveDevice_)) {
            std::string ignored;
            // Skips the format that was just refused and any format without a rate or with other
            // than 1 or 2 channels. Errors from the fallbacks are dropped, so the reported text is
            // the one from the wanted format.
            if (format == wanted || format.rate <= 0 || format.channels < 1 || format.channels > 2)
                continue;
            stream_ = backend_.Open(direction_, waveDevice_, format, *this, ignored);
            if (stream_) {
                deviceFormat_ = format;
                break;
            }
        }
    }
    if (!stream_) {
        lastError_ = error.empty() ? "The wave device cannot be opened" : error;
        return false;
    }
    // Output converts from the handlers' format to the device's, and input converts the other way.
    converter_ = direction_ == StreamDirection::kOutput ? FrameConverter(wanted, deviceFormat_)
                                                        : FrameConverter(deviceFormat_, wanted);

    const size_t frames = static_cast<size_t>(UsedBufferSize() / wanted.BytesPerFrame());
    buffers_.assign(static_cast<size_t>(numBuffers_), Buffer());
    for (Buffer& buffer : buffers_) {
        if (direction_ == StreamDirection::kOutput) {
            buffer.data.resize(frames * wanted.BytesPerFrame());
            buffer.device.reserve(converter_.MaxOutputFrames(frames) * deviceFormat_.BytesPerFrame());
        } else {
            // An input buffer holds enough device frames to yield the wanted frames: 600 one-byte
            // frames at 36000 Hz from 48000 Hz need ceil(600 * 48000 / 36000) = 800 device frames.
            buffer.deviceFrames = static_cast<size_t>(
                std::ceil(static_cast<double>(frames) * deviceFormat_.rate / wanted.rate));
            buffer.device.resize(buffer.deviceFrames * deviceFormat_.BytesPerFrame());
            buffer.data.reserve(converter_.MaxOutputFrames(buffer.deviceFrames) * wanted.BytesPerFrame());
        }
    }
    toDevice_.Clear();
    fromDevice_.Clear();
    current_ = -1;
    offset_ = 0;
    deviceFrames_ = 0;
    queuedCount_ = 0;
    // A new generation lets code that called a handler tell this opening from an earlier one.
    ++generation_;
    open_ = true;
    // OnStart may stop the component, so the result is open_ as OnStart leaves it.
    if (OnStart)
        OnStart();
    return open_;
}

void TAudioIO::CloseWaveDevice()
{
    const bool wasOpen = open_;
    active_ = false;
    // Destroying the stream ends the device's callbacks before the rings and the device thread's
    // cursor are reset below.
    stream_.reset();   // no callback runs after this
    open_ = false;
    toDevice_.Clear();
    fromDevice_.Clear();
    current_ = -1;
    offset_ = 0;
    // OnStop runs once per opening, because a second close finds open_ already false.
    if (wasOpen && OnStop)
        OnStop();
}

bool TAudioIO::StartStream(const std::string& errorPrefix)
{
    std::string error;
    if (stream_ && stream_->Start(error))
        return true;
    // A stream that fails to start closes the device. The output's prefix is empty, so its error
    // is the device's text alone.
    active_ = running_ = false;
    CloseWaveDevice();
    lastError_ = errorPrefix + error;
    return false;
}

void TAudioIO::QueueBuffer(int index)
{
    Buffer& buffer = BufferAt(index);
    if (direction_ == StreamDirection::kOutput) {
        // Output is converted here on the GUI thread into device frames, so Process only copies
        // bytes.
        const size_t frames = static_cast<size_t>(buffer.dataSize / Format().BytesPerFrame());
        buffer.deviceFrames = converter_.Convert(buffer.data.data(), frames, buffer.device);
    }
    // A buffer with no frames goes too: the device passes it over, and it comes back in its turn.
    ++queuedCount_;
    toDevice_.Push(index);
}

void TAudioIO::BufferReturned()
{
    --queuedCount_;
}

void TAudioIO::CloseWhenDrained(unsigned generation)
{
    if (!StillOpen(generation))
        return;
    // active_ stays true while buffers are still out, so ElapsedTime keeps counting until the last
    // one is back.
    active_ = queuedCount_ > 0;
    if (queuedCount_ == 0) {
        running_ = false;
        CloseWaveDevice();
    }
}

void TAudioIO::Pump()
{
    // Only the buffers back when the pump begins: a device not paced in real time (ALSA's null
    // device) has each one back as soon as it is queued again, and the pump would never return
    // to the event loop, where Stop, the window and a stop signal wait.
    int index;
    // The count taken at the start bounds the loop. open_ is checked again on each turn because a
    // handler inside BufferDone may close the component.
    for (unsigned waiting = fromDevice_.Count(); waiting > 0 && open_ && fromDevice_.Pop(index); --waiting)
        BufferDone(index);
    // Stopped gracefully with nothing queued: nothing will come back to close the device.
    if (open_ && !running_ && queuedCount_ == 0)
        CloseWaveDevice();
}

void TAudioIO::FillSilence(uint8_t* out, unsigned long frames) const
{
    // Silence in unsigned 8-bit is the midpoint 0x80; in the signed formats it is zero.
    std::memset(out, deviceFormat_.type == SampleType::kU8 ? 0x80 : 0, frames * deviceFormat_.BytesPerFrame());
}

// The device's thread.
void TAudioIO::Process(const void* input, void* output, unsigned long frames)
{
    const size_t frameBytes = static_cast<size_t>(deviceFormat_.BytesPerFrame());
    const bool playing = direction_ == StreamDirection::kOutput;
    auto* out = static_cast<uint8_t*>(output);
    const auto* in = static_cast<const uint8_t*>(input);
    // A paused output takes no buffer and counts no frames, so the queued buffers wait and the
    // elapsed time stands still.
    if (playing && paused_.load(std::memory_order_acquire)) {
        FillSilence(out, frames);
        return;
    }
    while (frames > 0) {
        // current_ and offset_ carry over between callbacks, so one buffer may span several calls
        // and one call may span several buffers.
        if (current_ < 0 && !toDevice_.Pop(current_)) {
            // None queued: an output plays silence, an input loses these frames.
            if (playing)
                FillSilence(out, frames);
            return;
        }
        Buffer& buffer = buffers_[static_cast<size_t>(current_)];
        // Copies whichever is smaller: the frames this call still wants, or the frames left in the
        // current buffer.
        const size_t n = std::min<size_t>(frames, buffer.deviceFrames - offset_);
        uint8_t* at = buffer.device.data() + offset_ * frameBytes;
        if (playing) {
            std::memcpy(out, at, n * frameBytes);
            out += n * frameBytes;
        } else if (in) {
            std::memcpy(at, in, n * frameBytes);
            in += n * frameBytes;
        } else {
            // An input with no samples records silence, so the buffer still completes in its turn.
            FillSilence(at, static_cast<unsigned long>(n));
        }
        frames -= n;
        offset_ += n;
        deviceFrames_.fetch_add(n, std::memory_order_relaxed);
        // A finished buffer goes back in queue order. A buffer with zero frames finishes at once,
        // because n and offset_ are both 0.
        if (offset_ == buffer.deviceFrames) {
            fromDevice_.Push(current_);
            current_ = -1;
            offset_ = 0;
        }
    }
}

// ---- TAudioOut ----

bool TAudioOut::Setup()
{
    if (!OpenWaveDevice("Wave output device is already open"))
        return false;
    // running_ must be true before ReadBuffer, which does not ask the handler otherwise.
    running_ = active_ = true;
    const unsigned generation = Generation();
    // Buffer 0 must be filled. The handler may already have closed or reopened the component, so
    // the close here runs only for this opening.
    if (!ReadBuffer(0)) {
        if (StillOpen(generation)) {
            active_ = running_ = false;
            CloseWaveDevice();
        }
        SetError("There must be at least one filled buffer");
        return false;
    }
    BufferAt(0).filled = true;
    // Asking stops once the handler stops or restarts the component; an unfilled buffer is simply
    // not queued by StartIt.
    for (int i = 1; i < NumBuffers() && running_ && StillOpen(generation); ++i)
        BufferAt(i).filled = ReadBuffer(i);
    return StillOpen(generation);
}

bool TAudioOut::StartIt()
{
    active_ = true;
    for (int i = 0; i < NumBuffers(); ++i) {
        if (BufferAt(i).filled)
            QueueBuffer(i);
    }
    return StartStream("");
}

bool TAudioOut::ReadBuffer(int index)
{
    if (!running_ || !OnFillBuffer)
        return false;
    const unsigned generation = Generation();
    int size = UsedBufferSize();
    const bool filled = OnFillBuffer(BufferAt(index).data.data(), size);
    if (!StillOpen(generation))
        return false;
    // The handler's size is clamped to the buffer and cut to whole frames; for example, 1003 in
    // 16-bit stereo becomes 1000.
    size = std::clamp(size, 0, UsedBufferSize());
    BufferAt(index).dataSize = size - size % Format().BytesPerFrame();
    return filled;
}

void TAudioOut::BufferDone(int index)
{
    const unsigned generation = Generation();
    BufferReturned();
    // A refilled buffer goes back to the device. An unfilled one leaves the cycle, and when none
    // are out the device closes below.
    if (ReadBuffer(index))
        QueueBuffer(index);
    CloseWhenDrained(generation);
}

// ---- TAudioIn ----

bool TAudioIn::Setup()
{
    if (!OpenWaveDevice("Wave Input device is already open"))
        return false;
    running_ = active_ = true;
    return true;
}

bool TAudioIn::StartIt()
{
    // Every buffer is queued empty, for the device to fill.
    for (int i = 0; i < NumBuffers(); ++i)
        QueueBuffer(i);
    if (!StartStream("Error starting wave record: "))
        return false;
    active_ = true;
    return true;
}

void TAudioIn::BufferDone(int index)
{
    const unsigned generation = Generation();
    BufferReturned();
    // A gracefully stopping input hands nothing over; its buffers only drain.
    if (running_) {
        Buffer& buffer = BufferAt(index);
        // Conversion to the handlers' format happens here on the GUI thread, at the size the
        // device format yields.
        const size_t frames = Converter().Convert(buffer.device.data(), buffer.deviceFrames, buffer.data);
        buffer.dataSize = static_cast<int>(frames) * Format().BytesPerFrame();
        const bool again = !OnBufferFilled || OnBufferFilled(buffer.data.data(), buffer.dataSize);
        // The handler may have stopped or restarted the component, so the buffer is queued again
        // only for the same opening while it is still running.
        if (again && StillOpen(generation) && running_)
            QueueBuffer(index);
    }
    CloseWhenDrained(generation);
}
