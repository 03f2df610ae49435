#pragma once
// The debugger's lines as text: instruction listings from the processor's mnemonic templates,
// memory dumps, registers, flags and counters, and the walks forwards and backwards by whole
// instructions. Companion windows (the disassembler) fill templates the same way.
//
// Numbers follow the display options: hexadecimal with the "#" prefix (upper-case digits) or
// decimal. Addresses and register values are zero-padded words; operands are not padded
// ("#05", "#0005" or "5"). Memory is read through the map, so nothing read here changes the
// machine; every address is taken modulo 64 KB.

#include <cstdint>
#include <string>
#include <string_view>

class ChipCpu8080;
class ChipMemory;

struct TextOptions {
    bool decimal = false;
    bool upperCase = false;
    bool zilog = false;   // Zilog Z80 mnemonics in place of Intel 8080 ones
};

enum ListType : int { kListDump = 0, kListAscii = 1, kListDisassembly = 2 };

// Replaces the first occurrence of find in text; false, text unchanged, when there is none.
bool ReplaceFirst(std::string& text, std::string_view find, std::string_view replacement);

// A zero-padded word or byte ("#1A2B", "06699"; "#3E", "062").
std::string PaddedWord(int value, bool decimal);
std::string PaddedByte(int value, bool decimal);
// A plain word or byte operand ("#0005", "5"; "#05", "5").
std::string PlainWord(int value, bool decimal);
std::string PlainByte(int value, bool decimal);

// The listing line of the instruction at address; address moves on by the instruction's length.
std::string FormatListLine(ChipMemory& memory, uint16_t& address, const TextOptions& options);
// The mnemonic column alone, its placeholder filled in (" call #0005").
std::string InstructionText(ChipMemory& memory, uint16_t address, const TextOptions& options);

// A dump line (8 bytes) or a text line (32 bytes) by the list type; address moves on by as many.
std::string FormatDumpLine(ChipMemory& memory, uint16_t& address, int listType, bool decimal);

// n instructions further, by the length table.
uint16_t NextInstructionAddress(ChipMemory& memory, uint16_t address, int n);
// A start from which n instructions reach address or run past it: the lowest of address - 3n,
// address - 3n + 1, ...; on code not aligned to it the last line may overlap address.
uint16_t PrevInstructionAddress(ChipMemory& memory, uint16_t address, int n);

// "AF:#1A2B"; register 0 AF, 1 BC, 2 DE, 3 HL, 4 PC, 5 SP.
std::string RegisterText(const ChipCpu8080& cpu, int reg, bool decimal);
uint16_t RegisterValue(const ChipCpu8080& cpu, int reg);
void SetRegisterValue(ChipCpu8080& cpu, int reg, uint16_t value);
// " M"/" P", " Z"/"NZ", "AC"/"NA", "PE"/"PO", " C"/"NC", "EI"/"DI"; flag 0 S .. 4 CY, 5 INTE.
std::string FlagText(const ChipCpu8080& cpu, int flag);
// "T:0000012345": the low 31 bits of the total cycle counter.
std::string TicksText(int32_t totalCycles);
// "MM:#05"
std::string PagingText(int pageRegister, bool decimal);
// "(MEM1+#0010)", "(HL-#0002)", "(SP)"; source 0 to 8.
std::string ListLabelText(int source, int32_t offset, bool decimal);
// The source names of the list label and of the settings: "MEM1" .. "SP", "mem1" .. "sp".
extern const char* const kListSourceNames[9];
extern const char* const kListSourceKeys[9];
