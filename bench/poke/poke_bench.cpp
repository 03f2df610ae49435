// Poke lists of many lines of "1,1":
// - LoadList/lines: PokeList::Load alone from memory, in lines of the file per second;
// - OpenInWindow/lines: the poke window's Open, the list read from the file and shown, with what
//   the process held at most besides ("peakMiB");
// - SwitchRadix/lines: the window's radix switched with the list of such a file shown, the rows
//   in view drawn again ("switches" per second).
// - LoadBlanks/MiB: PokeList::Load from a file of one entry and that many mebibytes of blanks,
//   in files per second.
// A list holds a whole address space of entries at most: a longer file is read up to there.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QString>

#include <string>
#include <string_view>

#include "TFormPoke.h"
#include "bench/bench_support.h"
#include "common/text_stream.h"
#include "poke_list.h"

namespace {

constexpr std::string_view kLine = "1,1\r\n";

std::string PokeFile(int64_t lines) { return bench::RepeatedFile(std::to_string(lines) + ".pok", kLine, lines); }

void BM_LoadBlanks(benchmark::State& state)
{
    const std::string path =
        bench::FilledFile(std::to_string(state.range(0)) + "-blanks.pok", kLine, ' ', state.range(0) << 20);
    int entries = 0;
    for (auto _ : state) {
        FileStream file;
        file.OpenRead(path);
        PokeList list;
        list.Load(file, true);
        entries = list.Size();
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["entries"] = entries;
}

using Window = bench::ShownWindow<TFormPoke>;

void BM_LoadList(benchmark::State& state)
{
    const std::string text = bench::Repeated(kLine, state.range(0));
    int entries = 0;
    for (auto _ : state) {
        MemoryStream file(text);
        PokeList list;
        list.Load(file, true);
        entries = list.Size();
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["entries"] = entries;
}

void BM_OpenInWindow(benchmark::State& state)
{
    const std::string file = PokeFile(state.range(0));
    const double before = bench::StartCounting();
    Window window(file);
    for (auto _ : state) {
        window.form.BtnLoadPokeClick();
        QApplication::processEvents();   // the list laid out and painted
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["entries"] = window.form.List().Size();
    const bench::Resident after = bench::ResidentBytes();
    state.counters["peakMiB"] = (after.peak - before) / (1 << 20);
}

void BM_SwitchRadix(benchmark::State& state)
{
    Window window(PokeFile(state.range(0)));
    window.form.BtnLoadPokeClick();
    QApplication::processEvents();
    for (auto _ : state) {
        window.form.CheckHex->click();
        QApplication::processEvents();
    }
    state.counters["switches"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["entries"] = window.form.List().Size();
}

BENCHMARK(BM_LoadList)->ArgName("lines")->Arg(65536)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBlanks)->ArgName("MiB")->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInWindow)->ArgName("lines")->Arg(65536)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchRadix)->ArgName("lines")->Arg(65536)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
