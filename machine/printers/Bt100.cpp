/*
 * Emulates the BT-100 needle printer on one side of the GPIO board. Bt100 takes over the port's
 * write closure and its port C half's read closure, keeping the previous ones for the destructor
 * to restore unless Detach has cleared the board pointer. A write decodes the motor, feed and
 * needle lines and queues a dot; a read returns a status nibble built from the simulated
 * mechanics, which Tick advances with processor cycles. Bt100Lpt instead maps the same bits onto a
 * host parallel port's data and status lines.
 */
#include "Bt100.h"

#include <algorithm>

#include "IifGPIO.h"
#include "LptPort.h"

namespace {
int WriteSlot(int port)
{
    return port == 0 ? ChipPIO8255::kPortA : ChipPIO8255::kPortB;
}
int StatusSlot(int port)
{
    return port == 0 ? ChipPIO8255::kPortCUpper : ChipPIO8255::kPortCLower;
}
// The status nibble goes to port C's upper half for port A, the lower half for port B.
void PlaceNibble(IifGPIO* board, int port, uint8_t nibble)
{
    const uint8_t pins = board->GetPortOutput(2);
    if (port == 0)
        board->SetPortInput(2, uint8_t((pins & 0x0F) | nibble << 4));
    else
        board->SetPortInput(2, uint8_t((pins & 0xF0) | nibble));
}
}  // namespace

// Any nonzero port selects port B, so WriteSlot and StatusSlot only ever see 0 or 1.
Bt100::Bt100(IifGPIO* board, int port) : board(board), port(port ? 1 : 0)
{
    ResetState();
    if (board) {
        previousWrite = board->SetWriteClosure(WriteSlot(this->port), MakeCallback<&Bt100::OnPortWrite>(this));
        previousRead = board->SetReadClosure(StatusSlot(this->port), MakeCallback<&Bt100::OnStatusRead>(this));
    }
}

Bt100::~Bt100()
{
    if (board) {
        board->SetWriteClosure(WriteSlot(port), previousWrite);
        board->SetReadClosure(StatusSlot(port), previousRead);
    }
}

void Bt100::Detach()
{
    board = nullptr;
}

void Bt100::ResetState()
{
    x = 80;
    y = 50;
    headClock = paperClock = 0;
    leftEnd = columnMarker = headPulse = paperPulse = false;
    moveLeft = moveRight = paperFeed = needleDown = false;
}

void Bt100::OnPortWrite()
{
    ApplyRequests();
    if (!board)
        return;
    const uint8_t v = board->GetPortOutput(port);
    // The lines are active low: bit 7 clear drives left, bit 5 right, bit 4 the feed and bit 0 the
    // needle; both directions at once cancel to no motion.
    moveLeft = !(v & 0x80);
    moveRight = !(v & 0x20);
    if (moveLeft && moveRight)
        moveLeft = moveRight = false;
    paperFeed = !(v & 0x10);
    needleDown = !(v & 0x01);
    // The head position is offset by the paper origin of 91, so the starting x of 80 prints at
    // column 171.
    if (needleDown)
        queue.PushDot(x + 91, y);
}

uint8_t Bt100::StatusNibble() const
{
    // All status lines except the left end are active low; at rest the nibble is 8|4|0|1 = 0x0D.
    return uint8_t((columnMarker ? 0 : 8) | (headPulse ? 0 : 4) | (leftEnd ? 2 : 0) | (paperPulse ? 0 : 1));
}

void Bt100::OnStatusRead()
{
    ApplyRequests();
    if (board)
        PlaceNibble(board, port, StatusNibble());
}

bool Bt100::HeadDriven() const
{
    // The step that reaches an end still ends: its pulse falls while the motor is driven on.
    const bool canStep = (moveLeft && x > kLeftEnd) || (moveRight && x < kRightEnd);
    return canStep || (headPulse && (moveLeft || moveRight));
}

int Bt100::Tick(int clock, int cycles)
{
    ApplyRequests();
    if (HeadDriven()) {
        headClock += cycles;
        // Each step spends kHeadStepClocks with the pulse low, then moves the head and holds the
        // pulse high for kPulseHighClocks. Subtracting carries leftover cycles into the next
        // phase, and the column marker rises with the pulse at every x divisible by 20.
        if (!headPulse && headClock >= kHeadStepClocks) {
            headClock -= kHeadStepClocks;
            // HeadDriven demands a direction, so the else branch only runs for a rightward move.
            if (moveLeft) {
                if (--x == kLeftEnd)
                    leftEnd = true;
            } else {
                ++x;
                leftEnd = false;
            }
            headPulse = true;
            if (x % 20 == 0)
                columnMarker = true;
        } else if (headPulse && headClock >= kPulseHighClocks) {
            headClock -= kPulseHighClocks;
            headPulse = false;
            columnMarker = false;
        }
    }
    if (paperFeed) {
        paperClock += cycles;
        if (!paperPulse && paperClock >= kPaperStepClocks) {
            paperClock -= kPaperStepClocks;
            paperPulse = true;
            if (y < kPaperEnd)
                ++y;
        } else if (paperPulse && paperClock >= kPulseHighClocks) {
            paperClock -= kPulseHighClocks;
            paperPulse = false;
        }
    }
    return QuietCycles();
}

int Bt100::QuietCycles() const
{
    int quiet = kQuietNothingDue;
    if (HeadDriven())
        quiet = (headPulse ? kPulseHighClocks : kHeadStepClocks) - 1 - headClock;
    if (paperFeed)
        quiet = std::min(quiet, (paperPulse ? kPulseHighClocks : kPaperStepClocks) - 1 - paperClock);
    return std::max(quiet, 0);
}

Bt100Lpt::Bt100Lpt(IifGPIO* board, int port) : board(board), port(port ? 1 : 0)
{
    if (board) {
        previousWrite = board->SetWriteClosure(WriteSlot(this->port), MakeCallback<&Bt100Lpt::OnPortWrite>(this));
        previousRead = board->SetReadClosure(StatusSlot(this->port), MakeCallback<&Bt100Lpt::OnStatusRead>(this));
    }
    LptWriteControl(0xC0);
    LptWriteData(0xFF);
}

Bt100Lpt::~Bt100Lpt()
{
    if (board) {
        board->SetWriteClosure(WriteSlot(port), previousWrite);
        board->SetReadClosure(StatusSlot(port), previousRead);
    }
}

void Bt100Lpt::Detach()
{
    board = nullptr;
}

void Bt100Lpt::OnPortWrite()
{
    if (!board || !LptIsReady())
        return;
    const uint8_t v = board->GetPortOutput(port);
    // Feed bit 4 becomes data bit 0, right bit 5 bit 1, left bit 7 bit 2 and needle bit 0 bit 3.
    LptWriteData(uint8_t((v >> 4 & 1) | (v >> 5 & 1) << 1 | (v >> 7 & 1) << 2 | (v & 1) << 3));
}

void Bt100Lpt::OnStatusRead()
{
    if (!board || !LptIsReady())
        return;
    const uint8_t s = LptReadStatus();
    // Status bit 6 becomes nibble bit 3, bit 4 bit 2 and bit 5 bit 0, while bit 7 is inverted into
    // the left-end bit 1.
    PlaceNibble(board, port, uint8_t((s >> 6 & 1) << 3 | (s >> 4 & 1) << 2 | (s & 0x80 ? 0 : 2) | (s >> 5 & 1)));
}
