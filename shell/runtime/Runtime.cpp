#include "Runtime.h"

#include <pthread.h>

#include <utility>

#include "HostKeyState.h"
#include "ShellView.h"
#include "TapeTraps.h"
#include "common/command_guard.h"
#include "common/settings_xml.h"
#include "tape_handshake.h"

namespace {

// Takes the lock within the step. The timed locks of the C++ library (pthread_mutex_clocklock)
// are invisible to some ThreadSanitizer versions, so the wait polls try_lock instead.
bool TryLockFor(std::unique_lock<std::timed_mutex>& lock, TickClock::duration step)
{
    const TickClock::time_point until = TickClock::now() + step;
    while (!lock.try_lock()) {
        if (TickClock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

int64_t Microseconds(TickClock::duration d)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

}  // namespace

Runtime::Runtime() = default;

Runtime::~Runtime()
{
    Stop();
    TearDownMachine(machine_, Links());
}

AssemblyLinks Runtime::Links() const
{
    AssemblyLinks links;
    links.debugger = debugger_;
    links.perifState = perifState_;
    links.printerOutput = printerOutput_;
    links.tapeBrowser = tapeBrowser_;
    links.view = view_;
    return links;
}

void Runtime::SetTapeBrowser(TapeBrowserHook* browser, TapeHandshake* handshake)
{
    tapeBrowser_ = browser;
    handshake_ = handshake;
    if (!handshake)
        return;
    TapeHandshake::GuiActions actions;
    // The window's pause stops only an emulation that runs freely, and its resume restarts
    // only what that pause stopped: a pause of the user's, or the debugger's hold, stays.
    actions.pauseEmulation = [this] {
        if (runState_ == kRunning && debuggerMode_ == kDebuggerRunning) {
            SetRunState(kPaused, false);
            pausedForTapeBrowser_ = true;
        }
    };
    actions.resumeEmulation = [this] {
        if (std::exchange(pausedForTapeBrowser_, false))
            SetRunState(kRunning, false);
    };
    actions.chooseRecordTape = [this] { return tapeBrowser_ && tapeBrowser_->ChooseRecordTape(); };
    actions.appendRecordedBlock = [this] { return tapeBrowser_ && tapeBrowser_->AppendRecordedBlock(); };
    actions.stopPlaying = [this] {
        if (tapeBrowser_)
            tapeBrowser_->StopPlaying();
    };
    actions.copyRecordedBlock = [this] {
        return tapeBrowser_ ? tapeBrowser_->CopyRecordedBlock() : std::vector<uint8_t>{};
    };
    actions.appendBlock = [this](const std::vector<uint8_t>& block) {
        return tapeBrowser_ && tapeBrowser_->AppendKeptBlock(block);
    };
    actions.tellCutSave = [this](const std::vector<uint8_t>& cut) {
        if (tapeBrowser_)
            tapeBrowser_->TellCutSave(cut);
    };
    actions.playing = [this] { return tapeBrowser_ && tapeBrowser_->IsPlayDown(); };
    handshake->SetGuiActions(std::move(actions));
}

void Runtime::CreateMachine(std::span<const uint8_t> givenRom)
{
    MachineLock lock = LockMachine();
    AssemblyOptions options;
    options.noCpuBreaking = noCpuBreaking_;
    ::CreateMachine(machine_, settings_ ? settings_ : SettingsNodes, options, Links(), givenRom);
}

// ---- Thread ----

void Runtime::Start()
{
    if (thread_.joinable())
        return;
    quit_ = false;
    ticking_ = false;
    standing_ = false;
    if (handshake_)
        handshake_->SetStopping(emulationStopped_);
    thread_ = std::thread(&Runtime::ThreadMain, this);
}

void Runtime::Stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(sleepMutex_);
        quit_ = true;
    }
    sleepWake_.notify_all();
    // A slice waiting for the GUI to answer a tape request ends its wait.
    if (handshake_)
        handshake_->SetStopping(true);
    thread_.join();
    if (handshake_)
        handshake_->SetStopping(emulationStopped_);
}

void Runtime::ThreadMain()
{
    // Named, so that a look at the process's threads (top -H, /proc) tells it apart.
    pthread_setname_np(pthread_self(), "zv-emulation");
    pacer_.Reset(TickClock::now());
    TickClock::time_point next = TickClock::now();
    for (;;) {
        {
            std::unique_lock lock(sleepMutex_);
            auto woken = [this] { return quit_.load() || wakeRequested_; };
            if (next == kNoDeadline)
                sleepWake_.wait(lock, woken);
            else
                sleepWake_.wait_until(lock, next, woken);
            if (quit_)
                break;
        }
        next = ThreadStep(TickClock::now());
    }
}

void Runtime::RequestFrame()
{
    {
        std::lock_guard lock(sleepMutex_);
        wakeRequested_ = true;
    }
    sleepWake_.notify_all();
}

bool Runtime::WakeRequested()
{
    std::lock_guard lock(sleepMutex_);
    return wakeRequested_;
}

TickClock::time_point Runtime::ThreadStep(TickClock::time_point now)
{
    bool asked = false;
    {
        std::lock_guard lock(sleepMutex_);
        asked = std::exchange(wakeRequested_, false);
    }
    if (emulationStopped_) {
        ticking_ = standing_ = false;
        return kNoDeadline;
    }
    if (cpuEnabled_ && debuggerMode_ != kDebuggerBreak) {
        standing_ = false;
        if (!ticking_) {
            ticking_ = true;
            cpuTicker_.StartAt(now);   // a resume runs the processor at once
            refreshTicker_.Start(now);
        }
        if (cpuTicker_.Due(now))
            CpuTick(now);
        if (refreshTicker_.Due(now))
            RefreshTick(now);
        skippedCpuTicks_ = cpuTicker_.Skipped();
        skippedRefreshTicks_ = refreshTicker_.Skipped();
        return std::min(cpuTicker_.Next(), refreshTicker_.Next());
    }
    ticking_ = false;
    if (!refreshEnabled_) {
        standing_ = false;
        return kNoDeadline;
    }
    // The first wake-up that finds the processor standing shows the picture it left.
    const bool frameAsked = asked || !standing_;
    standing_ = true;
    return StandingStep(now, frameAsked);
}

TickClock::time_point Runtime::StandingStep(TickClock::time_point now, bool frameAsked)
{
    if (frameAsked) {
        // A GUI that takes the machine again and again gets a frame per frame period, not one
        // per release.
        frameDue_ = std::min(frameDue_, std::max(now, lastFrame_ + kFramePeriod));
    }
    const TickClock::time_point blink = refreshStarted_ ? blinkTicker_.Next() : kNoDeadline;
    if (now < std::min(frameDue_, blink))
        return std::min(frameDue_, blink);
    lastFrame_ = now;
    if (!RunRefreshPhases(now, kRefreshPhases)) {
        // The GUI holds the machine; its release asks again, this is the fallback.
        frameDue_ = now + kFramePeriod;
        return frameDue_;
    }
    frameDue_ = kNoDeadline;
    return blinkTicker_.Next();
}

Runtime::MachineLock Runtime::LockMachine(bool giveUpWhenStopped)
{
    std::unique_lock lock(cpuMutex_, std::defer_lock);
    while (!TryLockFor(lock, kLockStep)) {
        if (giveUpWhenStopped && emulationStopped_)
            break;
        if (handshake_)
            handshake_->AnswerRequests();
    }
    return MachineLock(*this, std::move(lock));
}

Runtime::MachineLock::~MachineLock()
{
    if (!lock_.owns_lock())
        return;
    lock_.unlock();
    runtime_.RequestFrame();
}

// ---- CPU tick ----

void Runtime::CpuTick(TickClock::time_point now)
{
    if (emulationStopped_ || !cpuEnabled_ || debuggerMode_ == kDebuggerBreak)
        return;
    const TickClock::time_point start = TickClock::now();
    std::unique_lock lock(cpuMutex_, std::defer_lock);
    while (!TryLockFor(lock, kLockStep))
        if (emulationStopped_ || quit_)
            return;
    // The run state may have changed while the tick waited.
    if (emulationStopped_ || !cpuEnabled_ || !machine_.cpu)
        return;

    bool stopped = false;
    const double speed = speed_;
    SoundDriver* sound = machine_.sound.get();
    if (speed == 1.0 && sound && sound->IsReady()) {
        const int allowance = pacer_.Allowance(now);
        for (int i = 0; i < allowance && !stopped; ++i) {
            // Mixes the sound of the slice before; a full ring runs nothing.
            if (sound->MixChunk())
                break;
            pacer_.Take();
            stopped = !RunSlice(kSliceCycles);
        }
    } else {
        stopped = !RunSlice(static_cast<int>(kSliceCycles * speed));
    }
    if (stopped)
        cpuEnabled_ = false;
    busyMicroseconds_ += Microseconds(TickClock::now() - start);
    lock.unlock();
    if (stopped)
        debuggerMode_ = kDebuggerBreak;
}

const uint8_t* Runtime::UpdateStopMap(bool compatibility, bool fastTape)
{
    auto mark = [this](uint16_t pc, bool on) {
        const uint8_t bit = uint8_t(1u << (pc & 7));
        stopMap_[pc >> 3] = on ? uint8_t(stopMap_[pc >> 3] | bit) : uint8_t(stopMap_[pc >> 3] & ~bit);
    };
    const int model = machine_.model;
    mark(kCompatibilityTrapPc, compatibility);
    for (uint16_t pc : {kBlockTrapPc, kBlockTrapPc3})
        mark(pc, fastTape && IsBlockTrapPc(pc, model));
    for (uint16_t pc : {kByteTrapPc, kByteTrapPc3})
        mark(pc, fastTape && IsByteTrapPc(pc, model));
    return compatibility || fastTape ? stopMap_.data() : nullptr;
}

bool Runtime::ApplyTraps(uint16_t pc, bool compatibility, bool fastTape)
{
    Machine& m = machine_;
    bool jumped = false;
    if (compatibility)
        jumped = CompatibilityTrap(*m.cpu, *m.memory, m.model, pc);
    if (fastTape) {
        if (BlockTrap(*m.cpu, *m.memory, *m.tape, m.model, pc))
            jumped = true;
        else if (ByteTrap(*m.cpu, *m.memory, *m.tape, m.model, pc))
            jumped = true;
    }
    return jumped;
}

bool Runtime::RunSlice(int budget)
{
    Machine& m = machine_;
    ChipCpu8080P& cpu = *m.cpu;
    ChipMemory& memory = *m.memory;
    const int mode = debuggerMode_;
    const bool fastTape = m.model != kModelMato && !m.recorder && mode != kDebuggerStopped && m.tape &&
                          m.tape->FastLoading();
    const bool tracing = (mode == kDebuggerStepOver || mode == kDebuggerStepOut) && debugger_;
    const bool compatibility = m.model == kModelPmd853 && m.compatibilityMode;
    DebuggerHooks* debugger = debugger_;
    ProfilerHook* profiler = profiler_;
    const bool watchDebugger = debugger && (tracing || debugger->WantsEveryInstruction());
    const bool watchProfiler = profiler && profiler->WantsEveryInstruction();

    bool stopped = false;
    if (watchDebugger || watchProfiler) {
        // Every hook before each instruction, as the tools expect.
        do {
            const uint16_t pc = cpu.PC;
            if (profiler)
                profiler->ProfileInstruction(pc, memory.ReadWord(cpu.SP), cpu.totalCycles);
            if (debugger && (debugger->IsPcBreakpoint(pc) || debugger->IsIoBreakpoint(pc))) {
                stopped = true;
                break;
            }
            ApplyTraps(pc, compatibility, fastTape);
            if (tracing) {
                int cycles = 0;
                if (debugger->TraceStep(cycles)) {
                    stopped = true;
                    break;
                }
            } else {
                cpu.Execute();
            }
            if (debugger && debugger->IsMemBreakpoint()) {
                stopped = true;
                break;
            }
        } while (cpu.clock < budget);
    } else {
        // Nothing watches single instructions: run freely up to the trap addresses.
        const uint8_t* stopMap = UpdateStopMap(compatibility, fastTape);
        while (cpu.clock < budget) {
            cpu.Run(budget - cpu.clock, stopMap);
            if (cpu.clock >= budget)
                break;
            if (!ApplyTraps(cpu.PC, compatibility, fastTape))
                cpu.Execute();
        }
    }

    // The overshoot of the last instruction is charged to the next slice.
    const int over = cpu.clock - budget;
    if (over >= 0)
        cpu.clock = over;
    if (!stopped)
        ++sliceCount_;
    return !stopped;
}

// ---- Refresh tick ----

void Runtime::RefreshTick(TickClock::time_point now) { RunRefreshPhases(now, 1); }

bool Runtime::RunRefreshPhases(TickClock::time_point now, int phases)
{
    if (emulationStopped_ || !refreshEnabled_)
        return false;
    // The GUI holds the machine (a rebuild, a snapshot): these phases wait for the next tick.
    std::unique_lock lock(cpuMutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    for (int i = 0; i < phases; ++i)
        RunRefreshPhase(now);
    return true;
}

bool Runtime::ApplyVideoModeRequest()
{
    Machine& m = machine_;
    if (!m.systemPio || !m.screen)
        return false;
    const uint32_t request = m.systemPio->VideoModeRequest();
    if (!(request & 1))
        return false;
    const int mode = (request & 0xFE) ? 1 : 0;
    if (mode == m.screen->VideoMode())
        return false;
    m.screen->SetVideoMode(mode);
    m.systemPio->SetVideoModeRequest(request & ~1u);
    return true;
}

void Runtime::RunRefreshPhase(TickClock::time_point now)
{
    Machine& m = machine_;
    if (!refreshStarted_) {
        refreshStarted_ = true;
        nextLoadTime_ = now + std::chrono::seconds(1);
        blinkTicker_.Start(now);
    }

    if (blinkTicker_.Due(now) && m.screen)
        m.screen->SetBlinkPhase(!m.screen->BlinkPhase());

    refreshPhase_ = (refreshPhase_ + 1) % kRefreshPhases;
    switch (refreshPhase_) {
    case 2:
        if (ApplyVideoModeRequest() && m.screen->DisplayMode() != ScreenPMD85::kFullScreen && view_)
            view_->FitClientToScreen();
        break;
    case 0:
        if (m.memory && m.screen && m.screen->Paint(m.memory->VideoRam()) && view_)
            view_->PictureReady();
        break;
    case 4:
        if (debuggerMode_ == kDebuggerRunning && m.screen && m.screen->VideoInterruptEnabled() && m.cpu)
            m.cpu->Interrupt();
        break;
    case 1:
        if (now >= nextLoadTime_) {
            const int64_t period = Microseconds(now - (nextLoadTime_ - std::chrono::seconds(1)));
            // The label stays as it is while the load does: nothing is posted to the GUI.
            std::string load = HostLoadText(busyMicroseconds_, period);
            if (view_ && load != shownLoad_)
                view_->ShowHostLoad(load);
            shownLoad_ = std::move(load);
            busyMicroseconds_ = 0;
            nextLoadTime_ = now + std::chrono::seconds(1);
        }
        break;
    default:
        break;
    }
}

// ---- Run control ----

void Runtime::SetRunState(int state, bool alsoRefresh)
{
    if (state == runState_)
        return;
    {
        MachineLock lock = LockMachine(true);
        Machine& m = machine_;
        cpuEnabled_ = false;
        if (emulationStopped_ && runState_ == kPaused)
            return;
        runState_ = state;
        if (state == kPaused) {
            if (alsoRefresh) {
                refreshEnabled_ = false;
                controlsEnabled_ = false;
            }
            if (m.sound)
                m.sound->Pause();
            if (m.joystick)
                m.joystick->Close(false);
        } else {
            if (m.joystick)
                m.joystick->Open();
            if (m.sound)
                m.sound->Resume();
            if (alsoRefresh) {
                refreshEnabled_ = true;
                controlsEnabled_ = true;
            }
            cpuEnabled_ = true;
        }
        if (view_)
            view_->ShowRunState(!cpuEnabled_);
    }   // the lock's release wakes the emulation thread
}

bool Runtime::RunPaused(const std::function<void()>& action, bool alsoRefresh)
{
    const bool wasRunning = runState_ == kRunning;
    if (wasRunning)
        SetRunState(kPaused, alsoRefresh);
    if (action)
        action();
    const int mode = debuggerMode_;
    if (mode == kDebuggerStopped || mode == kDebuggerBreak) {
        if (alsoRefresh) {
            refreshEnabled_ = true;
            controlsEnabled_ = true;
        }
        if (view_)
            view_->OpenDebugger();
    } else if (wasRunning) {
        SetRunState(kRunning, alsoRefresh);
    }
    // What the action changed outside the machine lock (a screen setting) shows on a standing
    // machine too.
    RequestFrame();
    return wasRunning;
}

void Runtime::ResetMachine(bool stopRecordings)
{
    if (!machine_.cpu)
        return;
    if (stopRecordings && view_)
        view_->StopRecordings();
    // A machine that stands (paused, held by the debugger, not started yet) is reset at once,
    // so that what comes next (a load started at its address, the debugger's registers) finds
    // it reset; a running one resets within its slice, or as the next one starts.
    if (!cpuEnabled_) {
        MachineLock lock = LockMachine(true);
        if (lock.OwnsLock()) {
            machine_.cpu->Reset();
            return;
        }
    }
    machine_.cpu->RequestReset();
}

void Runtime::SpeedCommand(int direction)
{
    speed_ = StepSpeed(speed_, direction);
    if (view_)
        view_->ShowSpeed(SpeedLabel(speed_));
}

void Runtime::SetEmulationStopped(bool stopped)
{
    emulationStopped_ = stopped;
    if (machine_.sound)
        machine_.sound->SetEmulationStopped(stopped);
    if (handshake_)
        handshake_->SetStopping(stopped);
    RequestFrame();
}

void Runtime::ApplicationDeactivated(bool focusPause)
{
    if (focusPause) {
        savedRunState_ = runState_;
        SetRunState(kPaused, false);
    }
    if (machine_.systemPio)
        machine_.systemPio->SetInactive(true);
}

void Runtime::ApplicationActivated(bool focusPause)
{
    if (focusPause && savedRunState_ != kNeverStarted)
        SetRunState(savedRunState_, false);
    if (machine_.systemPio)
        machine_.systemPio->SetInactive(false);
}

// ---- Controls step ----

void Runtime::SetLed(int lamp, bool on)
{
    if (((ledState_ & lamp) != 0) == on)
        return;
    ledState_ = on ? (ledState_ | lamp) : (ledState_ & ~lamp);
    if (view_)
        view_->SetLamp(lamp, on);
}

void Runtime::ControlsStep(const HostKeyState& keys)
{
    if (emulationStopped_ || !controlsEnabled_)
        return;
    Machine& m = machine_;
    // A command that waits for its answer (its box's loop runs this step) holds the machine as it
    // left it: what would start another, or run the machine again, waits for a step after it.
    const bool commandUnderWay = CommandUnderWay::Any();

    const int mode = debuggerMode_;
    if (!commandUnderWay && (mode == kDebuggerStepOver || mode == kDebuggerStepOut || mode == kDebuggerRunRequest)) {
        if (mode == kDebuggerRunRequest)
            debuggerMode_ = kDebuggerRunning;
        SetRunState(kRunning, false);
    }
    if (!commandUnderWay && debuggerMode_ == kDebuggerBreak && view_)
        view_->OpenDebugger();

    // Both hold back, while a box is open, what would start a command: the handshake the record
    // tape's dialog and the append, the browser the restart of Play and a play error's box.
    if (handshake_)
        handshake_->Poll();
    if (tapeBrowser_ && tapeBrowser_->IsPlayDown() && m.tape)
        tapeBrowser_->UpdatePlayProgress();

    if (m.systemPio) {
        const int tapeState = handshake_ ? handshake_->TapeBrowserState() : TapeHandshake::kIdle;
        const bool toolActive = view_ && view_->ToolWindowActive();
        if (!toolActive && tapeState == TapeHandshake::kIdle && debuggerMode_ != kDebuggerStopped)
            m.systemPio->ScanKeyboard(keys);
        const uint32_t lights = m.systemPio->StatusLights();
        SetLed(kLampYellow, lights & SystemPIO::kLightSpeaker);
        SetLed(kLampRed, lights & SystemPIO::kLightPortC3);
        SetLed(kLampBlue, lights & SystemPIO::kLightRomOff);
    }
    if (m.joystick)
        m.joystick->Poll(keys);

    int image = 0;
    if (diskLamp_.Update(m.pmd32 != nullptr, m.pmd32 ? m.pmd32->GetActivity() : 0, image) && view_)
        view_->ShowDiskLamp(image);
    if (m.tape) {
        const int state = m.tape->GetState();
        if (state != shownTape_) {
            shownTape_ = state;
            if (view_)
                view_->ShowTapeLamp(state);
        }
    }
    if (soundLamp_.Update(image) && view_)
        view_->ShowSoundLamp(image);
    if (view_) {
        view_->RefreshRomMegaPage();
        if (!commandUnderWay)
            view_->PollCaptures();
    }

    if (m.recorder) {
        const int recorderMode = m.recorder->Mode();
        std::string text;
        if (recorderMode == Recording::kIdle || recorderMode == Recording::kError) {
            if (view_ && !commandUnderWay)
                view_->RecordingEnded();
        } else if (recorderMode == Recording::kPlay && m.recorder->FormatPlaybackTime(&text) && view_) {
            view_->ShowPlaybackTime(text);
        }
    }
}
