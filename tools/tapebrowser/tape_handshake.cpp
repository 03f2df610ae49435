#include "tape_handshake.h"

#include <utility>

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
    case kEventHeaderSaved:
        if (recordTapeOpen_)
            return true;
        if (OnGuiThread())
            return gui_.chooseRecordTape && gui_.chooseRecordTape();
        return WaitForAnswer(kChooseTape, kChoosing);
    case kEventBlockSaved:
        if (OnGuiThread())
            return gui_.appendRecordedBlock && gui_.appendRecordedBlock();
        return WaitForAnswer(kAppend, kAppending);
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
    AnswerOne(lock);
}

bool TapeHandshake::AnswerRequests()
{
    std::unique_lock lock(mutex_);
    bool answered = false;
    while (AnswerOne(lock))
        answered = true;
    return answered;
}

// Carries out the pending request with the lock released; false when none was pending.
bool TapeHandshake::AnswerOne(std::unique_lock<std::mutex>& lock)
{
    const int request = request_;
    if (!Pending(request))
        return false;
    request_ = request + 1;   // taken: 7, 9 or 11
    changed_.notify_all();
    lock.unlock();
    bool ok = true;
    if (request == kChooseTape)
        ok = gui_.chooseRecordTape && gui_.chooseRecordTape();
    else if (request == kAppend)
        ok = gui_.appendRecordedBlock && gui_.appendRecordedBlock();
    else if (gui_.stopPlaying)
        gui_.stopPlaying();
    lock.lock();
    if (request_ == request + 1)
        request_ = ok || !waiting_ ? kIdle : kRefused;
    changed_.notify_all();
    return true;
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
