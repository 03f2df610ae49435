/*
 * Runs a code fragment held in the 64 KB `memory` array until the program counter reaches a stop
 * address or a step limit runs out. The stop address is stored as a return address just below
 * `stack`, so a final RET lands on it. For the 8080 the array is copied into a flat RAM, stepped
 * by ChipCpu8080 and then copied back. For the Z80, z80ex reads and writes the array directly
 * through callbacks that get this CpuRun as user data, while port and interrupt-vector reads give
 * FFh. `steps` holds the count of loop passes.
 */
#include "cpu_runner.h"

#include <algorithm>
#include <cstring>

#include "ChipCpu8080.h"
#include "ChipMemory.h"

extern "C" {
#include <z80ex/z80ex.h>
}

namespace zv::tapetools {

namespace {

// All 64 KB as RAM, no ROM and no reset map.
class FlatRam : public ChipMemory {
public:
    FlatRam() : ChipMemory(4, 0x10000) { RefreshFastTables(); }
    void Reset() override {}
    void EndReset() override {}
    uint8_t* VideoRam() override { return ram.get() + 0xC000; }
    uint8_t* Ram() { return ram.get(); }

protected:
    // Every address maps straight into the one 64 KB buffer, and the length is clipped at its end:
    // address FFF0h with length 32 gives 16.
    int MapChecked(int address, int length, uint8_t** pointer, int) override {
        *pointer = ram.get() + address;
        return std::min(length, 0x10000 - address);
    }
};

// z80ex calls these with the CpuRun passed as user data to z80ex_create, so the Z80 works on
// `memory` itself and needs no copy back.
Z80EX_BYTE readMemory(Z80EX_CONTEXT*, Z80EX_WORD addr, int, void* user) {
    return static_cast<CpuRun*>(user)->memory[addr];
}
void writeMemory(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* user) {
    static_cast<CpuRun*>(user)->memory[addr] = value;
}
Z80EX_BYTE readPort(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
void writePort(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
Z80EX_BYTE readVector(Z80EX_CONTEXT*, void*) { return 0xFF; }

}  // namespace

void CpuRun::load(uint16_t address, const std::vector<uint8_t>& bytes) {
    // The uint16_t cast wraps the target at 64 KB: 4 bytes loaded at FFFEh go to FFFEh, FFFFh,
    // 0000h and 0001h.
    for (std::size_t i = 0; i < bytes.size(); ++i) memory[static_cast<uint16_t>(address + i)] = bytes[i];
}

// Returns true only when the PC reaches `stop` within `maxSteps` passes.
bool CpuRun::call(Processor processor, uint16_t entry, uint16_t stop, long maxSteps) {
    // The stop address is pushed little-endian, so a RET from the entry routine pops it into the
    // PC.
    const uint16_t sp = static_cast<uint16_t>(stack - 2);
    memory[sp] = static_cast<uint8_t>(stop & 0xFF);
    memory[static_cast<uint16_t>(sp + 1)] = static_cast<uint8_t>(stop >> 8);
    bool done = false;
    if (processor == Processor::Intel8080) {
        FlatRam ram;
        std::memcpy(ram.Ram(), memory.data(), memory.size());
        ChipCpu8080 cpu(ram);
        cpu.SP = sp;
        cpu.PC = entry;
        // On the 8080 the increment still runs after `done` is set, so `steps` counts the pass
        // that found the stop as well.
        for (steps = 0; steps < maxSteps && !done; ++steps) {
            if (cpu.PC == stop)
                done = true;
            else
                cpu.Step(false);
        }
        // Copies the RAM back whether or not the stop was reached, so the caller sees every write.
        std::memcpy(memory.data(), ram.Ram(), memory.size());
        return done;
    }
    Z80EX_CONTEXT* cpu = z80ex_create(readMemory, this, writeMemory, this, readPort, this, writePort, this,
                                      readVector, this);
    z80ex_reset(cpu);
    z80ex_set_reg(cpu, regSP, sp);
    z80ex_set_reg(cpu, regPC, entry);
    for (steps = 0; steps < maxSteps; ++steps) {
        // The stop only counts when the last step did not end on an opcode prefix, so the PC is
        // not taken in the middle of an instruction.
        if (z80ex_get_reg(cpu, regPC) == stop && z80ex_last_op_type(cpu) == 0) {
            done = true;
            break;
        }
        z80ex_step(cpu);
    }
    z80ex_destroy(cpu);
    return done;
}

}  // namespace zv::tapetools
