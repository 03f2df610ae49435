// Rates of the sound path per 2 ms emulation tick: mixing six step sources into the ring, the
// SAA1099 generating one chunk, and recording input bytes.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChipSAA1099.h"
#include "Recording.h"
#include "SoundDriver.h"
#include "TestAudioOutput.h"

namespace {

void BM_MixChunkSixSources(benchmark::State& state)
{
    const int volumes[6] = {90, 50, 90, 90, 90, 90};
    SoundDriver driver(std::make_unique<TestAudioOutput>(), 0, 6, volumes);
    std::vector<int16_t> drain(size_t(SoundDriver::kChunkFrames) * 2);
    bool level = false;
    for (auto _ : state) {
        // a square wave of about 1 kHz on every source: four changes per tick each
        for (int source = 0; source < 6; ++source)
            for (int clock = 0; clock < SoundDriver::kTickCycles; clock += 1024)
                driver.SetSourceLevel(source, level = !level, clock + source);
        if (driver.MixChunk())
            driver.FillOutput(drain.data(), SoundDriver::kChunkFrames);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("ticks");
}
BENCHMARK(BM_MixChunkSixSources);

void BM_Saa1099Chunk(benchmark::State& state)
{
    ChipSAA1099 chip;
    const uint8_t setup[][2] = {{0x00, 0xFF}, {0x01, 0xFF}, {0x02, 0xFF}, {0x03, 0xFF}, {0x04, 0xFF},
                                {0x05, 0xFF}, {0x08, 0x10}, {0x09, 0x40}, {0x0A, 0x80}, {0x0B, 0xC0},
                                {0x10, 0x33}, {0x11, 0x44}, {0x12, 0x55}, {0x14, 0x3F}, {0x15, 0x21},
                                {0x18, 0x8A}, {0x1C, 0x01}};
    for (auto& w : setup) {
        chip.WriteAddress(w[0]);
        chip.WriteData(w[1]);
    }
    std::vector<int16_t> frames(size_t(SoundDriver::kChunkFrames) * 2);
    for (auto _ : state) {
        chip.GenerateMany(frames.data(), SoundDriver::kChunkFrames);
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetItemsProcessed(state.iterations() * SoundDriver::kChunkFrames);
    state.SetLabel("frames");
}
BENCHMARK(BM_Saa1099Chunk);

void BM_RecordEvents(benchmark::State& state)
{
    // A folder of this run's own: a fixed name in the shared temporary folder could be another
    // user's link or file.
    std::string folder = (std::filesystem::temp_directory_path() / "sound_bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Recording rec(folder + "/events.prc", Recording::kRecordNew);
    uint8_t value = 0;
    for (auto _ : state)
        rec.RecordEvent(value += 37);
    rec.Close();
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("events, packed as chunks fill");
}
BENCHMARK(BM_RecordEvents);

}  // namespace
