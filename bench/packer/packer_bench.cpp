// Rate of Brusk's packer on 64 KB inputs: mixed data (runs, repeated phrases, noise) and a
// worst case for the phrase scan (few distinct bytes, short matches), per mode.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "packer.h"

namespace {

std::vector<uint8_t> mixed() {
    std::mt19937 rng(1);
    std::vector<uint8_t> d(64, 0);
    while (d.size() < 65536) {
        switch (rng() % 3) {
            case 0: d.insert(d.end(), 3 + rng() % 200, static_cast<uint8_t>(rng())); break;
            case 1: {
                const size_t from = d.size() - 1 - rng() % std::min<size_t>(d.size() - 40, 4000);
                for (int i = 0; i < 16; ++i) d.push_back(d[from + static_cast<size_t>(i)]);
                break;
            }
            default: d.push_back(static_cast<uint8_t>(rng()));
        }
    }
    d.resize(65536);
    return d;
}

std::vector<uint8_t> fewSymbols() {
    std::mt19937 rng(2);
    std::vector<uint8_t> d(65536);
    for (auto& b : d) b = static_cast<uint8_t>(rng() % 4);
    return d;
}

void run(benchmark::State& state, const std::vector<uint8_t>& source) {
    const int modeBit = 1 << state.range(0);
    std::vector<uint8_t> work;
    for (auto _ : state) {
        work = source;
        benchmark::DoNotOptimize(zv::tapetools::pack(work.data(), static_cast<int>(work.size()), modeBit, nullptr, nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

void BM_PackMixed(benchmark::State& state) { run(state, mixed()); }
void BM_PackFewSymbols(benchmark::State& state) { run(state, fewSymbols()); }

BENCHMARK(BM_PackMixed)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackFewSymbols)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
