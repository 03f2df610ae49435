// The disassembler with long area lists of "0,0,0,0,0" records:
// - LoadList/records: DisassAreaList::Load alone from memory, in records per second;
// - LoadBlanks/MiB: DisassAreaList::Load from a file of one record and that many mebibytes of
//   blanks, in files per second;
// - OpenInWindow/records: the window's list opened from the file and shown, with what the
//   process held at most besides ("peakMiB");
// - SwitchRadix: the window's radix switched with 65,536 areas listed, the rows in view drawn
//   again ("switches" per second);
// - DeleteEveryOther: Delete with every other of 65,536 areas selected;
// - Disassemble/areas: Run over that many areas of the whole address space (label mode, a
//   memory of varied instructions) into a file: its bytes written per second ("bytes", 0 when
//   Run refused the list) and what the process held at most besides.
// A list holds 65,536 areas at most, and one Run takes 16 times the address space.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QItemSelectionModel>
#include "common/ui/lazy_list_model.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "TFormDisass.h"
#include "bench/bench_support.h"
#include "common/text_stream.h"
#include "disassembler.h"

namespace {

constexpr std::string_view kRecord = "0,0,0,0,0\r\n";

std::string ListFile(int64_t records)
{
    return bench::RepeatedFile(std::to_string(records) + ".txt", kRecord, records);
}

void BM_LoadList(benchmark::State& state)
{
    const std::string text = bench::Repeated(kRecord, state.range(0));
    size_t areas = 0;
    for (auto _ : state) {
        MemoryStream file(text);
        DisassAreaList list;
        list.Load(file);
        areas = list.Areas().size();
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["areas"] = double(areas);
}

void BM_LoadBlanks(benchmark::State& state)
{
    const std::string path =
        bench::FilledFile(std::to_string(state.range(0)) + "-blanks.txt", kRecord, ' ', state.range(0) << 20);
    size_t areas = 0;
    for (auto _ : state) {
        FileStream file;
        file.OpenRead(path);
        DisassAreaList list;
        list.Load(file);
        areas = list.Areas().size();
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["areas"] = double(areas);
}

using Window = bench::ShownWindow<TFormDisass>;

void BM_OpenInWindow(benchmark::State& state)
{
    const std::string file = ListFile(state.range(0));
    const double before = bench::StartCounting();
    Window window(file);
    for (auto _ : state) {
        window.form.BtnLoadClick();
        QApplication::processEvents();   // the list laid out and painted
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["areas"] = double(window.form.Logic().Areas().size());
    state.counters["peakMiB"] = (bench::ResidentBytes().peak - before) / (1 << 20);
}

void BM_SwitchRadix(benchmark::State& state)
{
    Window window(ListFile(65536));
    window.form.BtnLoadClick();
    QApplication::processEvents();
    bool decimal = false;
    for (auto _ : state) {
        decimal = !decimal;
        window.form.SetRadix(decimal);
        QApplication::processEvents();
    }
    state.counters["switches"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["areas"] = double(window.form.Logic().Areas().size());
}

void BM_DeleteEveryOther(benchmark::State& state)
{
    Window window(ListFile(65536));
    for (auto _ : state) {
        state.PauseTiming();
        window.form.BtnLoadClick();
        QItemSelection chosen;
        QAbstractItemModel* rows = window.form.LvList->model();
        for (int row = 0; row < rows->rowCount(); row += 2)
            chosen.select(rows->index(row, 0), rows->index(row, rows->columnCount() - 1));
        window.form.LvList->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        state.ResumeTiming();
        window.form.BtnDelClick();
        QApplication::processEvents();
    }
    state.counters["areas"] = double(window.form.Logic().Areas().size());
}

// The output dialog chooses the file; boxes are dropped.
class Ui : public DisassemblerUi {
public:
    explicit Ui(std::string path) : path_(std::move(path)) {}
    bool ChooseFile(bool, std::string& path) override
    {
        path = path_;
        return true;
    }
    void ShowMessage(std::string_view, std::string_view, bool, std::string_view, std::string_view) override {}
    void ShowBusy(bool) override {}

private:
    std::string path_;
};

void BM_Disassemble(benchmark::State& state)
{
    const std::string path = bench::TempPath("out.asm");
    Ui ui(path);
    Disassembler logic;
    for (int i = 0; i < state.range(0); ++i)
        logic.List().Insert({0, 0xFFFF, 0, kAreaCode, false});
    auto program = [](MemoryImage& image) {
        for (size_t a = 0; a < image.Bytes().size(); ++a)
            image.Bytes()[a] = uint8_t(a * 7 + (a >> 8));
    };
    const double before = bench::StartCounting();
    int64_t bytes = 0;
    for (auto _ : state) {
        std::filesystem::remove(path);
        logic.Disassemble(ui, {}, program);
        bytes = std::filesystem::exists(path) ? int64_t(std::filesystem::file_size(path)) : 0;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["bytes"] = double(bytes);
    state.counters["peakMiB"] = (bench::ResidentBytes().peak - before) / (1 << 20);
}

BENCHMARK(BM_LoadList)->ArgName("records")->Arg(65536)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBlanks)->ArgName("MiB")->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInWindow)->ArgName("records")->Arg(65536)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchRadix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteEveryOther)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Disassemble)->ArgName("areas")->Arg(16)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
