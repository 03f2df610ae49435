/*
 * Turns the machine's memory, registers and counters into the debugger's text lines. Every number
 * passes through one helper that maps the word or byte, padding and decimal choices onto
 * FormatNumber styles. The listing and dump builders read through ChipMemory and move the caller's
 * address past what they showed, and uint16_t casts make them wrap at 64 KB. The two walks step by
 * InstructionLengths so that a listing can scroll by whole instructions. Register and flag texts
 * index small tables by the numbers the header gives.
 */
#include "debugger_text.h"

#include <cctype>
#include <cstdio>

#include "ChipCpu8080.h"
#include "ChipMemory.h"
#include "common/number_text.h"

// Both tables are indexed by the same source number, 0 to 8, and are kept in the same order.
const char* const kListSourceNames[9] = {"MEM1", "MEM2", "MEM3", "AF", "BC", "DE", "HL", "PC", "SP"};
const char* const kListSourceKeys[9] = {"mem1", "mem2", "mem3", "af", "bc", "de", "hl", "pc", "sp"};

namespace {

// Hex output always carries the "#" prefix and decimal output none, so padded decimal is bare
// digits ("06699", "062").
std::string Number(int value, bool word, bool pad, bool decimal)
{
    NumberStyle style = word ? NumberStyle::Word : NumberStyle::Byte;
    if (pad)
        style = style | NumberStyle::ZeroPad;
    if (!decimal)
        style = style | NumberStyle::Hex | NumberStyle::HashPrefix;
    return FormatNumber(value, style);
}

std::string HexByte(int value) { return FormatNumber(value, NumberStyle::Byte | NumberStyle::Hex); }

// Only 20h to 7Eh show as themselves, so 00h, 7Fh and FFh all show as '.'.
char Printable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? char(byte) : '.'; }

}  // namespace

bool ReplaceFirst(std::string& text, std::string_view find, std::string_view replacement)
{
    const size_t at = text.find(find);
    if (at == std::string::npos)
        return false;
    text.replace(at, find.size(), replacement);
    return true;
}

std::string PaddedWord(int value, bool decimal) { return Number(value, true, true, decimal); }
std::string PaddedByte(int value, bool decimal) { return Number(value, false, true, decimal); }
std::string PlainWord(int value, bool decimal) { return Number(value, true, false, decimal); }
std::string PlainByte(int value, bool decimal) { return Number(value, false, false, decimal); }

