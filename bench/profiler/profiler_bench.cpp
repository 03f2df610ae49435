// The profiler's hook, called before every emulated instruction, with profiling off and on
// over 16 rows:
// - Hook/0 (off), Hook/1 (on): the hook alone on a stream of instruction addresses, one in 64 of
//   them opening or closing a pass ("calls" per second);
// - ProfiledMachine/0, /1, /2: a PMD 85-2A running the test ROM, its CPU ticks back to back
//   with no profiler, with it attached and off, and on over 16 rows, as emulated seconds per
//   host second ("realtime_x").
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "bench_machine.h"
#include "profiler.h"

namespace {

constexpr int kRows = 16;
constexpr double kTickSeconds = 0.002;

// 16 rows: subroutines and ranges spread over the test ROM, the key echo routine among them.
void AddRows(Profiler& profiler)
{
    for (int i = 0; i < kRows; ++i) {
        const uint16_t start = uint16_t(i == 0 ? 0x8101 : 0x8200 + 0x40 * i);
        if (i % 2)
            profiler.Add({"range", ProfilerItem::kRange, start, start + 0x10});
        else
            profiler.Add({"routine", ProfilerItem::kSubroutine, start});
    }
}

void Hook(benchmark::State& state)
{
    const bool on = state.range(0) != 0;
    Profiler profiler;
    AddRows(profiler);
    profiler.SetEnabled(on);
    std::array<uint16_t, 1024> pcs{};
    for (size_t i = 0; i < pcs.size(); ++i)
        pcs[i] = uint16_t(i % 64 == 0 ? 0x8101 : i % 64 == 32 ? 0x8071 : 0x9000 + i);
    int32_t cycles = 0;
    for (auto _ : state) {
        for (uint16_t pc : pcs) {
            profiler.ProfileInstruction(pc, 0x8071, cycles);
            cycles += 7;
        }
        benchmark::ClobberMemory();
    }
    state.counters["calls"] = benchmark::Counter(double(state.iterations()) * pcs.size(), benchmark::Counter::kIsRate);
    state.SetLabel(on ? "on, 16 rows" : "off");
}

// 0: no profiler attached; 1: attached, profiling off; 2: attached with 16 rows, on.
void ProfiledMachine(benchmark::State& state)
{
    const int mode = int(state.range(0));
    BenchPmd852A machine(false);
    Profiler profiler;
    AddRows(profiler);
    profiler.SetEnabled(mode == 2);
    if (mode > 0)
        machine.runtime.SetProfiler(&profiler);
    for (auto _ : state)
        for (int i = 0; i < 500; ++i)   // one emulated second
            machine.runtime.CpuTick();
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) * 500 * kTickSeconds, benchmark::Counter::kIsRate);
    state.SetLabel(mode == 0 ? "none" : mode == 1 ? "off" : "on, 16 rows");
    machine.runtime.SetProfiler(nullptr);
}

}  // namespace

BENCHMARK(Hook)->Arg(0)->Arg(1);
BENCHMARK(ProfiledMachine)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
