/*
 * Tests the 8231 model through its public interface. Operands are written byte by byte through
 * register 1, as a program would, and commands are started through register 0 and clocked one
 * cycle at a time; then status and result are read back. A parameter table checks result, status
 * and cycle count per command, and a second table checks the float conversions. Single tests cover
 * stack rotation, the stack commands, queueing while busy, the lasting error code, unknown codes
 * and the pins.
 */
#include "ChipAPU8231.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// F is chip floating point, S is 16-bit and D is 32-bit fixed point; None means no operand, or a
// result that is not checked.
enum class Kind { None, F, S, D };

// The value is a double so it holds fractions and every 32-bit integer, -2^31 included, exactly.
struct Val {
    Kind kind;
    double v;
};

Val F(double v) { return {Kind::F, v}; }
Val S(double v) { return {Kind::S, v}; }
Val D(double v) { return {Kind::D, v}; }
const Val kNone{Kind::None, 0};

// Writes the bytes low first through register 1, the path a program's data takes; on an idle chip
// each write pushes at once. FromHost's error code is not checked.
void PushValue(ChipAPU8231& apu, Val value)
{
    switch (value.kind) {
    case Kind::F: {
        uint8_t top;
        uint32_t mantissa;
        ChipAPU8231::FromHost(float(value.v), &top, &mantissa);
        apu.Write(1, uint8_t(mantissa));
        apu.Write(1, uint8_t(mantissa >> 8));
        apu.Write(1, uint8_t(mantissa >> 16));
        apu.Write(1, top);
        break;
    }
    case Kind::S: {
        // Converting through int32_t to uint16_t keeps the two's complement low 16 bits, so -300
        // becomes FED4h.
        uint16_t u = uint16_t(int32_t(value.v));
        apu.Write(1, uint8_t(u));
        apu.Write(1, uint8_t(u >> 8));
        break;
    }
    case Kind::D: {
        // Converting through int64_t keeps both -2^31 and 7FFFFFFFh in range.
        uint32_t u = uint32_t(int64_t(value.v));
        for (int shift = 0; shift < 32; shift += 8)
            apu.Write(1, uint8_t(u >> shift));
        break;
    }
    case Kind::None:
        break;
    }
}

// Reads the top byte first, since the chip pushed it last.
float PopFloat(ChipAPU8231& apu)
{
    uint8_t top = apu.Read(1);
    uint32_t mantissa = uint32_t(apu.Read(1)) << 16;
    mantissa |= uint32_t(apu.Read(1)) << 8;
    mantissa |= apu.Read(1);
    return ChipAPU8231::ToHost(top, mantissa);
}

// Reads the most significant byte first and sign-extends by width, so the two bytes FFh FEh give
// -2.
int64_t PopInt(ChipAPU8231& apu, int bytes)
{
    uint32_t u = 0;
    for (int i = 0; i < bytes; ++i)
        u = (u << 8) | apu.Read(1);
    return bytes == 2 ? int64_t(int16_t(uint16_t(u))) : int64_t(int32_t(u));
}

// Starts a command and clocks the chip one cycle at a time until it is free; the cycles taken.
int RunCommand(ChipAPU8231& apu, uint8_t command)
{
    apu.Write(0, command);
    int cycles = 0;
    while (apu.Busy() && cycles < 100000) {
        apu.Clock(1);
        ++cycles;
    }
    return cycles;
}

// Within one unit in the last place of single precision.
::testing::AssertionResult NearFloat(float got, double want)
{
    // The bound of 1.2e-7 times the expected magnitude is about 2^-23. Exact equality covers an
    // expected zero, where that bound is 0.
    float w = float(want);
    if (got == w || std::fabs(double(got) - double(w)) <= std::fabs(double(w)) * 1.2e-7)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is not " << w;
}

struct CommandCase {
    const char* name;
    uint8_t command;
    std::vector<Val> operands;   // NOS first, TOS last
    Val result;
    // The expected status after the command, read through Read(0).
    uint8_t status;
    // The cycles RunCommand should count, which are altCycles where the case takes the short or
    // error path.
    int cycles;
};

class ApuCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ApuCommand, ResultStatusAndTime)
{
    const CommandCase& tc = GetParam();
    // A fresh chip has an all-zero stack, so whatever lies below the operands reads as zero.
    ChipAPU8231 apu;
    for (const Val& v : tc.operands)
        PushValue(apu, v);
    EXPECT_EQ(RunCommand(apu, tc.command), tc.cycles);
    // The status read pulses PAUSE but leaves the stack as it was for the result pops.
    EXPECT_EQ(apu.Read(0), tc.status);
    // None skips the result check, for cases that push nothing.
    switch (tc.result.kind) {
    case Kind::F:
        EXPECT_TRUE(NearFloat(PopFloat(apu), tc.result.v));
        break;
    case Kind::S:
        EXPECT_EQ(PopInt(apu, 2), int64_t(tc.result.v));
        break;
    case Kind::D:
        EXPECT_EQ(PopInt(apu, 4), int64_t(tc.result.v));
        break;
    case Kind::None:
        break;
    }
}

constexpr double kE = 2.718281828459045;
constexpr double kPi = 3.141592653589793;
// Local copies of the chip's status bits; kNeg has the value of kErrNotPositive.
constexpr uint8_t kSignS = 0x40, kZeroS = 0x20, kCy = 0x01;
constexpr uint8_t kOvf = 0x02, kNeg = 0x08, kDiv0 = 0x10, kArg = 0x18;

