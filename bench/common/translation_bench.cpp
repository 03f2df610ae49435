// Translating the windows from a language file that names one window many times, as a crafted
// or carelessly joined file may: the rate in bytes per second is to stay the same whatever the
// file's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/ui/form_translation.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "translation_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void BM_TranslateAWindowNamedManyTimes(benchmark::State& state) {
    App();
    QWidget window;
    window.setObjectName("FormBench");
    auto* layout = new QVBoxLayout(&window);
    for (int i = 0; i < 300; ++i) {
        auto* label = new QLabel(&window);
        label->setObjectName("Lbl" + QString::number(i));
        layout->addWidget(label);
    }
    char folder[] = "/tmp/zvbench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::perror("mkdtemp");
    const std::string lang = std::string(folder) + "/Lang";
    ::mkdir(lang.c_str(), 0700);
    std::string text;
    for (int n = 0; text.size() < static_cast<size_t>(state.range(0)) << 10; ++n)
        text += "[FormBench]\nlabel.Lbl" + std::to_string(n % 300) + ".Caption=Popis\n";
    const std::string file = lang + "/bench.ini";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    const std::string savedDir = AppDir;
    AppDir = std::string(folder) + "/";
    LoadLanguageStore("bench");
    for (auto _ : state) TranslateAllWindows();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    FreeLanguage();
    AppDir = savedDir;
    ::unlink(file.c_str());
    ::rmdir(lang.c_str());
    ::rmdir(folder);
}
BENCHMARK(BM_TranslateAWindowNamedManyTimes)->ArgName("KiB")->Arg(64)->Arg(256)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
