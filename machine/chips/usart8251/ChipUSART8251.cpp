/*
 * Emulates an 8251 USART. The CPU programs it through Write: control writes go in turn to the mode
 * word, the sync characters and then commands, while data writes go to the transmit buffer. Status
 * and received data come back through Read, or Peek without side effects. Transmit and receive run
 * on edges fed to SetTxClock and SetRxClock. The receive and transmit state words each hold a step
 * in the low six bits and two sync-character flags above it. Every output pin reports through its
 * update callback on each write, and through its change callback only when its level changes.
 */
#include "ChipUSART8251.h"

namespace {
// Indexed by mode bits 0-1: the value 0 selects synchronous mode, which uses no divider, while 1,
// 2 and 3 divide the clock by 1, 16 and 64.
constexpr int kDivisors[4] = {0, 1, 16, 64};

// Receiver and transmitter steps (low six bits of the state)
constexpr int kRxHunt = 0, kRxIdle = 1, kRxStart = 3, kRxData = 4, kRxParity = 5, kRxStop = 6;
constexpr int kTxIdle = 2, kTxStart = 3, kTxData = 4, kTxParity = 5, kTxStop = 6, kTxHalfStop = 7,
              kTxSecondStop = 8;
// The flags mark which sync character is being sent or matched, and kStepMask takes the step
// alone; for example kSync2Flag | kTxData is 0x84, whose step is 4.
constexpr int kSync1Flag = 0x40, kSync2Flag = 0x80, kFlags = 0xC0, kStepMask = 0x3F;
}  // namespace

ChipUSART8251::ChipUSART8251()
{
    Reset(true);
}

void ChipUSART8251::Reset(bool clearCallbacks)
{
    // initPhase 0 makes the next control write a mode word, 1 and 2 expect sync characters, and 3
    // makes it a command.
    initPhase = 0;
    syndet = false;
    // LoadState passes false, so callbacks that are already hooked up survive a state load.
    if (clearCallbacks) {
        for (int i = 0; i < kPinCount; ++i) {
            change[i] = {};
            update[i] = {};
        }
    }
}

PortCallback ChipUSART8251::SetChangeClosure(int pin, PortCallback cb)
{
    // An out-of-range pin changes nothing and returns an empty callback.
    if (pin < 0 || pin >= kPinCount)
        return {};
    // Returning the previous callback lets the caller chain it or put it back later.
    PortCallback old = change[pin];
    change[pin] = cb;
    return old;
}

PortCallback ChipUSART8251::SetUpdateClosure(int pin, PortCallback cb)
{
    if (pin < 0 || pin >= kPinCount)
        return {};
    PortCallback old = update[pin];
    update[pin] = cb;
    return old;
}

void ChipUSART8251::Notify(int pin, bool changed)
{
    // The update callback runs first and on every call; the change callback runs only when the
    // level differs.
    if (update[pin])
        update[pin]();
    if (changed && change[pin])
        change[pin]();
}

void ChipUSART8251::SetTxRdyFlag(bool value)
{
    // The value is compared before it is stored, so the change callback hears only real
    // transitions; the setters below follow the same pattern.
    bool changed = txRdyFlag != value;
    txRdyFlag = value;
    Notify(kTxRdy, changed);
}

void ChipUSART8251::SetTxEmpty(bool value)
{
    bool changed = txEmpty != value;
    txEmpty = value;
    Notify(kTxEmpty, changed);
}

void ChipUSART8251::SetRxRdy(bool value)
{
    bool changed = rxRdy != value;
    rxRdy = value;
    Notify(kRxRdy, changed);
}

void ChipUSART8251::SetSyndet(bool value)
{
    bool changed = syndet != value;
    syndet = value;
    Notify(kSyndet, changed);
}

void ChipUSART8251::SetBreakDetected(bool value)
{
    bool changed = breakDetected != value;
    breakDetected = value;
    Notify(kBrkdet, changed);
}

void ChipUSART8251::SetTxD(bool value)
{
    bool changed = txd != value;
    txd = value;
    Notify(kTxD, changed);
}

uint8_t ChipUSART8251::Parity(uint8_t c) const
{
    uint8_t x = 0;
    // Only the configured data bits count. For example, with 7 bits and c = 0x03 there are two
    // ones, so even parity gives 0 and odd parity gives 1.
    for (int i = 0; i < dataBits; ++i)
        x ^= (c >> i) & 1;
    return (mode & 0x20) ? x : uint8_t(x ^ 1);   // mode bit 5: even parity
}

