#include "tape_handshake.h"

#include <algorithm>
#include <utility>

#include "common/command_guard.h"
#include "tape_file.h"
#include "tape_record.h"

const size_t TapeHandshake::kMostKeptBytes = static_cast<size_t>(kLargestTapeFile);

TapeHandshake::TapeHandshake(std::chrono::milliseconds step)
    : guiThread_(std::this_thread::get_id()), step_(step)
{
}

void TapeHandshake::SetGuiActions(GuiActions actions) { gui_ = std::move(actions); }

void TapeHandshake::SetBlockPlayed(std::function<void()> onPlayed) { onPlayed_ = std::move(onPlayed); }

bool TapeHandshake::OnTapeEvent(int code)
{
    switch (code) {
    case kEventReset:
        return StopPlaying();
    case kEventPlayed:
        if (onPlayed_)
            onPlayed_();
        return true;
    case kEventMonitor:
        return monitoring_;
    case kEventHeaderSaved: {
        {
            std::lock_guard lock(mutex_);
            ++save_;
        }
        if (recordTapeOpen_)
            return true;
        if (OnGuiThread())
            return AnswerInPlace(kChooseTape);
        return WaitForAnswer(kChooseTape, kChoosing);
    }
    case kEventBlockSaved:
    case kEventBlockCut: {
        {
            std::lock_guard lock(mutex_);
            if (save_ == refusedSave_)
                return false;
        }
        const int request = code == kEventBlockSaved ? kAppend : kAppendCut;
        if (OnGuiThread())
            return AnswerInPlace(request);
        return WaitForAnswer(request, request + 1);
    }
    default:
        return true;
    }
}

bool TapeHandshake::StopPlaying()
{
    if (OnGuiThread()) {
        if (gui_.stopPlaying)
            gui_.stopPlaying();
        return true;
    }
    std::unique_lock lock(mutex_);
    request_ = kStopPlaying;
    changed_.notify_all();
    // Wait one step for the GUI to take the request, then only while it is stopping the tape;
    // a request not yet taken is carried out later.
    changed_.wait_for(lock, step_, [this] { return request_ != kStopPlaying || stopping_; });
    while (request_ == kStopping && !stopping_)
        changed_.wait_for(lock, step_);
    return true;
}

bool TapeHandshake::WaitForAnswer(int request, int working)
{
    std::unique_lock lock(mutex_);
    if (stopping_)
        return false;
    // Event 1's stop, still pending behind a box, is not lost to the save's request.
    if (request_ == kStopPlaying)
        stopOvertaken_ = true;
    request_ = request;
    waiting_ = true;
    changed_.notify_all();
    while ((request_ == request || request_ == working) && !stopping_)
        changed_.wait_for(lock, step_);
    waiting_ = false;
    bool accepted;
    if (request_ == request || request_ == working) {
        // Stopping: a request not yet taken is withdrawn; one being worked on ends in idle.
        accepted = false;
        if (request_ == request)
            request_ = kIdle;
    } else {
        accepted = request_ != kRefused;
        request_ = kIdle;
    }
    changed_.notify_all();
    return accepted;
}

int TapeHandshake::TapeBrowserState() const
{
    std::lock_guard lock(mutex_);
    return request_ != kIdle ? request_ : window_;
}

void TapeHandshake::SetWindowState(int state)
{
    std::lock_guard lock(mutex_);
    window_ = state;
}

void TapeHandshake::Poll()
{
    std::unique_lock lock(mutex_);
    // The pause and resume belong to the window's own command, whose dialog may be the box open.
    if (window_ == kPause) {
        window_ = kPaused;
        lock.unlock();
        if (gui_.pauseEmulation)
            gui_.pauseEmulation();
        return;
    }
    if (window_ == kResume) {
        window_ = kIdle;
        lock.unlock();
        if (gui_.resumeEmulation)
            gui_.resumeEmulation();
        return;
    }
    if (CommandUnderWay::Any())
        return;
    if (std::exchange(stopOvertaken_, false)) {
        lock.unlock();
        if (gui_.stopPlaying)
            gui_.stopPlaying();
        return;
    }
    if (SettleKept(lock) || AnswerOne(lock, false))
        return;
    TellCut(lock);
}

bool TapeHandshake::AnswerRequests()
{
    std::unique_lock lock(mutex_);
    bool answered = false;
    while (Pending(request_)) {
        const bool underWay = CommandUnderWay::Any();
        if (!underWay && SettleKept(lock)) {
            answered = true;
            continue;
        }
        if (!AnswerOne(lock, underWay))
            break;
        answered = true;
    }
    return answered;
}

void TapeHandshake::CarryOutKept()
{
    std::unique_lock lock(mutex_);
    while (SettleKept(lock, true)) {
    }
}

void TapeHandshake::TellCuts()
{
    std::unique_lock lock(mutex_);
    while (!cutsToTell_.empty()) {
        TellCut(lock);
        lock.lock();
    }
}

