#pragma once
// The traps the emulation loop applies before an instruction: the fast tape loading of the
// monitor ROM's block and byte routines, and the PMD 85-3 compatibility jump. Each first checks
// the ROM bytes it relies on, so another ROM is never patched. Emulation thread, under the CPU
// mutex.

#include <concepts>
#include <cstdint>

class ChipCpu8080;
class ChipMemory;
class IifTape;

// Monitor ROM addresses ("page" is the address with its low byte cleared).
constexpr uint16_t kBlockTrapPc = 0x8DC4;
constexpr uint16_t kBlockTrapPc3 = 0xEDC4;   // also on the PMD 85-3
constexpr uint16_t kByteTrapPc = 0x8B6C;
constexpr uint16_t kByteTrapPc3 = 0xEB6C;    // also on the PMD 85-3
constexpr uint16_t kCompatibilityTrapPc = 0xE04C;
constexpr uint16_t kCompatibilityTarget = 0xFFF0;

// Whether an address holds a trap on the model; the loop runs freely up to such addresses.
bool IsBlockTrapPc(uint16_t pc, int model);
bool IsByteTrapPc(uint16_t pc, int model);

// At the block routine (8DC4h, or EDC4h on the PMD 85-3) with the byte at page + D3h 23h and
// at page + E1h C9h: copies the DE + 1 bytes the tape interface holds to HL (only when C is not
// 0), sets B to their sum, DE to FFFFh and the flags to 40h (sum matches the checksum that
// follows) or 01h, leaves A and HL as the model's routine would and continues at the RET at
// page + E1h. True when it did.
bool BlockTrap(ChipCpu8080& cpu, ChipMemory& memory, IifTape& tape, int model, uint16_t pc);

// At the byte routine (8B6Ch, or EB6Ch on the PMD 85-3; not on the PMD 85-1 and Didaktik Alfa)
// with C5h at pc and C9h at page + 9Bh: A is the next byte and carry its success; continues at
// the RET at page + 9Bh. True when it did.
bool ByteTrap(ChipCpu8080& cpu, ChipMemory& memory, IifTape& tape, int model, uint16_t pc);

// At E04Ch on the PMD 85-3 with the ROM visible: continues at FFF0h. True when it did.
bool CompatibilityTrap(ChipCpu8080& cpu, ChipMemory& memory, int model, uint16_t pc);
