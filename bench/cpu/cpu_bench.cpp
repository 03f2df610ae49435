// Emulated clock rate of the 8080 on a busy instruction mix: loads and stores through HL, ALU and
// rotate instructions, a call with PUSH PSW and POP PSW, and three nested counted loops. Reported
// as emulated MHz ("MHz" counter), on a flat 64 KB RAM and on the PMD 85 memory maps.
// BM_Machine runs it as the emulator does: a PMD 85 with its timing, the system port, timer and
// tape interface (version 2, as the settings default) listening to the clock, the timer's
// counter 1 giving the tape USART's baud clock, in slices of 4096 cycles; on the PMD 85-2A also
// beside a plain listener, halted, in a keyboard scan and in the real monitor idle at its prompt
// (monit2A.bin, never shipped: those cases are skipped without it).
// For callgrind, RunSlices alone holds the emulation: --toggle-collect='*RunSlices*' gives the
// host instructions of the slices, 1048576 emulated cycles per iteration of BM_Machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "ChipCpu8080.h"
#include "pmd_wiring.h"

namespace {

using namespace pmd_bench;

// The bar to compare with: 64 KB of plain RAM.
class FlatMemory : public ChipMemory {
public:
    FlatMemory() : ChipMemory(4, 65536) { RefreshFastTables(); }
    void Reset() override {}
    void EndReset() override {}
    uint8_t* VideoRam() override { return ram.get() + 0xC000; }

protected:
    int MapChecked(int address, int length, uint8_t** pointer, int) override
    {
        *pointer = ram.get() + address;
        return std::min(length, 0x10000 - address);
    }
};

enum Map { kFlat, kPmd1, kPmd2A, kPmd3, kPmd3Ex, kConsul, kPmd2AEx };

std::unique_ptr<ChipMemory> MakeMap(Map map)
{
    std::unique_ptr<ChipMemory> m;
    switch (map) {
    case kFlat: m = std::make_unique<FlatMemory>(); break;
    case kPmd1: m = std::make_unique<ChipMemory12>(4); break;
    case kPmd2A: m = std::make_unique<ChipMemory2A>(8); break;
    case kPmd3: m = std::make_unique<ChipMemory3>(8); break;
    case kPmd3Ex: m = std::make_unique<ChipMemory3Ex>(8); break;
    case kConsul: m = std::make_unique<ChipMemoryC2717>(16); break;
    case kPmd2AEx: m = std::make_unique<ChipMemory2AEx>(8); break;
    }
    m->EndReset();
    m->WriteBlock(0x0100, kBusyMix, sizeof kBusyMix);
    return m;
}

struct Listener {
    int64_t seen = 0;
    void OnClock(int clock, int cycles) { seen += cycles + (clock & 1); }
};

void Report(benchmark::State& state, int64_t cycles)
{
    state.counters["MHz"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
}

// The emulation loop's way: one Execute per instruction.
void BM_Execute(benchmark::State& state)
{
    auto mem = MakeMap(Map(state.range(0)));
    ChipCpu8080P cpu(*mem);
    cpu.SetPmdTiming(false);   // the standard counts, as the flat-array bar counts them
    mem->EndReset();
    cpu.PC = 0x0100;
    Listener a, b;
    if (state.range(1)) {
        cpu.AddCycleListener(MakeCallback<&Listener::OnClock>(&a));
        cpu.AddCycleListener(MakeCallback<&Listener::OnClock>(&b));
    }
    int64_t cycles = 0;
    for (auto _ : state) {
        int slice = 0;
        while (slice < 4096 * 16)
            slice += cpu.Execute();
        cpu.clock -= slice;
        cycles += slice;
    }
    benchmark::DoNotOptimize(a.seen + b.seen);
    Report(state, cycles);
}
BENCHMARK(BM_Execute)
    ->ArgNames({"map", "listeners"})
    ->Args({kFlat, 0})->Args({kPmd1, 0})->Args({kPmd2A, 0})->Args({kPmd3, 0})->Args({kPmd3Ex, 0})
    ->Args({kConsul, 0})->Args({kFlat, 2})->Args({kPmd2A, 2});

// Whole slices with the registers held between instructions, as cpm-run runs.
void BM_Run(benchmark::State& state)
{
    auto mem = MakeMap(Map(state.range(0)));
    ChipCpu8080P cpu(*mem);
    cpu.SetPmdTiming(false);
    mem->EndReset();
    cpu.PC = 0x0100;
    int64_t cycles = 0;
    for (auto _ : state)
        cycles += cpu.Run(4096 * 16).cycles;
    Report(state, cycles);
}
BENCHMARK(BM_Run)->ArgNames({"map"})->Arg(kFlat)->Arg(kPmd1)->Arg(kPmd2A)->Arg(kPmd3)->Arg(kPmd3Ex)->Arg(kConsul)->Arg(kPmd2AEx);

// After the timer's setup: DI; HLT.
const uint8_t kHalt[] = {0xF3, 0x76};

// After the timer's setup: the system port's A as output, then a column written and the rows
// read every six instructions, as a keyboard scan does.
const uint8_t kKeyboardScan[] = {
    0x3E, 0x82,         // 0100 MVI A,82h: A and C out, B in
    0xD3, 0x87,         // 0102 OUT 87h
    0x06, 0x00,         // 0104 MVI B,0
    0x78,               // 0106 scan: MOV A,B
    0xD3, 0x84,         // 0107 OUT 84h
    0xDB, 0x85,         // 0109 IN 85h
    0xE6, 0x1F,         // 010B ANI 1Fh
    0xFE, 0x1F,         // 010D CPI 1Fh
    0x04,               // 010F INR B
    0x78,               // 0110 MOV A,B
    0xE6, 0x0F,         // 0111 ANI 0Fh
    0x47,               // 0113 MOV B,A
    0xC3, 0x06, 0x01,   // 0114 JMP scan
};

// The real PMD 85-2A monitor, which the suite never ships: beside the checkout or on the
// project's machines under /work/shared. Empty when it is not here.
std::vector<uint8_t> ReadMonitor()
{
    for (const char* path : {ZV_SOURCE_DIR "/../shared/roms/monit2A.bin", "/work/shared/roms/monit2A.bin"}) {
        std::vector<uint8_t> rom(4096);
        std::FILE* file = std::fopen(path, "rb");
        if (!file)
            continue;
        const size_t read = std::fread(rom.data(), 1, rom.size(), file);
        std::fclose(file);
        if (read == rom.size())
            return rom;
    }
    return {};
}

enum Workload { kBusy, kBesidePlain, kHalted, kKeyboard, kMonitorPrompt, kMonitorBesidePlain };

// The model's devices and wiring as the emulator assembles a PMD 85-2A, 85-3 or 85-1.
void BM_Machine(benchmark::State& state)
{
    const Map map = Map(state.range(0));
    const Workload workload = Workload(state.range(1));
    const bool monitor = workload == kMonitorPrompt || workload == kMonitorBesidePlain;
    const int model = map == kPmd1 ? 0 : map == kPmd3 ? 3 : 2;
    std::vector<uint8_t> rom;
    if (monitor) {
        rom = ReadMonitor();
        if (rom.empty()) {
            state.SkipWithError("the PMD 85-2A monitor ROM is absent");
            return;
        }
    }
    auto mem = MakeMap(map);
    mem->WriteBlock(0x0080, kTimerSetup, sizeof kTimerSetup);
    if (workload == kHalted)
        mem->WriteBlock(kAfterTimerSetup, kHalt, sizeof kHalt);
    if (workload == kKeyboard)
        mem->WriteBlock(0x0100, kKeyboardScan, sizeof kKeyboardScan);
    if (monitor)
        mem->LoadRom(rom.data(), int(rom.size()));
    ChipCpu8080P cpu(*mem);
    if (!monitor)
        mem->EndReset();
    SoundSink sink;
    ModelDevices devices(model, cpu, *mem, sink);
    Listener plain;
    if (workload == kBesidePlain || workload == kMonitorBesidePlain)
        cpu.AddCycleListener(MakeCallback<&Listener::OnClock>(&plain));
    if (monitor) {
        // About two seconds, outside RunSlices: the monitor's start, then its prompt.
        cpu.Reset();
        for (int i = 0; i < 1000; ++i) {
            while (cpu.clock < 4096)
                cpu.Run(4096 - cpu.clock);
            cpu.clock -= 4096;
        }
    } else {
        cpu.PC = 0x0080;
    }
    // Half a second a round, so that the monitor's slower chores fall alike into every round.
    int64_t cycles = 0;
    for (auto _ : state)
        cycles += RunSlices(cpu, 256);
    benchmark::DoNotOptimize(sink.changes + plain.seen);
    Report(state, cycles);
}
BENCHMARK(BM_Machine)
    ->ArgNames({"map", "workload"})
    ->Args({kPmd1, kBusy})->Args({kPmd2A, kBusy})->Args({kPmd3, kBusy})
    ->Args({kPmd2A, kBesidePlain})->Args({kPmd2A, kHalted})->Args({kPmd2A, kKeyboard})
    ->Args({kPmd2A, kMonitorPrompt})->Args({kPmd2A, kMonitorBesidePlain});

}  // namespace
