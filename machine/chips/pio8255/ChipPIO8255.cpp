/*
 * Emulates the 8255 for both the CPU side and the pin side. Control writes with bit 7 set go to
 * SetMode, which reinitialises the latches; other control writes go to BitSetReset. The portC
 * latch carries both the output bits and the mode 1 and 2 handshake status. Changes to it made by
 * Read, Write, BitSetReset and SetInput edges are passed to NotifyPortC, which picks the port C
 * callbacks to run. GetOutput rebuilds the pins from the latches and the current mode.
 */
#include "ChipPIO8255.h"

namespace {
constexpr uint8_t kIntrA = 0x08;
constexpr uint8_t kIbfA = 0x20;
constexpr uint8_t kObfA = 0x80;
constexpr uint8_t kIntrB = 0x01;
constexpr uint8_t kBufB = 0x02;

inline uint8_t SetBits(uint8_t value, uint8_t mask, bool on)
{
    return on ? uint8_t(value | mask) : uint8_t(value & ~mask);
}
}  // namespace

// Without reset, only the member initializers apply: SetMode does not run, so no mode callback
// fires.
ChipPIO8255::ChipPIO8255(bool reset)
{
    if (reset)
        Reset(true);
}

void ChipPIO8255::ClearClosures()
{
    for (auto& cb : writeClosures)
        cb = {};
    for (auto& cb : readClosures)
        cb = {};
    modeClosure = {};
}

// Closures are cleared before the control write, so with clearCallbacks the mode change reaches no
// callback. SetMode clears strobedB only in group B mode 1 and never touches strobedA, hence the
// explicit clearing.
void ChipPIO8255::Reset(bool clearCallbacks)
{
    if (clearCallbacks)
        ClearClosures();
    Write(3, 0x9B);
    strobedA = 0;
    strobedB = 0;
}

// Maps the Closure values, which skip 3, onto the five array slots. Any other index gives -1, and
// the setters then store nothing and return an empty callback.
int ChipPIO8255::SlotOf(int index)
{
    switch (index) {
    case kPortA: return 0;
    case kPortB: return 1;
    case kPortC: return 2;
    case kPortCUpper: return 3;
    case kPortCLower: return 4;
    default: return -1;
    }
}

PortCallback ChipPIO8255::SetWriteClosure(int index, PortCallback cb)
{
    int slot = SlotOf(index);
    if (slot < 0)
        return {};
    PortCallback old = writeClosures[slot];
    writeClosures[slot] = cb;
    return old;
}

PortCallback ChipPIO8255::SetReadClosure(int index, PortCallback cb)
{
    int slot = SlotOf(index);
    if (slot < 0)
        return {};
    PortCallback old = readClosures[slot];
    readClosures[slot] = cb;
    return old;
}

ModeCallback ChipPIO8255::SetModeClosure(ModeCallback cb)
{
    ModeCallback old = modeClosure;
    modeClosure = cb;
    return old;
}

// A whole-port callback suppresses the half callbacks. Otherwise each half runs only if one of its
// bits changed. A change of 08h counts for the lower half in mode 0, but for the upper mask F8h
// once group A leaves mode 0 or group B is in mode 1.
void ChipPIO8255::NotifyPortC(uint8_t oldValue, uint8_t newValue)
{
    if (oldValue == newValue)
        return;
    if (writeClosures[2]) {
        writeClosures[2]();
        return;
    }
    // Outside mode 0 PC3 belongs to the group A handshake, so the halves split 5:3.
    uint8_t upper = 0xF0, lower = 0x0F;
    if (GroupAMode() != 0 || GroupBMode1()) {
        upper = 0xF8;
        lower = 0x07;
    }
    uint8_t changed = oldValue ^ newValue;
    if ((changed & upper) && writeClosures[3])
        writeClosures[3]();
    if ((changed & lower) && writeClosures[4])
        writeClosures[4]();
}

void ChipPIO8255::SetMode(uint8_t value)
{
    if ((value & 0x60) == 0x60)
        value &= ~0x20;   // mode 3 of group A does not exist; the chip takes it as mode 2
    control = value;
    inputA = 0xFF;
    outputA = 0;
    inputB = 0xFF;
    outputB = 0;
    if (GroupBMode1())
        strobedB = 0;
    // In modes 1 and 2 the strobe and acknowledge inputs start low, so raising one first counts as
    // a rising edge in SetInput.
    inputC = 0;
    if (!GroupBMode1())
        inputC |= 0x07;
    if (GroupAMode() == 0)
        inputC |= 0xF8;
    portC = 0;
    if (GroupBMode1())
        portC |= kBufB;
    if (GroupAMode() != 0)
        portC |= kObfA;
    inteAIn = inteAOut = inteB = false;
    if (modeClosure)
        modeClosure(control);
    // Passing the complement as the old value marks all eight bits changed, so the port C
    // callbacks run after every mode change.
    NotifyPortC(uint8_t(~portC), portC);
}

