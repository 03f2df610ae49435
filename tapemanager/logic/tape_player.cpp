/*
 * Turns the block list into the cassette signal, one buffer at a time. PreparePlayBlock loads one
 * part of the block under the host's play index into work_ and sets the pilot count, the state and
 * the time estimate. FillBuffer then walks the states lead-in, pilot, data and trailer, writing
 * whole cells copied from pattern_. At a header's trailer the body part is prepared at once; at
 * any other trailer BlockDone moves the play index on and either prepares the next block or enters
 * the tail silence that ends in kStop. pattern_ must be filled by SetPhaseSwapped before any
 * buffer is filled, which the constructor does.
 */
#include "tape_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace tape_signal;

TapePlayer::TapePlayer(TapePlayerHost& host) : host_(host)
{
    // Fills pattern_, which Silence, FillPilot and EncodeByte all read; before this runs it holds
    // no levels.
    SetPhaseSwapped(false);
}

void TapePlayer::SetPhaseSwapped(bool swapped)
{
    const uint8_t high = swapped ? kLevelLow : kLevelHigh;
    const uint8_t low = swapped ? kLevelHigh : kLevelLow;
    std::memset(pattern_, high, kHalfCell);
    std::memset(pattern_ + kHalfCell, low, kHalfCell);
    std::memset(pattern_ + 2 * kHalfCell, high, kHalfCell);
}

bool TapePlayer::PreparePlayBlock(bool headerPart, bool first)
{
    // An index outside the list, such as -1, prepares nothing and tells the host nothing.
    const int index = host_.PlayIndex();
    if (index < 0 || index >= host_.BlockCount())
        return false;
    const TapeBlock block = host_.BlockAt(index);
    // The body the block holds, as a save writes it: one shorter or longer than its header says
    // plays as it was found (one of a single byte too, whose found length is -1).
    const int32_t length = block.FoundLength().value_or(block.length);
    // A headless block asked for its header part falls to the else branch and plays as a headless
    // block, with no lead-in.
    if (headerPart && block.hasHeader) {
        // The header is played as it stands in the list; the body must be whole.
        if (!HasWholeBody(block, length)) {
            host_.SourceUnreadable(block.SourceFile());
            return false;
        }
        work_ = HeaderPartBytes(block);
        headerPart_ = true;
        pilot_ = kHeaderPilotCells;
        // For a length of 99: (1089 + 715) / 1200 = 1.50, plus 3.4 gives 4.90, truncated to 4
        // seconds; a block that follows another adds one for its lead-in, giving 5.
        estimate_ = static_cast<int>(std::trunc((11.0 * length + 715) / 1200 + 3.4));
        if (first) {
            state_ = kPilot;
        } else {
            state_ = kLeadIn;
            silent_ = kLeadInBuffers;
            ++estimate_;
        }
        newEstimate_ = true;
    } else {
        // Cleared so that this part's trailer goes on to BlockDone instead of preparing the body
        // again.
        headerPart_ = false;
        if (!ReadBodyBytes(block, true, work_, length).ok()) {
            host_.SourceUnreadable(block.SourceFile());
            return false;
        }
        if (block.hasHeader) {
            // These 240 cells follow the header's 240 trailer cells for 480 in a row, and the
            // header part's estimate is kept.
            pilot_ = kBodyPilotCells;
        } else {
            pilot_ = kHeadlessPilotCells;
            // For a 50-byte headless block: 550 / 1200 = 0.46, plus 0.9 is 1.36, truncated to 1
            // second.
            estimate_ = static_cast<int>(std::trunc(11.0 * length / 1200 + 0.9));
            newEstimate_ = true;
        }
        state_ = kPilot;
    }
    readPos_ = 0;
    return true;
}

