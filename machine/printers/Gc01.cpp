#include "Gc01.h"

#include <algorithm>

#include "IifIMS2.h"

Gc01::Gc01(IifIMS2* board) : board(board)
{
    ResetState();
    if (board) {
        // The board's previous closures are kept so the destructor can put them back.
        previousLines = board->SetWriteClosure(ChipPIO8255::kPortCUpper, MakeCallback<&Gc01::OnLinesChange>(this));
        previousRead = board->SetReadClosure(ChipPIO8255::kPortB, MakeCallback<&Gc01::OnPortBRead>(this));
    }
}

Gc01::~Gc01()
{
    if (board) {
        // After Detach the board is null and nothing is restored.
        board->SetWriteClosure(ChipPIO8255::kPortCUpper, previousLines);
        board->SetReadClosure(ChipPIO8255::kPortB, previousRead);
    }
}

void Gc01::Detach()
{
    board = nullptr;
}

void Gc01::ResetState()
{
    x = 0;
    headCountdown = paperCountdown = needle1Countdown = needle2Countdown = 0;
    running = returning = false;
    paperLatch = needle1 = needle2 = false;
    paperOut.store(false, std::memory_order_relaxed);
    signal = false;
    y = 22;
}

bool Gc01::QueryFlag(uint32_t bit) const
{
    return bit == kPaperOutLamp && paperOut.load(std::memory_order_relaxed);
}

void Gc01::OnLinesChange()
{
    ApplyRequests();
    if (!board)
        return;
    // A line is active while its port C bit is low; TestLine tells exactly that.
    if (!running && !board->TestLine(4)) {
        if (x == 0) {
            running = true;
            returning = false;
        } else if (x >= kTurnX) {
            running = true;
            returning = true;
        }
        // The first countdown follows the zone: slow 3413-clock steps below 32 and from 262 on,
        // signal half-periods in between.
        if (running && headCountdown <= 0) {
            if (x < 32) {
                headCountdown = kSlowStepClocks;
                signal = false;
            } else if (x < 262) {
                headCountdown = signal ? kSignalHighClocks : kSignalLowClocks;
            } else {
                headCountdown = kSlowStepClocks;
                signal = true;
            }
        }
    }
    // The latch blocks further feeds until Tick frees it after kPaperStepClocks, so a line pulsed
    // again within 409 clocks moves the paper only once.
    if (!paperLatch && !board->TestLine(6)) {
        paperCountdown = kPaperStepClocks;
        ++y;
        // Starting at 22, the 727th feed takes y from 748 to 749 and lights the paper-out lamp.
        if (y > kPaperOutY)
            paperOut.store(true, std::memory_order_relaxed);
        paperLatch = true;
    }
    if (!needle1 && !board->TestLine(7))
        needle1 = true;
    if (!needle2 && !board->TestLine(5))
        needle2 = true;
    // A needle prints once per latch, at the head's x; needle 2 prints kNeedle2Offset dots further
    // right.
    if (needle1 && needle1Countdown <= 0) {
        queue.PushDot(x, y);
        needle1Countdown = kNeedleClocks;
    }
    if (needle2 && needle2Countdown <= 0) {
        queue.PushDot(x + kNeedle2Offset, y);
        needle2Countdown = kNeedleClocks;
    }
}

void Gc01::OnPortBRead()
{
    ApplyRequests();
    if (board)
        board->SetLine(4, signal);
}

void Gc01::StepHead()
{
    if (!returning) {
        // Inside the forward zone the head advances only on steps that begin with the signal high.
        // From x 33 with the signal high, it goes to 34 and waits 2268 clocks with the signal low,
        // then stays and waits 1706 with it high: one dot per 3974 clocks.
        if (!(InForwardZone(x) && !signal))
            ++x;
        headCountdown = kSlowStepClocks;
        if (x >= 262) {
            signal = true;
        } else if (InForwardZone(x)) {
            signal = !signal;
            headCountdown = signal ? kSignalHighClocks : kSignalLowClocks;
        }
        if (x >= kTurnX)
            returning = true;
    } else {
        // The return zone mirrors this, holding x while the signal is high.
        if (!(InReturnZone(x) && signal))
            --x;
        headCountdown = kSlowStepClocks;
        if (x < 32) {
            signal = false;
        } else if (InReturnZone(x)) {
            signal = !signal;
            headCountdown = signal ? kSignalHighClocks : kSignalLowClocks;
        }
        if (x < 1) {
            running = false;
            returning = false;
        }
    }
}

int Gc01::Tick(int clock, int cycles)
{
    ApplyRequests();
    // An expiring countdown frees its latch, so that line can act again at the next port C write.
    auto runDown = [cycles](int& countdown, bool& latch) {
        if (countdown <= 0)
            return;
        countdown -= cycles;
        if (countdown <= 0) {
            countdown = 0;
            latch = false;
        }
    };
    runDown(needle1Countdown, needle1);
    runDown(needle2Countdown, needle2);
    runDown(paperCountdown, paperLatch);
    if (running && headCountdown > 0) {
        headCountdown -= cycles;
        if (headCountdown <= 0) {
            headCountdown = 0;
            StepHead();
        }
    }
    // QuietCycles gives the smallest pending countdown minus one. With a needle at 1365 and the
    // head at 3413, the answer is 1364.
    return QuietCycles();
}

int Gc01::QuietCycles() const
{
    int quiet = kQuietNothingDue;
    for (int countdown : {needle1Countdown, needle2Countdown, paperCountdown})
        if (countdown > 0)
            quiet = std::min(quiet, countdown - 1);
    if (running && headCountdown > 0)
        quiet = std::min(quiet, headCountdown - 1);
    return quiet;
}
