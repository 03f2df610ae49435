// One frame of the screen renderer, the work the refresh tick does 50 times a second, at each
// window size and for the colour profile with the most work per byte (multicolor): a frame
// whose first and last lines changed, so that every line is rendered, and a frame like the one
// before, which is only compared.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "ScreenPMD85.h"

namespace {

void BM_PaintFrame(benchmark::State& state)
{
    const int displayMode = int(state.range(0));
    const int profile = int(state.range(1));
    const bool changed = state.range(2) != 0;
    ScreenPMD85 screen(displayMode);
    screen.SetColorProfile(profile);
    screen.SetHalfPass(3);
    std::vector<uint8_t> vram(16384);
    std::mt19937 random(1);
    for (auto& b : vram)
        b = uint8_t(random());
    screen.Paint(vram.data());
    for (auto _ : state) {
        if (changed) {
            vram[0] ^= 1;
            vram[255 * ScreenPMD85::kVramStride] ^= 1;
        }
        benchmark::DoNotOptimize(screen.Paint(vram.data()));
    }
    state.SetItemsProcessed(state.iterations());
    if (changed)
        state.SetBytesProcessed(state.iterations() * int64_t(screen.PictureWidth()) * screen.PictureHeight());
    state.SetLabel(changed ? "frames; bytes are output pixels" : "frames");
}

}  // namespace

BENCHMARK(BM_PaintFrame)
    ->ArgsProduct({{ScreenPMD85::kSize100, ScreenPMD85::kSize200, ScreenPMD85::kSize300},
                   {ScreenPMD85::kStandard, ScreenPMD85::kMulticolor},
                   {1, 0}})
    ->ArgNames({"size", "profile", "changed"});