bool ChipUSART8251::SyndetPin() const
{
    if (!synchronous)
        return breakDetected;
    return InternalSync() && syndet;   // with external sync the pin is an input
}

// ---- CPU side ----

void ChipUSART8251::Write(int reg, uint8_t value)
{
    // Register 0 is control and 1 is data; any other register is ignored.
    if (reg == 0)
        WriteControl(value);
    else if (reg == 1)
        WriteData(value);
}

void ChipUSART8251::WriteControl(uint8_t value)
{
    switch (initPhase) {
    case 0:
        WriteMode(value);
        break;
    case 1:
        sync1 = value;
        // Once the last sync character is in, the transmitter starts filling the line with sync
        // characters and the receiver hunts bit by bit.
        if (SingleSync()) {
            initPhase = 3;
            StartTransmitSync();
            EnterHunt(true, false);
        } else {
            initPhase = 2;
        }
        break;
    case 2:
        sync2 = value;
        initPhase = 3;
        StartTransmitSync();
        EnterHunt(true, false);
        break;
    default:
        WriteCommand(value);
        break;
    }
}

// A mode word starts the chip afresh; the pins it sets report through their update callbacks
// only.
void ChipUSART8251::WriteMode(uint8_t value)
{
    mode = value;
    // Mode bits 2-3 add to 5, so 0x0C gives 8 data bits and 0x00 gives 5.
    dataBits = 5 + ((value >> 2) & 3);
    clockDivisor = kDivisors[value & 3];
    synchronous = (value & 3) == 0;
    ResetRxBitCount();
    txBitCount = dataBits;
    syndet = false;
    // These notifications pass false, so only update callbacks hear the reset levels, as the
    // comment above states.
    Notify(kSyndet, false);
    txEmpty = true;
    Notify(kTxEmpty, false);
    txRdyFlag = true;
    Notify(kTxRdy, false);
    rxRdy = false;
    Notify(kRxRdy, false);
    pe = oe = fe = false;
    breakDetected = false;
    stopErrors = 0;
    sendBreak = false;
    rxState = 0;
    txState = 0;
    huntWindow = 0;
    huntBits = 0;
    rxd = rxc = true;
    txd = true;
    Notify(kTxD, false);
    txc = false;
    dsr = cts = true;
    // Synchronous mode waits for its sync characters first; asynchronous mode starts the
    // transmitter at once and lets the receiver wait for a start bit.
    if (synchronous) {
        initPhase = 1;
    } else {
        initPhase = 3;
        StartTransmitAsync();
        rxState = kRxIdle;
    }
}

void ChipUSART8251::WriteCommand(uint8_t value)
{
    uint8_t old = command;
    command = value;
    // The internal reset returns before any other command bit takes effect.
    if (value & 0x40) {   // internal reset: the next control write is a mode word
        initPhase = 0;
        return;
    }
    if (value & 0x10)
        pe = oe = fe = false;
    // Bit 3 holds TxD low for a break; clearing it raises the line and restarts the transmitter
    // from its buffer.
    if (value & 0x08) {
        sendBreak = true;
        if (txd)
            SetTxD(false);
    } else if (sendBreak) {
        sendBreak = false;
        SetTxD(true);
        StartTransmitter();
    }
    // DTR and RTS have no separate fields: their levels are command bits 1 and 5, and only a
    // toggle of those bits counts as a change.
    Notify(kDtr, (old ^ value) & 0x02);
    Notify(kRts, (old ^ value) & 0x20);
    if (synchronous && (value & 0x80)) {
        // Enter hunt: match sync character 1 afresh, from the next bit on.
        if (InternalSync())
            BeginBitHunt(false);
        else
            rxState = kRxHunt;
    }
}

void ChipUSART8251::WriteData(uint8_t value)
{
    // Data written before initialisation is complete is dropped.
    if (initPhase != 3)
        return;
    txBuffer = value;
    // Both flags fall; their change callbacks fire only if the flags were set beforehand.
    bool wasEmpty = txEmpty;
    bool wasReady = txRdyFlag;
    txEmpty = false;
    txRdyFlag = false;
    Notify(kTxEmpty, wasEmpty);
    Notify(kTxRdy, wasReady);
}

