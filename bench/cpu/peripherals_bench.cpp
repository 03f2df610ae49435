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
#include "Mouse602.h"
#include "MousePoly08.h"
#include "Pmd32.h"
#include "pmd_wiring.h"

namespace {

using namespace pmd_bench;

// After the timer's setup, for the unit in mode 2: port A of the GPIO board in mode 2.
const uint8_t kMode2[] = {
    0x3E, 0xC0,         // 008B MVI A,C0h
    0xD3, 0x4F,         // 008D OUT 4Fh
    0xC3, 0x00, 0x01,   // 008F JMP 0100h
};

enum Device { kNone, kPmd32Idle, kPmd32Offering, kMouse602, kMousePoly08, kBt100, kCentronics, kApu };

void BM_MachineWithDevice(benchmark::State& state)
{
    constexpr int kModel = 2;   // PMD 85-2A
    const Device device = Device(state.range(0));
    ChipMemory2A memory(8);
    memory.EndReset();
    memory.WriteBlock(0x0100, kBusyMix, sizeof kBusyMix);
    memory.WriteBlock(0x0080, kTimerSetup, sizeof kTimerSetup);
    if (device == kPmd32Offering)
        memory.WriteBlock(kAfterTimerSetup, kMode2, sizeof kMode2);
    ChipCpu8080P cpu(memory);
    memory.EndReset();
    SoundSink sink;
    ModelDevices devices(kModel, cpu, memory, sink);
    IifGPIO gpio;
    cpu.AddIoDevice(0x4C, 0xFC, &gpio, true);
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
            devices.timer.SetTimerInterrupt(true);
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
    int64_t cycles = 0;
    for (auto _ : state)
        cycles += RunSlices(cpu, 16);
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
