#include "ChipPIT8253.h"

namespace {
constexpr int kAccessLatch = 0;
constexpr int kAccessLow = 1;
constexpr int kAccessHigh = 2;
constexpr int kAccessBoth = 3;
}  // namespace

ChipPIT8253::ChipPIT8253()
{
    for (int i = 0; i < 3; ++i)
        counters[i].control = uint8_t(0x32 + 0x40 * i);   // RW both bytes, mode 1, binary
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
    if (reg == 3) {
        if ((value >> 6) != 3)
            Settle(value >> 6);
        WriteControl(value);
    } else if (reg >= 0 && reg <= 2) {
        Settle(reg);
        WriteCount(reg, value);
    }
}

void ChipPIT8253::Settle(int index)
{
    Counter& c = counters[index];
    if (c.counted) {
        c.counted = false;
        AdvanceSilently(c, c.lag);
    } else if (c.lag > 0) {
        Skip(c, c.lag);
    }
    c.lag = 0;
    c.quietLeft = -1;
}

// The count with the edges taken in bulk applied, for what only looks.
uint16_t ChipPIT8253::Current(const Counter& c)
{
    if (c.lag == 0)
        return c.current;
    Counter settled = c;
    if (c.counted)
        AdvanceSilently(settled, c.lag);
    else
        Skip(settled, c.lag);
    return settled.current;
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
    const uint16_t current = Current(c);
    switch (c.Access()) {
    case kAccessLow:
        return uint8_t(c.latchBytes > 0 ? c.latched : current);
    case kAccessHigh:
        return uint8_t((c.latchBytes > 0 ? c.latched : current) >> 8);
    default:
        if (c.latchBytes == 0)
            return uint8_t(c.readMsbNext ? current >> 8 : current);
        return uint8_t(c.latchBytes == 2 ? c.latched : c.latched >> 8);
    }
}

uint8_t ChipPIT8253::Read(int reg)
{
    if (reg < 0 || reg > 2)
        return Peek(reg);
    Settle(reg);
    uint8_t value = Peek(reg);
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
    Settle(counter);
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
    Settle(counter);
    Counter& c = counters[counter];
    bool falling = c.clk && !level;
    c.clk = level;
    if (falling)
        Tick(counter);
}

void ChipPIT8253::ClockEdgesAndSettle(int counter, int n)
{
    if (counter < 0 || counter > 2)
        return;
    Settle(counter);
    while (n > 0) {
        // The state is read again after every edge that may call out: a callback may write the
        // chip or clock it.
        Counter& c = counters[counter];
        int quiet = Quiet(c);
        if (quiet >= n) {
            Skip(c, n);
            c.clk = false;
            break;
        }
        Skip(c, quiet);
        n -= quiet + 1;
        c.clk = false;
        Tick(counter);
    }
    Counter& c = counters[counter];
    c.quietLeft = Quiet(c);
}

// Clocks before the first one that can change OUT, reload the count or take a pending load. A
// lower bound: the edge it stops at is run through Tick, which decides what really happens.
int ChipPIT8253::Quiet(const Counter& c)
{
    if (c.LoadsOnNextClock())
        return 0;
    if (!c.counting)
        return kQuietForever;
    int distance = DistanceToZero(c);
    switch (c.Mode()) {
    case 2:
        // OUT falls on the clock that brings the count to 1 and rises on the reload after it.
        return c.out ? (distance >= 2 ? distance - 2 : 0) : distance - 1;
    case 3: {
        // High half: an odd count loses 1 on the first clock, then 2 per clock. Low half: an odd
        // count loses 3 on the first clock (1 on its last when it is 1), then 2 per clock.
        int clocks;
        if (c.out)
            clocks = (distance + 1) / 2;
        else if (distance % 2 == 0)
            clocks = distance / 2;
        else
            clocks = distance == 1 ? 1 : (distance - 1) / 2;
        return clocks - 1;
    }
    case 4:
    case 5:
        // OUT low is the one clock after the count ran out: the next clock raises it.
        return c.out ? distance - 1 : 0;
    default:
        return distance - 1;
    }
}