std::string InstructionText(ChipMemory& memory, uint16_t address, const TextOptions& options)
{
    const uint8_t opcode = memory.ReadByte(address);
    // The operand is read for every opcode, and the cast means an instruction at FFFFh takes its
    // operand from 0000h and 0001h.
    const uint16_t operand = memory.ReadWord(uint16_t(address + 1));
    std::string text = ChipCpu8080::Mnemonic(opcode, options.zilog);
    // The case change comes before the placeholders are filled, so the filled numbers keep their
    // own case; in Zilog mode "@" takes opcode & 38h, the restart address (FFh gives "rst #38").
    if (options.upperCase)
        for (char& c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    // One placeholder at most; the first found, in this order, is filled.
    if (!(options.zilog && ReplaceFirst(text, "@", PlainByte(opcode & 0x38, options.decimal))) &&
        !ReplaceFirst(text, "%", PlainByte(operand & 0xFF, options.decimal)) &&
        !ReplaceFirst(text, "*", PlainWord(operand, options.decimal)))
        ReplaceFirst(text, "&", PlainWord(operand, options.decimal));
    return text;
}

std::string FormatListLine(ChipMemory& memory, uint16_t& address, const TextOptions& options)
{
    const uint8_t opcode = memory.ReadByte(address);
    const uint16_t operand = memory.ReadWord(uint16_t(address + 1));
    // The length is 1 to 3, and two spaces stand in for each absent operand byte so the mnemonic
    // column stays aligned.
    const int length = InstructionLengths[opcode];
    std::string line = " " + PaddedWord(address, options.decimal) + " " + HexByte(opcode);
    line += length >= 2 ? HexByte(operand & 0xFF) : "  ";
    line += length == 3 ? HexByte(operand >> 8) : "  ";
    line += "  ";
    line += InstructionText(memory, address, options);
    // The address wraps: a three-byte instruction at FFFFh leaves it at 0002h.
    address = uint16_t(address + length);
    return line;
}

std::string FormatDumpLine(ChipMemory& memory, uint16_t& address, int listType, bool decimal)
{
    // Text lines show 32 characters and no byte column; dump lines show 8 bytes together with
    // their characters.
    const int count = listType == kListAscii ? 32 : 8;
    std::string line = " " + PaddedWord(address, decimal) + "  ";
    std::string chars;
    for (int i = 0; i < count; ++i) {
        const uint8_t byte = memory.ReadByte(uint16_t(address + i));
        if (listType != kListAscii)
            line += PaddedByte(byte, decimal) + " ";
        chars += Printable(byte);
    }
    line += " " + chars;
    address = uint16_t(address + count);
    return line;
}

uint16_t NextInstructionAddress(ChipMemory& memory, uint16_t address, int n)
{
    for (int i = 0; i < n; ++i)
        address = uint16_t(address + InstructionLengths[memory.ReadByte(address)]);
    return address;
}

uint16_t PrevInstructionAddress(ChipMemory& memory, uint16_t address, int n)
{
    // Counted as plain integers, so a start below 0 walks up through the wrap.
    for (int start = address - 3 * n; start < address; ++start) {
        int at = start;
        for (int i = 0; i < n; ++i)
            at += InstructionLengths[memory.ReadByte(at & 0xFFFF)];
        // The first start whose n steps reach or pass address wins; for 0103h and n = 1, 0100h
        // (NOP) stops at 0101h, and 0101h (LXI) reaches 0104h.
        if (at >= address)
            return uint16_t(start);
    }
    // This is reached when the candidate range is empty, as for n = 0.
    return address;
}

uint16_t RegisterValue(const ChipCpu8080& cpu, int reg)
{
    // Any number outside 0 to 4 reads SP.
    switch (reg) {
    case 0:
        return cpu.AF();
    case 1:
        return cpu.BC;
    case 2:
        return cpu.DE;
    case 3:
        return cpu.HL;
    case 4:
        return cpu.PC;
    default:
        return cpu.SP;
    }
}

void SetRegisterValue(ChipCpu8080& cpu, int reg, uint16_t value)
{
    // Slot 0 is empty because AF goes through SetAF; numbers from 5 upwards set SP.
    uint16_t* const pairs[5] = {nullptr, &cpu.BC, &cpu.DE, &cpu.HL, &cpu.PC};
    if (reg == 0)
        cpu.SetAF(value);
    else if (reg < 5)
        *pairs[reg] = value;
    else
        cpu.SP = value;
}

std::string RegisterText(const ChipCpu8080& cpu, int reg, bool decimal)
{
    static const char* const kNames[6] = {"AF:", "BC:", "DE:", "HL:", "PC:", "SP:"};
    return kNames[reg] + PaddedWord(RegisterValue(cpu, reg), decimal);
}

std::string FlagText(const ChipCpu8080& cpu, int flag)
{
    static const struct {
        uint8_t bit;
        const char* set;
        const char* clear;
    } kFlags[5] = {
        {ChipCpu8080::kS, " M", " P"},  {ChipCpu8080::kZ, " Z", "NZ"}, {ChipCpu8080::kAC, "AC", "NA"},
        {ChipCpu8080::kP, "PE", "PO"}, {ChipCpu8080::kCY, " C", "NC"},
    };
    if (flag == 5)
        return cpu.inte ? "EI" : "DI";
    // Flags 0 to 4 test their bit in F; the flag number indexes kFlags directly.
    return (cpu.F & kFlags[flag].bit) ? kFlags[flag].set : kFlags[flag].clear;
}

std::string TicksText(int32_t totalCycles)
{
    char text[16];
    // Masking to 31 bits keeps the value non-negative, so %010d never shows a sign; 80000005h
    // prints as 0000000005.
    std::snprintf(text, sizeof text, "T:%010d", int(uint32_t(totalCycles) & 0x7FFFFFFFu));
    return text;
}

std::string PagingText(int pageRegister, bool decimal) { return "MM:" + PaddedByte(pageRegister, decimal); }

std::string ListLabelText(int source, int32_t offset, bool decimal)
{
    std::string text = std::string("(") + kListSourceNames[source];
    // The magnitude is printed after an explicit sign, so -32768 gives "-32768" in decimal and -2
    // gives "-#0002".
    if (offset > 0)
        text += "+" + PlainWord(offset, decimal);
    else if (offset < 0)
        text += "-" + PlainWord(-offset, decimal);
    return text + ")";
}
