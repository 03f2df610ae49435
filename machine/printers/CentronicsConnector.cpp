/*
 * Connects an emulated printer to the computer's parallel output, through either an 8255 port (A
 * or B) on the GPIO board or the IMS-2 interface, and passes each received byte to onByte,
 * complemented when invert is set. On the board, the constructor only hooks the board's reset:
 * Disconnect removes the strobe and control-word handlers before a reset, and Connect installs
 * them after it, each time keeping the handlers they replace. Acknowledge answers a byte and
 * starts the ready countdown, which Tick runs down.
 */
#include "CentronicsConnector.h"

#include "IifGPIO.h"
#include "IifIMS2.h"

namespace {
// Port A's /OBF is PC7, in port C's upper half, and port B's is PC1, in its lower half, so the
// strobe handler watches writes to that half.
int StrobeSlot(int port)
{
    return port == 0 ? ChipPIO8255::kPortCUpper : ChipPIO8255::kPortCLower;
}
}  // namespace

CentronicsConnector::CentronicsConnector(IifGPIO* board, int port, bool invertData, IifIMS2* ims2,
                                         ByteCallback onByte)
    : board(board), port(port ? 1 : 0), invert(invertData), ims2(ims2), onByte(onByte)
{
    if (board) {
        previousBefore = board->AttachPort(this->port, IifGPIO::kBeforeReset,
                                           MakeCallback<&CentronicsConnector::Disconnect>(this));
        previousAfter = board->AttachPort(this->port, IifGPIO::kAfterReset,
                                          MakeCallback<&CentronicsConnector::Connect>(this));
    }
    if (ims2)
        previousImsStrobe = ims2->SetWriteClosure(ChipPIO8255::kPortCUpper, MakeCallback<&CentronicsConnector::OnStrobe>(this));
}

CentronicsConnector::~CentronicsConnector()
{
    if (board) {
        Disconnect();
        board->AttachPort(port, IifGPIO::kBeforeReset, previousBefore);
        board->AttachPort(port, IifGPIO::kAfterReset, previousAfter);
    }
    if (ims2)
        ims2->SetWriteClosure(ChipPIO8255::kPortCUpper, previousImsStrobe);
}

void CentronicsConnector::Detach()
{
    board = nullptr;
    ims2 = nullptr;
    connected = false;
}

void CentronicsConnector::Connect()
{
    if (!board || connected)
        return;
    previousControl = board->AttachPortC(port, MakeCallback<&CentronicsConnector::OnControlWord>(this));
    previousStrobe = board->SetWriteClosure(StrobeSlot(port), MakeCallback<&CentronicsConnector::OnStrobe>(this));
    connected = true;
    // The first /OBF low after connecting counts as a falling edge.
    obfWasLow = false;
}

void CentronicsConnector::Disconnect()
{
    if (!board || !connected)
        return;
    board->AttachPortC(port, previousControl);
    board->SetWriteClosure(StrobeSlot(port), previousStrobe);
    connected = false;
}

// For example, the word 0xA0 gives 0xA0 & 0x70 = 0x20, so port A is in mode 1 output; for port B,
// 0x84 & 0x06 = 0x04.
void CentronicsConnector::OnControlWord(uint8_t control)
{
    if (!board)
        return;
    // Mode 1 output on our port: the printer's /ACK line rests high.
    if (port == 0 && (control & 0x70) == 0x20)
        board->SetInputBit(2, 6, true);
    else if (port == 1 && (control & 0x06) == 0x04)
        board->SetInputBit(2, 2, true);
}

void CentronicsConnector::OnStrobe()
{
    uint8_t byte;
    if (ims2) {
        const bool level = ims2->TestLine(7);
        const bool rising = level && !imsStrobe;
        imsStrobe = level;
        if (!rising)
            return;
        byte = ims2->ReadData();
        // Ready stays low until Tick's countdown runs out after Acknowledge.
        ims2->SetLine(1, false);
    } else if (board) {
        // Only the edge counts: port C's other bits change while the byte waits for its
        // acknowledge, and it must not be taken twice.
        const bool obfLow = !board->TestPortBit(2, port == 0 ? 7 : 1);
        const bool falling = obfLow && !obfWasLow;
        obfWasLow = obfLow;
        if (!falling)
            return;
        byte = board->GetPortOutput(port);
    } else {
        return;
    }
    if (invert)
        byte = uint8_t(~byte);
    onByte(byte);
}

void CentronicsConnector::Acknowledge()
{
    if (board && connected) {
        const int ack = port == 0 ? 6 : 2;
        // A low-then-high pulse on /ACK is the printer's answer that frees /OBF for the next byte.
        board->SetInputBit(2, ack, false);
        board->SetInputBit(2, ack, true);
    }
    readyCountdown = kReadyClocks;
}

void CentronicsConnector::Tick(int cycles)
{
    if (readyCountdown <= 0)
        return;
    // With a countdown of 30, Tick(29) leaves 1 and Tick(1) reaches 0 and raises ready. An
    // overshoot is clamped to 0, so QuietCycles reports nothing due.
    readyCountdown -= cycles;
    if (readyCountdown <= 0) {
        readyCountdown = 0;
        if (ims2)
            ims2->SetLine(1, true);
    }
}

void CentronicsConnector::ResetHandshake()
{
    imsStrobe = false;
    readyCountdown = 0;
    if (ims2)
        ims2->SetLine(1, true);
}
