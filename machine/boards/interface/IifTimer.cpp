#include "IifTimer.h"

#include <algorithm>

#include "ChipCpu8080.h"

IifTimer::IifTimer(int model, ChipCpu8080* cpu) : model(model), cpu(cpu)
{
    for (int i = 0; i < 3; ++i)
        SetGate(i, true);
    ChipPIT8253::Clock(0, false);
    ChipPIT8253::Clock(1, false);
    ChipPIT8253::Clock(2, slowClockLevel);
    if (model == kModelConsul)
        SetOutputClosure(1, MakeCallback<&IifTimer::OnChainToCounter2>(this));
    else
        SetOutputClosure(0, MakeCallback<&IifTimer::OnCounter0Output>(this));
}

void IifTimer::WritePort(uint8_t port, uint8_t value, int clock)
{
    if ((port & 0xFC) == 0x5C)
        Write(port & 3, value);
}

uint8_t IifTimer::ReadPort(uint8_t port, int clock)
{
    if ((port & 0xFC) != 0x5C)
        return 0xFF;
    return Read(port & 3);
}

IifTimer::SoundCallback IifTimer::SetSoundCallback(SoundCallback cb)
{
    SoundCallback old = sound;
    sound = cb;
    return old;
}

IifTimer::UsartClockCallback IifTimer::SetUsartClockCallback(UsartClockCallback cb)
{
    UsartClockCallback old = usartClock;
    usartClock = cb;
    usartQuiet = {};
    usartSkip = {};
    usartLevelBehind = false;
    if (cb)
        SetOutputClosure(UsartCounter(), MakeCallback<&IifTimer::OnUsartClockOutput>(this));
    else
        SetOutputClosure(UsartCounter(), {});
    return old;
}

void IifTimer::SetUsartQuietCallbacks(UsartQuietCallback quiet, UsartSkipCallback skip)
{
    if (usartClock && quiet && skip) {
        usartQuiet = quiet;
        usartSkip = skip;
    } else {
        usartQuiet = {};
        usartSkip = {};
    }
}

void IifTimer::SetSoundOutput(bool on)
{
    soundOutput = IsPmd85() && on;
}

void IifTimer::SetTimerInterrupt(bool on)
{
    timerInterrupt = IsPmd85() && on;
    if (!IsPmd85())
        return;
    SetOutputClosure2(1, on ? MakeCallback<&IifTimer::OnChainToCounter0>(this) : PitOutputCallback{});
}

void IifTimer::SetInterruptGate(bool flag, GateCallback cb)
{
    if (IsPmd85()) {
        interruptGate = flag;
        gateCallback = cb;
    } else {
        interruptGate = false;
        gateCallback = {};
    }
}

int IifTimer::Clock(int clock, int cycles)
{
    if (model == kModelConsul) {
        // Each cycle clocks counter 0 and then counter 1. Stretches where neither output changes
        // go in bulk; a cycle that may change one goes pulse by pulse, so the baud clock and
        // counter 2's clock keep their order.
        while (cycles > 0) {
            int quiet = std::min({QuietEdges(0), QuietEdges(1), cycles});
            if (quiet > 0) {
                ClockEdges(0, quiet);
                ClockEdges(1, quiet);
                cycles -= quiet;
            } else {
                Pulse(0);
                Pulse(1);
                --cycles;
            }
        }
        return std::min(QuietEdges(0), QuietEdges(1));
    }
    slowClockAccumulator += cycles;
    while (slowClockAccumulator >= kSlowHalfPeriod) {
        slowClockAccumulator -= kSlowHalfPeriod;
        slowClockLevel = !slowClockLevel;
        ChipPIT8253::Clock(2, slowClockLevel);
    }
    const bool usartIdle = ClockUsartCounter(cycles);
    runningClock = clock;
    if (soundOutput || interruptGate) {
        // The sound callback stamps a change with the running clock of its own cycle.
        while (cycles > 0) {
            int quiet = std::min(QuietEdges(0), cycles);
            if (quiet > 0) {
                ClockEdges(0, quiet);
                runningClock += quiet;
                cycles -= quiet;
            } else {
                Pulse(0);
                ++runningClock;
                --cycles;
            }
        }
    }
    return QuietCycles(usartIdle);
}

