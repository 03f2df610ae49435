#pragma once
// The tape browser's side of the tape interface's events, and the mailbox (TapeBrowserState)
// through which the emulation thread hands work to the GUI thread.
//
// The tape interface calls OnTapeEvent on the emulation thread while that thread holds the CPU
// mutex. Events 1, 5 and 6 need the GUI thread (stop the tape, choose a tape to record into,
// append the recorded block): the event leaves a request and waits; the GUI thread's 50 ms
// poll answers it. Every wait ends when the emulation is stopping. When the processor runs on
// the GUI thread itself (a debugger step, the reset of a snapshot load), the event is answered
// in place, since no poll could run meanwhile.
//
// Threading rule: the GUI thread never blocks on the CPU mutex while a request may be pending;
// it takes the mutex with LockAnswering, which keeps answering requests while it waits.
//
// The emulation's requests and the window's own states are kept apart, so a window command
// that marks itself busy never overwrites a request the emulation is waiting on; the value the
// timer and the commands read is the request when there is one, else the window's state.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TapeHandshake {
public:
    // TapeBrowserState values
    enum State : int {
        kIdle = 0,
        kBusy = 1,          // a command of the window has a dialog open
        kResume = 3,        // resume the emulation
        kPaused = 4,        // the emulation is paused for the window
        kPause = 5,         // pause the emulation
        kChooseTape = 6,    // event 5: choose a tape to record into
        kChoosing = 7,
        kAppend = 8,        // event 6: append the recorded block
        kAppending = 9,
        kStopPlaying = 10,  // event 1: playing must stop
        kStopping = 11,
        kRefused = 14,      // the requested action was refused or failed
    };

    // Event codes of the tape interface
    enum Event : int {
        kEventReset = 1,
        kEventPlayed = 2,
        kEventMonitor = 4,
        kEventHeaderSaved = 5,
        kEventBlockSaved = 6,
    };

    // What the GUI thread does for each request (each may be empty).
    struct GuiActions {
        std::function<void()> pauseEmulation;
        std::function<void()> resumeEmulation;
        std::function<bool()> chooseRecordTape;     // true when a tape file was chosen
        std::function<bool()> appendRecordedBlock;  // true when the block was appended
        std::function<void()> stopPlaying;
    };

    // The thread that constructs the handshake is taken as the GUI thread. step is how long an
    // event waits at most before it looks again; event 1 waits one step for the GUI to take
    // its request.
    explicit TapeHandshake(std::chrono::milliseconds step = std::chrono::milliseconds(100));
    TapeHandshake(const TapeHandshake&) = delete;
    TapeHandshake& operator=(const TapeHandshake&) = delete;

    void SetGuiActions(GuiActions actions);          // before the emulation runs
    void SetBlockPlayed(std::function<void()> onPlayed);   // event 2, on the emulation thread

    // Options the window sets on the GUI thread and the event reads on the emulation thread.
    void SetMonitoring(bool on) { monitoring_ = on; }
    // A PTP tape whose first block is a header block is open: event 5 records into it at once.
    void SetRecordTapeOpen(bool open) { recordTapeOpen_ = open; }

    // The tape interface's event callback.
    bool OnTapeEvent(int code);

    // GUI thread
    int TapeBrowserState() const;
    void SetWindowState(int state);        // kIdle, kBusy, kResume or kPause
    void Poll();                           // one request per call, checked in the order 5, 3, 6, 8, 10
    bool AnswerRequests();                 // answers the emulation's pending requests; true when it did
    template <class Lockable>
    void LockAnswering(Lockable& cpuMutex);

    // The emulation is stopping: every wait ends and no new one begins; false lets it wait again.
    void SetStopping(bool stopping);

private:
    bool OnGuiThread() const { return std::this_thread::get_id() == guiThread_; }
    bool StopPlaying();
    bool WaitForAnswer(int request, int working);
    bool AnswerOne(std::unique_lock<std::mutex>& lock);
    void WaitForRequest(std::chrono::milliseconds limit);
    static bool Pending(int request)
    {
        return request == kChooseTape || request == kAppend || request == kStopPlaying;
    }

    const std::thread::id guiThread_;
    const std::chrono::milliseconds step_;
    GuiActions gui_;
    std::function<void()> onPlayed_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int request_ = kIdle;      // the emulation's request and its progress
    int window_ = kIdle;       // the window's own state
    bool waiting_ = false;     // an event waits for the answer to request_
    bool stopping_ = false;
    std::atomic<bool> monitoring_{false};
    std::atomic<bool> recordTapeOpen_{false};
};

template <class Lockable>
void TapeHandshake::LockAnswering(Lockable& cpuMutex)
{
    while (!cpuMutex.try_lock()) {
        if (!AnswerRequests())
            WaitForRequest(std::chrono::milliseconds(10));
    }
}
