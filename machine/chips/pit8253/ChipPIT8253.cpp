#include "ChipPIT8253.h"

namespace {
constexpr int kAccessLatch = 0;
constexpr int kAccessLow = 1;
constexpr int kAccessHigh = 2;
constexpr int kAccessBoth = 3;
}  // namespace

int ChipPIT8253::Counter::Mode() const
{
    int mode = (control >> 1) & 7;
    return mode >= 6 ? mode - 4 : mode;   // 6 acts as 2, 7 as 3
}

ChipPIT8253::ChipPIT8253()
{
    for (int i = 0; i < 3; ++i)
        counters[i].control = uint8_t(0x32 + 0x40 * i);   // RW both bytes, mode 1, binary
}

bool ChipPIT8253::GetOutput(int counter) const
{
    return counter >= 0 && counter <= 2 && counters[counter].out;
}

PitOutputCallback ChipPIT8253::SetOutputClosure(int counter, PitOutputCallback cb)
{
    if (counter < 0 || counter > 2)
        return {};
    PitOutputCallback old = counters[counter].output;
    counters[counter].output = cb;
    return old;
}

PitOutputCallback ChipPIT8253::SetOutputClosure2(int counter, PitOutputCallback cb)
{
    if (counter < 0 || counter > 2)
        return {};
    PitOutputCallback old = counters[counter].output2;
    counters[counter].output2 = cb;
    return old;
}

void ChipPIT8253::SetOut(int index, bool level)
{
    Counter& c = counters[index];
    if (c.out == level)
        return;
    c.out = level;
    if (c.output)
        c.output(index, level);
    if (c.output2)
        c.output2(index, level);
}

void ChipPIT8253::Write(int reg, uint8_t value)
{
    if (reg == 3)
        WriteControl(value);
    else if (reg >= 0 && reg <= 2)
        WriteCount(reg, value);
}

void ChipPIT8253::WriteControl(uint8_t value)
{
    int index = value >> 6;
    if (index == 3)
        return;
    Counter& c = counters[index];
    if (((value >> 4) & 3) == kAccessLatch) {
        // A second latch before the first value is read keeps the first value.
        if (c.latchBytes == 0) {
            c.latched = c.current;
            c.latchBytes = c.Access() == kAccessBoth ? 2 : 1;
        }
        return;
    }
    c.control = value;
    c.bytePhase = c.Access() == kAccessBoth ? 2 : 1;
    c.newCount = false;
    c.readMsbNext = false;
    c.latchBytes = 0;
    c.counting = false;
    // A load already triggered stays pending: the next falling clock still takes it.
    SetOut(index, c.Mode() != 0);
    c.justProgrammed = true;
}

void ChipPIT8253::WriteCount(int index, uint8_t value)
{
    Counter& c = counters[index];
    switch (c.Access()) {
    case kAccessLow:
        c.preset = value;
        c.bytePhase = 0;
        break;
    case kAccessHigh:
        c.preset = uint16_t(value << 8);
        c.bytePhase = 0;
        break;
    default:
        if (c.bytePhase != 1) {
            c.preset = value;
            c.bytePhase = 1;
            if (c.Mode() == 0) {
                // Mode 0 stops counting between the two bytes of a new count.
                c.counting = false;
                SetOut(index, false);
            }
        } else {
            c.preset = uint16_t((c.preset & 0xFF) | (value << 8));
            c.bytePhase = 0;
        }
        break;
    }
    if (c.bytePhase != 0)
        return;

    c.newCount = true;
    bool out = true;
    switch (c.Mode()) {
    case 0:
        out = false;
        c.counting = c.gate;
        c.loadPending = true;
        break;
    case 1:
    case 5:
        c.counting = c.gate;
        break;
    case 2:
    case 3:
        c.counting = c.gate;
        if (c.gate && c.justProgrammed)
            c.loadPending = true;
        if (!c.gate)
            c.current = c.preset;
        break;
    case 4:
        c.counting = c.gate;
        c.loadPending = true;
        break;
    }
    SetOut(index, out);
    c.justProgrammed = false;
}

uint8_t ChipPIT8253::Peek(int reg) const
{
    if (reg < 0 || reg > 2)
        return 0xFF;
    const Counter& c = counters[reg];
    switch (c.Access()) {
    case kAccessLow:
        return uint8_t(c.latchBytes > 0 ? c.latched : c.current);
    case kAccessHigh:
        return uint8_t((c.latchBytes > 0 ? c.latched : c.current) >> 8);
    default:
        if (c.latchBytes == 0)
            return uint8_t(c.readMsbNext ? c.current >> 8 : c.current);
        return uint8_t(c.latchBytes == 2 ? c.latched : c.latched >> 8);
    }
}

uint8_t ChipPIT8253::Read(int reg)
{
    uint8_t value = Peek(reg);
    if (reg < 0 || reg > 2)
        return value;
    Counter& c = counters[reg];
    if (c.Access() == kAccessBoth) {
        if (c.latchBytes == 0)
            c.readMsbNext = !c.readMsbNext;
        else
            --c.latchBytes;
    } else {
        c.latchBytes = 0;
    }
    return value;
}