// In PwrTooLarge, ln 10 * 20 is about 46, above 32, so 10 stays with kArg. FmulUnderflow's 1e-20
// needs exponent -66, below -64, so zero is pushed. DmulPositiveBeyond31Bits makes 2^31, left as
// 80000000h with SIGN. Errors that push nothing show ZERO because the fresh stack's zeros come to
// the top. The last argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P(Table, ApuCommand, ::testing::Values(
    CommandCase{"Sqrt", 0x01, {F(6.25)}, F(2.5), 0, 826},
    CommandCase{"SqrtNegative", 0x01, {F(-4)}, kNone, kNeg | kZeroS, 826},
    CommandCase{"Sin", 0x02, {F(0.5)}, F(std::sin(0.5)), 0, 4302},
    CommandCase{"SinTiny", 0x02, {F(1e-4)}, F(1e-4), 0, 30},
    CommandCase{"Cos", 0x03, {F(0)}, F(1), 0, 4389},
    CommandCase{"Tan", 0x04, {F(-0.5)}, F(std::tan(-0.5)), kSignS, 5390},
    CommandCase{"TanTiny", 0x04, {F(-1e-4)}, F(-1e-4), kSignS, 30},
    CommandCase{"Asin", 0x05, {F(0.5)}, F(std::asin(0.5)), 0, 7084},
    CommandCase{"AsinOutside", 0x05, {F(1.5)}, kNone, kArg | kZeroS, 7084},
    CommandCase{"Acos", 0x06, {F(-0.5)}, F(std::acos(-0.5)), 0, 7294},
    CommandCase{"AcosOutside", 0x06, {F(-1.25)}, kNone, kArg | kZeroS, 7294},
    CommandCase{"Atan", 0x07, {F(1)}, F(kPi / 4), 0, 5764},
    CommandCase{"Log", 0x08, {F(1000)}, F(3), 0, 5803},
    CommandCase{"LogZero", 0x08, {F(0)}, kNone, kNeg | kZeroS, 20},
    CommandCase{"Ln", 0x09, {F(kE)}, F(1), 0, 5627},
    CommandCase{"LnNegative", 0x09, {F(-1)}, kNone, kNeg | kZeroS, 20},
    CommandCase{"Exp", 0x0A, {F(-1)}, F(1 / kE), 0, 4336},
    CommandCase{"ExpTooLarge", 0x0A, {F(33)}, kNone, kArg | kZeroS, 34},
    CommandCase{"Pwr", 0x0B, {F(2), F(10)}, F(1024), 0, 10161},
    CommandCase{"PwrTooLarge", 0x0B, {F(10), F(20)}, F(10), kArg, 10161},
    CommandCase{"PwrOfZero", 0x0B, {F(0), F(2)}, F(0), kArg | kZeroS, 10161},
    CommandCase{"Fadd", 0x10, {F(1.5), F(2.25)}, F(3.75), 0, 211},
    CommandCase{"Fsub", 0x11, {F(1), F(3)}, F(-2), kSignS, 220},
    CommandCase{"FsubToZero", 0x11, {F(3), F(3)}, F(0), kZeroS, 220},
    CommandCase{"Fmul", 0x12, {F(3), F(-2)}, F(-6), kSignS, 157},
    CommandCase{"FmulOverflow", 0x12, {F(1e18), F(1e2)}, kNone, kOvf, 157},
    CommandCase{"FmulUnderflow", 0x12, {F(1e-18), F(1e-2)}, F(0), 0x04 | kZeroS, 157},
    CommandCase{"Fdiv", 0x13, {F(1), F(4)}, F(0.25), 0, 169},
    CommandCase{"FdivByZero", 0x13, {F(1), F(0)}, F(1), kDiv0, 22},
    CommandCase{"FdivWithServiceRequest", 0x93, {F(9), F(3)}, F(3), 0, 169},
    CommandCase{"Chsf", 0x15, {F(2.5)}, F(-2.5), kSignS, 18},
    CommandCase{"ChsfOfZero", 0x15, {F(0)}, F(0), kZeroS, 18},
    CommandCase{"Pupi", 0x1A, {}, F(kPi), 0, 16},
    CommandCase{"Fltd", 0x1C, {D(100000)}, F(100000), 0, 199},
    CommandCase{"FltdNegative", 0x1C, {D(-7)}, F(-7), kSignS, 199},
    CommandCase{"Flts", 0x1D, {S(-300)}, F(-300), kSignS, 109},
    CommandCase{"Fixd", 0x1E, {F(123456.9)}, D(123456), 0, 213},
    CommandCase{"FixdTruncatesTowardZero", 0x1E, {F(-2.5)}, D(-2), kSignS, 213},
    CommandCase{"FixdMostNegative", 0x1E, {F(-2147483648.0)}, D(-2147483648.0), kSignS, 213},
    CommandCase{"Fixd2Pow31", 0x1E, {F(2147483648.0)}, F(2147483648.0), kOvf, 213},
    CommandCase{"FixdTooSmall", 0x1E, {F(-3e9)}, F(-3e9), kOvf | kSignS, 213},
    CommandCase{"Fixs", 0x1F, {F(-12.7)}, S(-12), kSignS, 152},
    CommandCase{"FixsTooLarge", 0x1F, {F(40000)}, F(40000), kOvf, 152},
    CommandCase{"Dadd", 0x2C, {D(1), D(2)}, D(3), 0, 21},
    CommandCase{"DaddOverflow", 0x2C, {D(0x7FFFFFFF), D(1)}, D(-2147483648.0), kOvf | kSignS, 21},
    CommandCase{"DaddCarry", 0x2C, {D(-1), D(1)}, D(0), kZeroS | kCy, 21},
    CommandCase{"Dsub", 0x2D, {D(5), D(7)}, D(-2), kSignS | kCy, 39},
    CommandCase{"DsubOverflow", 0x2D, {D(-2147483648.0), D(1)}, D(0x7FFFFFFF), kOvf, 39},
    CommandCase{"DmulNegative", 0x2E, {D(1000), D(-3000)}, D(-3000000), kSignS, 202},
    CommandCase{"DmulOverflow", 0x2E, {D(0x10000), D(0x10000)}, D(0), kOvf | kZeroS, 202},
    CommandCase{"DmulPositiveBeyond31Bits", 0x2E, {D(0x10000), D(0x8000)}, D(-2147483648.0), kOvf | kSignS, 202},
    CommandCase{"DmulMostNegative", 0x2E, {D(-2147483648.0), D(1)}, D(-2147483648.0), kOvf | kSignS, 202},
    CommandCase{"Dmuu", 0x36, {D(0x10000), D(0x30000)}, D(3), 0, 200},
    CommandCase{"DmuuNegative", 0x36, {D(-1), D(1)}, D(-1), kSignS, 200},
    CommandCase{"Ddiv", 0x2F, {D(7), D(-2)}, D(-3), kSignS, 203},
    CommandCase{"DdivByZero", 0x2F, {D(7), D(0)}, D(7), kDiv0, 18},
    CommandCase{"DdivMostNegativeByMinusOne", 0x2F, {D(-2147483648.0), D(-1)}, D(-2147483648.0), kOvf | kSignS, 203},
    CommandCase{"Chsd", 0x34, {D(5)}, D(-5), kSignS, 27},
    CommandCase{"ChsdMostNegative", 0x34, {D(-2147483648.0)}, D(-2147483648.0), kOvf | kSignS, 27},
    CommandCase{"Sadd", 0x6C, {S(300), S(-100)}, S(200), kCy, 17},
    CommandCase{"SaddOverflow", 0x6C, {S(0x7FFF), S(1)}, S(-32768), kOvf | kSignS, 17},
    CommandCase{"SaddCarryToZero", 0x6C, {S(-1), S(1)}, S(0), kZeroS | kCy, 17},
    CommandCase{"Ssub", 0x6D, {S(3), S(5)}, S(-2), kSignS | kCy, 31},
    CommandCase{"SsubEqual", 0x6D, {S(5), S(5)}, S(0), kZeroS, 31},
    CommandCase{"SsubOverflow", 0x6D, {S(-32768), S(1)}, S(32767), kOvf, 31},
    CommandCase{"Smul", 0x6E, {S(100), S(-300)}, S(-30000), kSignS, 89},
    CommandCase{"SmulOverflow", 0x6E, {S(300), S(300)}, S(0x5F90), kOvf, 89},
    CommandCase{"SmulMostNegative", 0x6E, {S(-32768), S(2)}, S(-32768), kOvf | kSignS, 89},
    CommandCase{"Smuu", 0x76, {S(0x4000), S(4)}, S(1), 0, 89},
    CommandCase{"Sdiv", 0x6F, {S(-7), S(2)}, S(-3), kSignS, 89},
    CommandCase{"SdivByZero", 0x6F, {S(1), S(0)}, S(1), kDiv0, 14},
    CommandCase{"SdivMostNegativeByMinusOne", 0x6F, {S(-32768), S(-1)}, S(-32768), kOvf | kSignS, 89},
    CommandCase{"Chss", 0x74, {S(-5)}, S(5), 0, 23},
    CommandCase{"ChssMostNegative", 0x74, {S(-32768)}, S(-32768), kOvf | kSignS, 23}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

