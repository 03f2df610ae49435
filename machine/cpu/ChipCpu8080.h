#pragma once
// Intel 8080 emulated one instruction at a time, counting the clock cycles each takes at 2.048 MHz.
// It owns the registers and flip-flops, the list of devices on the I/O bus and the list of clock
// listeners every timed device hangs on. ChipCpu8080P adds the timing of the PMD 85 machines.
//
// All calls come from the thread that holds the machine lock, except RequestReset and
// CancelReset, which any thread may call: they only set or clear a flag that the next Step
// consumes (Run's free loop hands over to Step when it finds the flag after a listener call;
// otherwise the next slice's first Step takes it).

#include <atomic>
#include <concepts>
#include <cstdint>
#include <vector>

#include "BoundCallback.h"
#include "ChipMemory.h"
#include "Cpu8080Tables.h"
#include "CpuRecorder.h"
#include "PeripheralDevice.h"

struct IoDeviceEntry {
    uint8_t base;
    uint8_t mask;
    PeripheralDevice* device;
    bool resetWithCpu;
};

class ChipCpu8080 {
public:
    // Flags in F
    static constexpr uint8_t kS = 0x80, kZ = 0x40, kAC = 0x10, kP = 0x04, kBit1 = 0x02, kCY = 0x01;
    static constexpr int kStateSize = 13;

    explicit ChipCpu8080(ChipMemory& memory);
    virtual ~ChipCpu8080();
    ChipCpu8080(const ChipCpu8080&) = delete;
    ChipCpu8080& operator=(const ChipCpu8080&) = delete;

    // Executes one instruction, or the pending reset or interrupt; returns its cycles (0 for a
    // reset). With wrap the slice clock stays below 4096.
    int Step(bool wrap);
    int Execute() { return Step(false); }

    // Runs whole instructions exactly as repeated Execute calls would, until at least budget
    // cycles have passed or PC reaches an address whose bit is set in stopMap (8 KB, bit
    // (address AND 7) of byte address / 8; none when null). A stop address is checked before
    // each instruction, the first one included. The registers, clock and totals stay in host
    // registers between instructions and are written back before anything outside can look:
    // a listener call, a port access (IN, OUT, EI, DI and HLT run as Execute runs them, after
    // the listeners have had every cycle before them, and the listeners are asked again after
    // them), the end of the run. A halted processor's one-cycle repeats go to the listeners
    // together, up to the first cycle on which one of them may act, each still counted as an
    // instruction. A plain listener, a pending interrupt or reset, the EI delay and a recorder
    // go instruction by instruction as Execute; a reset asked during the run waits for the next
    // of these or the end of the run.
    struct RunResult {
        int64_t cycles = 0;
        int64_t instructions = 0;
    };
    RunResult Run(int64_t budget, const uint8_t* stopMap = nullptr);

    bool Interrupt();               // true when accepted; the next step runs RST 7
    void SetInte(bool value);       // also leaves HLT and cancels a pending EI or interrupt
    void RequestReset() { resetRequest.store(true, std::memory_order_relaxed); }
    void CancelReset() { resetRequest.store(false, std::memory_order_relaxed); }
    void Reset();                   // PC 0, flip-flops clear, memory map and devices reset

    int SaveState(uint8_t* record) const;   // the 13-byte CpuState; 13 also without a record
    void LoadState(const uint8_t* record);

    virtual int GetCycles(uint8_t opcode, bool taken) const;

    // The I/O bus: the first entry, in the order added, whose (port AND mask) equals its base.
    void AddIoDevice(uint8_t base, uint8_t mask, PeripheralDevice* device, bool resetWithCpu);
    void RemoveIoDevice(uint8_t base);
    PeripheralDevice* FindIoDevice(uint8_t port) const;

    // Called after every step with (clock, cycles), in the order added. Run may give a quiet
    // listener the cycles of several instructions in one call, after the last of them, as long
    // as only the last reaches past the cycles it answered; it must then act as it would have
    // on the separate calls (an interrupt it raises falls after the same instruction).
    void AddCycleListener(ClockListener listener);
    void RemoveCycleListener(ClockListener listener);
    // Templates only so that an empty {} still means a plain listener.
    template <std::same_as<QuietClockListener> Listener>
    void AddCycleListener(Listener listener) { AddQuietListener(listener); }
    template <std::same_as<QuietClockListener> Listener>
    void RemoveCycleListener(Listener listener) { RemoveQuietListener(listener); }

    void SetRecorder(CpuRecorder* r) { recorder = r; }
    CpuRecorder* Recorder() const { return recorder; }