uint8_t ChipUSART8251::Status() const
{
    // Bit 6 shows SYNDET in synchronous mode and break detect otherwise, and bit 7 is set while
    // DSR is false.
    bool bit6 = synchronous ? syndet : breakDetected;
    return uint8_t((txRdyFlag ? 0x01 : 0) | (rxRdy ? 0x02 : 0) | (txEmpty ? 0x04 : 0) |
                   (pe ? 0x08 : 0) | (oe ? 0x10 : 0) | (fe ? 0x20 : 0) | (bit6 ? 0x40 : 0) |
                   (dsr ? 0 : 0x80));
}

uint8_t ChipUSART8251::Peek(int reg) const
{
    if (reg == 0)
        return Status();
    if (reg == 1)
        return rxRdy ? rxBuffer : 0xFF;
    return 0xFF;
}

uint8_t ChipUSART8251::Read(int reg)
{
    // Read returns the same value as Peek; after that, a status read clears an internally found
    // SYNDET and a data read clears RxRDY.
    uint8_t value = Peek(reg);
    if (reg == 0) {
        if (synchronous && InternalSync() && syndet)
            SetSyndet(false);
    } else if (reg == 1 && rxRdy) {
        SetRxRdy(false);
    }
    return value;
}

// ---- Transmitter ----

void ChipUSART8251::StartTransmitter()
{
    if (synchronous)
        StartTransmitSync();
    else
        StartTransmitAsync();
}

void ChipUSART8251::StartTransmitAsync()
{
    // A cleared TxRDY means the buffer holds a character, so it moves to the shift register and
    // the buffer is freed; otherwise the transmitter goes idle and reports TxEMPTY.
    if (!txRdyFlag) {
        txState = kTxStart;
        txShift = txBuffer;
        txParity = Parity(txShift);
        txBitCount = dataBits;
        SetTxRdyFlag(true);
    } else {
        SetTxEmpty(true);
        txState = kTxIdle;
    }
    txClockCount = clockDivisor;
}

void ChipUSART8251::StartTransmitSync()
{
    // After sync character 1, sync character 2 follows whenever two are configured, ahead of any
    // buffered data.
    if ((txState & kSync1Flag) && !SingleSync()) {
        txState = kSync2Flag | kTxData;
        txShift = sync2;
    } else if (!txRdyFlag) {
        txState = kTxData;
        txShift = txBuffer;
        SetTxRdyFlag(true);
    } else {
        // Nothing to send: the line is filled with sync characters.
        txState = kSync1Flag | kTxData;
        txShift = sync1;
        SetTxEmpty(true);
    }
    txParity = Parity(txShift);
    txBitCount = dataBits;
}

void ChipUSART8251::SetTxClock(bool level)
{
    bool falling = txc && !level;
    txc = level;
    // Only falling edges shift data, and never before initialisation or during a break.
    if (!falling || initPhase != 3 || sendBreak)
        return;
    bool old = txd;
    // The edge functions return false when nothing was shifted, so no pin is notified.
    if (!(synchronous ? TransmitSyncEdge() : TransmitAsyncEdge()))
        return;
    Notify(kTxD, txd != old);
}

// Returns how many coming falling edges can be skipped without any observable effect; 0 means
// every edge must be stepped. For example, an async divider at 16 lets 15 edges pass.
int ChipUSART8251::QuietTxEdges() const
{
    if (initPhase != 3 || sendBreak)
        return kQuietForever;
    if (synchronous) {
        // With nothing to send the line is filled with sync characters, which only TxD and
        // TxEMPTY's callbacks would see.
        const bool heard = change[kTxD] || update[kTxD] || update[kTxEmpty] || (!txEmpty && change[kTxEmpty]);
        // The sync fill is skippable only when nothing is buffered and no callback could observe
        // the fill.
        return txRdyFlag && !heard ? kQuietForever : 0;
    }
    // An idle divider that runs out only starts again: it sets TxEMPTY, already set, and TxD,
    // already high, which only an update callback would hear.
    if (txState == kTxIdle && txRdyFlag && txEmpty && txd && !update[kTxEmpty] && !update[kTxD])
        return kQuietForever;
    return txClockCount > 1 ? txClockCount - 1 : 0;
}

