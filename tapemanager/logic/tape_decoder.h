#pragma once
// Records what a PMD 85 saves to tape: 8-bit mono samples at 36000 Hz, in which a half cell
// of the 1200 bit/s biphase code is about 15 samples. The sampler measures the time between
// sign changes (half-periods, 80h being the middle) into a queue; the decoder finds the pilot
// tone, reads the bytes cell by cell, recognises header records and the body they announce,
// and hands every finished record to its sink as a PTP record (count and bytes).
//
// It also keeps what the window shows of it: the header last seen, the bytes of the record
// being read, the load state, the input level and whether it clips.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tape_signal {
constexpr int kRecordRate = 36000;
}

class TapeDecoder {
public:
    // Where finished records go.
    class Sink {
    public:
        // The record with its 16-bit count in front; false when it could not be stored.
        virtual bool AppendRecord(const uint8_t* bytes, size_t count) = 0;
        // A record was stored and no body is awaited: the tape has a new block to show.
        virtual void RecordsChanged() = 0;

    protected:
        ~Sink() = default;
    };

    // The colour of the load-state shape: white idle, red waiting for the pilot tone, blue
    // waiting for the first byte, green reading.
    enum class LoadState { kIdle, kWaitPilot, kWaitFirstByte, kLoading };

    enum State : int { kWaitPilot = 0, kCountPilot = 1, kWaitFirstStart = 2, kWaitStart = 3, kBits = 4 };

    static constexpr int kPilotLength = 512;          // short half-periods in a row
    static constexpr int kFirstByteTimeout = 360000;  // short half-periods before the first byte
    static constexpr int kByteTimeout = 1090;         // and between bytes
    static constexpr int kShortestRecord = 10;
    static constexpr size_t kMaxRecord = 65535;

    explicit TapeDecoder(Sink& sink);

    // Recording starts: everything as new, the queue empty.
    void Start();
    // Recording stops: the record being read is finished (kept from 10 bytes, or from 1 when it
    // is a body a header announced), and what is shown goes back to idle.
    void Stop();

    // The sampler, for every recorded buffer.
    void TakeSamples(const uint8_t* samples, size_t count);
    // The decoder, over the half-periods queued so far.
    void ProcessQueue();

    // ---- Shown ----
    const std::string& Info() const { return info_; }             // "05/? GAME    "
    const std::string& Info2() const { return info2_; }           // "2401,0063"
    const std::string& BytesLoaded() const { return bytesLoaded_; }   // "0010"
    bool LoadingShown() const { return loadingShown_; }
    bool ErrorShown() const { return errorShown_; }
    LoadState GetLoadState() const { return loadState_; }
    int Level() const { return level_; }                          // 0 to 128
    bool Clipping() const { return level_ >= 127; }

    State GetState() const { return state_; }
    int Threshold() const { return threshold_; }

private:
    int Take();
    void WaitForPilot();
    void StoreByte();
    // The record as it stands, with the header it may be.
    bool IsHeaderRecord() const;
    void EndAfterGap();
    // stopped: the recording ends here, and a body cut short is kept as far as it came.
    void FinishBlock(bool stopped = false);
    void Put(uint8_t byte);

    Sink& sink_;

    // Sampler
    bool polarity_ = true;
    int sampleCount_ = 0;
    std::deque<int> queue_;

    // Decoder
    State state_ = kWaitPilot;
    int threshold_ = 16;
    int last_ = 0;
    int pilotCount_ = 0;
    int timeout_ = 0;
    int bitCount_ = 0;
    int bitValue_ = 0;
    uint8_t byte_ = 0;
    std::vector<uint8_t> record_;   // count in front, then up to 65535 bytes
    size_t count_ = 0;
    bool expectBody_ = false;
    int expected_ = 0;

    // Shown
    std::string info_;
    std::string info2_;
    std::string bytesLoaded_;
    bool loadingShown_ = false;
    bool errorShown_ = false;
    LoadState loadState_ = LoadState::kIdle;
    int level_ = 0;
};