    ChipMemory& Memory() const { return memory; }

    static const char* Mnemonic(uint8_t opcode, bool zilog)
    {
        return zilog ? ZilogMnemonics[opcode] : IntelMnemonics[opcode];
    }

    uint16_t AF() const { return uint16_t((A << 8) | F); }
    void SetAF(uint16_t value) { A = uint8_t(value >> 8); F = uint8_t(value); }

    // Cycles run in the current emulation slice; the emulation loop lowers it by its budget.
    int32_t clock = 0;
    uint8_t F = kBit1;
    uint8_t A = 0;
    uint16_t BC = 0, DE = 0, HL = 0, SP = 0, PC = 0;
    bool inte = false;
    bool eiDelay1 = false, eiDelay2 = false;
    bool halted = false;
    bool intAck = false;
    std::atomic<bool> resetRequest{false};
    // Running total, folded so it stays non-negative: a sum that turns negative gets 7FFFFFFFh added.
    int32_t totalCycles = 0;
    int32_t lastCycles = 0;
    int32_t prevPc = -1, curPc = -1;   // -1 until instructions have filled them

protected:
    bool pmdTiming = false;

private:
    struct Regs {
        uint8_t a, f;
        uint16_t bc, de, hl, sp, pc;
    };
    // The registers an instruction works on, wherever the loop keeps them.
    struct RegRefs {
        uint8_t &a, &f;
        uint16_t &bc, &de, &hl, &sp, &pc;
    };
    // What ExecuteOpcode reports.
    enum Outcome { kDone, kTaken, kLeftToStep, kPortAccess };
    struct CycleListener {
        ClockListener plain;
        QuietClockListener quiet;
    };
    static constexpr int kNeverQuiet = 0;
    static constexpr int kQuietWithoutListeners = 1 << 30;

    void AddQuietListener(QuietClockListener listener);
    void RemoveQuietListener(QuietClockListener listener);
    Regs LoadRegs() const;
    void StoreRegs(const Regs& r);
    // One instruction's semantics, for every loop. In the free loop EI, DI and HLT are not run
    // but left to Step (kLeftToStep), and IN and OUT are left to AccessPort (kPortAccess).
    template <bool kFreeLoop>
    Outcome ExecuteOpcode(ChipMemory& mem, RegRefs r, uint8_t op);
    // IN or OUT on the registers as stored, out of the free loop's own registers.
    void AccessPort(uint8_t op);
    int FinishInstruction(uint8_t op, bool taken, bool wrap);
    int CyclesFor(uint8_t opcode, bool taken) const;
    uint8_t PortIn(uint8_t port);
    void PortOut(uint8_t port, uint8_t value);
    // Every listener in turn; keeps and returns the cycles all of them can stay uncalled.
    int CallListeners(int atClock, int cycles);
    // Every listener in turn, none asked: while a plain listener is attached, and for Step.
    void CallEveryListener(int atClock, int cycles);
    // Step's instruction; with kAsk the listeners' answers are kept for Run (StepInRun).
    template <bool kAsk>
    int StepWith(bool wrap);
    int StepInRun(bool wrap);
    bool NeedsStep() const;
    // Repeats of a halted processor's HLT up to the budget or the first cycle on which a
    // listener may act, the listeners called once after the last of them.
    void RunHalted(int64_t budget, RunResult& result);
    void AddToTotal(int64_t cycles);
    // Runs instructions in host registers until the budget, a stop address or an instruction
    // that Step must run; the listeners have had every cycle when it returns.
    template <bool kPmd, bool kStops>
    void RunFree(int64_t budget, const uint8_t* stopMap, RunResult& result);

    ChipMemory& memory;
    std::vector<IoDeviceEntry> devices;
    std::vector<CycleListener> listeners;
    int plainListeners = 0;   // while any is attached, no answer can be used: Run steps
    int listenersQuiet = kQuietWithoutListeners;   // kNeverQuiet while a plain listener is attached
    CpuRecorder* recorder = nullptr;
};

// The processor of the PMD 85 machines: with pmdTiming, the counts of PmdCycleTable plus one
// cycle when the instruction starts on an odd clock.
class ChipCpu8080P : public ChipCpu8080 {
public:
    explicit ChipCpu8080P(ChipMemory& memory) : ChipCpu8080(memory) { pmdTiming = true; }
    ~ChipCpu8080P() override = default;

    int GetCycles(uint8_t opcode, bool taken) const override;
    bool PmdTiming() const { return pmdTiming; }
    void SetPmdTiming(bool on) { pmdTiming = on; }
};
