// Text lookups in a language file of many windows and keys, as every message box makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "common/ini_store.h"

namespace {

std::string WriteLanguageFile(int sections, int keysPerSection) {
    std::string text;
    for (int s = 0; s < sections; ++s) {
        text += "[Form" + std::to_string(s) + "]\n";
        for (int k = 0; k < keysPerSection; ++k)
            text += "label.Label" + std::to_string(k) + ".Caption=Popis číslo " + std::to_string(k) + "\n";
    }
    return bench::TextFile("lookup.ini", text);
}

void BM_LangLookup(benchmark::State& state) {
    const std::string path = WriteLanguageFile(40, static_cast<int>(state.range(0)));
    TFastIniFile ini(path);
    ini.SetInlineCommentsEnabled(false);
    int i = 0;
    for (auto _ : state) {
        const std::string key = "LABEL.label" + std::to_string(i % state.range(0)) + ".caption";
        benchmark::DoNotOptimize(ini.ReadString("form" + std::to_string(i % 40), key, ""));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LangLookup)->Arg(50)->Arg(400);

void BM_LoadLanguageFile(benchmark::State& state) {
    const std::string path = WriteLanguageFile(40, 100);
    for (auto _ : state) {
        TFastIniFile ini(path);
        benchmark::DoNotOptimize(ini.ReadSections().size());
    }
}
BENCHMARK(BM_LoadLanguageFile);

// Language files of unusual shapes, of about the given size in KiB, within the store's limit, read and every key of
// every section looked up, as translating the windows does. The rate in bytes per second is
// to stay the same whatever the size and the shape.
enum Shape { kWindows, kOneLargeSection, kOneNameManyTimes };

std::string ShapedText(Shape shape, size_t size) {
    std::string text;
    int n = 0;
    switch (shape) {
    case kWindows:   // the shipped files' shape: windows of some tens of keys
        while (text.size() < size) {
            text += "[Form" + std::to_string(n) + "]\n";
            for (int k = 0; k < 40; ++k) text += "label.Label" + std::to_string(k) + ".Caption=Popis " + std::to_string(k) + "\n";
            ++n;
        }
        break;
    case kOneLargeSection:   // one section of almost every key
        text = "[Big]\n";
        while (text.size() < size * 9 / 10) text += "k" + std::to_string(n++) + "=v\n";
        while (text.size() < size) text += "[e]\n";
        break;
    case kOneNameManyTimes:
        while (text.size() < size) text += "[FormMain]\nk" + std::to_string(n++) + "=v\n";
        break;
    }
    return text;
}

void BM_ReadLanguageFileWhole(benchmark::State& state) {
    const std::string text = ShapedText(static_cast<Shape>(state.range(0)), static_cast<size_t>(state.range(1)) << 10);
    const std::string path = bench::TextFile("shaped.ini", text);
    for (auto _ : state) {
        TFastIniFile ini(path);
        ini.SetInlineCommentsEnabled(false);
        std::vector<std::string> sections = ini.ReadSections();
        std::sort(sections.begin(), sections.end());
        sections.erase(std::unique(sections.begin(), sections.end()), sections.end());
        size_t found = 0;
        for (const std::string& section : sections)
            for (const std::string& key : ini.ReadSection(section)) found += ini.ReadString(section, key, "").size();
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadLanguageFileWhole)
    ->ArgNames({"shape", "KiB"})
    ->ArgsProduct({{kWindows, kOneLargeSection, kOneNameManyTimes}, {64, 256, 1000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
