// Text lookups in a language file of many windows and keys, as every message box makes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "common/ini_store.h"

namespace {

std::string WriteLanguageFile(int sections, int keysPerSection) {
    char name[] = "/tmp/zvbench-XXXXXX";
    const int fd = ::mkstemp(name);
    std::string text;
    for (int s = 0; s < sections; ++s) {
        text += "[Form" + std::to_string(s) + "]\n";
        for (int k = 0; k < keysPerSection; ++k)
            text += "label.Label" + std::to_string(k) + ".Caption=Popis číslo " + std::to_string(k) + "\n";
    }
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::perror("write");
    ::close(fd);
    return name;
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
    ::unlink(path.c_str());
}
BENCHMARK(BM_LangLookup)->Arg(50)->Arg(400);

void BM_LoadLanguageFile(benchmark::State& state) {
    const std::string path = WriteLanguageFile(40, 100);
    for (auto _ : state) {
        TFastIniFile ini(path);
        benchmark::DoNotOptimize(ini.ReadSections().size());
    }
    ::unlink(path.c_str());
}
BENCHMARK(BM_LoadLanguageFile);

}  // namespace
