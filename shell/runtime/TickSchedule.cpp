/*
 * Advances a tick's absolute deadline past any that have passed, and meters audio slices with a
 * token bucket that elapsed time refills.
 */
#include "TickSchedule.h"

#include <algorithm>

bool DeadlineTicker::Due(TickClock::time_point now)
{
    if (now < next_)
        return false;
    next_ += period_;
    if (next_ <= now) {
        // Period 2 ms, now 11.5 ms: next becomes 4 ms, missed is 7.5/2 truncated plus 1, so 4, and
        // next becomes 12 ms.
        const int64_t missed = (now - next_) / period_ + 1;
        next_ += missed * period_;
        skipped_ += missed;
    }
    return true;
}

void SlicePacer::Reset(TickClock::time_point now)
{
    last_ = now;
    tokens_ = kBurst;
}

int SlicePacer::Allowance(TickClock::time_point now)
{
    if (now > last_) {
        const double seconds = std::chrono::duration<double>(now - last_).count();
        tokens_ = std::min(kBurst, tokens_ + seconds * kSlicesPerSecond);
        last_ = now;
    }
    if (tokens_ < 1.0)
        return 0;
    return std::min(kMaxSlicesPerTick, static_cast<int>(tokens_));
}
