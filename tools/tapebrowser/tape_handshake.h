#pragma once
// The tape browser's side of the tape interface's events, and the mailbox (TapeBrowserState)
// through which the emulation thread hands work to the GUI thread.
//
// The tape interface calls OnTapeEvent on the emulation thread while that thread holds the CPU
// mutex. Events 1, 5, 6 and 7 need the GUI thread (stop the tape, choose a tape to record into,
// append the recorded block, or the block of a save cut short): the event leaves a request and
// waits; the GUI thread's 50 ms poll answers it. A cut block, once appended, is told in a box by
// a later poll, when no request waits, so the emulation goes on meanwhile. Every wait ends when
// the emulation is stopping. When the processor runs on the GUI thread itself (a debugger step,
// the reset of a snapshot load), the event is answered in place, since no poll could run
// meanwhile.
//
// The block of a save that Play cut is kept while the tape plays, as under a box (below): its
// append would reload the list and stop the play the user has just started. Kept requests wait
// until the tape stops; the browser then carries them out at once (CarryOutKept), before it
// changes which tape is open, or a later poll does. No other save comes meanwhile, since the
// machine's bytes are dropped while a block plays.
//
// Threading rule: the GUI thread never blocks on the CPU mutex while a request may be pending;
// it takes the mutex with LockAnswering, which keeps answering requests while it waits.
//
// While a command's box is open (CommandUnderWay), the browser runs none of its commands for the
// emulation: the record tape's dialog and the append would open inside that box. The request
// then waits for the first poll after the box, the emulation with it. When the GUI must take the
// CPU mutex meanwhile, waiting would never end, so the request is answered yes at once and kept:
// a header's tape choice, or a copy of the block recorded. Kept requests are carried out in the
// order they came, before any pending one, once no box is open. The rest of a save whose tape
// choice or append was refused (the user's Cancel, a failed write) is dropped, as the interface
// drops it when it is answered no.
//
// The emulation's requests and the window's own states are kept apart, so a window command
// that marks itself busy never overwrites a request the emulation is waiting on; the value the
// timer and the commands read is the request when there is one, else the window's state.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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
        kAppendCut = 12,    // event 7: append the block of a save cut short
        kAppendingCut = 13,
        kRefused = 14,      // the requested action was refused or failed
    };

    // Event codes of the tape interface
    enum Event : int {
        kEventReset = 1,
        kEventPlayed = 2,
        kEventMonitor = 4,
        kEventHeaderSaved = 5,
        kEventBlockSaved = 6,
        kEventBlockCut = 7,
    };

    // What the GUI thread does for each request (each may be empty).
    struct GuiActions {
        std::function<void()> pauseEmulation;
        std::function<void()> resumeEmulation;
        std::function<bool()> chooseRecordTape;     // true when a tape file was chosen
        std::function<bool()> appendRecordedBlock;  // true when the block was appended
        std::function<void()> stopPlaying;
        // A copy of the block the interface recorded, taken while its event 6 waits; and such a
        // copy appended later, as appendRecordedBlock appends (true when it was).
        std::function<std::vector<uint8_t>()> copyRecordedBlock;
        std::function<bool(const std::vector<uint8_t>&)> appendBlock;
        // The box telling that a save was cut short; given the cut block's header record and
        // its body record's count, as PTP records.
        std::function<void(const std::vector<uint8_t>&)> tellCutSave;
        // Whether the browser plays a tape (its Play is down). Asked with the handshake's lock
        // held: it must not call back into the handshake.
        std::function<bool()> playing;
    };

    // The most bytes of blocks kept at once: no tape file holds more. A block past it is
    // refused, with the rest of its save.
    static const size_t kMostKeptBytes;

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
    // One request per call, checked in the order 5, 3, then (no box open) a stop that a save's
    // request overtook while a box was open, a kept one (none while a tape plays), 6, 8, 10, 12,
    // and last a cut save to tell.
    void Poll();
    // Answers the emulation's pending requests, after the kept ones; with a box open, keeps them
    // (event 1's stays pending: its wait ends by itself). True when it did either.
    bool AnswerRequests();
    template <class Lockable>
    void LockAnswering(Lockable& cpuMutex);
    // Carries out every kept request now, no box open, those kept while a tape plays too: when
    // the tape stops, and at the program's close, which may come before the next poll.
    void CarryOutKept();
    // Tells every cut save appended and not yet told: at the program's close, which no poll
    // follows.
    void TellCuts();

    // The emulation is stopping: every wait ends and no new one begins; false lets it wait again.
    void SetStopping(bool stopping);

private:
    // A request answered yes while a box was open, to be carried out after it.
    struct Kept {
        int request;                 // kChooseTape, kAppend or kAppendCut
        int save;                    // the header (event 5) it belongs to
        std::vector<uint8_t> block;  // kAppend, kAppendCut: the block recorded
    };

    bool OnGuiThread() const { return std::this_thread::get_id() == guiThread_; }
    bool StopPlaying();
    bool WaitForAnswer(int request, int working);
    bool AnswerInPlace(int request);
    bool AnswerOne(std::unique_lock<std::mutex>& lock, bool keep);
    bool CarryOut(int request, std::unique_lock<std::mutex>& lock);
    bool Keep(int request, std::unique_lock<std::mutex>& lock);
    bool SettleKept(std::unique_lock<std::mutex>& lock, bool whilePlaying = false);
    bool Playing() const { return gui_.playing && gui_.playing(); }
    bool AppendCut(const std::vector<uint8_t>& block, std::unique_lock<std::mutex>& lock);
    void TellCut(std::unique_lock<std::mutex>& lock);
    void WaitForRequest(std::chrono::milliseconds limit);
    static bool Pending(int request)
    {
        return request == kChooseTape || request == kAppend || request == kAppendCut || request == kStopPlaying;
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
    int save_ = 0;             // the headers recognised so far: the save that blocks belong to
    int refusedSave_ = -1;     // a save whose kept tape choice or block was refused after the box
    bool stopOvertaken_ = false;  // event 1's stop, pending behind a box when a save's request came
    std::deque<Kept> kept_;
    size_t keptBytes_ = 0;
    std::deque<std::vector<uint8_t>> cutsToTell_;   // each what tellCutSave is given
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
