#pragma once
// Intel 8253 programmable interval timer: three 16-bit down counters, modes 0-5, binary or BCD.
// Counters advance on the falling CLK edges the owning board feeds in; outputs are reported
// through two callbacks per counter. Registers 0-2 are the counters' count registers, 3 the
// control register.
//
// Mode 3 with a count of 1 keeps OUT high and reloads every clock: a period of one input clock
// has no room for a low half.

#include <climits>
#include <cstdint>

#include "BoundCallback.h"

// (counter 0-2, new OUT level)
using PitOutputCallback = BoundCallback<void(int counter, bool level)>;

class ChipPIT8253 {
public:
    static constexpr int kStateSize = 9;
    static constexpr int kExtendedStateSize = 18;
    static constexpr int kQuietForever = INT_MAX;   // QuietEdges of a counter that is standing still

    ChipPIT8253();
    virtual ~ChipPIT8253() = default;
    ChipPIT8253(const ChipPIT8253&) = delete;
    ChipPIT8253& operator=(const ChipPIT8253&) = delete;

    // CPU side
    void Write(int reg, uint8_t value);
    uint8_t Read(int reg);              // may consume a latched byte or toggle the byte order
    uint8_t Peek(int reg) const;        // what Read would return, changing nothing

    // Peripheral side: the pins a board wires
    void Clock(int counter, bool level);    // a true-to-false change counts one input clock
    // n input clocks at once: the same counts, outputs and callback calls, in the same order, as
    // n pairs of Clock(counter, true), Clock(counter, false).
    // Edges that cannot change OUT are only counted, and applied when anything else touches or
    // reads the counter.
    void ClockEdges(int counter, int n)
    {
        if (n > 0 && counter >= 0 && counter <= 2) {
            Counter& c = counters[counter];
            if (n <= c.quietLeft) {
                if (c.quietLeft != kQuietForever) {
                    c.quietLeft -= n;
                    c.lag += n;
                }
                c.clk = false;
                return;
            }
        }
        ClockEdgesAndSettle(counter, n);
    }
    // Input clocks the counter takes from now before one that may change OUT (kQuietForever
    // while nothing would move it). An owner that stamps output changes with its own clock runs
    // this many through ClockEdges and the next one alone.
    int QuietEdges(int counter) const
    {
        if (counter < 0 || counter > 2)
            return kQuietForever;
        const Counter& c = counters[counter];
        if (c.counted)
            return c.toFall <= c.highEdges ? c.toFall - 1 : c.toFall - c.highEdges - 1;
        return c.quietLeft >= 0 ? c.quietLeft : Quiet(c);
    }
    // Input clocks of one whole period of OUT with a single falling edge in it, after which the
    // counter stands exactly as now: an owner whose listener on OUT can take falling edges
    // without acting may pass whole periods uncounted. 0 when the counter does not repeat so
    // (modes 0, 1, 4 and 5, BCD, a count of 1, a count being written or still to be loaded).
    int PeriodEdges(int counter) const
    {
        if (counter < 0 || counter > 2)
            return 0;
        const Counter& c = counters[counter];
        const int mode = c.Mode();
        // A count taken since the last reload may still be running down from the one before it.
        if ((mode != 2 && mode != 3) || !c.counting || !c.gate || c.loadPending || c.newCount ||
            c.bytePhase != 0 || c.Bcd())
            return 0;
        const int period = c.preset == 0 ? 0x10000 : c.preset;
        return period >= 2 ? period : 0;
    }
    // n input clocks of a counter that repeats (PeriodEdges), OUT's changes told to nobody:
    // returns how many times OUT fell. For an owner whose listener on OUT only counts falling
    // edges; GetOutput gives the level after them. Any other call reports OUT's changes again.
    int ClockEdgesCountingFalls(int counter, int n)
    {
        if (counter >= 0 && counter <= 2) {
            Counter& c = counters[counter];
            if (c.counted && n >= 0) {
                int falls = 0;
                c.toFall -= n;
                if (c.toFall <= 0) {
                    falls = 1 + -c.toFall / c.period;
                    c.toFall += falls * c.period;
                }
                c.lag += n;
                if (c.lag >= c.period)
                    c.lag %= c.period;   // whole periods leave the counter as it was
                c.clk = false;
                return falls;
            }
        }
        return ClockEdgesCountingFallsFrom(counter, n);
    }
    // Whether the counter's output changes still go untold since ClockEdgesCountingFalls.
    bool CountingFalls(int counter) const { return counter >= 0 && counter <= 2 && counters[counter].counted; }
    // Whether any callback takes the counter's output changes: an owner may clock a counter
    // nobody listens to with ClockEdgesCountingFalls and drop the count of falls.
    bool OutputHeard(int counter) const
    {
        return counter >= 0 && counter <= 2 && (counters[counter].output || counters[counter].output2);
    }
    void SetGate(int counter, bool level);
    bool GetOutput(int counter) const
    {
        if (counter < 0 || counter > 2)
            return false;
        const Counter& c = counters[counter];
        return c.counted ? c.toFall <= c.highEdges : c.out;
    }
    // Each setter returns the callback it replaces; a counter above 2 stores nothing.
    PitOutputCallback SetOutputClosure(int counter, PitOutputCallback cb);
    PitOutputCallback SetOutputClosure2(int counter, PitOutputCallback cb);

