#pragma once
// Tape-recorder interface: an 8251 on ports 1Ch-1Fh (F0h-F3h on the Didaktik Alfa and Alfa 2),
// through which the monitor ROM saves and loads tape blocks.
//
// Towards the machine it plays a block bit by bit at the tape timing: the phase flips every 853
// clock cycles (2401 flips a second at 2.048 MHz) and two flips make one bit. Interface
// version 1 puts serial bits on the USART's RxD and clocks its TxC and RxC with the phase;
// version 2 puts the phase-modulated signal (phase XOR bit) on DSR, which the machine's
// software decodes, every bit cell starting as the phase goes low (a leader may run a flip longer
// for it). Each byte goes out as a start bit, eight data bits (least significant first) and two
// stop bits.
//
// Towards the host it takes blocks from the tape browser, reports through the event callback,
// recognises the tape blocks in the bytes the machine saves, hands the tape signal to the
// sound driver while monitoring, and serves the fast-loading traps with whole bytes and blocks.
//
// A save never reaches into the next one: the recognition starts afresh at a reset, when a
// block starts playing, and after the machine has sent nothing for kSilenceLimit flips; a save
// cut short there after its header is told (event 7) with what came of its body. So is a body
// longer than a tape record holds, kept up to kLongestRecord bytes. After a refused header or
// block, a body too long, or a save that a starting block cut, the rest of that save leaves the
// transmitter at once and is dropped until such a silence.
//
// Threads: everything runs on the emulation thread holding the CPU mutex, except
// RequestStartBlock and RequestStop, which any thread may call (the GUI must never wait for the
// CPU mutex while an event callback may be waiting for it), and PlayPhase, BytesRemaining and
// GetState, which any thread may read.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "BoundCallback.h"
#include "ChipUSART8251.h"
#include "PeripheralDevice.h"

class IifTape : public PeripheralDevice, public ChipUSART8251 {
public:
    // callback(code) → answer
    using EventCallback = BoundCallback<bool(int code)>;
    // (source, level, clock-cycle time of the change within the current tick)
    using SoundCallback = BoundCallback<void(int source, bool level, int clock)>;

    enum Event : int {
        kEventReset = 1,        // the board was reset: the browser stops playing
        kEventPlayed = 2,       // the block has been played to its end
        kEventMonitor = 4,      // asked at every flip while playing: true sends the signal to the sound
        kEventHeaderSaved = 5,  // a header was recognised: false drops the save, true records the body
        kEventBlockSaved = 6,   // a recorded block is complete: false drops the rest of the save,
                                // true collects what follows
        kEventBlockCut = 7,     // a save was cut short in its body, or its body is longer than a
                                // record holds: the header and the body as it came
    };
    enum Version : int { kVersion1 = 0, kVersion2 = 1 };

    // The three flags of StartBlock, typed so that they cannot be given in the wrong order.
    enum class HeaderRecord : bool { kNo = false, kYes = true };    // the 63-byte preamble and header
    enum class FastLoad : bool { kOff = false, kOn = true };        // the flash-load option
    enum class StartedBy : bool { kBrowser = false, kUser = true }; // the user pressed Play

    // Play states; 1, 3 and 4 are the phases in which data bytes are sent.
    enum PlayState : int {
        kPlayIdle = 0,
        kPlayLeader = 1,   // also the wait between bytes of a fast block on version 1
        kPlayStartBit = 2,
        kPlayDataBits = 3,
        kPlayStopBits = 4,
        kPlayTrailer = 5,
        kPlayPause = 6,    // before the leader of a header that follows another record
    };

    static constexpr int kSoundSource = 1;
    static constexpr int kFlipCycles = 853;
    // The longest tape record: its count is 16 bits.
    static constexpr int kLongestRecord = 0xFFFF;
    // The recorded block: a header record and the longest body record, each with its count.
    static constexpr int kRecordBufferSize = 2 + 63 + 2 + kLongestRecord;
    // Headless data closes as a record once the buffer holds this many bytes, its count included.
    static constexpr int kHeadlessEnd = 65536;
    // A header block's body is its data and checksum: up to 65537 bytes.
    static constexpr int kMaxBlockLength = 0x10001;
    static constexpr int kStatePlaying = 10;
    static constexpr int kStateRecognising = 11;
    // The longest the machine may send nothing inside one save: 2 s. The real PMD 85-2A monitor
    // pauses at most 1421 flips (0.59 s, between the header and the body, on either interface
    // version); between a command's Return and its first byte it waits about 2.8 s.
    static constexpr int kSilenceLimit = 4800;

    IifTape(int model, int version);
    ~IifTape() override = default;

    // 1Ch (F0h) data, 1Dh (F1h) control and status; 1Eh and 1Fh (F2h, F3h) mirror them.
    void WritePort(uint8_t port, uint8_t value, int clock) override;
    uint8_t ReadPort(uint8_t port, int clock) override;
    void Reset() override;                 // resets the USART part, ends a save, raises event 1
    int GetType() const override { return kDeviceTape; }

