#pragma once
// Timer board on ports 5Ch-5Fh: an 8253 whose counters the model wires differently.
// PMD 85 and Didaktik Alfa: counter 1 counts the processor clock and gives the tape USART's baud
// clock (not on the PMD 85-1 and Alfa, where the machine binds none), counter 2 counts a 1 Hz
// square wave, and counter 0 counts the processor clock for sound or a gated interrupt, or
// counter 1's output for the timer interrupt. Counter 0's output goes to the sound or the
// processor's interrupt on the four PMD 85 models only.
// Consul 2717: counters 0 and 1 count the processor clock, counter 0 gives the baud clock and
// counter 1's output clocks counter 2.
// All three gates are tied high. A processor reset leaves the board alone.

#include <cstdint>

#include "BoundCallback.h"
#include "ChipPIT8253.h"
#include "PeripheralDevice.h"

class ChipCpu8080;

class IifTimer : public PeripheralDevice, public ChipPIT8253 {
public:
    // (source, level, clock-cycle time of the change within the current tick)
    using SoundCallback = BoundCallback<void(int source, bool level, int clock)>;
    using UsartClockCallback = BoundCallback<void(bool level)>;
    // Falling baud-clock edges the USART takes with no effect but its divider's count, and
    // that many of them at once (ChipUSART8251::QuietTxEdges, SkipTxEdges); kQuietForever while
    // it idles with nothing to send.
    using UsartQuietCallback = BoundCallback<int()>;
    using UsartSkipCallback = BoundCallback<void(int edges, bool level)>;
    using GateCallback = BoundCallback<bool()>;

    static constexpr int kSoundSource = 2;
    static constexpr int kModelConsul = 7;
    static constexpr int kSlowHalfPeriod = 1024000;   // cycles of 2.048 MHz per half second

    // cpu: the processor whose interrupt counter 0 requests; not owned, may be none.
    IifTimer(int model, ChipCpu8080* cpu);
    ~IifTimer() override = default;

    // 5Ch-5Eh counters 0-2, 5Fh control
    void WritePort(uint8_t port, uint8_t value, int clock) override;
    uint8_t ReadPort(uint8_t port, int clock) override;
    int GetType() const override { return kDeviceTimer; }

    // Each setter returns the callback it replaces.
    SoundCallback SetSoundCallback(SoundCallback cb);
    UsartClockCallback SetUsartClockCallback(UsartClockCallback cb);
    // With these the baud clock's edges reach the USART by count while it has nothing to send,
    // whole periods at once, and the board need not be called for them; a new clock callback
    // clears them.
    void SetUsartQuietCallbacks(UsartQuietCallback quiet, UsartSkipCallback skip);

    // These three take effect on the PMD 85-1, 85-2, 85-2A and 85-3; elsewhere they clear.
    void SetSoundOutput(bool on);
    void SetTimerInterrupt(bool on);   // chains counter 1's output to counter 0's clock
    void SetInterruptGate(bool flag, GateCallback cb);
    bool SoundOutput() const { return soundOutput; }
    bool TimerInterrupt() const { return timerInterrupt; }
    bool InterruptGate() const { return interruptGate; }

    // Clock listener; returns the cycles that may pass before one that may change an output
    // that reaches further than the board's own counters.
    int Clock(int clock, int cycles);

private:
    bool IsPmd85() const { return model >= 0 && model <= 3; }
    void Pulse(int counter)
    {
        ChipPIT8253::Clock(counter, true);
        ChipPIT8253::Clock(counter, false);
    }
    int UsartCounter() const { return model == kModelConsul ? 0 : 1; }

    void OnCounter0Output(int counter, bool level);
    void OnUsartClockOutput(int counter, bool level);
    void OnChainToCounter0(int counter, bool level);
    void OnChainToCounter2(int counter, bool level);
    void RequestInterrupt();
    int QuietCycles(bool usartIdle) const;
    bool ClockUsartCounter(int cycles);
    void CatchUpUsartLevel();

    int model;
    ChipCpu8080* cpu;
    int slowClockAccumulator = 0;
    bool slowClockLevel = true;
    bool soundOutput = false;
    bool timerInterrupt = false;
    bool interruptGate = false;
    int runningClock = 0;   // clock time of the current counter-0 pulse
    SoundCallback sound;
    UsartClockCallback usartClock;
    UsartQuietCallback usartQuiet;
    UsartSkipCallback usartSkip;
    bool usartLevelBehind = false;   // counter 1's output has changed since the USART last heard
    GateCallback gateCallback;
};
