/*
 * Emulates the XY 41xx plotter by hooking the GPIO board's port B write, port C lower write and
 * port C lower read closures. Each hook first runs ApplyRequests, then updates the pen state from
 * the port levels. Position and lamp state are atomics that the window reads with relaxed loads;
 * the other flags belong to the emulation thread only. Dots go to the device queue at the current
 * x and y while the pen is down.
 */
#include "XY41xx.h"

#include <algorithm>

#include "IifGPIO.h"

XY41xx::XY41xx(IifGPIO* board) : board(board)
{
    ResetState();
    if (board) {
        // The previous closures are kept so that the destructor can restore them.
        previousBWrite = board->SetWriteClosure(ChipPIO8255::kPortB, MakeCallback<&XY41xx::OnPortBWrite>(this));
        previousCWrite = board->SetWriteClosure(ChipPIO8255::kPortCLower, MakeCallback<&XY41xx::OnPortCWrite>(this));
        previousCRead = board->SetReadClosure(ChipPIO8255::kPortCLower, MakeCallback<&XY41xx::OnStatusRead>(this));
    }
}

XY41xx::~XY41xx()
{
    if (board) {
        board->SetWriteClosure(ChipPIO8255::kPortB, previousBWrite);
        board->SetWriteClosure(ChipPIO8255::kPortCLower, previousCWrite);
        board->SetReadClosure(ChipPIO8255::kPortCLower, previousCRead);
    }
}

void XY41xx::Detach()
{
    // With board null, the destructor restores nothing, and the handlers stop right after
    // ApplyRequests.
    board = nullptr;
}

void XY41xx::ResetState()
{
    // After a reset the plotter is not ready and not home, so the computer must step it left
    // again.
    ready.store(false, std::memory_order_relaxed);
    home = false;
    stepLevel = false;
    penDown = false;
    axisY = false;
    forward = false;
    penEnabled.store(true, std::memory_order_relaxed);
    x.store(kMinX, std::memory_order_relaxed);
    y.store(kMinY, std::memory_order_relaxed);
}

bool XY41xx::QueryFlag(uint32_t bit) const
{
    if (bit == kPenLamp)
        return penEnabled.load(std::memory_order_relaxed);
    if (bit == kReadyLamp)
        return ready.load(std::memory_order_relaxed);
    return false;
}

void XY41xx::SetControl(uint32_t bit)
{
    if (bit == kPenButton)
        PostPenSwitch(true);
}

void XY41xx::ClearControl(uint32_t bit)
{
    if (bit == kPenButton)
        PostPenSwitch(false);
}

void XY41xx::FeedPaper(int dots)
{
    PostFeed(dots);
}

void XY41xx::ApplyPenSwitch(bool on)
{
    penEnabled.store(on, std::memory_order_relaxed);
}

void XY41xx::ApplyFeed(int dots)
{
    ready.store(false, std::memory_order_relaxed);
    // The feed moves y within kMinY to kMaxY, for example 2780 + 20 gives 2785, and the plotter
    // must be made ready again.
    y.store(std::clamp(y.load(std::memory_order_relaxed) + dots, kMinY, kMaxY), std::memory_order_relaxed);
}

void XY41xx::OnPortBWrite()
{
    ApplyRequests();
    if (!board)
        return;
    const uint8_t v = board->GetPortOutput(1);
    axisY = v & 2;
    const bool step = v & 1;
    // Only a rising edge of bit 0 moves the pen, one dot per edge, so holding the bit high does
    // not move it further.
    if (step && !stepLevel) {
        int nx = x.load(std::memory_order_relaxed);
        int ny = y.load(std::memory_order_relaxed);
        if (!axisY && forward) {
            nx = std::min(nx + 1, kMaxX);
            // At the right limit the plotter drops ready, which also lifts the pen at the next
            // port C write.
            if (nx == kMaxX)
                ready.store(false, std::memory_order_relaxed);
        } else if (!axisY) {
            nx = std::max(nx - 1, kMinX);
            // Home is set only by stepping left onto kMinX, and cleared by any left step that
            // stays above it.
            home = nx == kMinX;
        } else if (forward) {
            ny = std::min(ny + 1, kMaxY);
        } else {
            ny = std::max(ny - 1, kMinY);
        }
        x.store(nx, std::memory_order_relaxed);
        y.store(ny, std::memory_order_relaxed);
    }
    stepLevel = step;
    // While the pen is down, every port B write queues a dot, including writes that do not step.
    if (penDown)
        QueueDot();
}

void XY41xx::OnPortCWrite()
{
    ApplyRequests();
    // Only the computer's own levels count; a mode word that makes the half an input
    // raises this too.
    if (!board || (board->Control() & 0x01))
        return;
    const uint8_t c = board->GetPortOutput(2);
    // Ready is latched from PC0 low only while home; a right step to kMaxX or a paper feed clears
    // it.
    if (!ready.load(std::memory_order_relaxed) && !(c & 1) && home)
        ready.store(true, std::memory_order_relaxed);
    forward = c & 2;
    // With the pen button off, or the plotter not ready, PC2 high leaves the pen up.
    const bool down = (c & 4) && penEnabled.load(std::memory_order_relaxed) && ready.load(std::memory_order_relaxed);
    if (down && !penDown)
        QueueDot();   // once as the pen lands, not again until it has been up
    penDown = down;
}

void XY41xx::OnStatusRead()
{
    ApplyRequests();
    if (!board)
        return;
    const uint8_t pins = board->GetPortOutput(2);
    // PC0 reads 1 while not ready and PC1 always reads 1; for example, output 0x04 while not ready
    // reads back as 0x07.
    board->SetPortInput(2, uint8_t((pins & 0xFC) | 0x02 | (ready.load(std::memory_order_relaxed) ? 0 : 1)));
}
