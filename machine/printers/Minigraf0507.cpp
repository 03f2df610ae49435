/*
 * Emulates a plotter moved only by writes to port A, with no clock of its own. Each new value is
 * split into X and Y motor phases. Steps turns them into at most two steps per axis, clamped to
 * the plotter's limits. Bit 7 drops a dot at the resulting position.
 */
#include "Minigraf0507.h"

#include <algorithm>

#include "IifGPIO.h"

Minigraf0507::Minigraf0507(IifGPIO* board) : board(board)
{
    ResetState();
    if (board)
        previousWrite = board->SetWriteClosure(ChipPIO8255::kPortA, MakeCallback<&Minigraf0507::OnPortChange>(this));
}

Minigraf0507::~Minigraf0507()
{
    if (board)
        board->SetWriteClosure(ChipPIO8255::kPortA, previousWrite);
}

void Minigraf0507::Detach()
{
    board = nullptr;
}

void Minigraf0507::ResetState()
{
    last = 0xFF;
    x.store(kMinX, std::memory_order_relaxed);
    y.store(kMaxY, std::memory_order_relaxed);
    xPhase = yPhase = 0;
}

int Minigraf0507::Steps(int& phase, int p)
{
    // Phases wrap at 8: from a stored phase of 6, p of 0 gives (0-6)&7 = 2, which is two steps
    // forward. The phase is stored only when a step is taken.
    const int diff = (p - phase) & 7;
    int steps = 0;
    switch (diff) {
    case 1: steps = 1; break;
    case 2: steps = 2; break;
    case 7: steps = -1; break;
    case 6: steps = -2; break;
    default: return 0;   // the same phase, or three or four away: the motor cannot tell
    }
    phase = p;
    return steps;
}

void Minigraf0507::OnPortChange()
{
    ApplyRequests();
    if (!board)
        return;
    const uint8_t v = board->GetPortOutput(0);
    // A repeated value is dropped before the pen bit is looked at, so holding the pen down draws
    // no extra dot.
    if (v == last)
        return;
    last = v;
    int nx = x.load(std::memory_order_relaxed);
    int ny = y.load(std::memory_order_relaxed);
    const int sx = Steps(xPhase, v & 7);
    const int sy = Steps(yPhase, v >> 3 & 7);
    // the limit holds for each single step
    nx = sx > 0 ? std::min(nx + sx, kMaxX) : std::max(nx + sx, kMinX);
    ny = sy > 0 ? std::min(ny + sy, kMaxY) : std::max(ny + sy, kMinY);
    x.store(nx, std::memory_order_relaxed);
    y.store(ny, std::memory_order_relaxed);
    // The dot lies at the position after this write's steps.
    if (v & 0x80)
        queue.PushDot(nx, ny);
}
