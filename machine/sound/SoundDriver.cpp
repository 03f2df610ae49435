#include "SoundDriver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/output_files.h"

namespace {

void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// PCM, 2 channels, 44100 Hz, 16 bits; both sizes 0 until the capture is stopped.
void MakeWavHeader(uint8_t* h)
{
    std::memset(h, 0, SoundDriver::kWavHeaderSize);
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    PutLe32(h + 16, 16);
    PutLe16(h + 20, 1);
    PutLe16(h + 22, AudioOutput::kChannels);
    PutLe32(h + 24, AudioOutput::kSampleRate);
    PutLe32(h + 28, AudioOutput::kSampleRate * 4);
    PutLe16(h + 32, 4);
    PutLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
}

}  // namespace

SoundDriver::SoundDriver(std::unique_ptr<AudioOutput> output, int deviceIndex, int sources,
                         std::span<const int> volumes)
    : output_(std::move(output)), sources_(std::clamp(sources, 1, kMaxSources))
{
    if (!output_)
        return;
    if (!output_->Open(deviceIndex, AudioOutput::FillCallback::Bind<&SoundDriver::FillOutput>(this)))
        return;
    ready_ = true;
    SetVolumes(volumes);
    std::lock_guard lock(mutex_);
    startPending_ = true;
}

SoundDriver::~SoundDriver()
{
    ready_ = false;
    // The back-end waits for a running FillOutput, which takes the mutex: close it unlocked.
    if (output_)
        output_->Close();
    std::unique_ptr<OutputFile> wav, full;
    {
        std::lock_guard lock(mutex_);
        wav = std::move(wav_);
        full = std::move(wavAtLimit_);
    }
    FinishWav(std::move(wav));
    FinishWav(std::move(full));
}

void SoundDriver::SetVolumes(std::span<const int> percent)
{
    if (!ready_)
        return;
    std::lock_guard lock(mutex_);
    for (int i = 0; i < sources_; ++i) {
        int p = i < int(percent.size()) ? std::clamp(percent[i], 0, 100) : 0;
        auto gain = int16_t(double(p) / (sources_ * 100.0) * 32767.0);
        source_[i].gain = gain;
        source_[i].storedGain = gain;
    }
}

void SoundDriver::Mute()
{
    if (!ready_)
        return;
    std::lock_guard lock(mutex_);
    for (int i = 0; i < sources_; ++i)
        source_[i].gain = 0;
}

void SoundDriver::Unmute()
{
    if (!ready_)
        return;
    std::lock_guard lock(mutex_);
    for (int i = 0; i < sources_; ++i)
        source_[i].gain = source_[i].storedGain;
}

int16_t SoundDriver::Gain(int source) const
{
    if (source < 0 || source >= sources_)
        return 0;
    std::lock_guard lock(mutex_);
    return source_[source].gain;
}

void SoundDriver::Pause()
{
    if (!ready_)
        return;
    if (output_->IsActive()) {
        output_->Stop();
        std::lock_guard lock(mutex_);
        startPending_ = true;
    }
}

void SoundDriver::Resume()
{
    if (!ready_)
        return;
    if (output_->IsStopped())
        output_->Start();
}

void SoundDriver::FillChunk(Source& s, int upTo)
{
    for (int f = s.fill; f < upTo; ++f) {
        s.chunk[2 * f] = s.hold;
        s.chunk[2 * f + 1] = s.hold;
    }
    if (upTo > s.fill)
        s.fill = upTo;
}

void SoundDriver::SetSourceLevel(int source, bool level, int clock)
{
    if (!Active() || source < 0 || source >= sources_)
        return;
    std::lock_guard lock(mutex_);
    Source& s = source_[source];
    int16_t value = level ? s.gain : 0;
    if (value == s.last)
        return;
    int frame = int(int64_t(kChunkFrames) * clock / kTickCycles);
    if (frame < 0)
        return;
    FillChunk(s, std::min(frame, kChunkFrames));
    if (frame < kChunkFrames) {
        s.chunk[2 * frame] = value;
        s.chunk[2 * frame + 1] = value;
        s.fill = frame + 1;
    }
    // A change at or past the end of the tick (a slice that overshot 4096 cycles) becomes the
    // level the next chunk starts with.
    s.hold = value;
    s.last = value;
}

SoundDriver::Generator SoundDriver::SetGeneratorCallback(Generator generator)
{
    std::lock_guard lock(mutex_);
    Generator old = generator_;
    generator_ = generator;
    return old;
}