    // Each setter returns the callback it replaces.
    EventCallback SetEventCallback(EventCallback cb);
    SoundCallback SetSoundCallback(SoundCallback cb);

    // 10 while a block plays, else 11 while a saved block is being recognised, else 0.
    int GetState() const;
    int PlayPhase() const { return playState.load(std::memory_order_relaxed); }
    int BytesRemaining() const { return playRemaining.load(std::memory_order_relaxed); }
    // A body record started with fast loading is playing: the emulation loop's tape traps apply.
    bool FastLoading() const { return fastFlag; }

    // Starts playing length bytes (at most kMaxBlockLength); no data or a length of 0 stops
    // playing at once. The bytes are copied. Emulation thread only. A block that starts ends
    // the save under way, as a reset does, and drops the rest of it.
    void StartBlock(const uint8_t* data, int length, HeaderRecord header, FastLoad fast, StartedBy first);
    // The same from any thread, carried out at the next clock on the emulation thread; a later
    // request replaces one not yet carried out.
    void RequestStartBlock(std::vector<uint8_t> bytes, HeaderRecord header, FastLoad fast, StartedBy first);
    void RequestStop();

    // The recorded block as PTP records (a header record and its body record, or one headless
    // record) and, as result, the number of bytes. Valid inside the answer to event 6, and to
    // event 7, where the body record holds fewer bytes than the header's length + 2.
    int GetRecordedBlock(const uint8_t*& buffer) const;

    // Fast loading, for the monitor-ROM traps of the emulation loop.
    bool FastNextByte(uint8_t& byte);                   // false, giving nothing, unless sending data bits
    bool FastGetBlock(const uint8_t*& data, int& length);
    void FastEndBlock(int count);                       // count bytes were taken from FastGetBlock's data

    // Clock listener; returns the cycles that may pass before the next flip.
    int Clock(int clock, int cycles);
    // The interval timer's baud clock output
    void TransmitClock(bool level);
    // Its falling edges the USART may take in bulk (IifTimer::SetUsartQuietCallbacks): none on
    // interface version 1, whose phase flips clock the transmitter too.
    int TransmitQuietEdges() const { return version == kVersion2 ? QuietTxEdges() : 0; }
    void SkipTransmitEdges(int edges, bool level) { SkipTxEdges(edges, level); }

private:
    enum RecognitionState : int {
        kSeekLeadFF = 0,   // 16 x FFh
        kSeekLead00 = 1,   // 16 x 00h
        kSeekLead55 = 2,   // 16 x 55h
        kHeader = 3,       // the 15 header bytes
        kBody = 4,
        kAfterBlock = 5,   // waiting for headless data to follow
        kHeadless = 6,
        kDropping = 7,     // the rest of a refused or cut save, until the machine falls silent
    };

    struct Request {
        bool stop = true;
        std::vector<uint8_t> bytes;
        HeaderRecord header = HeaderRecord::kNo;
        FastLoad fast = FastLoad::kOff;
        StartedBy first = StartedBy::kUser;
    };

    bool Flip(int clock);
    void PlayStep();
    bool StartBitWaitsForPhase() const;
    void Begin(std::vector<uint8_t>&& bytes, HeaderRecord header, FastLoad fast, StartedBy first);
    void Finish();
    void ApplyRequest();
    void Post(Request&& request);
    bool FastBlockReady() const;

    void OnReceive();
    void OnCommandWrite();
    void Recognise(uint8_t value);
    void SeekLeadIn(uint8_t value);
    void RecognitionTimer();
    void CloseHeadless();
    int AnnouncedBodyLength() const;
    bool SaveUnderWay() const;
    void EndSave();
    void CutSave();
    void DropRestOfSave();
    void RestartRecognition();
    void StoreWord(int at, int value);

    void SetPlayState(int state) { playState.store(state, std::memory_order_relaxed); }
    void SetRemaining(int count) { playRemaining.store(count, std::memory_order_relaxed); }
    void SetRecognition(int state) { recognitionState.store(state, std::memory_order_relaxed); }
    int Recognition() const { return recognitionState.load(std::memory_order_relaxed); }

    int model;
    int version;
    EventCallback event;
    SoundCallback sound;

    int accumulator = 0;   // cycles towards the next flip
    bool phase = true;

    std::vector<uint8_t> playBuffer;
    const uint8_t* play = nullptr;   // the next byte to send; none when idle
    std::atomic<int> playRemaining{0};
    bool headerFlag = true;
    bool fastFlag = false;
    std::atomic<int> playState{kPlayIdle};
    int playCountdown = 0;   // in flips
    uint8_t shift = 0;
    bool bitLevel = true;

    std::atomic<int> recognitionState{kSeekLeadFF};
    int position = 2;
    int end = 0;
    int recognitionCountdown = 0;   // in flips: the silence that ends the state
    std::vector<uint8_t> recorded;

    std::mutex requestMutex;
    Request request;
    std::atomic<bool> requestPending{false};
};
