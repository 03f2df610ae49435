#pragma once
// What the runtime calls in the tool windows. The windows implement these small interfaces and
// hand themselves to the runtime; the runtime works with none attached. Each comment names the
// thread the call comes on.

#include <cstdint>
#include <vector>

class ChipCpu8080;
class ChipMemory;
class ChipPIO8255;
class ChipPIT8253;
class ChipUSART8251;
class IifTape;
class PrinterDevice;

// DebuggerMode values: the mailbox between the emulation thread and the GUI thread.
enum DebuggerModeValue : int {
    kDebuggerStopped = -1,    // the machine stands in the debugger: no fast loading, no keys
    kDebuggerRunning = 0,
    kDebuggerBreak = 5,       // a breakpoint was hit; the controls step opens the debugger
    kDebuggerStepOver = 7,
    kDebuggerStepOut = 8,
    kDebuggerRunRequest = 9,  // the controls step turns it into 0 and resumes
};

class DebuggerHooks {
public:
    // Emulation thread, under the CPU mutex, while a slice runs.
    // False tells the slice that no breakpoint is set, so it may run without asking per
    // instruction.
    virtual bool WantsEveryInstruction() const = 0;
    virtual bool IsPcBreakpoint(uint16_t pc) = 0;
    virtual bool IsIoBreakpoint(uint16_t pc) = 0;
    virtual bool IsMemBreakpoint() = 0;
    // Executes one instruction in step-over or step-out mode; true once the step completed.
    virtual bool TraceStep(int& cycles) = 0;

    // GUI thread: the machine the debugger shows and tests breakpoints on (none while it is
    // being rebuilt).
    virtual void AttachMachine(ChipCpu8080* cpu, ChipMemory* memory, int model) = 0;

protected:
    ~DebuggerHooks() = default;
};

class ProfilerHook {
public:
    // Emulation thread: false while profiling is off or the profiler has no rows.
    virtual bool WantsEveryInstruction() const = 0;
    virtual void ProfileInstruction(uint16_t pc, uint16_t wordAtSp, int32_t totalCycles) = 0;

protected:
    ~ProfilerHook() = default;
};

class PerifStateHook {
public:
    // GUI thread: the chips the peripheral-state window shows; none for an absent board.
    virtual void SetChips(ChipPIT8253* timer, ChipUSART8251* tape, ChipPIO8255* gpio) = 0;

protected:
    ~PerifStateHook() = default;
};

class PrinterOutputHook {
public:
    // GUI thread: the printer or plotter whose paper the window draws; none before the device
    // or the machine it hangs on goes.
    virtual void SetDevice(PrinterDevice* device) = 0;

protected:
    ~PrinterOutputHook() = default;
};

class TapeBrowserHook {
public:
    // GUI thread. The browser keeps the interface and binds its event callback to it; none
    // before the interface is deleted.
    virtual void SetTapeInterface(IifTape* tape) = 0;
    // False on the Mato, which has no tape interface: the browser is hidden (and its command
    // disabled by the view).
    virtual void SetAvailable(bool available) = 0;
    virtual bool IsPlayDown() const = 0;   // the Play button is down
    virtual void UpdatePlayProgress() = 0;

    // GUI thread, answering the emulation's requests (TapeBrowserState 6, 8, 10).
    virtual bool ChooseRecordTape() = 0;
    virtual bool AppendRecordedBlock() = 0;
    virtual void StopPlaying() = 0;
    // GUI thread, while a box is open: a copy of the block the interface recorded (request 8),
    // and that copy appended after the box as AppendRecordedBlock appends.
    virtual std::vector<uint8_t> CopyRecordedBlock() = 0;
    virtual bool AppendKeptBlock(const std::vector<uint8_t>& block) = 0;
    // GUI thread, no box open: the box telling that a save was cut short (its block's header
    // record and its body record's count).
    virtual void TellCutSave(const std::vector<uint8_t>& cut) = 0;

protected:
    ~TapeBrowserHook() = default;
};