void ChipUSART8251::SkipTxEdges(int edges, bool level)
{
    txc = level;
    if (edges <= 0 || initPhase != 3 || sendBreak)
        return;
    if (synchronous)
        return SkipSyncFill(edges);
    if (clockDivisor < 1)
        return;
    const int toWrap = txClockCount > 1 ? txClockCount : 1;
    if (edges < toWrap) {
        txClockCount -= edges;
        return;
    }
    // From the edge that runs it out, the idle divider starts again at clockDivisor each time.
    txClockCount = clockDivisor - (edges - toWrap) % clockDivisor;
}

// The fill repeats with every sync character, or every pair of them, from the first edge of
// sync character 1: whole rounds but the last are left out, and the edges that remain run as
// they come, so the shift register and TxD end as they would have.
void ChipUSART8251::SkipSyncFill(int edges)
{
    // A round is one sync character, or a pair of them, including the parity bit when it is
    // enabled.
    const int bits = dataBits + (ParityEnabled() ? 1 : 0);
    const int round = SingleSync() ? bits : 2 * bits;
    while (edges > 0) {
        const bool atStart = (txState & kStepMask) == kTxData && txBitCount == dataBits;
        if (atStart && (cts || !(command & 0x01)))
            return;   // held: no edge moves it
        if (atStart && (txState & kFlags) == kSync1Flag && edges > 2 * round)
            edges = round + edges % round;
        TransmitSyncEdge();
        --edges;
    }
}

bool ChipUSART8251::TransmitSyncEdge()
{
    switch (txState & kStepMask) {
    case kTxData:
        // A character starts only with CTS low and the transmitter enabled.
        if (txBitCount == dataBits && (cts || !(command & 0x01)))
            return false;
        // Bits go out least significant first.
        txd = txShift & 1;
        txShift >>= 1;
        // After the last data bit comes either the parity bit or, if parity is off, the next
        // character or sync character.
        if (--txBitCount == 0) {
            if (ParityEnabled())
                txState = (txState & kFlags) | kTxParity;
            else
                StartTransmitSync();
        }
        return true;
    case kTxParity:
        txd = txParity;
        StartTransmitSync();
        return true;
    default:
        return false;
    }
}

bool ChipUSART8251::TransmitAsyncEdge()
{
    // The step acts only on the edge that runs the divider out.
    if (--txClockCount > 0)
        return false;
    txClockCount = clockDivisor;
    switch (txState) {
    case kTxIdle:
        StartTransmitAsync();
        // From idle, a buffered character sends its start bit on this same edge.
        if (txState == kTxStart) {
            txd = false;
            txState = kTxData;
        }
        break;
    case kTxStart:
        if (cts || !(command & 0x01))
            break;   // held until CTS is low and the transmitter enabled
        txd = false;
        txState = kTxData;
        break;
    case kTxData:
        txd = txShift & 1;
        txShift >>= 1;
        if (--txBitCount == 0)
            txState = ParityEnabled() ? kTxParity : kTxStop;
        break;
    case kTxParity:
        txd = txParity;
        txState = kTxStop;
        break;
    case kTxStop: {
        txd = true;
        int stop = mode >> 6;
        // Stop-bit codes 2 and 3 add half a stop bit or a whole one; every other code ends after
        // one.
        txState = stop == 2 ? kTxHalfStop : stop == 3 ? kTxSecondStop : kTxIdle;
        break;
    }
    case kTxHalfStop:
        // Halving the divider makes the half stop bit last half a bit time; for example, divider
        // 16 gives 8 edges.
        if (txClockCount > 1)
            txClockCount /= 2;
        [[fallthrough]];
    case kTxSecondStop:
        txd = true;
        txState = kTxIdle;
        break;
    default:
        break;
    }
    return true;
}

// ---- Receiver ----

void ChipUSART8251::ResetRxBitCount()
{
    // The count includes the parity bit when parity is enabled.
    rxBitCount = dataBits + (ParityEnabled() ? 1 : 0);
}

void ChipUSART8251::SetRxD(bool level)
{
    if (!synchronous && (rxState & kStepMask) == kRxIdle && rxd && !level) {
        rxState = kRxStart;
        // A falling RxD sets the start bit to be sampled half a bit later, so with a divider of 16
        // it is checked 8 clock edges on, in the middle of the bit.
        rxClockCount = clockDivisor < 2 ? clockDivisor : clockDivisor / 2;
    }
    // A high line ends a break and clears the count of stop-bit errors.
    if (level) {
        SetBreakDetected(false);
        stopErrors = 0;
    }
    rxd = level;
}

void ChipUSART8251::SetDsr(bool level)
{
    dsr = level;
}

