// Rate of the packers per mode: Brusk's on 64 KB inputs and the screen packer on whole 16 KB
// pictures, each on mixed data (runs, repeated phrases, noise), on four and on two distinct
// symbols (many short matches), on two symbols in pairs (no runs of three: every candidate
// matches three bytes and few reach the longest phrase, the hardest case for the phrase search)
// and on noise.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "packer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes mixed(size_t n) {
    std::mt19937 rng(1);
    Bytes d(64, 0);
    while (d.size() < n) {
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
    d.resize(n);
    return d;
}

Bytes symbols(size_t n, unsigned count, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes d(n);
    for (auto& b : d) b = static_cast<uint8_t>(rng() % count);
    return d;
}

Bytes pairs(size_t n) {
    std::mt19937 rng(5);
    Bytes d(n);
    uint8_t v = 0;
    for (size_t i = 0; i < n; v ^= 1)
        for (unsigned j = 1 + rng() % 2; j > 0 && i < n; --j) d[i++] = v;
    return d;
}

Bytes content(int kind, size_t n) {
    switch (kind) {
        case 0: return mixed(n);
        case 1: return symbols(n, 4, 2);
        case 2: return symbols(n, 2, 3);
        case 3: return pairs(n);
        default: return symbols(n, 256, 4);
    }
}

const char* kindName(int kind) {
    static const char* const names[] = {"mixed", "fourSymbols", "twoSymbols", "twoSymbolPairs", "noise"};
    return names[kind];
}

// Arguments: content kind, mode 1..4.
void BM_Pack(benchmark::State& state) {
    const Bytes source = content(static_cast<int>(state.range(0)), 65536);
    const int modeBit = 1 << (state.range(1) - 1);
    Bytes work;
    for (auto _ : state) {
        work = source;
        benchmark::DoNotOptimize(zv::tapetools::pack(work.data(), static_cast<int>(work.size()), modeBit, nullptr, nullptr));
    }
    state.SetLabel(kindName(static_cast<int>(state.range(0))));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

void BM_PackScreen(benchmark::State& state) {
    const Bytes picture = content(static_cast<int>(state.range(0)), zv::tapetools::kScreenBytes);
    const int modeBit = 1 << (state.range(1) - 1);
    Bytes target(zv::tapetools::kScreenBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(zv::tapetools::packScreen(target.data(), picture.data(), 0, 255, modeBit));
    state.SetLabel(kindName(static_cast<int>(state.range(0))));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * zv::tapetools::kScreenShownBytes);
}

BENCHMARK(BM_Pack)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2, 3, 4}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackScreen)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2, 3, 4}})->Unit(benchmark::kMillisecond);

}  // namespace