// Each side of INTR A needs its enable, its handshake pin high in inputC (PC4 or PC6) and its
// buffer bit set in portC.
void ChipPIO8255::RecomputeIntrA()
{
    bool intr = (inteAIn && (inputC & 0x10) && (portC & kIbfA)) ||
                (inteAOut && (inputC & 0x40) && (portC & kObfA));
    portC = SetBits(portC, kIntrA, intr);
}

// Bits 1-3 pick a port C bit and bit 0 its level. In handshake modes PC4, PC6 and PC2 set
// interrupt enables instead, e.g. 09h gives n 4, s 1 and sets inteAIn when port A is a mode 1
// input. Other bits change only if the mode makes them outputs: 0Fh sets PC7 in mode 0 with upper
// C output, and is ignored when upper C is input.
void ChipPIO8255::BitSetReset(uint8_t value)
{
    const int n = (value >> 1) & 7;
    const bool s = value & 1;
    const uint8_t old = portC;
    const int modeA = GroupAMode();

    if (n == 4 && (modeA == 2 || (modeA == 1 && PortAInput()))) {
        inteAIn = s;
        RecomputeIntrA();
    } else if (n == 6 && (modeA == 2 || (modeA == 1 && !PortAInput()))) {
        inteAOut = s;
        RecomputeIntrA();
    } else if (GroupBMode1() && n == 2) {
        inteB = s;
        portC = SetBits(portC, kIntrB, inteB && (inputC & 0x04) && (portC & kBufB));
    } else {
        uint8_t outputs = 0;
        if (!GroupBMode1() && !LowerInput())
            outputs |= 0x07;
        if (modeA == 0 && !LowerInput())
            outputs |= 0x08;
        if (modeA == 0 && !UpperInput())
            outputs |= 0xF0;
        if (modeA == 1 && PortAInput() && !UpperInput())
            outputs |= 0xC0;
        if (modeA == 1 && !PortAInput() && !UpperInput())
            outputs |= 0x30;
        const uint8_t bit = uint8_t(1u << n);
        if (outputs & bit)
            portC = SetBits(portC, bit, s);
    }
    NotifyPortC(old, portC);
}

// In modes 1 and 2 a port A write clears OBF A and INTR A and runs no port A callback; the device
// learns of it through the port C notification. Port B behaves the same in group B mode 1.
void ChipPIO8255::Write(int reg, uint8_t value)
{
    switch (reg) {
    case 0:
        outputA = value;
        if (GroupAMode() == 0) {
            if (writeClosures[0])
                writeClosures[0]();
        } else {
            uint8_t old = portC;
            portC &= ~(kObfA | kIntrA);
            NotifyPortC(old, portC);
        }
        break;
    case 1:
        outputB = value;
        if (!GroupBMode1()) {
            if (writeClosures[1])
                writeClosures[1]();
        } else {
            uint8_t old = portC;
            portC &= ~(kBufB | kIntrB);
            NotifyPortC(old, portC);
        }
        break;
    case 2: {
        // Only mode 0 output bits take the value. For example, with lower C output and upper C
        // input, writing 5Ah keeps the upper nibble and sets the lower one to Ah. When no bit is
        // an output, nothing changes and no callback runs.
        const uint8_t old = portC;
        const bool lowerOut = !GroupBMode1() && !LowerInput();
        const bool upperMode0 = GroupAMode() == 0;
        if (lowerOut && upperMode0 && !UpperInput())
            portC = value;
        else if (lowerOut && upperMode0)
            portC = (portC & 0xF0) | (value & 0x0F);
        else if (lowerOut)
            portC = (portC & 0xF8) | (value & 0x07);
        else if (upperMode0 && !UpperInput())
            portC = (portC & 0x0F) | (value & 0xF0);
        NotifyPortC(old, portC);
        break;
    }
    case 3:
        if (value & 0x80)
            SetMode(value);
        else
            BitSetReset(value);
        break;
    default:
        break;
    }
}