void ChipUSART8251::SetCts(bool level)
{
    cts = level;
}

void ChipUSART8251::SetRxClock(bool level)
{
    // Reception acts on rising edges; in asynchronous mode only every clockDivisor-th edge is
    // used.
    bool rising = !rxc && level;
    rxc = level;
    if (!rising || initPhase != 3)
        return;
    if (!synchronous) {
        if (--rxClockCount > 0)
            return;
        rxClockCount = clockDivisor;
    }
    ReceiveEdge();
}

void ChipUSART8251::ReceiveEdge()
{
    switch (rxState & kStepMask) {
    case kRxHunt:
        if (InternalSync())
            HuntEdge();
        break;
    case kRxIdle:
        // The line stayed low after a bad stop bit: no falling edge will come to start the next
        // character.
        if (!rxd && stopErrors > 0) {
            rxState = kRxStart;
            rxClockCount = clockDivisor < 2 ? clockDivisor : clockDivisor / 2;
        }
        break;
    case kRxStart:
        if (rxd) {
            rxState = kRxIdle;   // false start
        } else {
            rxState = kRxData;
            rxShift = 0;
            rxBitCount = dataBits;
        }
        break;
    case kRxData:
        // Bits enter at the top, least significant first; after the last one, the shift
        // right-aligns them. With 5 bits they sit in bits 7-3 and shift down by 3.
        rxShift = uint8_t((rxShift >> 1) | (rxd ? 0x80 : 0));
        if (--rxBitCount > 0)
            break;
        rxShift = uint8_t(rxShift >> (8 - dataBits));
        if (ParityEnabled()) {
            rxState = (rxState & kFlags) | kRxParity;
            expectedParity = Parity(rxShift);
        } else {
            CharacterEnd();
        }
        break;
    case kRxParity:
        if (rxd != bool(expectedParity))
            pe = true;
        CharacterEnd();
        break;
    case kRxStop:
        // A low stop bit is a framing error; two of them in a row mean a break.
        if (!rxd) {
            fe = true;
            if (++stopErrors >= 2) {
                stopErrors = 2;
                SetBreakDetected(true);
            }
        }
        ReceiveDone();   // a character with a framing error is still delivered
        rxState = kRxIdle;
        break;
    default:
        break;
    }
}

void ChipUSART8251::CharacterEnd()
{
    if (!synchronous) {
        rxState = kRxStop;
        return;
    }
    // Character-wise synchronous reception: the next character follows at once.
    rxState = (rxState & kFlags) | kRxData;
    ReceiveDone();
    if (((rxState & kSync1Flag) && rxShift == sync1) || ((rxState & kSync2Flag) && rxShift == sync2))
        SyncMatched(false);
    // SyncMatched may have switched to a bitwise hunt, which counts parity as well, so the count
    // is set to suit the new step.
    if ((rxState & kStepMask) == kRxData)
        rxBitCount = dataBits;
    else
        ResetRxBitCount();
}

void ChipUSART8251::HuntEdge()
{
    if (rxState & kSync2Flag) {
        // Sync character 2 must follow sync character 1 bit for bit.
        if (--rxBitCount == 0 && ParityEnabled()) {
            if (rxd == bool(expectedParity))
                SyncMatched(true);
            else
                EnterHunt(true, false);
            return;
        }
        if (rxd != bool(rxShift & 1)) {
            EnterHunt(true, false);
            return;
        }
        rxShift >>= 1;
        if (rxBitCount == 0)
            SyncMatched(true);
        return;
    }
    // The first hunt edge after entering without a flag sets up the search for sync character 1.
    if (!(rxState & kSync1Flag))
        BeginBitHunt(false);
    // Sync character 1 is looked for at every bit boundary: the window holds the last frame's
    // worth of bits, the newest at the top.
    int frame = dataBits + (ParityEnabled() ? 1 : 0);
    // Each new bit enters at the top of a frame-wide window; once frame bits have arrived, the
    // window holds them with the earliest bit lowest, as sent.
    huntWindow = uint16_t((huntWindow >> 1) | (rxd ? 1u << (frame - 1) : 0u));
    if (huntBits < frame)
        ++huntBits;
    rxBitCount = frame - huntBits;
    rxShift = uint8_t(huntWindow);
    // The target is sync character 1's data bits, with its parity bit above them when parity is
    // on.
    uint16_t target = uint16_t(sync1 & ((1u << dataBits) - 1));
    if (ParityEnabled())
        target = uint16_t(target | (Parity(sync1) << dataBits));
    if (huntBits == frame && huntWindow == target)
        SyncMatched(true);
}

