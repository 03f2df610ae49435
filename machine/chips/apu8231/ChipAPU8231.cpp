/*
 * Models the 8231A. Write and Read take the processor's register accesses. StartCommand computes a
 * command's result at once through Execute and sets a countdown from the command table. Clock
 * counts that down until Complete clears BUSY, raises SVREQ if bit 7 of the command asked for it,
 * and replays the queued data byte and command. The result is on the stack from the start, but
 * data reads give FFh until the countdown ends. The stack is a rotating 16-byte array with
 * stack[0] on top, and each pin setter runs its callback only when the level changes.
 */
#include "ChipAPU8231.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "ApuCommandTable.h"

namespace {
constexpr float kTinyAngle = 1.0f / 4096.0f;   // 2^-12: SIN and TAN answer at once below it
// PUPI pushes this value, rounded to single precision.
constexpr float kPi = 3.14159265358979f;
// An operand equal to kMin32 or kMin16 has no positive counterpart, so the fixed-point multiply,
// divide and negate cases test for it before computing.
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int16_t kMin16 = std::numeric_limits<int16_t>::min();

// Flags overflow for DADD, DSUB and DMUL; Push32 then keeps only the low 32 bits of the 64-bit
// result.
bool FitsIn32(int64_t v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The 16-bit counterpart for SADD, SSUB and SMUL, checked before Push16 truncates.
bool FitsIn16(int32_t v)
{
    return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}
}  // namespace

ChipAPU8231::ChipAPU8231()
{
    // The pin fields start at the levels Reset sets, so no pin setter sees a change here.
    Reset();
}

void ChipAPU8231::Reset()
{
    // command, eack, svack and the stack keep their values; only status, the queue, the countdown
    // and the pins are reset.
    status = 0;
    busy = false;
    hasQueuedCommand = false;
    hasQueuedData = false;
    countdown = -1;
    // Going through the setters lets an installed callback see PAUSE or END rise, or SVREQ fall.
    SetPause(true);
    SetEnd(true);
    SetSvreq(false);
}

ApuPinCallback ChipAPU8231::SetPauseCallback(ApuPinCallback cb)
{
    // Returning the replaced callback lets the caller put it back later.
    ApuPinCallback old = pauseCallback;
    pauseCallback = cb;
    return old;
}

ApuPinCallback ChipAPU8231::SetEndCallback(ApuPinCallback cb)
{
    ApuPinCallback old = endCallback;
    endCallback = cb;
    return old;
}

ApuPinCallback ChipAPU8231::SetSvreqCallback(ApuPinCallback cb)
{
    ApuPinCallback old = svreqCallback;
    svreqCallback = cb;
    return old;
}

void ChipAPU8231::SetPause(bool level)
{
    // A repeated level runs no callback, so callers may drive a pin to the level it already has.
    if (pause == level)
        return;
    pause = level;
    if (pauseCallback)
        pauseCallback(level);
}

void ChipAPU8231::SetEnd(bool level)
{
    if (end == level)
        return;
    end = level;
    if (endCallback)
        endCallback(level);
}

void ChipAPU8231::SetSvreq(bool level)
{
    if (svreq == level)
        return;
    svreq = level;
    if (svreqCallback)
        svreqCallback(level);
}

void ChipAPU8231::SetEack(bool level)
{
    // Only a high-to-low edge acts; a repeated low, or the first low after construction, does
    // nothing.
    bool falling = eack && !level;
    eack = level;
    if (falling)
        SetEnd(true);
}

void ChipAPU8231::SetSvack(bool level)
{
    bool falling = svack && !level;
    svack = level;
    if (falling)
        SetSvreq(false);
}

// ---- CPU side ----

void ChipAPU8231::Write(int reg, uint8_t value)
{
    // Other register numbers are ignored without touching PAUSE.
    if (reg != 0 && reg != 1)
        return;
    // PAUSE drops on every access. While busy it stays low after the write, and Complete or the
    // next StartCommand raises it.
    SetPause(false);
    if (busy) {
        // Held until the running command ends; a second access replaces the first.
        if (reg == 1) {
            queuedData = value;
            hasQueuedData = true;
        } else {
            queuedCommand = value;
            hasQueuedCommand = true;
        }
        return;
    }
    // While idle, a data byte is pushed at once and PAUSE goes straight back high.
    if (reg == 1) {
        Push(value);
        SetPause(true);
    } else {
        StartCommand(value);
    }
}

// Has no side effects: no pop and no pin change. A data peek while busy gives FFh, as a read
// would.
uint8_t ChipAPU8231::Peek(int reg) const
{
    if (reg == 0)
        return status;
    if (reg == 1)
        return busy ? 0xFF : stack[0];
    return 0xFF;
}

uint8_t ChipAPU8231::Read(int reg)
{
    // A status read is never held: PAUSE pulses low and high even while a command runs.
    if (reg == 0) {
        SetPause(false);
        SetPause(true);
        return status;
    }
    if (reg != 1)
        return 0xFF;
    SetPause(false);
    // While busy, the data read does not pop and leaves PAUSE low.
    if (busy)
        return 0xFF;
    SetPause(true);
    return Pop();
}

void ChipAPU8231::StartCommand(uint8_t value)
{
    // Kept with bit 7 so that Complete can tell whether a service request was asked for.
    command = value;
    busy = true;
    // BUSY is set before Execute, whose NOP case masks the status down to this bit.
    status |= kBusy;
    Execute();
    // Execute has already put the result on the stack; only BUSY and the countdown are left for
    // Clock.
    SetPause(true);
}

void ChipAPU8231::Clock(int cycles)
{
    // Cycles given while idle are dropped.
    if (!busy)
        return;
    // A command with N cycles completes on the call that brings the total to N. SQRT's 826 reach 0
    // after 826 single cycles, and an unknown code's 0 completes on the first cycle. Cycles past
    // the end are not carried into a queued command, which starts with its full count.
    countdown -= cycles;
    if (countdown < 1)
        Complete();
}

void ChipAPU8231::Complete()
{
    // END goes low (active) and stays low until a falling EACK edge.
    SetEnd(false);
    busy = false;
    status &= uint8_t(~kBusy);
    if (command & 0x80)
        SetSvreq(true);
    // The queued byte is pushed before the queued command starts, so that command sees it on top.
    if (hasQueuedData) {
        hasQueuedData = false;
        Push(queuedData);
        // The queued write left PAUSE low.
        if (!pause)
            SetPause(true);
    }
    if (hasQueuedCommand) {
        hasQueuedCommand = false;
        // Starts with a fresh countdown from the table.
        StartCommand(queuedCommand);
    }
}

// ---- Stack ----

// The stack rotates: a push drops the bottom byte, a pop moves the popped byte to the bottom.
void ChipAPU8231::Push(uint8_t value)
{
    // stack[15] is overwritten, so a seventeenth push loses the first byte.
    std::memmove(stack + 1, stack, kStackSize - 1);
    stack[0] = value;
}

// After 16 pops the stack is back in its original order.
uint8_t ChipAPU8231::Pop()
{
    uint8_t value = stack[0];
    std::memmove(stack, stack + 1, kStackSize - 1);
    stack[kStackSize - 1] = value;
    return value;
}

// Pushes the low byte first, so the high byte ends at stack[0]. Only the low 16 bits of the
// argument are kept, so 32767 + 1 = 8000h reads back as -32768.
void ChipAPU8231::Push16(int32_t value)
{
    uint16_t u = uint16_t(value);
    Push(uint8_t(u));
    Push(uint8_t(u >> 8));
}

// The high byte is on top, so it comes off first.
int16_t ChipAPU8231::Pop16()
{
    uint16_t high = Pop();
    uint16_t low = Pop();
    return int16_t(uint16_t((high << 8) | low));
}

// Keeps the low 32 bits of the int64_t argument, so callers can pass a wider result; DMUU passes
// the product shifted right by 32.
void ChipAPU8231::Push32(int64_t value)
{
    uint32_t u = uint32_t(value);
    for (int shift = 0; shift < 32; shift += 8)
        Push(uint8_t(u >> shift));
}

// Each popped byte is shifted in below the previous one, so the top byte ends up most significant.
int32_t ChipAPU8231::Pop32()
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u = (u << 8) | Pop();
    return int32_t(u);
}