struct FormatCase {
    float value;
    uint8_t top;
    uint32_t mantissa;
    uint8_t error;
};

class ApuFormat : public ::testing::TestWithParam<FormatCase> {};

// The outputs start as EEh bytes, so each case shows that FromHost writes both of them, even for
// zero and for errors.
TEST_P(ApuFormat, ConvertsHostSinglePrecision)
{
    const FormatCase& tc = GetParam();
    uint8_t top = 0xEE;
    uint32_t mantissa = 0xEEEEEE;
    EXPECT_EQ(ChipAPU8231::FromHost(tc.value, &top, &mantissa), tc.error);
    EXPECT_EQ(top, tc.top);
    EXPECT_EQ(mantissa, tc.mantissa);
    // Only error-free values round-trip; saturated or zeroed outputs do not equal the input.
    if (tc.error == 0) {
        EXPECT_EQ(ChipAPU8231::ToHost(top, mantissa), tc.value);
    }
}

// 0.5 is 0.5 x 2^0 (top 00h) and 1.0 is 0.5 x 2^1 (01h). -3.0 is 0.75 x 2^2, so its top byte is
// 82h and its mantissa C00000h. 2^-65 = 0.5 x 2^-64 takes the lowest exponent, 40h, while 2^63
// would need exponent 64.
INSTANTIATE_TEST_SUITE_P(Table, ApuFormat, ::testing::Values(
    FormatCase{1.0f, 0x01, 0x800000, 0},
    FormatCase{0.5f, 0x00, 0x800000, 0},
    FormatCase{-3.0f, 0x82, 0xC00000, 0},
    FormatCase{0.25f, 0x7F, 0x800000, 0},
    FormatCase{0.0f, 0x00, 0x000000, 0},
    FormatCase{-0.0f, 0x00, 0x000000, 0},
    FormatCase{0x1p62f, 0x3F, 0x800000, 0},
    FormatCase{0x1p-65f, 0x40, 0x800000, 0},
    FormatCase{0x1p63f, 0x3F, 0xFFFFFF, 0x02},
    FormatCase{-0x1p70f, 0xBF, 0xFFFFFF, 0x02},
    FormatCase{0x1p-66f, 0x00, 0x000000, 0x04}));