inline int IifTimer::QuietCycles(bool usartIdle) const
{
    // Sound changes are stamped with the running clock of the call that makes them, and a call
    // takes counter 1's chained edges ahead of counter 0's own pulses: both need a call after
    // every instruction.
    if (soundOutput || (interruptGate && timerInterrupt))
        return 0;
    // Counter 2 takes the slow clock's edges; counter 1 always counts the processor clock and
    // its output may drive the USART or counter 0; counter 0 counts it only for the gated
    // interrupt.
    int quiet = kSlowHalfPeriod - 1 - slowClockAccumulator;
    if (timerInterrupt || (usartClock && !usartIdle))
        quiet = std::min(quiet, QuietEdges(1));
    if (interruptGate)
        quiet = std::min(quiet, QuietEdges(0));
    return std::max(quiet, 0);
}

// Counter 1's output goes only to the USART. While the USART has nothing to send and the
// counter repeats, its edges reach the USART by count, the counter told nothing of its output's
// changes. Returns whether it was so.
inline bool IifTimer::ClockUsartCounter(int cycles)
{
    int quiet = 0;
    if (!timerInterrupt) {
        if (usartQuiet) {
            quiet = usartQuiet();
        } else if (!OutputHeard(1) && (CountingFalls(1) || PeriodEdges(1) > 0)) {
            // Nothing takes counter 1's output (no USART clock, no chained interrupt counter): a
            // repeating counter runs by count alone, its output and count right whenever read.
            ClockEdgesCountingFalls(1, cycles);
            return false;
        }
    }
    if (quiet == 0) {
        CatchUpUsartLevel();
        ClockEdges(1, cycles);
        return false;
    }
    if (quiet == kQuietForever && (CountingFalls(1) || PeriodEdges(1) > 0)) {
        // The USART's clock input takes a level only with the falls; it is set right before
        // its edges come one by one again.
        const int falls = ClockEdgesCountingFalls(1, cycles);
        if (falls > 0)
            usartSkip(falls, GetOutput(1));
        usartLevelBehind = true;
        return true;
    }
    CatchUpUsartLevel();
    // A whole period leaves the counter as it was, with one falling edge in it.
    const int period = PeriodEdges(1);
    if (period > 0 && cycles >= period) {
        const int periods = std::min(cycles / period, quiet);
        usartSkip(periods, GetOutput(1));
        cycles -= periods * period;
    }
    ClockEdges(1, cycles);
    return false;
}

void IifTimer::CatchUpUsartLevel()
{
    if (usartLevelBehind) {
        usartLevelBehind = false;
        usartSkip(0, GetOutput(1));
    }
}

void IifTimer::OnCounter0Output(int counter, bool level)
{
    if (!IsPmd85())
        return;
    if (soundOutput && sound) {
        sound(kSoundSource, level, runningClock);
        return;
    }
    if (timerInterrupt && !level) {
        RequestInterrupt();
        return;
    }
    if (interruptGate && !level && gateCallback && gateCallback())
        RequestInterrupt();
}

void IifTimer::RequestInterrupt()
{
    // A request while interrupts are disabled is lost, as on the board.
    if (cpu)
        cpu->Interrupt();
}

void IifTimer::OnUsartClockOutput(int counter, bool level)
{
    if (usartClock)
        usartClock(level);
}

void IifTimer::OnChainToCounter0(int counter, bool level)
{
    ChipPIT8253::Clock(0, level);
}

void IifTimer::OnChainToCounter2(int counter, bool level)
{
    ChipPIT8253::Clock(2, level);
}