// Pops the top byte (sign and exponent), then the mantissa's high, middle and low bytes.
float ChipAPU8231::PopFloat()
{
    uint8_t top = Pop();
    uint32_t mantissa = uint32_t(Pop()) << 16;
    mantissa |= uint32_t(Pop()) << 8;
    mantissa |= Pop();
    return ToHost(top, mantissa);
}

// The bytes are pushed even when the conversion reports an error: zeros on underflow, the
// saturated largest value on overflow.
uint8_t ChipAPU8231::PushFloat(float value)
{
    uint8_t top;
    uint32_t mantissa;
    uint8_t error = FromHost(value, &top, &mantissa);
    Push(uint8_t(mantissa));
    Push(uint8_t(mantissa >> 8));
    Push(uint8_t(mantissa >> 16));
    Push(top);
    return error;
}

// The chip's mantissa is a binary fraction 0.1xxx and IEEE's is 1.xxx, so the biased IEEE exponent
// is the chip exponent plus 126. Top 01h with mantissa 800000h (0.5 x 2^1) gives exponent field
// 127, which is 1.0f. If bit 23 is clear the number is zero, and the exponent field stays 0.
float ChipAPU8231::ToHost(uint8_t top, uint32_t mantissa)
{
    uint32_t bits = (top & 0x80) ? 0x80000000u : 0u;
    if (mantissa & 0x800000) {
        int exponent = top & 0x7F;
        // Sign-extends the 7-bit exponent, so 7Fh becomes -1 and 0.25 is 0.5 x 2^-1.
        if (exponent & 0x40)
            exponent -= 0x80;
        bits |= uint32_t(exponent + 126) << 23;
    }
    bits |= mantissa & 0x7FFFFF;
    return std::bit_cast<float>(bits);
}