// An event raised on the GUI thread itself, which no poll could answer meanwhile.
bool TapeHandshake::AnswerInPlace(int request)
{
    std::unique_lock lock(mutex_);
    if (CommandUnderWay::Any())
        return Keep(request, lock);
    while (SettleKept(lock)) {
    }
    return CarryOut(request, lock);
}

// Takes the pending request; with keep (a box is open) keeps it, else carries it out. False when
// none was taken.
bool TapeHandshake::AnswerOne(std::unique_lock<std::mutex>& lock, bool keep)
{
    const int request = request_;
    if (!Pending(request) || (keep && request == kStopPlaying))
        return false;
    request_ = request + 1;   // taken: 7, 9, 11 or 13
    changed_.notify_all();
    const bool ok = keep ? Keep(request, lock) : CarryOut(request, lock);
    if (request_ == request + 1)
        request_ = ok || !waiting_ ? kIdle : kRefused;
    changed_.notify_all();
    return true;
}

// Runs the browser's action for a request of the current save, with the lock released; a block
// of a save whose kept tape choice or block was refused is refused too. A save's request that
// comes while kept ones wait for the tape to stop is kept behind them, and so is a cut block
// while the tape plays.
bool TapeHandshake::CarryOut(int request, std::unique_lock<std::mutex>& lock)
{
    if ((request == kAppend || request == kAppendCut) && save_ == refusedSave_)
        return false;
    if (request != kStopPlaying && (!kept_.empty() || (request == kAppendCut && Playing())))
        return Keep(request, lock);
    if (request == kAppendCut) {
        // A copy: the interface's block may have changed by the time the cut is told.
        lock.unlock();
        std::vector<uint8_t> block = gui_.copyRecordedBlock ? gui_.copyRecordedBlock() : std::vector<uint8_t>{};
        lock.lock();
        return AppendCut(block, lock);
    }
    lock.unlock();
    bool ok = true;
    if (request == kChooseTape)
        ok = gui_.chooseRecordTape && gui_.chooseRecordTape();
    else if (request == kAppend)
        ok = gui_.appendRecordedBlock && gui_.appendRecordedBlock();
    else if (gui_.stopPlaying)
        gui_.stopPlaying();
    lock.lock();
    return ok;
}

// Keeps a tape choice or a copy of the block recorded, for after the box; false when no block
// could be copied or it would pass the most kept.
bool TapeHandshake::Keep(int request, std::unique_lock<std::mutex>& lock)
{
    Kept kept{request, save_, {}};
    if (request == kAppend || request == kAppendCut) {
        lock.unlock();
        if (gui_.copyRecordedBlock)
            kept.block = gui_.copyRecordedBlock();
        lock.lock();
        if (kept.block.empty() || keptBytes_ + kept.block.size() > kMostKeptBytes)
            return false;
    }
    keptBytes_ += kept.block.size();
    kept_.push_back(std::move(kept));
    return true;
}

// Carries out the oldest kept request with the lock released, and drops those of a refused save
// before it; false when none was left to carry out, or, unless whilePlaying, while a tape plays.
bool TapeHandshake::SettleKept(std::unique_lock<std::mutex>& lock, bool whilePlaying)
{
    while (!kept_.empty() && (whilePlaying || !Playing())) {
        Kept kept = std::move(kept_.front());
        kept_.pop_front();
        keptBytes_ -= kept.block.size();
        if (kept.save == refusedSave_)
            continue;
        if (kept.request == kAppendCut) {
            if (!AppendCut(kept.block, lock))
                refusedSave_ = kept.save;
            return true;
        }
        lock.unlock();
        bool ok;
        if (kept.request == kChooseTape)
            ok = gui_.chooseRecordTape && gui_.chooseRecordTape();
        else
            ok = gui_.appendBlock && gui_.appendBlock(kept.block);
        lock.lock();
        if (!ok)
            refusedSave_ = kept.save;
        return true;
    }
    return false;
}

// Appends the block of a save cut short, with the lock released, and keeps what tells of it for a
// poll after; a block that failed to append is told by the failure's own box.
bool TapeHandshake::AppendCut(const std::vector<uint8_t>& block, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    const bool ok = !block.empty() && gui_.appendBlock && gui_.appendBlock(block);
    lock.lock();
    if (ok) {
        // its header record and its body record's count
        const size_t told = std::min(block.size(), size_t{2 + kHeaderRecordLength + 2});
        cutsToTell_.emplace_back(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(told));
    }
    return ok;
}

void TapeHandshake::TellCut(std::unique_lock<std::mutex>& lock)
{
    if (cutsToTell_.empty())
        return;
    std::vector<uint8_t> cut = std::move(cutsToTell_.front());
    cutsToTell_.pop_front();
    lock.unlock();
    if (gui_.tellCutSave)
        gui_.tellCutSave(cut);
}

void TapeHandshake::WaitForRequest(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return Pending(request_); });
}

void TapeHandshake::SetStopping(bool stopping)
{
    std::lock_guard lock(mutex_);
    stopping_ = stopping;
    changed_.notify_all();
}