    // State record: per counter the control word and preset (9 bytes); the extended form adds
    // the current counts and the gate, clock and output levels (18 bytes). SaveState writes the
    // first size bytes and returns how many it wrote. LoadState replays the control words and
    // presets through the registers, so counting restarts as after a program's own writes; a
    // record whose byte 0 is 0 stands for an absent board and is skipped.
    int SaveState(uint8_t* record, int size) const;
    void LoadState(const uint8_t* record, int size);

private:
    struct Counter {
        uint8_t control = 0;
        bool justProgrammed = false;
        uint16_t preset = 0xFFFF;
        int bytePhase = 0;       // 0 count complete, 1 high byte next, 2 low byte next
        bool newCount = false;
        uint16_t current = 0xFFFF;
        bool readMsbNext = false;
        uint16_t latched = 0;
        int latchBytes = 0;
        bool gate = false;
        bool clk = false;
        bool out = false;
        bool loadPending = false;
        bool counting = false;
        PitOutputCallback output;
        PitOutputCallback output2;
        // Edges ClockEdges has counted but not yet applied, all before the next change of OUT,
        // and the edges left before it (-1: not known, and then no edges wait).
        int lag = 0;
        int quietLeft = -1;
        // While ClockEdgesCountingFalls runs it: lag is what remains of its edges after whole
        // periods, toFall the edges to OUT's next fall and highEdges the high part of a period,
        // so that OUT is high while toFall is at most highEdges.
        bool counted = false;
        int toFall = 0;
        int highEdges = 0;
        int period = 0;

        int Mode() const
        {
            const int mode = (control >> 1) & 7;
            return mode >= 6 ? mode - 4 : mode;   // 6 acts as 2, 7 as 3
        }
        // Modes 0 and 4 load a newly written count on the next clock, the others a triggered one.
        bool LoadsOnNextClock() const { return (Mode() == 0 || Mode() == 4) ? newCount : loadPending; }
        int Access() const { return (control >> 4) & 3; }
        bool Bcd() const { return control & 1; }
    };

    void ClockEdgesAndSettle(int counter, int n);
    int ClockEdgesCountingFallsFrom(int counter, int n);
    void Settle(int index);
    static uint16_t Current(const Counter& c);
    void WriteControl(uint8_t value);
    void WriteCount(int index, uint8_t value);
    void Tick(int index);
    static bool Advance(Counter& c);
    static void AdvanceSilently(Counter& c, int edges);
    static bool TickMode3(Counter& c);
    static bool Decrement(Counter& c);
    static int Quiet(const Counter& c);
    static void Skip(Counter& c, int edges);
    static int DistanceToZero(const Counter& c);
    static void Subtract(Counter& c, int amount);
    void SetOut(int index, bool level);

    Counter counters[3];
};