bool TapePlayer::FillBuffer(uint8_t* buffer, int& size)
{
    // A negative size counts as no room.
    const int room = std::max(size, 0);
    switch (state_) {
    case kLeadIn:
    case kTail:
        // Silence buffers are filled and returned whole, without cutting size to cells, so their
        // size need not be a multiple of 36.
        std::memset(buffer, Silence(), static_cast<size_t>(room));
        // The count is tested before it is decremented, so a count of 11 gives 12 silent buffers
        // and a count of 4 gives 5.
        if (silent_ == 0)
            state_ = state_ == kLeadIn ? kPilot : kStop;
        else
            --silent_;
        return true;
    case kPilot:
    case kTrailer: {
        // Only the first pilot buffer after a new estimate shows the time and starts the counter;
        // a header block's body pilot leaves them running.
        if (state_ == kPilot && newEstimate_) {
            newEstimate_ = false;
            host_.ShowTime(TimeText(0), "/ " + TimeText(estimate_));
            startTime_ = host_.OutputTime();
            host_.TimeCounterRunning(true);
        }
        // Only whole cells are written: 8192 bytes take 227 cells (8172 bytes) and size is cut to
        // that; a room under 36 writes none and leaves the state as it is.
        const int cells = std::min(pilot_, room / kCellSamples);
        FillPilot(buffer, cells);
        size = cells * kCellSamples;
        pilot_ -= cells;
        if (pilot_ > 0)
            return true;
        // The buffer that finishes the pilot returns with the state already kData, so the bytes
        // start in the next call.
        if (state_ == kPilot) {
            state_ = kData;
            return true;
        }
        // The body follows the header's trailer at once; after a body the next block comes.
        if (headerPart_ ? PreparePlayBlock(false, false) : BlockDone())
            return true;
        state_ = kStop;   // a source could not be read: playing has stopped
        return false;
    }
    case kData: {
        // Only whole frames are written: 8192 bytes hold 20 frames of 396, so size comes back as
        // 7920.
        const int frames = room / kFrameSamples;
        uint8_t* at = buffer;
        int written = 0;
        while (written < frames && readPos_ < work_.size()) {
            at = EncodeByte(at, work_[readPos_++]);
            ++written;
        }
        size = written * kFrameSamples;
        if (readPos_ >= work_.size()) {
            state_ = kTrailer;
            pilot_ = kTrailerCells;
        }
        return true;
    }
    case kStop:
        host_.StopGracefully();
        return false;
    }
    return true;
}

bool TapePlayer::BlockDone()
{
    host_.TimeCounterRunning(false);
    int next = host_.PlayIndex() + 1;
    // Past the last block the index wraps to 0, and reaching 0 always ends the tape whatever the
    // auto-stop choice, leaving the play index on the first block.
    if (next >= host_.BlockCount())
        next = 0;
    host_.SelectPlayBlock(next);
    const int autoStop = host_.AutoStop();
    // The test uses the block the play index has just moved to, so playing ends before the
    // cursor's block or the next header block; headless blocks play on under stop-at-next-header.
    if (next == 0 || (autoStop == kStopAtCursor && next == host_.ListCursor()) ||
        (autoStop == kStopAtNextHeader && host_.BlockAt(next).hasHeader)) {
        state_ = kTail;
        silent_ = kTailBuffers;
        return true;
    }
    // A header block gets its lead-in silence here; a headless one goes straight to its 480 pilot
    // cells after the 240 trailer cells.
    return PreparePlayBlock(true, false);
}

void TapePlayer::FillPilot(uint8_t* buffer, int cells) const
{
    for (int i = 0; i < cells; ++i)
        std::memcpy(buffer + i * kCellSamples, pattern_, kCellSamples);
}

uint8_t* TapePlayer::EncodeByte(uint8_t* at, uint8_t byte) const
{
    // start 0, bits 0 to 7, two stop 1s
    const unsigned frame = (0x3u << 9) | (static_cast<unsigned>(byte) << 1);
    for (int cell = 0; cell < kFrameCells; ++cell) {
        // Bits are taken from the lowest up: for 0xA5 the cells read 0, then 1 0 1 0 0 1 0 1, then
        // 1 1.
        const bool one = (frame >> cell) & 1;
        // A 1 copies the cell at the start of pattern_ (high then low), a 0 the cell at its middle
        // (low then high).
        std::memcpy(at, pattern_ + (one ? 0 : kHalfCell), kCellSamples);
        at += kCellSamples;
    }
    return at;
}

std::string TapePlayer::TimePlayedText() const
{
    // Seconds since the block's first pilot buffer, truncated: a start of 2.0 and a time of 5.9
    // give 3, and a time before the start gives 0.
    const double played = std::trunc(host_.OutputTime() - startTime_);
    return TimeText(played > 0 ? static_cast<int>(played) : 0);
}

std::string TapePlayer::TimeText(int seconds)
{
    char text[24];
    // 75 seconds give 75 / 60 = 1 and 75 % 60 = 15, so "1:15"; the seconds are padded to two
    // digits.
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}
