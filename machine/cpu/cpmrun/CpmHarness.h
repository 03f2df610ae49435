#pragma once
// Runs a CP/M ".COM" program on the emulated 8080 for testing the processor: the program is loaded
// at 0100h into 64 KB of RAM, BDOS functions 2 (print the character in E) and 9 (print the string
// at DE up to "$") are served through a trap at 0005h, and the run ends at a jump to 0000h.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChipCpu8080P;
class CpmMemory;

class CpmHarness {
public:
    static constexpr int kLoadAddress = 0x0100;
    static constexpr int kBdosAddress = 0xFE00;   // top of the program area, read from 0006h

    explicit CpmHarness(bool pmdTiming);
    ~CpmHarness();

    // False when the program is empty or does not fit below the BDOS.
    bool Load(const std::vector<uint8_t>& program);

    enum class Stop { WarmBoot, Halted, Limit };
    // Runs until the program jumps to 0000h, halts with interrupts off, or has executed
    // maxInstructions (0: no limit). Printed characters go to the sink as they come.
    Stop Run(uint64_t maxInstructions = 0);

    void SetOutputSink(std::function<void(char)> sink) { output = std::move(sink); }

    // Summed here in 64 bits, not taken from the processor's folded counter.
    uint64_t Cycles() const { return cycles; }
    uint64_t Instructions() const { return instructions; }
    ChipCpu8080P& Cpu() { return *cpu; }

private:
    void Bdos();

    std::unique_ptr<CpmMemory> memory;
    std::unique_ptr<ChipCpu8080P> cpu;
    std::function<void(char)> output;
    uint64_t cycles = 0;
    uint64_t instructions = 0;
};
