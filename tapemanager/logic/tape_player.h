#pragma once
// Plays the blocks of a tape as the signal a PMD 85 loads from cassette: 8-bit mono samples at
// 43200 Hz. Every bit is a cell of 36 samples in the tape interface's biphase code at 1200
// bit/s, a 1 high then low, a 0 low then high; a byte is a frame of 11 cells: a start 0, the
// bits from bit 0 up and two stop 1s. A header block plays as 12 silent buffers (only after
// another block), 3360 pilot cells of 1, its 63 header bytes, 240 + 240 pilot cells, its body
// and 240 cells; a headless block as 480 pilot cells, its data and 240 cells. Between blocks
// the auto-stop choice may end the tape with five silent buffers.
//
// The player fills the buffers the output asks for, one block at a time in the work buffer,
// taking the next block from the list when its turn comes; the tape manager is its host.

#include <cstdint>
#include <string>
#include <vector>

#include "tape_file.h"

namespace tape_signal {
constexpr int kPlayRate = 43200;
constexpr uint8_t kLevelHigh = 0xDA;
constexpr uint8_t kLevelLow = 0x80;
constexpr int kCellSamples = 36;
constexpr int kFrameCells = 11;
constexpr int kFrameSamples = kFrameCells * kCellSamples;   // 396
}  // namespace tape_signal

// What the player needs of the tape manager.
class TapePlayerHost {
public:
    virtual int BlockCount() const = 0;
    virtual TapeBlock BlockAt(int index) const = 0;
    virtual int PlayIndex() const = 0;
    virtual void SelectPlayBlock(int index) = 0;
    virtual int ListCursor() const = 0;          // the list's item, for stopping at the cursor
    virtual int AutoStop() const = 0;            // a TapePlayer::AutoStop
    virtual double OutputTime() const = 0;       // seconds the output has played
    virtual void TimeCounterRunning(bool on) = 0;
    virtual void ShowTime(const std::string& played, const std::string& total) = 0;
    virtual void StopGracefully() = 0;           // the tape or the auto-stop has ended it
    virtual void SourceUnreadable(const std::string& path) = 0;   // playing stops at once

protected:
    ~TapePlayerHost() = default;
};

class TapePlayer {
public:
    enum State : int { kLeadIn = 0, kPilot = 1, kData = 2, kTrailer = 3, kTail = 4, kStop = 5 };
    // The items of the auto-stop choice
    enum AutoStop : int { kStopAtEnd = 0, kStopAtNextHeader = 1, kStopAtCursor = 2 };

    static constexpr int kHeaderPilotCells = 3360;
    static constexpr int kBodyPilotCells = 240;
    static constexpr int kHeadlessPilotCells = 480;
    static constexpr int kTrailerCells = 240;
    static constexpr int kLeadInBuffers = 11;     // a count of n gives n + 1 silent buffers
    static constexpr int kTailBuffers = 4;

    explicit TapePlayer(TapePlayerHost& host);

    // Swaps the two levels (the opposite phase); silence is the low level, or the high one.
    void SetPhaseSwapped(bool swapped);
    uint8_t Silence() const { return pattern_[kHalfCell]; }

    // Loads the header part (headerPart) or the body or headless part of the block under the
    // play cursor and sets the pilot, the state and the time estimate. first: the block starts
    // playing, with no lead-in silence. False when its source cannot be read whole; the host
    // has then been told.
    bool PreparePlayBlock(bool headerPart, bool first);

    // The output's request for a buffer of size bytes; the size may come back smaller (whole
    // cells or frames). False once the tape has ended.
    bool FillBuffer(uint8_t* buffer, int& size);

    // cells of 1
    void FillPilot(uint8_t* buffer, int cells) const;
    // One byte frame at at; the place after it.
    uint8_t* EncodeByte(uint8_t* at, uint8_t byte) const;

    // The time played of the block, as the 300 ms tick shows it.
    std::string TimePlayedText() const;
    static std::string TimeText(int seconds);    // "m:ss"

    // Playing stopped: the next start begins with a header part again.
    void Stopped() { headerPart_ = false; }

    State GetState() const { return state_; }
    int EstimatedSeconds() const { return estimate_; }

private:
    static constexpr int kHalfCell = tape_signal::kCellSamples / 2;

    // Moves the cursor on and prepares the next block, or the end; false when its source
    // cannot be read.
    bool BlockDone();

    TapePlayerHost& host_;
    // 18 high, 18 low, 18 high: a 1 cell from its start, a 0 cell from its 19th byte
    uint8_t pattern_[3 * kHalfCell];

    State state_ = kStop;
    int pilot_ = 0;
    int silent_ = 0;
    bool headerPart_ = false;
    bool newEstimate_ = false;        // the block's first pilot buffer shows the time
    int estimate_ = 0;
    double startTime_ = 0;
    std::vector<uint8_t> work_;
    size_t readPos_ = 0;
};
