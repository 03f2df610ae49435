/*
 * Applies the fast tape traps and the PMD 85-3 compatibility jump as free functions that the
 * emulation loop calls with the current PC. Each function first tests the address against the
 * model, then the ROM signature bytes at offsets within the address's page. Only after both tests
 * pass does it take bytes from the tape interface, rewrite registers and move PC to the routine's
 * RET. A failed test returns false before the CPU or memory is written, so the loop just runs the
 * instruction.
 */
#include "TapeTraps.h"

#include "ChipCpu8080.h"
#include "ChipMemory.h"
#include "IifTape.h"
#include "Machine.h"

namespace {
constexpr uint8_t kInxH = 0x23;
constexpr uint8_t kPushB = 0xC5;
constexpr uint8_t kRet = 0xC9;
constexpr uint8_t kFlagsMatch = 0x40;   // zero
constexpr uint8_t kFlagsMismatch = 0x01;   // carry

// 8DC4h gives 8D00h, so the checks land on 8DD3h and 8DE1h; EDC4h gives EDD3h and EDE1h.
uint16_t Page(uint16_t pc) { return uint16_t(pc & 0xFF00); }
}  // namespace

bool IsBlockTrapPc(uint16_t pc, int model)
{
    return pc == kBlockTrapPc || (model == kModelPmd853 && pc == kBlockTrapPc3);
}

bool IsByteTrapPc(uint16_t pc, int model)
{
    if (model == kModelPmd851 || model == kModelAlfa)
        return false;
    return pc == kByteTrapPc || (model == kModelPmd853 && pc == kByteTrapPc3);
}

bool BlockTrap(ChipCpu8080& cpu, ChipMemory& memory, IifTape& tape, int model, uint16_t pc)
{
    if (!IsBlockTrapPc(pc, model))
        return false;
    const uint16_t page = Page(pc);
    if (memory.ReadByte(page + 0xD3) != kInxH || memory.ReadByte(page + 0xE1) != kRet)
        return false;
    const uint8_t* data = nullptr;
    int length = 0;
    // Needs DE + 1 data bytes plus the checksum: with DE 3 the block must hold at least 5 bytes,
    // which also keeps data[n] below in range.
    if (!tape.FastGetBlock(data, length) || !data || int(cpu.DE) + 2 > length)
        return false;

    // DE counts one less than the bytes, so DE 3 copies 4; only the low byte, C, decides whether
    // they are stored.
    const int n = int(cpu.DE) + 1;
    const bool store = cpu.BC & 0xFF;
    uint16_t hl = cpu.HL;
    uint8_t sum = 0;
    for (int i = 0; i < n; ++i) {
        if (store)
            memory.WriteByte(hl, data[i]);
        // The sum wraps at 256; for 10, 20, 30, 40 it is 100.
        sum = uint8_t(sum + data[i]);
        hl = uint16_t(hl + 1);
    }
    const uint8_t checksum = data[n];
    uint8_t a = 0;
    if (model == kModelPmd851) {
        // The PMD 85-1's routine ends with the checksum in A and HL after the data.
        a = checksum;
        cpu.HL = hl;
    }
    cpu.BC = uint16_t((sum << 8) | (cpu.BC & 0xFF));
    cpu.DE = 0xFFFF;
    cpu.SetAF(uint16_t((a << 8) | (sum == checksum ? kFlagsMatch : kFlagsMismatch)));
    cpu.PC = uint16_t(page + 0xE1);
    // Takes the data and its checksum, n + 1 bytes; anything after them stays on the tape.
    tape.FastEndBlock(n + 1);
    return true;
}

bool ByteTrap(ChipCpu8080& cpu, ChipMemory& memory, IifTape& tape, int model, uint16_t pc)
{
    if (!IsByteTrapPc(pc, model))
        return false;
    const uint16_t page = Page(pc);
    if (memory.ReadByte(pc) != kPushB || memory.ReadByte(page + 0x9B) != kRet)
        return false;
    uint8_t byte = 0;
    const bool ok = tape.FastNextByte(byte);
    // A is 0 when no byte came, and F is 01h on success, else 0.
    cpu.SetAF(uint16_t((byte << 8) | (ok ? 0x01 : 0x00)));
    cpu.PC = uint16_t(page + 0x9B);
    return true;
}

bool CompatibilityTrap(ChipCpu8080& cpu, ChipMemory& memory, int model, uint16_t pc)
{
    // With all RAM mapped, E04Ch holds RAM contents rather than the ROM, so the jump is skipped.
    if (pc != kCompatibilityTrapPc || model != kModelPmd853 || memory.AllRam())
        return false;
    cpu.PC = kCompatibilityTarget;
    return true;
}