uint8_t ChipAPU8231::FromHost(float value, uint8_t* top, uint32_t* mantissa)
{
    uint32_t bits = std::bit_cast<uint32_t>(value);
    bool negative = bits & 0x80000000u;
    int ieeeExponent = int((bits >> 23) & 0xFF);
    *top = 0;
    *mantissa = 0;
    // Zero of either sign, and any subnormal, gives all-zero bytes with no error code.
    if (ieeeExponent == 0)
        return 0;
    int exponent = ieeeExponent - 126;
    // The outputs stay zero here, so PushFloat pushes the chip's zero. 2^-65 (0.5 x 2^-64) is the
    // lowest power of two that still fits, and 2^-66 is the first caught here.
    if (exponent < -64)
        return kErrUnderflow;
    if (exponent >= 64) {   // also infinities and not-a-number
        *top = negative ? 0xBF : 0x3F;
        *mantissa = 0xFFFFFF;
        return kErrOverflow;
    }
    *top = uint8_t((negative ? 0x80 : 0) | (exponent & 0x7F));
    *mantissa = (bits & 0x7FFFFF) | 0x800000;
    return 0;
}

// ---- Commands ----

void ChipAPU8231::Execute()
{
    // Bit 7 only asks for a service request at completion, so it is masked off for the lookup.
    uint8_t op = command & 0x7F;
    const ApuCommandInfo* info = FindApuCommand(op);
    // An unknown code returns before the flag update, leaving status untouched.
    if (!info) {
        countdown = 0;   // no operation: the chip is free again at the next clock
        return;
    }
    // The short or error cases below overwrite this with altCycles.
    countdown = info->cycles;
    uint8_t error = 0;
    bool writesCarry = false;
    bool carry = false;

    // Reads the top float in place, for commands that leave their operand when they fail: PWR's
    // base, FIXD and FIXS.
    auto topFloat = [this] {
        return ToHost(stack[0], (uint32_t(stack[1]) << 16) | (uint32_t(stack[2]) << 8) | stack[3]);
    };
    // Pops, applies the function and pushes, keeping the conversion's error code.
    auto unary = [&](float (*fn)(float)) { error = PushFloat(fn(PopFloat())); };
    auto dropBytes = [this](int n) {
        for (int i = 0; i < n; ++i)
            Pop();
    };
    // Pushes the copy from its deepest byte up, so the copy keeps the original order; the bottom n
    // bytes fall off.
    auto copyTop = [this](int n) {
        uint8_t bytes[4];
        std::memcpy(bytes, stack, size_t(n));
        for (int i = n - 1; i >= 0; --i)
            Push(bytes[i]);
    };
    // Swaps the top n bytes with the n below them in place; no other byte moves.
    auto exchange = [this](int n) {
        uint8_t bytes[4];
        std::memcpy(bytes, stack, size_t(n));
        std::memmove(stack, stack + n, size_t(n));
        std::memcpy(stack + n, bytes, size_t(n));
    };

    switch (op) {
    case 0x00:   // NOP clears the status; BUSY stays for the command's own time
        // Clears SIGN, ZERO, CARRY and the error code, then returns before the flag update below.
        status &= kBusy;
        return;
    case 0x01: {
        float a = PopFloat();
        // On error the operand is popped and nothing is pushed, so the bytes below come to the
        // top; ASIN, ACOS, LOG, LN and EXP do the same.
        if (a < 0.0f)
            error = kErrNotPositive;
        else
            error = PushFloat(std::sqrt(a));
        break;
    }
    case 0x02:
    case 0x04: {
        float a = PopFloat();
        // Below 2^-12 only the time changes; the result is still the host's sin or tan.
        if (std::fabs(a) < kTinyAngle)
            countdown = info->altCycles;
        error = PushFloat(op == 0x02 ? std::sin(a) : std::tan(a));
        break;
    }
    case 0x03:
        unary([](float a) { return std::cos(a); });
        break;
    case 0x05:
    case 0x06: {
        float a = PopFloat();
        if (a < -1.0f || a > 1.0f)
            error = kErrArgument;
        else
            error = PushFloat(op == 0x05 ? std::asin(a) : std::acos(a));
        break;
    }
    case 0x07:
        unary([](float a) { return std::atan(a); });
        break;
    case 0x08:
    case 0x09: {
        float a = PopFloat();
        // The negated test also catches zero and not-a-number.
        if (!(a > 0.0f)) {
            error = kErrNotPositive;
            countdown = info->altCycles;
        } else {
            error = PushFloat(op == 0x08 ? std::log10(a) : std::log(a));
        }
        break;
    }
    case 0x0A: {
        float a = PopFloat();
        if (std::fabs(a) > 32.0f) {
            error = kErrArgument;
            countdown = info->altCycles;
        } else {
            error = PushFloat(std::exp(a));
        }
        break;
    }
    case 0x0B: {
        // y is popped and x is read in place, so on error x stays on top. e = ln x * y bounds the
        // result at e^32. With x = 10 and y = 20, e is about 46 and fails. With x = 0, e is
        // infinite; with x < 0 it is not-a-number; both fail the negated test.
        float y = PopFloat();
        float x = topFloat();
        float e = std::log(x) * y;
        if (!(std::fabs(e) <= 32.0f)) {
            error = kErrArgument;   // NOS stays
        } else {
            dropBytes(4);
            error = PushFloat(std::pow(x, y));
        }
        break;
    }
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13: {
        float b = PopFloat();
        if (op == 0x13 && b == 0.0f) {
            error = kErrDivideByZero;   // TOS dropped, NOS stays
            countdown = info->altCycles;
            break;
        }
        float a = PopFloat();
        float r = op == 0x10 ? a + b : op == 0x11 ? a - b : op == 0x12 ? a * b : a / b;
        // A host result outside the chip's range comes back from PushFloat as overflow or
        // underflow; for example, 1e18 * 1e2 needs exponent 67.
        error = PushFloat(r);
        break;
    }
    case 0x15:
        // Zero (all four top bytes 0) keeps its sign bit clear, so CHSF of 0 reports ZERO and not
        // SIGN.
        if (stack[0] | stack[1] | stack[2] | stack[3])
            stack[0] ^= 0x80;
        break;
    case 0x17:
    case 0x37:
        copyTop(4);
        break;
    case 0x18:
    case 0x38:
        dropBytes(4);
        break;
    case 0x19:
    case 0x39:
        exchange(4);
        break;
    case 0x1A:
        error = PushFloat(kPi);
        break;
    case 0x1C:
        // Integers above 2^24 in magnitude lose their low bits in the conversion.
        error = PushFloat(float(Pop32()));
        break;
    case 0x1D:
        error = PushFloat(float(Pop16()));
        break;
    case 0x1E: {
        // Read in place so an out-of-range value stays on top; the int32_t conversion truncates
        // toward zero, so -2.5 gives -2.
        float a = topFloat();
        // 2^31 itself does not fit a 32-bit integer.
        if (!(a >= -2147483648.0f && a < 2147483648.0f)) {
            error = kErrOverflow;   // TOS stays
        } else {
            dropBytes(4);
            Push32(int32_t(a));
        }
        break;
    }
    case 0x1F: {
        float a = topFloat();
        if (!(a >= -32768.0f && a <= 32767.0f)) {
            error = kErrOverflow;
        } else {
            dropBytes(4);
            Push16(int16_t(a));
        }
        break;
    }
    case 0x2C:
    case 0x2D: {
        int32_t b = Pop32();
        int32_t a = Pop32();
        int64_t r;
        writesCarry = true;
        if (op == 0x2C) {
            r = int64_t(a) + b;
            // CARRY is the unsigned carry out of bit 31: -1 + 1 is FFFFFFFFh + 1, which carries
            // and gives 0 with no overflow.
            carry = uint64_t(uint32_t(a)) + uint32_t(b) > 0xFFFFFFFFu;
        } else {
            r = int64_t(a) - b;
            // For subtraction CARRY is the unsigned borrow, so 5 - 7 sets it.
            carry = uint32_t(b) > uint32_t(a);
        }
        // Push32 keeps the low 32 bits, so 7FFFFFFFh + 1 reports overflow and leaves 80000000h.
        if (!FitsIn32(r))
            error = kErrOverflow;
        Push32(r);
        break;
    }
    case 0x2E:
    case 0x36: {
        int32_t b = Pop32();
        int32_t a = Pop32();
        // Both DMUL and DMUU give overflow and kMin32 for such an operand, whatever the other one
        // is.
        if (a == kMin32 || b == kMin32) {
            error = kErrOverflow;
            Push32(kMin32);
            break;
        }
        // The product is exact, since both factors are within plus or minus (2^31 - 1).
        int64_t p = int64_t(a) * b;
        if (op == 0x36) {
            // DMUU keeps the high half: 10000h * 30000h = 300000000h gives 3.
            Push32(p >> 32);
        } else {
            if (!FitsIn32(p))
                error = kErrOverflow;
            // DMUL keeps the low half: 10000h * 10000h = 2^32 leaves 0 with overflow.
            Push32(p);
        }
        break;
    }
    case 0x2F: {
        int32_t b = Pop32();
        // Only the divisor is popped, so the dividend stays on top.
        if (b == 0) {
            error = kErrDivideByZero;
            countdown = info->altCycles;
            break;
        }
        int32_t a = Pop32();
        if (a == kMin32 && b == -1) {
            error = kErrOverflow;
            Push32(kMin32);
        } else {
            // Division truncates toward zero, so 7 / -2 gives -3.
            Push32(a / b);
        }
        break;
    }
    case 0x34: {
        int32_t a = Pop32();
        if (a == kMin32)
            error = kErrOverflow;
        // -(-2^31) in 64 bits is 2^31, which Push32 truncates back to 80000000h.
        Push32(-int64_t(a));
        break;
    }
    case 0x6C:
    case 0x6D: {
        int16_t b = Pop16();
        int16_t a = Pop16();
        int32_t r;
        writesCarry = true;
        if (op == 0x6C) {
            r = int32_t(a) + b;
            carry = uint32_t(uint16_t(a)) + uint16_t(b) > 0xFFFFu;
        } else {
            r = int32_t(a) - b;
            carry = uint16_t(b) > uint16_t(a);
        }
        if (!FitsIn16(r))
            error = kErrOverflow;
        Push16(r);
        break;
    }
    case 0x6E:
    case 0x76: {
        int16_t b = Pop16();
        int16_t a = Pop16();
        if (a == kMin16 || b == kMin16) {
            error = kErrOverflow;
            Push16(kMin16);
            break;
        }
        int32_t p = int32_t(a) * b;
        // SMUU keeps bits 31-16 of the product, so 4000h * 4 = 10000h gives 1. SMUL keeps the low
        // 16 bits, so 300 * 300 = 15F90h leaves 5F90h with overflow.
        if (op == 0x76) {
            Push16(p >> 16);
        } else {
            if (!FitsIn16(p))
                error = kErrOverflow;
            Push16(p);
        }
        break;
    }
    case 0x6F: {
        int16_t b = Pop16();
        if (b == 0) {
            error = kErrDivideByZero;
            countdown = info->altCycles;
            break;
        }
        int16_t a = Pop16();
        if (a == kMin16 && b == -1) {
            error = kErrOverflow;
            Push16(kMin16);
        } else {
            Push16(a / b);
        }
        break;
    }
    case 0x74: {
        int16_t a = Pop16();
        if (a == kMin16)
            error = kErrOverflow;
        Push16(-int32_t(a));
        break;
    }
    case 0x77:
        copyTop(2);
        break;
    case 0x78:
        dropBytes(2);
        break;
    case 0x79:
        exchange(2);
        break;
    default:
        break;
    }

    // SIGN and ZERO look at the top four bytes whatever the operand size; CARRY is written by
    // the fixed-point additions and subtractions only; an error code stays until NOP or reset.
    status &= uint8_t(~(kSign | kZero));
    // A 16-bit result shares the four checked bytes with whatever lies beneath it, so ZERO after a
    // 16-bit command also needs the two bytes below to be zero.
    if (stack[0] & 0x80)
        status |= kSign;
    if (!(stack[0] | stack[1] | stack[2] | stack[3]))
        status |= kZero;
    if (writesCarry)
        status = carry ? uint8_t(status | kCarry) : uint8_t(status & ~kCarry);
    // A zero error leaves an earlier code in place.
    if (error)
        status = uint8_t((status & ~kErrorMask) | error);
}
