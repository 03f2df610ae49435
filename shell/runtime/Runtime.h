#pragma once
// The emulation runtime: owns the machine, runs it on one emulation thread and gives the main
// window its run control, without any window of its own.
//
// The emulation thread ticks on absolute deadlines: every 2 ms a CPU slice (4096 clock cycles
// times the speed factor, 2.048 MHz at speed 1.0), every 4 ms one of the five refresh phases of
// a 20 ms frame (paint, video mode, video interrupt, host load). Both run on the one thread, so
// they never overlap; a tick whose deadline has passed is skipped, not caught up. At speed 1.0
// with sound the audio device sets the pace instead: a tick runs a slice whenever the sound
// ring has room for a chunk, a few at most, and nothing while the ring is full.
//
// While the processor stands (paused, held by the debugger, stopped at a breakpoint) nothing
// changes the picture but the GUI and the blink, so the thread sleeps until one of them needs
// a frame, and then runs the five phases together: when the blink is due (it turns by the
// clock, every 500 ms however often the thread wakes), and when the GUI asks (RequestFrame: the
// release of the machine lock, the end of RunPaused, a change of the run state, a screen
// setting), at once, yet no sooner than a frame period after the frame before. With the
// refresh off as well, or the emulation stopped, only the GUI wakes it. A resume wakes it and
// runs a slice at once.
//
// Threads and locks:
// - The CPU mutex (a std::timed_mutex, always locked in scope) guards the machine. The
//   emulation thread holds it for a whole slice and for each refresh phase (a standing
//   machine's whole frame); a refresh phase that finds it taken is skipped, a frame tried
//   again a frame period later.
// - Inside a slice the emulation thread may wait for the GUI thread to answer a tape request
//   (TapeHandshake). So the GUI thread takes the mutex only through LockMachine, a timed loop
//   that keeps answering those requests; while a command's box is open it answers a save's
//   request yes and keeps what the browser does with it for after the box.
// - The emulation thread never touches a widget: what it has for the main window goes through
//   the ShellView calls marked as posted, and requests for the GUI wait in the DebuggerMode and
//   TapeBrowserState mailboxes, which the 50 ms controls step (ControlsStep, called by the GUI
//   thread's timer) acts on.
// - Hooks and the view are set on the GUI thread before Start, or with the machine locked.
//   They must outlive the runtime (whose destruction still tells them to forget the machine)
//   or be taken off it first.
// - The waits for the CPU mutex poll try_lock in short sleeps: the library's timed locks
//   (pthread_mutex_clocklock) are invisible to some ThreadSanitizer versions.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include <pugixml.hpp>

#include "Indicators.h"
#include "Machine.h"
#include "MachineAssembly.h"
#include "TickSchedule.h"
#include "ToolHooks.h"

class HostKeyState;
class ShellView;
class TapeHandshake;

class Runtime {
public:
    static constexpr int kSliceCycles = 4096;
    static constexpr auto kCpuPeriod = std::chrono::milliseconds(2);
    static constexpr auto kRefreshPeriod = std::chrono::milliseconds(4);
    static constexpr auto kLockStep = std::chrono::milliseconds(10);   // waits for the CPU mutex
    static constexpr int kRefreshPhases = 5;
    static constexpr auto kFramePeriod = kRefreshPeriod * kRefreshPhases;
    static constexpr auto kBlinkPeriod = std::chrono::milliseconds(500);
    // The thread waits for the GUI alone.
    static constexpr TickClock::time_point kNoDeadline = TickClock::time_point::max();

    enum RunStateValue : int { kNeverStarted = -1, kRunning = 0, kPaused = 1 };
    enum Lamp : int { kLampYellow = 1, kLampRed = 2, kLampBlue = 4 };

    // The CPU mutex held for the GUI thread; owns nothing when the wait gave up. Its release
    // asks for a frame: whatever the GUI changed under it shows on a standing machine too.
    class MachineLock {
    public:
        MachineLock(MachineLock&&) = default;
        MachineLock& operator=(MachineLock&&) = delete;
        ~MachineLock();
        bool OwnsLock() const { return lock_.owns_lock(); }