uint8_t ChipPIO8255::Read(int reg)
{
    switch (reg) {
    case 0: {
        const int modeA = GroupAMode();
        if (modeA == 0 && PortAInput() && readClosures[0])
            readClosures[0]();
        // A mode 0 output read returns the latch ANDed with the pins.
        if (modeA == 0)
            return PortAInput() ? inputA : uint8_t(outputA & inputA);
        if (modeA == 1 && !PortAInput())
            return outputA;
        // Mode 1 input and mode 2 reads return the byte latched on the STB A falling edge and
        // clear IBF A and INTR A.
        const uint8_t old = portC;
        portC &= ~(kIbfA | kIntrA);
        NotifyPortC(old, portC);
        return strobedA;
    }
    case 1: {
        if (!GroupBMode1() && PortBInput() && readClosures[1])
            readClosures[1]();
        if (!PortBInput())
            return outputB;
        if (!GroupBMode1())
            return inputB;
        const uint8_t old = portC;
        portC &= ~(kBufB | kIntrB);
        NotifyPortC(old, portC);
        return strobedB;
    }
    case 2: {
        const int modeA = GroupAMode();
        const bool lowerIn = !GroupBMode1() && LowerInput();
        const bool upperIn = modeA == 0 && UpperInput();
        // If any half callback is set, the half callbacks replace the whole-port one. Each runs
        // only for a half that is a mode 0 input.
        if (!readClosures[3] && !readClosures[4]) {
            if ((lowerIn || upperIn) && readClosures[2])
                readClosures[2]();
        } else {
            if (upperIn && readClosures[3])
                readClosures[3]();
            if (lowerIn && readClosures[4])
                readClosures[4]();
        }

        uint8_t v = 0;
        if (!GroupBMode1())
            v |= (LowerInput() ? inputC : portC) & 0x0F;
        if (modeA == 0)
            v |= (UpperInput() ? inputC : portC) & 0xF0;

        const uint8_t upperPins = UpperInput() ? inputC : portC;
        // In modes 1 and 2 the status bits come from the latch, and the interrupt enables take the
        // places of PC4 and PC6.
        if (modeA == 1) {
            v = (v & 0x07) | (portC & kIntrA);
            if (PortAInput()) {
                v |= inteAIn ? 0x10 : 0;
                v |= portC & kIbfA;
                v |= upperPins & 0xC0;
            } else {
                v |= inteAOut ? 0x40 : 0;
                v |= portC & kObfA;
                v |= upperPins & 0x30;
            }
        } else if (modeA == 2) {
            v = (v & 0x07) | (portC & (kIntrA | kIbfA | kObfA));
            v |= inteAIn ? 0x10 : 0;
            v |= inteAOut ? 0x40 : 0;
        }
        if (GroupBMode1())
            v = (v & 0xF8) | (inteB ? 0x04 : 0) | (portC & 0x03);
        return v;
    }
    case 3:
        return control;
    default:
        return 0;
    }
}

// Edges are found against the previous inputC, which is stored only after the handshake updates.
// Going from 10h to 00h gives fell 10h: with port A a mode 1 input, strobedA takes inputA, IBF A
// is set and INTR A is cleared. INTR A can rise only on the later rising edge.
void ChipPIO8255::SetInput(int port, uint8_t value)
{
    switch (port) {
    case 0:
        inputA = value;
        return;
    case 1:
        inputB = value;
        return;
    case 2:
        break;
    default:
        return;
    }

    const uint8_t old = portC;
    const uint8_t fell = inputC & ~value;
    const uint8_t rose = ~inputC & value;
    const int modeA = GroupAMode();

    if (GroupBMode1()) {
        // The input byte is latched only when port B is an input, but the buffer bit is set either
        // way.
        if (fell & 0x04) {   // STB B or ACK B
            if (PortBInput())
                strobedB = inputB;
            portC = (portC | kBufB) & ~kIntrB;
        } else if (rose & 0x04) {
            portC = SetBits(portC, kIntrB, inteB && (portC & kBufB));
        }
    }
    if (modeA == 2 || (modeA == 1 && PortAInput())) {
        if (fell & 0x10) {   // STB A
            strobedA = inputA;
            portC = (portC | kIbfA) & ~kIntrA;
        } else if (rose & 0x10) {
            portC = SetBits(portC, kIntrA, inteAIn && (portC & kIbfA));
        }
    }
    if (modeA == 2 || (modeA == 1 && !PortAInput())) {
        if (fell & 0x40) {   // ACK A
            portC = (portC | kObfA) & ~kIntrA;
        } else if (rose & 0x40) {
            portC = SetBits(portC, kIntrA, inteAOut && (portC & kObfA));
        }
    }
    inputC = value;
    NotifyPortC(old, portC);
}

