#pragma once
// Test helper: runs a program on an emulated processor with 64 KB of RAM until it returns to
// (or jumps to) a stop address. The 8080 is the project's own. The Z80 is no core of the
// project's: a test program that runs Z80 code derives from CpuRun and supplies one.
#include <array>
#include <cstdint>
#include <vector>

namespace zv::tapetools {

enum class Processor { Intel8080, Z80 };

struct CpuRun {
    virtual ~CpuRun() = default;

    std::array<uint8_t, 0x10000> memory{};
    uint16_t stack = 0xFFF0;
    long steps = 0;

    void load(uint16_t address, const std::vector<uint8_t>& bytes);
    // Calls `entry` with the stop address pushed as its return address; true when it got there
    // within `maxSteps` instructions.
    bool call(Processor cpu, uint16_t entry, uint16_t stop, long maxSteps);

protected:
    // Runs from entry with SP already holding the return address, counting `steps`.
    virtual bool runZ80(uint16_t sp, uint16_t entry, uint16_t stop, long maxSteps);
};

}  // namespace zv::tapetools