void ChipPIT8253::SetGate(int counter, bool level)
{
    if (counter < 0 || counter > 2)
        return;
    Counter& c = counters[counter];
    int mode = c.Mode();
    c.counting = level;
    bool out = c.out;
    if (mode != 0 && mode != 4 && !c.gate && level)
        c.loadPending = true;
    if ((mode == 2 || mode == 3) && !level)
        out = true;
    c.gate = level;
    SetOut(counter, out);
}

bool ChipPIT8253::Decrement(Counter& c)
{
    uint16_t v = uint16_t(c.current - 1);
    bool zero = v == 0;
    if (c.Bcd()) {
        // A digit that wrapped to Fh becomes 9, carrying the borrow up the digits.
        for (int shift = 0; shift < 16; shift += 4) {
            if (((v >> shift) & 0xF) != 0xF)
                break;
            v = uint16_t((v & ~(0xF << shift)) | (9 << shift));
        }
    }
    c.current = v;
    return zero;
}

void ChipPIT8253::Clock(int counter, bool level)
{
    if (counter < 0 || counter > 2)
        return;
    Counter& c = counters[counter];
    bool falling = c.clk && !level;
    c.clk = level;
    if (falling)
        Tick(counter);
}

void ChipPIT8253::Tick(int index)
{
    Counter& c = counters[index];
    bool out = c.out;
    switch (c.Mode()) {
    case 0:
        if (c.newCount) {
            c.current = c.preset;
            c.newCount = false;
        } else if (c.counting && Decrement(c)) {
            out = true;
        }
        break;
    case 1:
        if (c.loadPending) {
            c.loadPending = false;
            c.newCount = false;
            c.current = c.preset;
            out = false;
            c.counting = true;
        } else if (c.counting && Decrement(c)) {
            out = true;
        }
        break;
    case 2:
        if (c.loadPending) {
            c.loadPending = false;
            c.newCount = false;
            c.current = c.preset;
        } else if (c.counting) {
            if (Decrement(c)) {
                c.newCount = false;
                c.current = c.preset;
                out = true;
            } else if (c.current == 1) {
                out = false;
            }
        }
        break;
    case 3:
        out = TickMode3(c);
        break;
    case 4:
    case 5:
        if (c.Mode() == 4 && c.newCount) {
            c.current = c.preset;
            c.newCount = false;
        } else if (c.Mode() == 5 && c.loadPending) {
            c.loadPending = false;
            c.newCount = false;
            c.current = c.preset;
            out = true;
        } else if (c.counting) {
            // OUT is low for the one clock after the count runs out.
            if (Decrement(c))
                out = false;
            else if (c.current == (c.Bcd() ? 0x9999 : 0xFFFF))
                out = true;
        }
        break;
    }
    SetOut(index, out);
}

// The high half decrements by one and then once more while the count is odd; the low half
// first takes away the odd one and then two per clock. An even count N so gives N/2 clocks high
// and N/2 low, an odd count (N + 1)/2 high and (N - 1)/2 low. Returns the new OUT level.
bool ChipPIT8253::TickMode3(Counter& c)
{
    if (c.loadPending) {
        c.current = c.preset;
        c.loadPending = false;
        c.newCount = false;
        return c.out;
    }
    if (!c.counting)
        return c.out;
    bool zero;
    if (c.out) {
        zero = Decrement(c);
        if (!zero && (c.current & 1))
            zero = Decrement(c);
    } else {
        zero = (c.current & 1) && Decrement(c);
        if (!zero)
            zero = Decrement(c) || Decrement(c);
    }
    if (!zero)
        return c.out;
    c.newCount = false;
    c.current = c.preset;
    if (c.out && c.preset == 1)
        return true;
    return !c.out;
}

int ChipPIT8253::SaveState(uint8_t* record, int size) const
{
    if (!record || size <= 0)
        return 0;
    uint8_t full[kExtendedStateSize];
    for (int i = 0; i < 3; ++i) {
        const Counter& c = counters[i];
        full[3 * i] = c.control;
        full[3 * i + 1] = uint8_t(c.preset);
        full[3 * i + 2] = uint8_t(c.preset >> 8);
        full[9 + 2 * i] = uint8_t(c.current);
        full[10 + 2 * i] = uint8_t(c.current >> 8);
        full[15 + i] = uint8_t((c.out ? 0x80 : 0) | (c.gate ? 0x20 : 0) | (c.clk ? 0x10 : 0));
    }
    int n = size < kExtendedStateSize ? size : kExtendedStateSize;
    for (int i = 0; i < n; ++i)
        record[i] = full[i];
    return n;
}

void ChipPIT8253::LoadState(const uint8_t* record, int size)
{
    if (!record || size <= 0 || record[0] == 0)
        return;
    for (int i = 0; i < 3 && 3 * i + 2 < size; ++i) {
        // The control word is sent to its own counter whatever its counter bits say.
        uint8_t control = uint8_t((record[3 * i] & 0x3F) | (i << 6));
        if ((control & 0x30) == 0)
            continue;   // no access mode: never a stored control word
        Write(3, control);
        if (control & 0x10)
            Write(i, record[3 * i + 1]);
        if (control & 0x20)
            Write(i, record[3 * i + 2]);
    }
}
