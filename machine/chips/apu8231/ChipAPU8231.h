#pragma once
// Intel 8231A arithmetic processing unit (the Am9511A command set): a 16-byte operand stack,
// a status register, and commands for 32-bit floating point, 16- and 32-bit fixed point and the
// transcendental functions. Each command takes a fixed number of processor clock cycles during
// which the chip is busy; accesses made meanwhile are queued (one data byte, one command).
// Register 1 is data, register 0 command (write) and status (read).
//
// Stack formats, least significant byte pushed first:
//   16-bit and 32-bit fixed point: two's complement.
//   floating point: top byte sign (bit 7) and a 7-bit two's complement exponent, then a 24-bit
//   mantissa with bit 23 set in every non-zero number; value = mantissa x 2^(exponent - 24).
// Arithmetic runs in the host's single precision and 32- or 64-bit integers.

#include <algorithm>
#include <cstdint>

#include "BoundCallback.h"

using ApuPinCallback = BoundCallback<void(bool level)>;

class ChipAPU8231 {
public:
    // Status bits and error codes (the error code sits in bits 4-1 as shown)
    static constexpr uint8_t kBusy = 0x80, kSign = 0x40, kZero = 0x20, kErrorMask = 0x1E, kCarry = 0x01;
    static constexpr uint8_t kErrOverflow = 0x02, kErrUnderflow = 0x04, kErrNotPositive = 0x08,
                             kErrDivideByZero = 0x10, kErrArgument = 0x18;
    static constexpr int kStackSize = 16;

    ChipAPU8231();
    virtual ~ChipAPU8231() = default;
    ChipAPU8231(const ChipAPU8231&) = delete;
    ChipAPU8231& operator=(const ChipAPU8231&) = delete;

    // Status 0, idle, queue empty, PAUSE and END high, SVREQ low; the stack keeps its bytes.
    void Reset();

    // CPU side
    void Write(int reg, uint8_t value);
    uint8_t Read(int reg);              // a data read pops; PAUSE stays low while busy
    uint8_t Peek(int reg) const;

    // Peripheral side
    void Clock(int cycles);             // counts down a running command in processor cycles
    // Cycles that may pass before the running command ends (kQuietNothingDue while idle).
    int QuietCycles() const { return busy ? std::max(countdown - 1, 0) : kQuietNothingDue; }
    void SetEack(bool level);           // a falling edge drives END high
    void SetSvack(bool level);          // a falling edge drives SVREQ low
    bool Pause() const { return pause; }
    bool End() const { return end; }    // active low
    bool Svreq() const { return svreq; }
    bool Busy() const { return busy; }
    // Each setter returns the callback it replaces; a callback runs when its pin changes.
    ApuPinCallback SetPauseCallback(ApuPinCallback cb);
    ApuPinCallback SetEndCallback(ApuPinCallback cb);
    ApuPinCallback SetSvreqCallback(ApuPinCallback cb);

    // Views for the state window and tests
    uint8_t StatusRegister() const { return status; }
    uint8_t StackByte(int index) const { return stack[index & (kStackSize - 1)]; }
    int Countdown() const { return countdown; }

    // Floating-point conversions between the chip's format (top byte, 24-bit mantissa) and the
    // host's single precision; FromHost gives the overflow or underflow error code or 0.
    static float ToHost(uint8_t top, uint32_t mantissa);
    static uint8_t FromHost(float value, uint8_t* top, uint32_t* mantissa);

private:
    void StartCommand(uint8_t value);
    void Execute();
    void Complete();
    void SetPause(bool level);
    void SetEnd(bool level);
    void SetSvreq(bool level);

    void Push(uint8_t value);
    uint8_t Pop();
    void Push16(int32_t value);
    int16_t Pop16();
    void Push32(int64_t value);
    int32_t Pop32();
    float PopFloat();
    uint8_t PushFloat(float value);   // the conversion's error code

    uint8_t stack[kStackSize] = {};
    uint8_t status = 0;
    uint8_t command = 0;
    bool busy = false;
    int32_t countdown = -1;
    uint8_t queuedCommand = 0, queuedData = 0;
    bool hasQueuedCommand = false, hasQueuedData = false;
    bool pause = true, end = true, svreq = false;
    bool eack = false, svack = false;
    ApuPinCallback pauseCallback, endCallback, svreqCallback;
};
