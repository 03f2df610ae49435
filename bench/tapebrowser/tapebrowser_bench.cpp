// Tape files opened in the tape browser window, in bytes of file per second: read into blocks
// (LoadTape alone, and the window's whole open: the blocks and the list shown). A file of zeros is
// a tape of empty headless records, a block for every two bytes; a tape of small header blocks
// has a header and a 16-byte body for every 84 bytes. Each comes as a megabyte and at the tape
// size limit. The counters tell the blocks and what the process holds more while the tape is
// shown, and at most while it was opened, counted from what it held before, its freed memory
// given back.
//
// Blocks the emulated machine records into a long tape, in blocks per second: each appended to
// the tape's file and taken into the list shown, by the browser's logic alone and with its window
// shown. The tape is a file of zeros of a megabyte and of a megabyte short of the size limit;
// every block recorded is a header and a 16-byte body.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "TFormTapeBrowser.h"
#include "bench/bench_support.h"
#include "tape_browser.h"
#include "tape_file.h"
#include "tape_record.h"

namespace {

enum Kind : int { kZeros = 0, kSmallBlocks = 1 };

// A tape file of the kind, of about size bytes, made once in the temporary folder.
std::string TapeFile(Kind kind, int64_t size)
{
    const std::string path = bench::TempPath((kind == kZeros ? "zeros-" : "small-") + std::to_string(size) + ".ptp");
    if (std::filesystem::exists(path))
        return path;
    std::vector<uint8_t> bytes;
    if (kind == kZeros) {
        bytes.assign(static_cast<size_t>(size), 0);
    } else {
        std::vector<uint8_t> data(16);
        for (uint8_t number = 0; static_cast<int64_t>(bytes.size()) + 84 <= size; ++number) {
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<uint8_t>(number + i);
            AppendHeaderRecord(bytes, MakePtpHeader(number % 100, '?', 0x8000, 15, "SMALL"));
            data.push_back(ByteSum(data.data(), data.size()));
            AppendPtpRecord(bytes, data.data(), data.size());
            data.pop_back();
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

void BM_LoadTape(benchmark::State& state)
{
    const std::string path = TapeFile(static_cast<Kind>(state.range(0)), state.range(1));
    size_t blocks = 0;
    for (auto _ : state) {
        TapeBlockList list = LoadTape(path);
        blocks = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(state.iterations() * state.range(1));
    state.counters["blocks"] = static_cast<double>(blocks);
}

void BM_OpenAndList(benchmark::State& state)
{
    bench::App();
    const std::string path = TapeFile(static_cast<Kind>(state.range(0)), state.range(1));
    const double before = bench::StartCounting();
    TFormTapeBrowser window;
    window.resize(400, 600);
    window.show();
    for (auto _ : state) {
        window.OpenTapeFile(path);
        QApplication::processEvents();   // the list laid out and painted
    }
    state.SetBytesProcessed(state.iterations() * state.range(1));
    ::malloc_trim(0);
    const bench::Resident after = bench::ResidentBytes();
    state.counters["blocks"] = window.Logic().BlockCount();
    state.counters["heldMiB"] = (after.now - before) / (1 << 20);
    state.counters["peakMiB"] = (after.peak - before) / (1 << 20);
    window.hide();
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int kind : {kZeros, kSmallBlocks}) {
        for (int64_t size : {int64_t{1} << 20, kLargestTapeFile})
            b->Args({kind, size});
    }
    b->ArgNames({"kind", "bytes"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LoadTape)->Apply(Sizes);
BENCHMARK(BM_OpenAndList)->Apply(Sizes);

// A window that asks nothing and shows nothing.
class QuietUi : public TapeBrowserUi {
public:
    bool ChooseTapeToOpen(std::string&) override { return false; }
    bool ChooseTapeToSave(std::string&) override { return false; }
    bool ChooseFileToAdd(std::string&) override { return false; }
    bool ChooseTextFile(std::string&) override { return false; }
    bool ChooseFileToSave(SaveDialog, std::string&) override { return false; }
    bool EditHeader(HeaderFields&) override { return false; }
    Answer AskSaveChanges() override { return Answer::kCancel; }
    Answer AskReplaceChangedTape(std::string_view) override { return Answer::kCancel; }
    Answer AskImportLog(std::string_view, std::string_view) override { return Answer::kCancel; }
    bool OpenUrl(const std::string&) override { return false; }
    void ShowError(std::string_view, std::string_view, std::string_view) override { ++errors; }
    void ShowWarning(std::string_view, std::string_view, std::string_view, std::string_view) override { ++errors; }
    void ShowBusy(bool) override {}
    void ListChanged() override {}
    void RowChanged(int) override {}
    void ControlsChanged() override {}
    void PlayChanged() override {}

    int errors = 0;
};

// A tape file of zeros of size bytes made anew, as the one recorded into grows; removed when it
// goes.
class GrowingTape {
public:
    explicit GrowingTape(int64_t size) : path_(TapeFile(kZeros, size) + ".rec")
    {
        std::filesystem::copy_file(TapeFile(kZeros, size), path_, std::filesystem::copy_options::overwrite_existing);
    }
    ~GrowingTape() { std::filesystem::remove(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::vector<uint8_t> RecordedBlock()
{
    std::vector<uint8_t> bytes;
    AppendHeaderRecord(bytes, MakePtpHeader(1, '?', 0x8000, 15, "RECORDED"));
    std::vector<uint8_t> body(16, 0x5A);
    body.push_back(ByteSum(body.data(), body.size()));
    AppendPtpRecord(bytes, body.data(), body.size());
    return bytes;
}

void BM_RecordBlock(benchmark::State& state)
{
    const GrowingTape tape(state.range(0));
    const std::vector<uint8_t> block = RecordedBlock();
    QuietUi ui;
    TapeBrowser browser(ui);
    browser.OpenTapeFile(tape.Path());
    for (auto _ : state)
        browser.AppendToTape(block.data(), static_cast<int>(block.size()));
    if (ui.errors != 0)
        state.SkipWithError("a block was refused");
    state.SetItemsProcessed(state.iterations());
    state.counters["blocks"] = browser.BlockCount();
}

void BM_RecordBlockShown(benchmark::State& state)
{
    bench::App();
    const GrowingTape tape(state.range(0));
    const std::vector<uint8_t> block = RecordedBlock();
    TFormTapeBrowser window;
    window.resize(400, 600);
    window.show();
    window.OpenTapeFile(tape.Path());
    QApplication::processEvents();
    const int before = window.Logic().BlockCount();
    for (auto _ : state) {
        window.Logic().AppendToTape(block.data(), static_cast<int>(block.size()));
        QApplication::processEvents();   // the list laid out and painted
    }
    if (window.Logic().BlockCount() != before + static_cast<int>(state.iterations()))
        state.SkipWithError("a block was refused");
    state.SetItemsProcessed(state.iterations());
    state.counters["blocks"] = window.Logic().BlockCount();
    window.hide();
}

// A fixed count of blocks, as each one makes the tape longer.
void RecordSizes(benchmark::internal::Benchmark* b)
{
    for (int64_t size : {int64_t{1} << 20, kLargestTapeFile - (int64_t{1} << 20)})
        b->Arg(size);
    b->ArgName("bytes")->Iterations(100)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RecordBlock)->Apply(RecordSizes);
BENCHMARK(BM_RecordBlockShown)->Apply(RecordSizes);

}  // namespace