    private:
        friend class Runtime;
        MachineLock(Runtime& runtime, std::unique_lock<std::timed_mutex>&& lock)
            : runtime_(runtime), lock_(std::move(lock))
        {
        }
        Runtime& runtime_;
        std::unique_lock<std::timed_mutex> lock_;
    };

    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Machine& GetMachine() { return machine_; }

    // The main window and the tool windows; each may be none.
    void SetView(ShellView* view) { view_ = view; }
    void SetDebugger(DebuggerHooks* debugger) { debugger_ = debugger; }
    void SetProfiler(ProfilerHook* profiler) { profiler_ = profiler; }
    void SetPerifState(PerifStateHook* perifState) { perifState_ = perifState; }
    void SetPrinterOutput(PrinterOutputHook* printerOutput) { printerOutput_ = printerOutput; }
    // The tape browser and its handshake; the handshake's GUI actions pause and resume through
    // the run state (resuming only what the window's own pause stopped) and answer the
    // requests through the browser. The one place that sets those actions.
    void SetTapeBrowser(TapeBrowserHook* browser, TapeHandshake* handshake);

    // The settings document's root element that the assembly reads (the program's settings
    // document when none is given).
    void SetSettings(pugi::xml_node root) { settings_ = root; }
    void SetNoCpuBreaking(bool on) { noCpuBreaking_ = on; }

    // GUI thread: tears down and builds the machine from the settings, with the machine
    // locked; givenRom as CreateMachine takes it.
    void CreateMachine(std::span<const uint8_t> givenRom = {});

    // The emulation thread. Stop ends every wait for the GUI, joins the thread and leaves the
    // run state as it was.
    void Start();
    void Stop();
    bool IsThreadRunning() const { return thread_.joinable(); }

    // GUI thread: the CPU mutex, waiting in timed steps that answer the tape requests (or keep
    // them, while a box is open). With giveUpWhenStopped the wait ends without the lock once the
    // emulation is stopped.
    MachineLock LockMachine(bool giveUpWhenStopped = false);
    // GUI thread: wakes the emulation thread, so that a standing machine paints a frame within a
    // frame period. The run control, the machine lock's release and RunPaused ask themselves;
    // the main window asks after a screen setting it changes outside them.
    void RequestFrame();

    // Run control (GUI thread)
    int RunState() const { return runState_.load(); }
    void SetRunState(int state, bool alsoRefresh);
    // Runs a GUI action with the emulation paused; afterwards opens the debugger when the
    // action stopped the machine there, else resumes when it was running. Returns whether it
    // was running.
    bool RunPaused(const std::function<void()>& action, bool alsoRefresh);
    // At once while the processor stands, else at its next instruction.
    void ResetMachine(bool stopRecordings);
    // The video mode the system port asks for, given to the screen; true when it changed. The
    // refresh tick's, and the first show's before the emulation thread starts: the window is
    // sized around the picture the machine starts with (the Consul 2717's wider one) before
    // the window system has it.
    bool ApplyVideoModeRequest();
    void SpeedCommand(int direction);   // 1 faster, -1 slower, 0 normal
    double SpeedFactor() const { return speed_.load(); }
    // The stop of shutdown (or of unusable settings): every tick returns at once and every
    // wait for the GUI ends.
    void SetEmulationStopped(bool stopped);
    bool EmulationStopped() const { return emulationStopped_.load(); }
    void ApplicationDeactivated(bool focusPause);
    void ApplicationActivated(bool focusPause);
    bool CpuTicksEnabled() const { return cpuEnabled_.load(); }
    bool RefreshTicksEnabled() const { return refreshEnabled_.load(); }
    bool ControlsEnabled() const { return controlsEnabled_.load(); }

    // The 50 ms controls step (GUI thread's timer).
    void ControlsStep(const HostKeyState& keys);
    // The sound lamp's two images while a recording runs (0: none).
    void SetSoundLampTag(int tag) { soundLamp_.SetTag(tag); }

