#pragma once
// A flat 64 KB RAM for processor tests, and a helper that places code in it; the processor's
// state as text, for tests that compare two runs.

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ChipCpu8080.h"
#include "ChipMemory.h"

class FlatMemory : public ChipMemory {
public:
    FlatMemory() : ChipMemory(4, 65536) { RefreshFastTables(); }
    void Reset() override {}
    void EndReset() override {}
    uint8_t* VideoRam() override { return ram.get() + 0xC000; }
    uint8_t* Ram() { return ram.get(); }
    void Put(int address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            ram[address++ & 0xFFFF] = b;
    }

protected:
    int MapChecked(int address, int length, uint8_t** pointer, int) override
    {
        *pointer = ram.get() + address;
        return std::min(length, 0x10000 - address);
    }
};

// The processor's whole state (registers and flip-flops, clock, totals, the last instruction's
// cycles and PCs) as text, with a sum of the RAM ranges [from, to) a test's program writes.
inline std::vector<std::string> CpuStateText(const ChipCpu8080& cpu, const uint8_t* ram,
                                             std::initializer_list<std::pair<int, int>> written)
{
    uint8_t r[ChipCpu8080::kStateSize];
    cpu.SaveState(r);
    std::string regs;
    for (uint8_t b : r)
        regs += std::to_string(b) + " ";
    uint32_t sum = 0;
    for (auto [from, to] : written) {
        for (int i = from; i < to; ++i)
            sum = sum * 31 + ram[i];
    }
    return {regs,
            "clock " + std::to_string(cpu.clock),
            "total " + std::to_string(cpu.totalCycles),
            "last " + std::to_string(cpu.lastCycles),
            "pcs " + std::to_string(cpu.prevPc) + " " + std::to_string(cpu.curPc),
            "memory " + std::to_string(sum)};
}
