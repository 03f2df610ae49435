#pragma once
// Intel 8251 universal synchronous/asynchronous receiver/transmitter, modelled bit by bit:
// the transmitter shifts on falling TxC edges, the receiver samples on rising RxC edges, and the
// asynchronous modes divide both clocks by the mode's factor (1, 16 or 64).
// Register 0 is control (mode word, sync characters, commands) when written and status when
// read; register 1 is data.
//
// Pin callbacks take no arguments; the owner reads the pins with the operations below. A change
// callback runs when the pin's value changed, an update callback every time the chip sets the
// pin, the update callback first.
//
// The synchronous receiver hunts for the first sync character at every bit boundary, as the
// chip does, so a sync character is found whatever bits precede it.

#include <climits>
#include <cstdint>

#include "BoundCallback.h"

class ChipUSART8251 {
public:
    // Callback slots of SetChangeClosure and SetUpdateClosure
    enum Pin { kTxD = 0, kTxRdy, kTxEmpty, kRxRdy, kDtr, kRts, kSyndet, kBrkdet, kPinCount };

    static constexpr int kStateSize = 4;
    static constexpr int kExtendedStateSize = 12;

    ChipUSART8251();
    virtual ~ChipUSART8251() = default;
    ChipUSART8251(const ChipUSART8251&) = delete;
    ChipUSART8251& operator=(const ChipUSART8251&) = delete;

    // Back to waiting for a mode word; the other fields keep their values until it comes.
    void Reset(bool clearCallbacks);

    // CPU side
    void Write(int reg, uint8_t value);
    uint8_t Read(int reg);              // a status read clears an internal SYNDET; a data read RxRDY
    uint8_t Peek(int reg) const;        // what Read would return, changing nothing

    // Peripheral side: inputs (true is the high level)
    void SetTxClock(bool level);
    void SetRxClock(bool level);
    void SetRxD(bool level);
    void SetDsr(bool level);
    void SetCts(bool level);

    // Falling TxC edges that may come before one that does more than count down the baud
    // divider or shift out the synchronous fill: kQuietForever while the transmitter has nothing
    // to send and no callback hears what its edges do, or while the edges move nothing at all.
    // A write through the processor side may lower it.
    static constexpr int kQuietForever = INT_MAX;
    int QuietTxEdges() const;
    // edges falling TxC edges, with the rising ones between them, at once: no more than
    // QuietTxEdges answers. The divider counts as it would have on each; TxC is then at level.
    void SkipTxEdges(int edges, bool level);

    // Peripheral side: outputs
    bool TxD() const { return txd; }
    bool TxRdyPin() const { return txRdyFlag && (command & 0x01) && !cts; }
    bool RxRdy() const { return rxRdy; }
    bool TxEmpty() const { return txEmpty; }
    bool RtsPin() const { return !(command & 0x20); }   // active low
    bool DtrPin() const { return !(command & 0x02); }   // active low
    bool SyndetPin() const;

    // Fast path: whole bytes past the shift registers
    void SetFastTransfer(bool on) { fastTransfer = on; }
    bool FastTransfer() const { return fastTransfer; }
    uint8_t TakeTransmitByte();          // 0 when the transmit buffer is empty
    void PutReceivedByte(uint8_t value);

    PortCallback SetChangeClosure(int pin, PortCallback cb);
    PortCallback SetUpdateClosure(int pin, PortCallback cb);

    // State record: mode, sync characters, command (4 bytes); the extended form adds the pins,
    // buffers and shift registers for the peripheral-state view (12 bytes). LoadState replays
    // the mode word, the sync characters the mode uses and the command through register 0; a
    // record of four zero bytes stands for an absent board and is skipped.
    int SaveState(uint8_t* record, bool extended) const;
    void LoadState(const uint8_t* record);

private:
    void WriteControl(uint8_t value);
    void WriteMode(uint8_t value);
    void WriteCommand(uint8_t value);
    void WriteData(uint8_t value);
    uint8_t Status() const;

    void StartTransmitAsync();
    void StartTransmitSync();
    void StartTransmitter();
    bool TransmitSyncEdge();
    void SkipSyncFill(int edges);
    bool TransmitAsyncEdge();

    void ReceiveEdge();
    void HuntEdge();
    void ReceiveDone();
    void CharacterEnd();
    void ResetRxBitCount();
    void EnterHunt(bool bitwise, bool second);
    void BeginBitHunt(bool second);
    void SyncMatched(bool bitwise);
    void DropReceivedCharacter();
    uint8_t Parity(uint8_t c) const;

    void SetTxRdyFlag(bool value);
    void SetTxEmpty(bool value);
    void SetRxRdy(bool value);
    void SetSyndet(bool value);
    void SetBreakDetected(bool value);
    void SetTxD(bool value);
    void Notify(int pin, bool changed);

    bool ParityEnabled() const { return mode & 0x10; }
    bool InternalSync() const { return !(mode & 0x40); }
    bool SingleSync() const { return mode & 0x80; }

    int initPhase = 0;
    uint8_t mode = 0x4E;
    uint8_t command = 0;
    int dataBits = 8;
    int clockDivisor = 16;
    bool synchronous = false;
    bool syndet = false;
    uint8_t sync1 = 0, sync2 = 0;

    int rxState = 0;          // step in bits 5-0; bit 6 or 7: compare with sync character 1 or 2
    uint8_t rxBuffer = 0, rxShift = 0, expectedParity = 0;
    int rxBitCount = 0, rxClockCount = 0;
    uint16_t huntWindow = 0;  // the last bits received while hunting, newest at the top
    int huntBits = 0;
    bool breakDetected = false;
    int stopErrors = 0;

    int txState = 0;          // step in bits 5-0; bit 6 or 7 while sync character 1 or 2 goes out
    uint8_t txBuffer = 0, txShift = 0, txParity = 0;
    int txBitCount = 0, txClockCount = 0;
    bool sendBreak = false;

    bool txRdyFlag = true;
    bool rxRdy = false;
    bool txEmpty = true;
    bool pe = false, oe = false, fe = false;
    bool txd = true;
    bool txc = false, rxc = true, rxd = true;
    bool dsr = true, cts = true;
    bool fastTransfer = false;

    PortCallback change[kPinCount];
    PortCallback update[kPinCount];
};