// Seventeen bytes go into sixteen places, so byte 1 is lost.
TEST(Apu8231, StackRotatesOnPushAndPop)
{
    ChipAPU8231 apu;
    for (int i = 1; i <= 17; ++i)
        apu.Write(1, uint8_t(i));
    // Byte 1 fell off the bottom; the pops come back in reverse order and wrap around.
    std::vector<int> popped;
    for (int i = 0; i < 17; ++i)
        popped.push_back(apu.Read(1));
    // Sixteen pops rotate the stack back to where it was, so the seventeenth pop returns 17 again.
    std::vector<int> want{17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 17};
    EXPECT_EQ(popped, want);
}

TEST(Apu8231, StackCommandsCopyDropAndExchange)
{
    ChipAPU8231 apu;
    for (int b : {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88})
        apu.Write(1, uint8_t(b));
    // From the top the stack is 88h 77h 66h 55h 44h 33h 22h 11h. XCHS makes it 66h 55h 88h 77h and
    // so on, and XCHD then puts 44h 33h 22h 11h above 66h 55h 88h 77h.
    EXPECT_EQ(RunCommand(apu, 0x79), 18);   // XCHS
    EXPECT_EQ(apu.Peek(1), 0x66);
    EXPECT_EQ(RunCommand(apu, 0x39), 26);   // XCHD
    // PTOS duplicates 44h 33h. The six reads below rotate those bytes to the bottom and leave 66h
    // 55h 88h 77h on top.
    EXPECT_EQ(RunCommand(apu, 0x77), 16);   // PTOS
    std::vector<int> top;
    for (int i = 0; i < 6; ++i)
        top.push_back(apu.Read(1));
    EXPECT_EQ(top, (std::vector<int>{0x44, 0x33, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(RunCommand(apu, 0x17), 20);   // PTOF of 66h 55h 88h 77h
    EXPECT_EQ(RunCommand(apu, 0x78), 10);   // POPS
    EXPECT_EQ(apu.Read(1), 0x88);
    EXPECT_EQ(RunCommand(apu, 0x18), 12);   // POPF: 77h 66h 55h 88h
    EXPECT_EQ(apu.Read(1), 0x77);
}

TEST(Apu8231, AccessesWhileBusyAreQueued)
{
    ChipAPU8231 apu;
    // The stack holds 1, 2 and 3 with 3 on top; FADD leaves 5 above 1.
    PushValue(apu, F(1));
    PushValue(apu, F(2));
    PushValue(apu, F(3));
    apu.Write(0, 0x10);              // FADD: 2 + 3
    EXPECT_TRUE(apu.Busy());
    EXPECT_EQ(apu.Read(0) & ChipAPU8231::kBusy, ChipAPU8231::kBusy);
    EXPECT_EQ(apu.Read(1), 0xFF);    // no pop while busy
    EXPECT_FALSE(apu.Pause());
    // A data byte and a command wait; the byte is pushed first, then the command runs.
    apu.Write(1, 0x99);
    apu.Write(1, 0x42);                // replaces the first queued byte
    apu.Write(0, 0x12);
    apu.Write(0, 0x78);                // POPS replaces FMUL in the queue
    // FADD takes 211 cycles: after 210 the countdown is 1, and the next cycle completes it, pushes
    // 42h and starts POPS.
    apu.Clock(210);
    EXPECT_TRUE(apu.Busy());
    apu.Clock(1);
    EXPECT_TRUE(apu.Busy());           // POPS started at once
    EXPECT_TRUE(apu.Pause());
    apu.Clock(10);
    EXPECT_FALSE(apu.Busy());
    // POPS dropped the one queued byte and the top byte of 5.0 (03h A0h 00h 00h).
    EXPECT_EQ(apu.Read(1), 0xA0);
}

TEST(Apu8231, ErrorCodeStaysUntilNop)
{
    ChipAPU8231 apu;
    PushValue(apu, F(2));
    PushValue(apu, F(0));
    // FDIV by zero drops the 0 and leaves 2 with the divide-by-zero code. The FADD of 2 + 1 that
    // follows sets no error, so code 10h survives until NOP.
    RunCommand(apu, 0x13);
    PushValue(apu, F(1));
    RunCommand(apu, 0x10);
    EXPECT_EQ(apu.Read(0), 0x10);
    EXPECT_TRUE(NearFloat(PopFloat(apu), 3));
    EXPECT_EQ(RunCommand(apu, 0x00), 4);
    EXPECT_EQ(apu.Read(0), 0x00);
}

TEST(Apu8231, UnknownCommandFreesChipAtNextClock)
{
    ChipAPU8231 apu;
    PushValue(apu, S(-1));
    // CHSS of -1 sets a known status, which 14h, a code missing from the command table, must leave
    // unchanged.
    RunCommand(apu, 0x74);
    uint8_t status = apu.Read(0);
    EXPECT_EQ(RunCommand(apu, 0x14), 1);
    EXPECT_EQ(apu.Read(0), status);
}

// Appends each level change in order, so the string shows the sequence of pin edges.
struct PinLog {
    std::string log;
    void OnPause(bool level) { log += level ? "P1 " : "P0 "; }
    void OnEnd(bool level) { log += level ? "E1 " : "E0 "; }
    void OnSvreq(bool level) { log += level ? "S1 " : "S0 "; }
};

TEST(Apu8231, PinsSignalPauseEndAndServiceRequest)
{
    ChipAPU8231 apu;
    PinLog log;
    apu.SetPauseCallback(MakeCallback<&PinLog::OnPause>(&log));
    apu.SetEndCallback(MakeCallback<&PinLog::OnEnd>(&log));
    apu.SetSvreqCallback(MakeCallback<&PinLog::OnSvreq>(&log));
    // An idle data write pulses PAUSE.
    apu.Write(1, 0x01);
    EXPECT_EQ(log.log, "P0 P1 ");
    log.log.clear();
    // PAUSE pulses at the write. After 16 cycles END falls, and SVREQ rises because bit 7 is set.
    apu.Write(0, 0x9A);   // PUPI with service request
    apu.Clock(16);
    EXPECT_EQ(log.log, "P0 P1 E0 S1 ");
    EXPECT_FALSE(apu.End());
    EXPECT_TRUE(apu.Svreq());
    log.log.clear();
    // Rising edges do nothing; only the falling edges release END and SVREQ.
    apu.SetEack(true);
    apu.SetSvack(true);
    EXPECT_EQ(log.log, "");
    apu.SetEack(false);
    apu.SetSvack(false);
    EXPECT_EQ(log.log, "E1 S0 ");
    log.log.clear();
    apu.Read(0);
    EXPECT_EQ(log.log, "P0 P1 ");
    // The pins are already at their reset levels, so Reset runs no callback.
    apu.Reset();
    EXPECT_EQ(apu.Read(0), 0);
    EXPECT_EQ(apu.Countdown(), -1);
}

}  // namespace
