// Packing and unpacking of 16 KB memory pages, as every snapshot save and load does.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/rle.h"

namespace {

constexpr int kPage = 16384;

// A page like a running program's: stretches of one byte between stretches of code.
std::vector<uint8_t> TypicalPage() {
    std::mt19937 rng(8085);
    std::vector<uint8_t> page(kPage);
    for (int i = 0; i < kPage;) {
        const int len = 1 + static_cast<int>(rng() % 200);
        const bool run = rng() % 2 == 0;
        const auto fill = static_cast<uint8_t>(rng());
        for (int j = 0; j < len && i < kPage; ++j, ++i) page[i] = run ? fill : static_cast<uint8_t>(rng());
    }
    return page;
}

void BM_PackPage(benchmark::State& state) {
    const auto page = TypicalPage();
    std::vector<uint8_t> out(kPage);
    for (auto _ : state) benchmark::DoNotOptimize(PackRle(out.data(), page.data(), kPage));
    state.SetBytesProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_PackPage);

void BM_UnpackPage(benchmark::State& state) {
    const auto page = TypicalPage();
    std::vector<uint8_t> packed(kPage), out(kPage);
    const int len = PackRle(packed.data(), page.data(), kPage);
    for (auto _ : state) benchmark::DoNotOptimize(UnpackRle(out.data(), kPage, packed.data(), len));
    state.SetBytesProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_UnpackPage);

}  // namespace