    // The ticks. The emulation thread calls them on their deadlines; tests call them directly,
    // with times of their own.
    void CpuTick(TickClock::time_point now = TickClock::now());
    void RefreshTick(TickClock::time_point now = TickClock::now());
    // One wake-up of the emulation thread: runs what is due at now (the ticks of a running
    // processor, or the frame of a standing one) and returns when the thread wakes next unless
    // the GUI wakes it first. Tests call it with times of their own, as the thread would, and
    // wake it at their own time when WakeRequested.
    TickClock::time_point ThreadStep(TickClock::time_point now);
    bool WakeRequested();

    // DebuggerMode, written by the debugger window and the CPU tick.
    std::atomic<int>& DebuggerMode() { return debuggerMode_; }

    // For the tests and the benchmark
    int64_t SliceCount() const { return sliceCount_.load(); }
    void ResetSliceCount() { sliceCount_ = 0; }   // an action recording starts
    int RefreshPhase() const { return refreshPhase_; }
    int64_t SkippedCpuTicks() const { return skippedCpuTicks_.load(); }
    int64_t SkippedRefreshTicks() const { return skippedRefreshTicks_.load(); }

private:
    AssemblyLinks Links() const;
    bool RunSlice(int budget);   // false when a breakpoint or a completed trace stopped it
    bool ApplyTraps(uint16_t pc, bool compatibility, bool fastTape);
    const uint8_t* UpdateStopMap(bool compatibility, bool fastTape);
    void SetLed(int lamp, bool on);
    // The next phases in turn under one hold of the CPU mutex; false when they could not run
    // (the GUI holds the machine, the refresh is off).
    bool RunRefreshPhases(TickClock::time_point now, int phases);
    void RunRefreshPhase(TickClock::time_point now);
    TickClock::time_point StandingStep(TickClock::time_point now, bool frameAsked);
    void ThreadMain();

    Machine machine_;
    pugi::xml_node settings_;
    bool noCpuBreaking_ = false;

    ShellView* view_ = nullptr;
    DebuggerHooks* debugger_ = nullptr;
    ProfilerHook* profiler_ = nullptr;
    PerifStateHook* perifState_ = nullptr;
    PrinterOutputHook* printerOutput_ = nullptr;
    TapeBrowserHook* tapeBrowser_ = nullptr;
    TapeHandshake* handshake_ = nullptr;

    std::timed_mutex cpuMutex_;
    std::atomic<int> debuggerMode_{kDebuggerRunning};
    std::atomic<int> runState_{kNeverStarted};
    std::atomic<bool> cpuEnabled_{false};
    std::atomic<bool> refreshEnabled_{false};
    std::atomic<bool> controlsEnabled_{false};
    std::atomic<bool> emulationStopped_{false};
    std::atomic<double> speed_{1.0};
    int savedRunState_ = kNeverStarted;   // the run state before the application lost focus
    bool pausedForTapeBrowser_ = false;   // the tape browser's pause stopped a running emulation

    // Emulation thread's own (the tests call the ticks on one thread too)
    SlicePacer pacer_;
    std::array<uint8_t, 8192> stopMap_{};
    std::atomic<int64_t> sliceCount_{0};
    int64_t busyMicroseconds_ = 0;
    int refreshPhase_ = 0;
    bool refreshStarted_ = false;
    DeadlineTicker blinkTicker_{kBlinkPeriod};   // started by the first refresh
    DeadlineTicker cpuTicker_{kCpuPeriod};
    DeadlineTicker refreshTicker_{kRefreshPeriod};
    bool ticking_ = false;    // the CPU and refresh tickers run
    bool standing_ = false;   // the last wake-up found the processor standing, the refresh on
    TickClock::time_point frameDue_ = kNoDeadline;   // a frame the GUI asked for
    TickClock::time_point lastFrame_{};              // of a standing machine
    TickClock::time_point nextLoadTime_{};
    std::string shownLoad_;

    // GUI thread's own
    int ledState_ = 0;
    int shownTape_ = 0;
    DiskLamp diskLamp_;
    SoundLamp soundLamp_;

    std::thread thread_;
    std::mutex sleepMutex_;
    std::condition_variable sleepWake_;
    bool wakeRequested_ = false;   // under sleepMutex_; the next wake-up takes it
    std::atomic<bool> quit_{false};
    std::atomic<int64_t> skippedCpuTicks_{0};
    std::atomic<int64_t> skippedRefreshTicks_{0};
};