void ChipUSART8251::BeginBitHunt(bool second)
{
    rxState = second ? kSync2Flag : kSync1Flag;
    rxShift = second ? sync2 : sync1;
    expectedParity = Parity(rxShift);
    ResetRxBitCount();
    huntWindow = 0;
    huntBits = 0;
}

void ChipUSART8251::EnterHunt(bool bitwise, bool second)
{
    // A character-wise hunt means sync has been found, and data follows from the very next bit.
    if (!bitwise) {
        rxState = (second ? kSync2Flag : kSync1Flag) | kRxData;
        rxBitCount = dataBits;
        rxShift = 0;
        return;
    }
    if (InternalSync())
        BeginBitHunt(second);
    else
        rxState = kRxHunt;
    // Hunting bit by bit discards any character still waiting to be read.
    DropReceivedCharacter();
}

void ChipUSART8251::DropReceivedCharacter()
{
    SetRxRdy(false);
}

void ChipUSART8251::SyncMatched(bool bitwise)
{
    // With two sync characters, finding the first one starts a bitwise hunt for the second;
    // otherwise reception switches to characters and SYNDET rises.
    if ((rxState & kSync1Flag) && !SingleSync()) {
        EnterHunt(true, true);
    } else {
        EnterHunt(false, false);
        SetSyndet(true);
    }
}

void ChipUSART8251::ReceiveDone()
{
    rxBuffer = rxShift;
    // A character arriving while the previous one is still unread sets the overrun flag, and the
    // new character replaces the old.
    if (rxRdy)
        oe = true;
    SetRxRdy(true);
}

// ---- Fast path ----

uint8_t ChipUSART8251::TakeTransmitByte()
{
    // Returns 0 when nothing is buffered.
    if (txRdyFlag)
        return 0;
    uint8_t value = txBuffer;
    // Only in fast mode does taking the byte free the buffer and restart the transmitter;
    // otherwise the byte is just read.
    if (fastTransfer) {
        SetTxRdyFlag(true);
        StartTransmitter();
    }
    return value;
}

void ChipUSART8251::PutReceivedByte(uint8_t value)
{
    // The byte skips bit timing and is delivered as if it had just been received.
    rxShift = value;
    ReceiveDone();
}

// ---- State ----

int ChipUSART8251::SaveState(uint8_t* record, bool extended) const
{
    int size = extended ? kExtendedStateSize : kStateSize;
    // A null record asks only for the size.
    if (!record)
        return size;
    record[0] = mode;
    record[1] = sync1;
    record[2] = sync2;
    record[3] = command;
    if (extended) {
        record[4] = uint8_t((TxRdyPin() ? 0x01 : 0) | (rxRdy ? 0x02 : 0) | (txEmpty ? 0x04 : 0) |
                            (pe ? 0x08 : 0) | (oe ? 0x10 : 0) | (fe ? 0x20 : 0) |
                            (SyndetPin() ? 0x40 : 0) | (dsr ? 0 : 0x80));
        record[5] = cts ? 1 : 0;
        record[6] = txBuffer;
        record[7] = txShift;
        record[8] = uint8_t(txBitCount);
        record[9] = rxBuffer;
        record[10] = rxShift;
        record[11] = uint8_t(rxBitCount);
    }
    return size;
}

void ChipUSART8251::LoadState(const uint8_t* record)
{
    // Mode 00 is a real state (the PMD 85-2A monitor leaves the chip synchronous with two sync
    // characters); only a record of zeros stands for an absent board.
    if (!record || (record[0] | record[1] | record[2] | record[3]) == 0)
        return;
    // The saved bytes are replayed through the control register, so every derived field is
    // recomputed exactly as a CPU write would do it.
    Reset(false);
    uint8_t savedMode = record[0];
    Write(0, savedMode);
    // A synchronous mode is followed by sync character 1, and when mode bit 7 is also clear, by
    // sync character 2.
    if ((savedMode & 0x03) == 0) {
        Write(0, record[1]);
        if ((savedMode & 0x83) == 0)
            Write(0, record[2]);
    }
    // By this point initialisation is complete, so this last write is taken as a command.
    Write(0, record[3]);
}
