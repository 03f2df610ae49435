/*
 * Emulates a mouse that shows quadrature phases and button bits on port 8Ch. Move turns host
 * positions into emulated steps through TakeSteps and queues four signal bytes per step. Tick, on
 * the emulation thread, moves one queued byte into the shown signal every kSignalClocks clocks,
 * and ReadPort combines that signal with the button bits. The queue is a ring of free-running head
 * and tail counters shared between the two threads.
 */
#include "Mouse602.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Quadrature phase sequences of one step
constexpr uint8_t kForward[4] = {1, 3, 2, 0};
// Each sequence ends at phase 0, so an idle axis (direction 0) and every finished step both leave
// the lines at 0.
constexpr uint8_t kBackward[4] = {2, 3, 1, 0};

uint8_t Phase(int dir, int i)
{
    if (dir > 0)
        return kForward[i];
    if (dir < 0)
        return kBackward[i];
    return 0;
}
}  // namespace

Mouse602::Mouse602(int scale, int originX, int originY) : MouseBase(scale, originX, originY) {}

uint8_t Mouse602::ReadPort(uint8_t port, int clock)
{
    return signal | buttons.load(std::memory_order_relaxed);
}

// Example: after a quiet spell, a call with 5000 cycles has its count capped by StartCount at 1706
// + 32 = 1738. That is above 1706, so one byte goes out, 32 clocks remain, and the call answers
// 1706 - 32 = 1674.
int Mouse602::Tick(int clock, int cycles)
{
    const uint32_t h = head.load(std::memory_order_acquire);
    if (h == tail.load(std::memory_order_acquire)) {
        waiting = true;
        return kQuietNothingDue;
    }
    stepClock += cycles;
    if (waiting) {
        waiting = false;
        stepClock = StartCount(stepClock, kSignalClocks);
    }
    if (stepClock > kSignalClocks) {
        stepClock -= kSignalClocks;
        signal = queue[h % kQueueSize];
        head.store(h + 1, std::memory_order_release);
        if (h + 1 == tail.load(std::memory_order_acquire)) {
            waiting = true;
            return kQuietNothingDue;
        }
    }
    return std::max(kSignalClocks - stepClock, 0);
}

int Mouse602::QueuedSignals() const
{
    return int(tail.load(std::memory_order_acquire) - head.load(std::memory_order_acquire));
}

bool Mouse602::QueueStep(int xDir, int yDir)
{
    const uint32_t t = tail.load(std::memory_order_relaxed);
    // The counters run freely and only the difference counts. Because 4096 divides 2^32, the ring
    // positions stay consistent when the counters wrap.
    if (t - head.load(std::memory_order_acquire) + 4 > kQueueSize)
        return false;
    for (int i = 0; i < 4; ++i)
        queue[(t + i) % kQueueSize] = uint8_t(Phase(xDir, i) << 2 | Phase(yDir, i));
    tail.store(t + 4, std::memory_order_release);
    return true;
}

void Mouse602::QueueSteps(int sx, int sy)
{
    const int xDir = sx > 0 ? 1 : sx < 0 ? -1 : 0;
    const int yDir = sy > 0 ? 1 : sy < 0 ? -1 : 0;
    int xLeft = std::abs(sx);
    int yLeft = std::abs(sy);
    // Example for (6, 2): a combined step, then two X steps (run 6/2 = 3); a combined step (run
    // 3/2 = 1); then two single X steps. That makes six X and two Y. A full queue drops the rest
    // of the move.
    while (xLeft > 0 || yLeft > 0) {
        // Both axes: the one with more steps leads a run of half its steps, so a slanted move
        // comes out as combined steps interleaved with runs of the leading axis.
        bool leadX = xLeft > yLeft;
        int run = 1;
        if (xLeft > 0 && yLeft > 0)
            run = (leadX ? xLeft : yLeft) / 2;
        if (!QueueStep(xLeft > 0 ? xDir : 0, yLeft > 0 ? yDir : 0))
            return;
        if (xLeft > 0)
            --xLeft;
        if (yLeft > 0)
            --yLeft;
        for (int i = 1; i < run; ++i) {
            if (!QueueStep(leadX ? xDir : 0, leadX ? 0 : yDir))
                return;
            if (leadX)
                --xLeft;
            else
                --yLeft;
        }
    }
}

void Mouse602::Move(int x, int y, int middle, int right, int left)
{
    int dx, dy;
    TakeSteps(x, y, dx, dy);
    QueueSteps(dx, dy);
    uint8_t b = buttons.load(std::memory_order_relaxed);
    // The middle button is ignored; a change of 0 leaves a bit as it was.
    if (left > 0)
        b |= 0x40;
    else if (left < 0)
        b &= ~0x40;
    if (right > 0)
        b |= 0x80;
    else if (right < 0)
        b &= ~0x80;
    buttons.store(b, std::memory_order_relaxed);
}