void ChipPIO8255::SetInputBit(int port, int bit, bool level)
{
    // An out-of-range bit is ignored. Other pins are stored without edge handling or notification.
    if (bit < 0 || bit > 7)
        return;
    const uint8_t mask = uint8_t(1u << bit);
    switch (port) {
    case 0:
        inputA = SetBits(inputA, mask, level);
        break;
    case 1:
        inputB = SetBits(inputB, mask, level);
        break;
    case 2:
        // Only the strobe and acknowledge inputs have edges the chip reacts to.
        if ((bit == 2 && GroupBMode1()) || ((bit == 4 || bit == 6) && GroupAMode() != 0))
            SetInput(2, SetBits(inputC, mask, level));
        else
            inputC = SetBits(inputC, mask, level);
        break;
    default:
        break;
    }
}

uint8_t ChipPIO8255::GetOutput(int port) const
{
    const int modeA = GroupAMode();
    switch (port) {
    case 0:
        // With OBF A clear the output latch is returned. With OBF A set, the result is FFh until
        // IBF A is set, then the input pins.
        if (modeA == 2) {
            // Bidirectional: the latch drives the bus only while the device acknowledges it.
            if (!(portC & kObfA))
                return outputA;
            if (!(portC & kIbfA))
                return 0xFF;
            return inputA;
        }
        return PortAInput() ? inputA : outputA;
    case 1:
        return PortBInput() ? inputB : outputB;
    case 2: {
        uint8_t v = 0;
        if (!GroupBMode1())
            v |= (LowerInput() ? inputC : portC) & 0x07;
        else
            v |= (portC & 0x03) | (inputC & 0x04);
        const uint8_t upperPins = UpperInput() ? inputC : portC;
        if (modeA == 0) {
            v |= upperPins & 0xF0;
            v |= (LowerInput() ? inputC : portC) & 0x08;
        } else if (modeA == 1 && !PortAInput()) {
            v |= portC & (kObfA | kIntrA);
            v |= inputC & 0x40;
            v |= upperPins & 0x30;
        } else if (modeA == 1) {
            v |= portC & (kIbfA | kIntrA);
            v |= inputC & 0x10;
            v |= upperPins & 0xC0;
        } else {
            v |= portC & (kObfA | kIbfA | kIntrA);
            v |= inputC & 0x50;
        }
        return v;
    }
    default:
        return 0xFF;
    }
}

bool ChipPIO8255::GetOutputBit(int port, int bit) const
{
    if (port < 0 || port > 2 || bit < 0 || bit > 7)
        return false;
    return (GetOutput(port) >> bit) & 1;
}

int ChipPIO8255::SaveState(uint8_t* record, bool extended) const
{
    // The return value is the byte count, 5 or 10, so an extended record needs kExtendedStateSize
    // bytes. A null record gives 0.
    if (!record)
        return 0;
    record[0] = control;
    record[1] = portC;
    record[2] = outputB;
    record[3] = outputA;
    record[4] = uint8_t((inteAIn ? 1 : 0) | (inteAOut ? 2 : 0) | (inteB ? 4 : 0));
    if (!extended)
        return kStateSize;
    record[5] = inputC;
    record[6] = inputB;
    record[7] = strobedB;
    record[8] = inputA;
    record[9] = strobedA;
    return kExtendedStateSize;
}

void ChipPIO8255::LoadState(const uint8_t* record)
{
    if (!record || record[0] == 0)
        return;   // a board the saved machine lacked
    // Reset(false) keeps the board's callbacks, and the control write then runs SetMode, so the
    // mode callback sees the saved mode.
    Reset(false);
    Write(3, record[0]);

    // The port C latch, handshake status included, comes back as it was saved. Replaying writes
    // would mark a mode 1 or 2 output buffer full again and strobe a stale byte into the device.
    const uint8_t old = portC;
    portC = record[1];
    const int modeA = GroupAMode();
    // Saved enables survive only where the restored mode has that handshake. Bit 1 with group A in
    // mode 0, for example, is dropped.
    inteAIn = (record[4] & 1) && (modeA == 2 || (modeA == 1 && PortAInput()));
    inteAOut = (record[4] & 2) && (modeA == 2 || (modeA == 1 && !PortAInput()));
    inteB = (record[4] & 4) && GroupBMode1();
    NotifyPortC(old, portC);

    // Mode 0 latches go through Write, so the write callbacks deliver them. Handshake-mode latches
    // are assigned directly, leaving the restored OBF and INTR bits as saved.
    if (GroupBMode1())
        outputB = record[2];
    else
        Write(1, record[2]);
    if (modeA != 0)
        outputA = record[3];
    else
        Write(0, record[3]);
}
