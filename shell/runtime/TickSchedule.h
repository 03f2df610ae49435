#pragma once
// The timing of the emulation thread, kept apart from the thread so that it can be tested with
// made-up times.

#include <chrono>
#include <cstdint>

using TickClock = std::chrono::steady_clock;

// A periodic tick on absolute deadlines. A deadline that has already passed when the tick is
// looked at is skipped, never caught up in a burst, so a late thread does not make the machine
// run fast afterwards.
class DeadlineTicker {
public:
    explicit DeadlineTicker(TickClock::duration period) : period_(period) {}

    void Start(TickClock::time_point now) { next_ = now + period_; }
    // The first deadline at the given time (now, for a tick that is due at once).
    void StartAt(TickClock::time_point first) { next_ = first; }
    TickClock::time_point Next() const { return next_; }
    TickClock::duration Period() const { return period_; }

    // True when the deadline has come; the next deadline is then the first one after now.
    bool Due(TickClock::time_point now);
    int64_t Skipped() const { return skipped_; }

private:
    TickClock::duration period_;
    TickClock::time_point next_{};
    int64_t skipped_ = 0;
};

// At speed 1.0 with sound the sound ring sets the pace: a tick runs a slice whenever the ring has
// room for a chunk. The audio device takes 44100 frames a second and a slice gives 88, slightly
// more slices than the 2 ms ticks make, so a tick may catch up a few. The pacer bounds that to
// the audio device's own rate over time, so a device that stops draining (and a driver that then
// stops reporting its ring full) never lets the emulation race.
class SlicePacer {
public:
    static constexpr double kSlicesPerSecond = 44100.0 / 88.0;
    static constexpr int kMaxSlicesPerTick = 3;
    static constexpr double kBurst = 8.0;   // slices that may run ahead of the audio rate

    void Reset(TickClock::time_point now);
    // How many slices the tick may run now, at most kMaxSlicesPerTick.
    int Allowance(TickClock::time_point now);
    void Take() { tokens_ -= 1.0; }

private:
    TickClock::time_point last_{};
    double tokens_ = kBurst;
};