bool SoundDriver::MixChunk()
{
    if (!Active())
        return false;
    bool startStream = false;
    {
        std::lock_guard lock(mutex_);
        if (ringFull_) {
            if (++fullTicks_ <= kStallTicks)
                return true;
            // Nothing has drained the ring for a long time: the device has stopped. Keep the
            // newest audio and let the emulation run on its timers instead of freezing.
            readPos_ = (readPos_ + kChunkFrames) % kRingFrames;
            ringFull_ = false;
        }
        int readPos = readPos_;

        if (generator_ && sources_ > 2) {
            Source& s = source_[2];
            generator_(s.chunk.data(), kChunkFrames);
            s.fill = kChunkFrames;
            // The generator gives signed samples whose magnitude stays within 16384, so the gain
            // bounds this source as it bounds the step sources.
            for (auto& sample : s.chunk)
                sample = int16_t((int32_t(sample) * s.gain) >> 14);
        }
        for (int i = 0; i < sources_; ++i) {
            FillChunk(source_[i], kChunkFrames);
            source_[i].fill = 0;
        }

        int16_t* out = &ring_[size_t(writePos_) * 2];
        for (int k = 0; k < kChunkFrames * 2; ++k) {
            int32_t sum = 0;
            for (int i = 0; i < sources_; ++i)
                sum += source_[i].chunk[k];
            out[k] = int16_t(sum);   // wraps, as the sound card's 16 bits would
        }
        if (wav_ && wavBytes_ + kChunkBytes > kLargestWavFile) {
            // Its sizes could not be told past there: the capture ends whole at its last chunk,
            // finished on the GUI thread.
            wavAtLimit_ = std::move(wav_);
            wavFull_ = true;
        } else if (wav_ && !wav_->Write(out, kChunkBytes)) {
            // A slow reader is not waited for, and a failed write is not tried again: the
            // capture ends here, its temporary file dropped.
            wav_.reset();
            wavFailed_ = true;
        } else if (wav_) {
            wavBytes_ += kChunkBytes;
        }

        writePos_ = (writePos_ + kChunkFrames) % kRingFrames;
        if (writePos_ == readPos) {
            ringFull_ = true;
            if (startPending_) {
                startStream = true;
                startPending_ = false;
            }
        }
    }
    // Starting a stream may run the first FillOutput at once, which takes the mutex.
    if (startStream && output_->IsStopped())
        output_->Start();
    return false;
}

void SoundDriver::FillOutput(int16_t* frames, int count)
{
    if (!frames || count <= 0)
        return;
    if (!Active()) {
        std::fill(frames, frames + size_t(count) * 2, int16_t(0));
        return;
    }
    std::lock_guard lock(mutex_);
    if (startPending_ && !ringFull_) {
        std::fill(frames, frames + size_t(count) * 2, int16_t(0));
        return;
    }
    int available = ringFull_ ? kRingFrames : (writePos_ - readPos_ + kRingFrames) % kRingFrames;
    int n = std::min(available, count);
    for (int f = 0; f < n; ++f) {
        lastLeft_ = ring_[size_t(readPos_) * 2];
        lastRight_ = ring_[size_t(readPos_) * 2 + 1];
        frames[2 * f] = lastLeft_;
        frames[2 * f + 1] = lastRight_;
        readPos_ = (readPos_ + 1) % kRingFrames;
    }
    for (int f = n; f < count; ++f) {
        frames[2 * f] = lastLeft_;
        frames[2 * f + 1] = lastRight_;
    }
    ringFull_ = false;
    fullTicks_ = 0;
}

SoundDriver::WavStart SoundDriver::StartWavCapture(const std::string& path)
{
    if (!Active())
        return WavStart::NoSound;
    if (IsCapturing())
        return WavStart::AlreadyCapturing;
    // One that ended at the limit is finished first; its end is still told.
    std::unique_ptr<OutputFile> ended;
    {
        std::lock_guard lock(mutex_);
        ended = std::move(wavAtLimit_);
    }
    FinishWav(std::move(ended));
    // Made on the GUI thread, outside the mutex: the emulation thread sees it only once its
    // header is written.
    auto wav = std::make_unique<OutputFile>(path, OutputFile::Mode::kReplace,
                                            OutputOptions{.wait = OutputWait::kNeverToWrite});
    uint8_t header[kWavHeaderSize];
    MakeWavHeader(header);
    if (!wav->IsOpen() || !wav->Write(header, sizeof header))
        return WavStart::FileFailed;
    std::lock_guard lock(mutex_);
    wav_ = std::move(wav);
    wavBytes_ = kWavHeaderSize;
    return WavStart::Started;
}

bool SoundDriver::StopWavCapture()
{
    std::unique_ptr<OutputFile> wav;
    {
        std::lock_guard lock(mutex_);
        wav = std::move(wav_);
    }
    // Finished outside the mutex: syncing a long file would hold up the emulation thread.
    return FinishWav(std::move(wav));
}

bool SoundDriver::TakeWavCaptureFull()
{
    std::unique_ptr<OutputFile> ended;
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        ended = std::move(wavAtLimit_);
        full = wavFull_.exchange(false);
    }
    FinishWav(std::move(ended));
    return full;
}

void SoundDriver::GrowWavCaptureForTest(int64_t size)
{
    std::lock_guard lock(mutex_);
    if (wav_ && wav_->Seekable() && size > wavBytes_ && ::ftruncate(wav_->Descriptor(), size) == 0 &&
        ::lseek(wav_->Descriptor(), size, SEEK_SET) == size)
        wavBytes_ = size;
}

bool SoundDriver::IsCapturing() const
{
    std::lock_guard lock(mutex_);
    return wav_ != nullptr;
}

bool SoundDriver::FinishWav(std::unique_ptr<OutputFile> wav)
{
    if (!wav)
        return false;
    bool ok = true;
    if (wav->Seekable()) {
        struct stat st;
        ok = ::fstat(wav->Descriptor(), &st) == 0 && st.st_size >= kWavHeaderSize;
        if (ok) {
            uint8_t header[kWavHeaderSize];
            MakeWavHeader(header);
            PutLe32(header + 4, uint32_t(st.st_size - 8));
            PutLe32(header + 40, uint32_t(st.st_size - kWavHeaderSize));
            ok = ::pwrite(wav->Descriptor(), header, sizeof header, 0) == ssize_t(sizeof header);
        }
    }
    // Without its sizes the file is no sound file: it is dropped with the rest.
    if (!(ok && wav->Commit())) {
        wav->Discard();
        wavFailed_ = true;
    }
    return true;
}
