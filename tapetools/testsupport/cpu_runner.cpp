/*
 * Runs a routine on the 8080 core over a copy of `memory`. `call` writes the stop address as a
 * return address just below `stack`, copies `memory` into the core's RAM, and steps until PC
 * reaches `stop` or the step budget runs out. It then copies the RAM back, so tests read the
 * results from `memory`. Z80 runs go to the virtual `runZ80`, which here only fails the test.
 */
#include "cpu_runner.h"

#include <cstring>

#include <gtest/gtest.h>

#include "ChipCpu8080.h"
#include "Cpu8080TestSupport.h"

namespace zv::tapetools {

void CpuRun::load(uint16_t address, const std::vector<uint8_t>& bytes) {
    // The uint16_t cast wraps the address at 64 KB, so bytes loaded near 0xFFFF carry on at 0.
    for (std::size_t i = 0; i < bytes.size(); ++i) memory[static_cast<uint16_t>(address + i)] = bytes[i];
}

bool CpuRun::call(Processor processor, uint16_t entry, uint16_t stop, long maxSteps) {
    // The return address is stored low byte first at stack-2, the order RET pops it in; e.g. stack
    // 0xFFF0 and stop 0xFFFF put 0xFF at 0xFFEE and 0xFFEF.
    const uint16_t sp = static_cast<uint16_t>(stack - 2);
    memory[sp] = static_cast<uint8_t>(stop & 0xFF);
    memory[static_cast<uint16_t>(sp + 1)] = static_cast<uint8_t>(stop >> 8);
    if (processor == Processor::Z80) return runZ80(sp, entry, stop, maxSteps);
    FlatMemory ram;
    std::memcpy(ram.Ram(), memory.data(), memory.size());
    ChipCpu8080 cpu(ram);
    cpu.SP = sp;
    cpu.PC = entry;
    bool done = false;
    // PC is checked before each step, and the loop increments once more on the check that finds
    // `stop`, so a finished run leaves `steps` one above the instructions executed.
    for (steps = 0; steps < maxSteps && !done; ++steps) {
        if (cpu.PC == stop)
            done = true;
        else
            cpu.Step(false);
    }
    std::memcpy(memory.data(), ram.Ram(), memory.size());
    return done;
}

bool CpuRun::runZ80(uint16_t, uint16_t, uint16_t, long) {
    ADD_FAILURE() << "this test program has no Z80 core";
    return false;
}

}  // namespace zv::tapetools