// Runs edges clocks of a counting counter, no more than Quiet allows.
void ChipPIT8253::Skip(Counter& c, int edges)
{
    if (edges <= 0 || !c.counting)
        return;
    int amount = edges;
    if (c.Mode() == 3) {
        int distance = DistanceToZero(c);
        amount = 2 * edges;
        if (distance % 2 != 0)
            amount += c.out ? -1 : 1;
    }
    Subtract(c, amount);
}

// Decrements until Decrement would report zero. Parity follows the distance in BCD too: every
// digit but the lowest has an even weight.
int ChipPIT8253::DistanceToZero(const Counter& c)
{
    if (c.current == 0)
        return c.Bcd() ? 10000 : 0x10000;
    if (!c.Bcd())
        return c.current;
    // Digits above 9 (a count the program wrote in hexadecimal) count down like the others.
    int distance = 0;
    for (int shift = 12; shift >= 0; shift -= 4)
        distance = distance * 10 + ((c.current >> shift) & 0xF);
    return distance;
}

// amount decrements at once, fewer than DistanceToZero: the same value as Decrement repeated.
void ChipPIT8253::Subtract(Counter& c, int amount)
{
    if (amount <= 0)
        return;
    if (c.current == 0) {
        c.current = c.Bcd() ? 0x9999 : 0xFFFF;
        --amount;
    }
    if (!c.Bcd()) {
        c.current = uint16_t(c.current - amount);
        return;
    }
    // From the lowest digit up: a digit pays what it holds, then each borrow from the digit above
    // sets it to 9 and it pays on from there. Borrowed digits are so always 0-9, while a digit
    // above 9 that no borrow reaches keeps counting down from its own value.
    uint16_t value = c.current;
    for (int shift = 0; shift < 16 && amount > 0; shift += 4) {
        int digit = (value >> shift) & 0xF;
        if (amount <= digit) {
            digit -= amount;
            amount = 0;
        } else {
            int rest = amount - digit - 1;   // clocks after the first borrow
            digit = 9 - rest % 10;
            amount = 1 + rest / 10;           // borrows from the digit above
        }
        value = uint16_t((value & ~(0xF << shift)) | (digit << shift));
    }
    c.current = value;
}

void ChipPIT8253::Tick(int index)
{
    const bool out = Advance(counters[index]);
    SetOut(index, out);
}

// One input clock; returns the new OUT level, which the caller sets.
bool ChipPIT8253::Advance(Counter& c)
{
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
    return out;
}

// edges clocks with nobody told of OUT's changes.
void ChipPIT8253::AdvanceSilently(Counter& c, int edges)
{
    while (edges > 0) {
        const int quiet = Quiet(c);
        if (quiet >= edges) {
            Skip(c, edges);
            break;
        }
        Skip(c, quiet);
        edges -= quiet + 1;
        c.out = Advance(c);
    }
}

int ChipPIT8253::ClockEdgesCountingFallsFrom(int counter, int n)
{
    const int period = PeriodEdges(counter);
    if (period == 0 || n < 0) {
        ClockEdges(counter, n);
        return 0;
    }
    Counter& c = counters[counter];
    if (!c.counted) {
        Settle(counter);
        // The edges to the first fall, found on a copy; the later ones come a period apart.
        Counter copy = c;
        int edges = 0;
        for (;;) {
            const int quiet = Quiet(copy);
            Skip(copy, quiet);
            edges += quiet + 1;
            const bool out = Advance(copy);
            const bool fell = copy.out && !out;
            copy.out = out;
            if (fell)
                break;
        }
        c.counted = true;
        c.period = period;
        c.toFall = edges;
        c.highEdges = c.Mode() == 3 ? (period + 1) / 2 : period - 1;
    }
    return ClockEdgesCountingFalls(counter, n);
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
        const uint16_t current = Current(c);
        full[9 + 2 * i] = uint8_t(current);
        full[10 + 2 * i] = uint8_t(current >> 8);
        full[15 + i] = uint8_t((GetOutput(i) ? 0x80 : 0) | (c.gate ? 0x20 : 0) | (c.clk ? 0x10 : 0));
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
