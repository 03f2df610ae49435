/*
 * Holds the 8231A command codes with their names and cycle counts, and looks one up by code. The
 * chip's Execute passes the command with bit 7 masked off, uses cycles as its countdown, and
 * switches to altCycles in the short or error cases. A code that is not in the table gives
 * nullptr, which Execute treats as a no-op.
 */
#include "ApuCommandTable.h"

namespace {
// altCycles: SIN and TAN for an argument below 2^-12 in magnitude; LOG, LN, EXP, FDIV, DDIV and
// SDIV when they report an error.
constexpr ApuCommandInfo kCommands[] = {
    {0x00, "NOP", 4, 0},
    {0x01, "SQRT", 826, 0},
    {0x02, "SIN", 4302, 30},
    {0x03, "COS", 4389, 0},
    {0x04, "TAN", 5390, 30},
    {0x05, "ASIN", 7084, 0},
    {0x06, "ACOS", 7294, 0},
    {0x07, "ATAN", 5764, 0},
    {0x08, "LOG", 5803, 20},
    {0x09, "LN", 5627, 20},
    {0x0A, "EXP", 4336, 34},
    {0x0B, "PWR", 10161, 0},
    {0x10, "FADD", 211, 0},
    {0x11, "FSUB", 220, 0},
    {0x12, "FMUL", 157, 0},
    {0x13, "FDIV", 169, 22},
    {0x15, "CHSF", 18, 0},
    {0x17, "PTOF", 20, 0},
    {0x18, "POPF", 12, 0},
    {0x19, "XCHF", 26, 0},
    {0x1A, "PUPI", 16, 0},
    {0x1C, "FLTD", 199, 0},
    {0x1D, "FLTS", 109, 0},
    {0x1E, "FIXD", 213, 0},
    {0x1F, "FIXS", 152, 0},
    {0x2C, "DADD", 21, 0},
    {0x2D, "DSUB", 39, 0},
    {0x2E, "DMUL", 202, 0},
    {0x2F, "DDIV", 203, 18},
    {0x34, "CHSD", 27, 0},
    {0x36, "DMUU", 200, 0},
    {0x37, "PTOD", 20, 0},
    {0x38, "POPD", 12, 0},
    {0x39, "XCHD", 26, 0},
    {0x6C, "SADD", 17, 0},
    {0x6D, "SSUB", 31, 0},
    {0x6E, "SMUL", 89, 0},
    {0x6F, "SDIV", 89, 14},
    {0x74, "CHSS", 23, 0},
    {0x76, "SMUU", 89, 0},
    {0x77, "PTOS", 16, 0},
    {0x78, "POPS", 10, 0},
    {0x79, "XCHS", 18, 0},
};
}  // namespace

const ApuCommandInfo* FindApuCommand(uint8_t code)
{
    // A linear scan over codes that each appear once, so the first match is the only one. Every
    // code in the table is below 80h, so a code with bit 7 still set finds nothing.
    for (const ApuCommandInfo& info : kCommands)
        if (info.code == code)
            return &info;
    return nullptr;
}
