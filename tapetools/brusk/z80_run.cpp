/*
 * Runs a Z80 routine on the z80ex core over a CpuRun's memory, where memory reads and writes go to
 * its memory array, port reads return FFh, port writes are dropped and the interrupt vector reads
 * FFh. runZ80 builds a fresh core for each call, resets it, sets SP and PC, and steps until the
 * stop address or the step limit.
 */
#include "z80_run.h"

extern "C" {
#include <z80ex/z80ex.h>
}

namespace zv::tapetools {

namespace {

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

bool CpuRunZ80::runZ80(uint16_t sp, uint16_t entry, uint16_t stop, long maxSteps) {
    CpuRun* self = this;
    Z80EX_CONTEXT* cpu = z80ex_create(readMemory, self, writeMemory, self, readPort, self, writePort, self,
                                      readVector, self);
    z80ex_reset(cpu);
    z80ex_set_reg(cpu, regSP, sp);
    z80ex_set_reg(cpu, regPC, entry);
    bool done = false;
    for (steps = 0; steps < maxSteps; ++steps) {
        // A last op type of 0 means the step ended a whole instruction rather than a prefix byte,
        // so a stop met after a lone prefix does not count; steps keeps the count taken.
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
