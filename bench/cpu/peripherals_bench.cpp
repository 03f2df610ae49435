// Emulated clock rate of a PMD 85-2A wired as the emulator wires it (system port, timer with
// counter 1 as the tape USART's baud clock, tape interface version 2, the GPIO board on ports
// 4Ch-4Fh) running a game-like loop in slices of 4096 cycles, with one device attached as the
// settings attach it, its clock listener beside the model's own. Reported as emulated MHz ("MHz"
// counter). The device: 0 none (the bar to compare with); 1 a PMD 32, idle as after the machine's
// reset; 2 a PMD 32 offering its sync byte in mode 2 to a program that never reads it; 3 the 602
// mouse (which turns the timer's interrupt on); 4 the Poly-08 mouse; 5 a BT-100; 6 a Centronics
// printer; 7 the 8231 arithmetic unit. The mice and printers are idle: nothing moved, nothing
// sent.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include "Bt100.h"
#include "Centronics.h"
#include "ChipCpu8080.h"
#include "IfAPU.h"
#include "IifGPIO.h"
#include "IifTape.h"
#include "IifTimer.h"
#include "Mouse602.h"
#include "MousePoly08.h"
#include "Pmd32.h"
#include "SystemPIO.h"

namespace {

// Loads and stores through HL, ALU and rotate instructions, a call with PUSH PSW and POP PSW,
// three nested counted loops.
const uint8_t kGameLoop[] = {
    0x31, 0x00, 0x70,   // 0100 LXI SP,7000h
    0x3E, 0xC8,         // 0103 MVI A,200
    0x32, 0x00, 0x30,   // 0105 STA 3000h
    0x06, 0x00,         // 0108 MVI B,0
    0x21, 0x00, 0x20,   // 010A outer: LXI H,2000h
    0x0E, 0x00,         // 010D MVI C,0
    0x7E,               // 010F inner: MOV A,M
    0x81,               // 0110 ADD C
    0x07,               // 0111 RLC
    0xA8,               // 0112 XRA B
    0x77,               // 0113 MOV M,A
    0xCD, 0x30, 0x01,   // 0114 CALL 0130h
    0x23,               // 0117 INX H
    0x0D,               // 0118 DCR C
    0xC2, 0x0F, 0x01,   // 0119 JNZ inner
    0x05,               // 011C DCR B
    0xC2, 0x0A, 0x01,   // 011D JNZ outer
    0x3A, 0x00, 0x30,   // 0120 LDA 3000h
    0x3D,               // 0123 DCR A
    0x32, 0x00, 0x30,   // 0124 STA 3000h
    0xC2, 0x08, 0x01,   // 0127 JNZ 0108h
    0xC3, 0x00, 0x01,   // 012A JMP 0100h: start again
    0x00, 0x00, 0x00,   // 012D
    0xF5,               // 0130 PUSH PSW
    0x5F,               // 0131 MOV E,A
    0xE6, 0x0F,         // 0132 ANI 0Fh
    0x83,               // 0134 ADD E
    0x57,               // 0135 MOV D,A
    0xF1,               // 0136 POP PSW
    0xC9,               // 0137 RET
};

// The timer as the monitor leaves it (counter 1 in mode 3 as the 1200 Bd clock, x16), then,
// for the unit in mode 2, port A of the GPIO board in mode 2.
const uint8_t kSetup[] = {
    0x3E, 0x76,         // 0080 MVI A,76h: counter 1, both bytes, mode 3
    0xD3, 0x5F,         // 0082 OUT 5Fh
    0x3E, 0x6B,         // 0084 MVI A,107
    0xD3, 0x5D,         // 0086 OUT 5Dh
    0xAF,               // 0088 XRA A
    0xD3, 0x5D,         // 0089 OUT 5Dh
    0xC3, 0x00, 0x01,   // 008B JMP 0100h
};
const uint8_t kMode2[] = {
    0x3E, 0xC0,         // 008B MVI A,C0h
    0xD3, 0x4F,         // 008D OUT 4Fh
    0xC3, 0x00, 0x01,   // 008F JMP 0100h
};

struct SoundSink {
    int64_t changes = 0;
    void SetSourceLevel(int source, bool level, int clock) { changes += source + level + (clock & 1); }
};

enum Device { kNone, kPmd32Idle, kPmd32Offering, kMouse602, kMousePoly08, kBt100, kCentronics, kApu };

void BM_MachineWithDevice(benchmark::State& state)
{
    constexpr int kModel = 2;   // PMD 85-2A
    const Device device = Device(state.range(0));
    ChipMemory2A memory(8);
    memory.EndReset();
    memory.WriteBlock(0x0100, kGameLoop, sizeof kGameLoop);
    memory.WriteBlock(0x0080, kSetup, sizeof kSetup);
    if (device == kPmd32Offering)
        memory.WriteBlock(0x008B, kMode2, sizeof kMode2);
    ChipCpu8080P cpu(memory);
    memory.EndReset();
    SoundSink sink;
    SystemPIO pio(kModel, &memory);
    pio.SetSoundCallback(MakeCallback<&SoundSink::SetSourceLevel>(&sink));
    IifTimer timer(kModel, &cpu);
    IifTape tape(kModel, IifTape::kVersion2);
    tape.SetSoundCallback(MakeCallback<&SoundSink::SetSourceLevel>(&sink));
    IifGPIO gpio;
    cpu.AddIoDevice(0x84, 0x8C, &pio, true);
    cpu.AddIoDevice(0x4C, 0xFC, &gpio, true);
    cpu.AddIoDevice(0x5C, 0xFC, &timer, false);
    cpu.AddIoDevice(0x1C, 0xFC, &tape, true);
    cpu.AddCycleListener(MakeCallback<&SystemPIO::Clock>(&pio));
    cpu.AddCycleListener(MakeCallback<&IifTimer::Clock>(&timer));
    cpu.AddCycleListener(MakeCallback<&IifTape::Clock>(&tape));
    timer.SetUsartClockCallback(MakeCallback<&IifTape::TransmitClock>(&tape));
    std::unique_ptr<Pmd32> unit;
    std::unique_ptr<MouseBase> mouse;
    std::unique_ptr<Bt100> bt100;
    std::unique_ptr<Centronics> centronics;
    std::unique_ptr<IfAPU> apu;
    switch (device) {
    case kNone:
        break;
    case kPmd32Idle:
    case kPmd32Offering:
        unit = std::make_unique<Pmd32>(&gpio);
        cpu.AddCycleListener(MakeCallback<&Pmd32::ExecuteCommand>(unit.get()));
        break;
    case kMouse602:
    case kMousePoly08:
        if (device == kMouse602) {
            mouse = std::make_unique<Mouse602>(1, 0, 0);
            timer.SetTimerInterrupt(true);
        } else {
            auto poly = std::make_unique<MousePoly08>(1, 0, 0);
            poly->SetCpu(&cpu);
            mouse = std::move(poly);
        }
        cpu.AddIoDevice(0x8C, 0xFF, mouse.get(), false);
        cpu.AddCycleListener(MakeCallback<&MouseBase::Tick>(mouse.get()));
        break;
    case kBt100:
        bt100 = std::make_unique<Bt100>(&gpio, 0);
        cpu.AddCycleListener(MakeCallback<&Bt100::Tick>(bt100.get()));
        break;
    case kCentronics:
        centronics = std::make_unique<Centronics>(&gpio, 0, false, nullptr);
        cpu.AddCycleListener(MakeCallback<&Centronics::Tick>(centronics.get()));
        break;
    case kApu:
        apu = std::make_unique<IfAPU>();
        cpu.AddIoDevice(0x3C, 0xFC, apu.get(), true);
        cpu.AddCycleListener(MakeCallback<&IfAPU::Clock>(apu.get()));
        break;
    }
    gpio.Reset();   // the machine's reset connects the unit and the printer
    cpu.PC = 0x0080;
    constexpr int kSlice = 4096;
    int64_t cycles = 0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            // The runtime's slice: run to the budget, the overshoot carried into the next one.
            while (cpu.clock < kSlice)
                cpu.Run(kSlice - cpu.clock);
            cpu.clock -= kSlice;
            cycles += kSlice;
        }
    }
    benchmark::DoNotOptimize(sink.changes);
    state.counters["MHz"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
    // Cycles of every run of the function in this process, the estimation runs included: a
    // profiler that counts the function's host instructions divides by these.
    static int64_t allRuns = 0;
    allRuns += cycles;
    state.counters["all_runs_cycles"] = double(allRuns);
}
BENCHMARK(BM_MachineWithDevice)->ArgNames({"device"})->DenseRange(kNone, kApu);

}  // namespace
