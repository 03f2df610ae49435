// The emulation runtime on a PMD 85-2A with its standard boards (GPIO, IMS-2, timer, tape
// interface) and the screen renderer, running the test ROM (video RAM pattern, then the
// keyboard echo loop). Reported as emulated seconds per host second ("realtime_x"):
// - Unthrottled: the 2 ms CPU ticks back to back, with the refresh phases on their 4 ms
//   deadlines of host time, as the emulation thread runs them (a frame painted every 20 ms);
// - CpuOnly: the CPU ticks alone;
// - UnthrottledWithDebugger, CpuOnlyWithDebugger: the same with the debugger's hooks attached
//   and no breakpoint active, which must cost next to nothing;
// - ThreadAtSpeedOne: the emulation thread itself for two seconds at speed 1.0, reporting
//   the share of one core the process used meanwhile ("core_share").
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "bench_machine.h"
#include "debugger.h"

namespace {

constexpr double kTickSeconds = 0.002;

// The debugger's logic without a window.
class NoWindow : public DebuggerUi {
public:
    bool EditorOpen(bool) const override { return false; }
    void Beep() override {}
    void MachineAttached() override {}
    void ShowStopped() override {}
    void RunStarted(bool) override {}
};

void Run(benchmark::State& state, bool refresh, bool debugger = false)
{
    BenchPmd852A machine(true);
    NoWindow window;
    Debugger hooks(machine.runtime.DebuggerMode(), window);
    if (debugger) {
        machine.runtime.SetDebugger(&hooks);
        Machine& m = machine.runtime.GetMachine();
        hooks.AttachMachine(m.cpu.get(), m.memory.get(), m.model);
    }
    DeadlineTicker refreshTicker(Runtime::kRefreshPeriod);
    refreshTicker.Start(TickClock::now());
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {   // one emulated second
            const TickClock::time_point now = TickClock::now();
            machine.runtime.CpuTick(now);
            if (refresh && refreshTicker.Due(now))
                machine.runtime.RefreshTick(now);
        }
    }
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) * 500 * kTickSeconds, benchmark::Counter::kIsRate);
    machine.runtime.SetDebugger(nullptr);
}

void Unthrottled(benchmark::State& state) { Run(state, true); }
void CpuOnly(benchmark::State& state) { Run(state, false); }
void UnthrottledWithDebugger(benchmark::State& state) { Run(state, true, true); }
void CpuOnlyWithDebugger(benchmark::State& state) { Run(state, false, true); }

void ThreadAtSpeedOne(benchmark::State& state)
{
    for (auto _ : state) {
        BenchPmd852A machine(true);
        const std::clock_t cpuStart = std::clock();
        const auto wallStart = std::chrono::steady_clock::now();
        machine.runtime.Start();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        machine.runtime.Stop();
        const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.counters["core_share"] = cpu / wall;
        state.counters["slices"] = double(machine.runtime.SliceCount());
    }
}

}  // namespace

BENCHMARK(Unthrottled)->Unit(benchmark::kMillisecond);
BENCHMARK(CpuOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(UnthrottledWithDebugger)->Unit(benchmark::kMillisecond);
BENCHMARK(CpuOnlyWithDebugger)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreadAtSpeedOne)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
