#pragma once
// Turns the level changes of the machine's sound sources into 16-bit stereo audio at 44100 Hz.
// Each source writes a step signal into its own chunk of 88 frames (one 2 ms emulation tick of
// 4096 clock cycles), timed by the clock cycle of the change. At the end of every tick the chunks
// are mixed with per-source gains into a ring of 50 chunks (100 ms), which the output back-end
// drains; while the ring is full the tick runs nothing, so the audio device paces the emulation.
// The mixed chunks can be captured to a WAV file at the same time.
//
// Sources: 0 the speaker, 1 the tape signal, 2 the timer board's counter 0 or the SAA1099
// through the generator, 3-5 the music board's counters.
//
// Threads: SetSourceLevel and MixChunk run on the emulation thread, FillOutput on the back-end's
// thread, everything else on the GUI thread. The chunks, the ring, the gains and the WAV file are
// touched only under the driver's mutex. Never call back-end operations that wait for FillOutput
// while holding that mutex.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "AudioOutput.h"
#include "BoundCallback.h"

class OutputFile;

class SoundDriver {
public:
    static constexpr int kChunkFrames = 88;       // 2 ms at 44100 Hz
    static constexpr int kTickCycles = 4096;      // 2 ms at 2.048 MHz
    static constexpr int kRingChunks = 50;
    static constexpr int kRingFrames = kRingChunks * kChunkFrames;
    static constexpr int kChunkBytes = kChunkFrames * 4;
    static constexpr int kMaxSources = 6;
    static constexpr int kWavHeaderSize = 44;
    // A WAV file's sizes are 32-bit: a capture ends at its last whole chunk within this many bytes.
    static constexpr int64_t kLargestWavFile = 0xFFFFFFFF;
    // Ticks the ring may stay full with nothing drained before the stream counts as stalled
    // (about half a second of timer ticks, five times the ring's length).
    static constexpr int kStallTicks = 250;

    // (interleaved stereo frames to fill, number of frames)
    using Generator = BoundCallback<void(int16_t* frames, int count)>;

    // Opens the back-end on the device. volumes: percent per source (missing entries count 0).
    // When the stream cannot be opened the driver stays silent: every operation does nothing.
    SoundDriver(std::unique_ptr<AudioOutput> output, int deviceIndex, int sources, std::span<const int> volumes);
    ~SoundDriver();
    SoundDriver(const SoundDriver&) = delete;
    SoundDriver& operator=(const SoundDriver&) = delete;

    bool IsReady() const { return ready_.load(); }
    int Sources() const { return sources_; }

    // gain = trunc(percent / (sources x 100) x 32767), so all sources at 100 % stay within 32767;
    // a percentage outside 0-100 counts as the nearer end.
    void SetVolumes(std::span<const int> percent);
    void Mute();
    void Unmute();
    int16_t Gain(int source) const;

    void Pause();    // stops an active stream; it starts again once the ring has filled
    void Resume();   // starts a stopped stream

    // The level callback of every source; clock is the cycle time within the current tick.
    void SetSourceLevel(int source, bool level, int clock);
    // Fills source 2's chunk at every mix; returns the generator it replaces.
    Generator SetGeneratorCallback(Generator generator);

    // Mixes one chunk into the ring; true when the ring was full and nothing was mixed.
    bool MixChunk();

    // The back-end's request for frames. Always writes all of them.
    void FillOutput(int16_t* frames, int count);

    // Makes the file (see above; a named pipe without a reader fails at once) and writes the
    // header. Only FileFailed concerns the file: the others never touch it.
    enum class WavStart {
        Started,
        NoSound,            // no stream plays (no device, or the emulation stopped)
        AlreadyCapturing,
        FileFailed,         // the file could not be made, or its header not written
    };
    WavStart StartWavCapture(const std::string& path);
    // Ends the capture: a regular file of its own gets the header's sizes and takes its name (a
    // pipe or device keeps the header's sizes 0). False when no capture was open (or ended at
    // kLargestWavFile and not yet finished). A file that could not be finished is dropped and
    // counts as a failed capture.
    bool StopWavCapture();
    bool IsCapturing() const;
    // True once after a capture failed (a write failed or would have waited, or its file could
    // not be finished); for the GUI thread, which tells the user.
    bool TakeWavCaptureFailure() { return wavFailed_.exchange(false); }
    // True once after a capture ended by itself because its next chunk would have taken the
    // file past kLargestWavFile; for the GUI thread, which tells the user. The file, ended at its
    // last whole chunk, is finished here on the calling thread (syncing it would hold up the
    // emulation): whole and readable, or, where that fails, a failed capture as above.
    bool TakeWavCaptureFull();
    // Tests: the open capture's regular file grows at once to size bytes (a hole), as hours of
    // sound would have grown it.
    void GrowWavCaptureForTest(int64_t size);

    // The shell's stop flag: while set, nothing is mixed, played or captured.
    void SetEmulationStopped(bool stopped) { emulationStopped_ = stopped; }

private:
    struct Source {
        int16_t gain = 0;
        int16_t storedGain = 0;
        std::array<int16_t, kChunkFrames * 2> chunk{};
        int16_t hold = 0;
        int16_t last = 0;
        int fill = 0;
    };

    bool Active() const { return ready_.load() && !emulationStopped_.load(); }
    void FillChunk(Source& s, int upTo);
    // Patches and commits a capture taken off the emulation thread's hands.
    bool FinishWav(std::unique_ptr<OutputFile> wav);

    std::unique_ptr<AudioOutput> output_;
    int sources_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> emulationStopped_{false};

    mutable std::mutex mutex_;
    std::array<Source, kMaxSources> source_{};
    std::array<int16_t, kRingFrames * 2> ring_{};
    int writePos_ = 0;   // frames
    int readPos_ = 0;
    bool ringFull_ = false;
    bool startPending_ = false;
    int fullTicks_ = 0;
    int16_t lastLeft_ = 0, lastRight_ = 0;
    Generator generator_;
    std::unique_ptr<OutputFile> wav_;
    int64_t wavBytes_ = 0;                     // what wav_ holds
    std::unique_ptr<OutputFile> wavAtLimit_;   // ended at kLargestWavFile, not yet finished
    std::atomic<bool> wavFailed_{false};
    std::atomic<bool> wavFull_{false};
};
