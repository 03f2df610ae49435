#pragma once
// The wave components: TAudioOut plays buffers that its handler fills, TAudioIn hands over
// the buffers it has recorded. Each hides its device behind a cycle of 2 to 4 buffers.
//
// Threads. The handlers, the buffer cycle and every conversion run on the GUI thread, in
// Pump, which the window calls from a timer while a device is open. The device's own thread
// only moves bytes between the buffers queued to it and the device, and hands each finished
// buffer back through a lock-free ring; the buffers come back in the order they were queued.
// A device that refuses the components' format is opened in one it allows, and the buffers
// are converted on the GUI thread, so handlers always see FrameRate, Quantization and Stereo.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio_backend.h"
#include "frame_converter.h"

class TAudioIO : private StreamCallback {
public:
    static constexpr int kMinBufferSize = 512;
    static constexpr int kMinBuffers = 2;
    static constexpr int kMaxBuffers = 4;

    TAudioIO(AudioBackend& backend, StreamDirection direction);
    virtual ~TAudioIO();
    TAudioIO(const TAudioIO&) = delete;
    TAudioIO& operator=(const TAudioIO&) = delete;

    // ---- Properties; a change takes effect at the next Start ----
    int BufferSize() const { return bufferSize_; }
    void SetBufferSize(int bytes);              // at least 512
    int UsedBufferSize() const;                 // rounded down to whole frames
    int NumBuffers() const { return numBuffers_; }
    void SetNumBuffers(int count);              // 2 to 4
    int FrameRate() const { return frameRate_; }
    void SetFrameRate(int rate) { frameRate_ = rate; }
    bool Stereo() const { return stereo_; }
    void SetStereo(bool stereo) { stereo_ = stereo; }
    int Quantization() const { return quantization_; }
    void SetQuantization(int bits);             // 8 or 16
    int WaveDevice() const { return waveDevice_; }
    void SetWaveDevice(int device) { waveDevice_ = device; }   // -1: the system's default
    // The format the handlers see, and the one the device was opened in.
    StreamFormat Format() const;
    const StreamFormat& DeviceFormat() const { return deviceFormat_; }

    std::function<void()> OnStart;              // the device has been opened
    std::function<void()> OnStop;               // and closed
    const std::string& LastError() const { return lastError_; }

    // ---- Operations (GUI thread) ----
    bool Start();                               // Setup, then StartIt
    void StopAtOnce();
    // No further buffer is filled or queued; the device closes when the last queued one is back.
    void StopGracefully();
    // While active: the samples the device has played or recorded, at FrameRate, in seconds.
    double ElapsedTime() const;
    bool IsOpen() const { return open_; }
    bool IsActive() const { return active_; }
    bool IsRunning() const { return running_; }
    // Takes up the buffers the device had finished with when it began, and no more.
    void Pump();

protected:
    // One buffer of the cycle: data in the handlers' format, device in the device's.
    struct Buffer {
        std::vector<uint8_t> data;
        int dataSize = 0;
        std::vector<uint8_t> device;
        size_t deviceFrames = 0;                // to play, or to record
        bool filled = false;
    };

    // Opens the device, in the handlers' format or a fallback, and makes the buffers.
    bool OpenWaveDevice(const char* alreadyOpen);
    void CloseWaveDevice();
    bool StartStream(const std::string& errorPrefix);
    // Hands the buffer to the device (output: converted first).
    void QueueBuffer(int index);
    virtual bool Setup() = 0;
    virtual bool StartIt() = 0;
    // The buffer has come back from the device.
    virtual void BufferDone(int index) = 0;
    void BufferReturned();
    // Nothing is queued any more: the device closes (unless a handler already stopped it).
    void CloseWhenDrained(unsigned generation);

    Buffer& BufferAt(int index) { return buffers_[static_cast<size_t>(index)]; }
    StreamDirection Direction() const { return direction_; }
    FrameConverter& Converter() { return converter_; }
    void SetError(std::string text) { lastError_ = std::move(text); }
    unsigned Generation() const { return generation_; }
    // The handler of the buffer may have stopped (and even restarted) the component.
    bool StillOpen(unsigned generation) const { return open_ && generation == generation_; }

    bool open_ = false;
    bool active_ = false;
    bool running_ = false;
    int queuedCount_ = 0;                       // handed to the device and not yet back

private:
    // Single producer, single consumer: buffer indices between the GUI thread and the device.
    class IndexRing {
    public:
        bool Push(int index);
        bool Pop(int& index);
        unsigned Count() const;                 // by the consumer: how many Pop would take now
        void Clear();

    private:
        static constexpr unsigned kSize = 8;
        std::array<int, kSize> items_{};
        std::atomic<unsigned> head_{0};
        std::atomic<unsigned> tail_{0};
    };

    void Process(const void* input, void* output, unsigned long frames) override;
    void FillSilence(uint8_t* out, unsigned long frames) const;

    AudioBackend& backend_;
    const StreamDirection direction_;
    int bufferSize_ = 8192;
    int numBuffers_ = 4;
    int frameRate_ = 22050;
    bool stereo_ = false;
    int quantization_ = 16;
    int waveDevice_ = -1;
    std::string lastError_;

    std::unique_ptr<AudioStream> stream_;
    StreamFormat deviceFormat_;
    FrameConverter converter_;
    std::vector<Buffer> buffers_;

    IndexRing toDevice_;
    IndexRing fromDevice_;
    std::atomic<uint64_t> deviceFrames_{0};     // played or recorded
    // The device thread's own
    int current_ = -1;
    size_t offset_ = 0;
    // Counts the openings, so that a handler that stopped and restarted the component is seen.
    unsigned generation_ = 0;

protected:
    // Output only: the device plays silence meanwhile and keeps its buffers.
    std::atomic<bool> paused_{false};
};

class TAudioOut : public TAudioIO {
public:
    explicit TAudioOut(AudioBackend& backend) : TAudioIO(backend, StreamDirection::kOutput) {}

    // (buffer, size in bytes in and out) -> whether the buffer was filled; the size it leaves
    // is played (0 passes the buffer over).
    std::function<bool(uint8_t* buffer, int& size)> OnFillBuffer;

    bool Paused() const { return paused_; }
    void SetPaused(bool paused) { paused_ = paused; }

private:
    bool Setup() override;
    bool StartIt() override;
    // Asks the handler to fill the buffer; whether it did.
    bool ReadBuffer(int index);
    void BufferDone(int index) override;
};

class TAudioIn : public TAudioIO {
public:
    explicit TAudioIn(AudioBackend& backend) : TAudioIO(backend, StreamDirection::kInput) {}

    // (samples, size in bytes) -> whether to go on recording into the buffer; a missing
    // handler goes on.
    std::function<bool(const uint8_t* buffer, int size)> OnBufferFilled;

private:
    bool Setup() override;
    bool StartIt() override;
    void BufferDone(int index) override;
};
