// Translating the windows from a language file that names one window many times, as a crafted
// or carelessly joined file may: the rate in bytes per second is to stay the same whatever the
// file's size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "bench/bench_support.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/ui/form_translation.h"

namespace {

void BM_TranslateAWindowNamedManyTimes(benchmark::State& state) {
    bench::App();
    QWidget window;
    window.setObjectName("FormBench");
    auto* layout = new QVBoxLayout(&window);
    for (int i = 0; i < 300; ++i) {
        auto* label = new QLabel(&window);
        label->setObjectName("Lbl" + QString::number(i));
        layout->addWidget(label);
    }
    // The program's folder of the benchmark's own, its language file in Lang.
    const std::string folder = bench::TempPath("program");
    std::filesystem::create_directories(folder + "/Lang");
    std::string text;
    for (int n = 0; text.size() < static_cast<size_t>(state.range(0)) << 10; ++n)
        text += "[FormBench]\nlabel.Lbl" + std::to_string(n % 300) + ".Caption=Popis\n";
    bench::TextFile("program/Lang/bench.ini", text);
    const std::string savedDir = AppDir;
    AppDir = folder + "/";
    LoadLanguageStore("bench");
    for (auto _ : state) TranslateAllWindows();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    FreeLanguage();
    AppDir = savedDir;
}
BENCHMARK(BM_TranslateAWindowNamedManyTimes)->ArgName("KiB")->Arg(64)->Arg(256)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
