// Tape files opened in the tape browser window, in bytes of file per second: read into blocks
// (LoadTape alone, and the window's whole open: the blocks and the list shown), and saved again. A file of zeros is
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
//
// Then what a user does on such a list, a tape of zeros open in the window, each action timed
// alone: a typed key (one that stays with the list: letters and digits go to the emulated
// machine), Ctrl+End from the top, Ctrl+A over no selection, and in edit mode a move of every
// block but the first, up and down in turn.
//
// A BASIC text made into a block ("Make a BASIC program from a text file..."), in texts per
// second, with what the process held at most besides: a text of 16 MB of "0" lines, the log
// question answered with Cancel.
//
// Last, the view kinds a list of every row could be shown in, over a plain model of rows: the
// time a view takes to be given them all (as after every edit, which makes the list anew) and
// what it holds for them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QString>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <memory>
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

// Such a tape saved as PTP, as the windows save it: written, and read back as the list shown
// after the save.
void BM_SaveTape(benchmark::State& state)
{
    const TapeBlockList list = LoadTape(TapeFile(static_cast<Kind>(state.range(0)), state.range(1)));
    const std::string saved = bench::TempPath("saved.ptp");
    for (auto _ : state) {
        TapeBlockList asRead;
        if (!WriteTape(saved, list, TapeFormat::kPtp, nullptr, nullptr, &asRead).ok())
            state.SkipWithError("the tape was not saved");
        benchmark::DoNotOptimize(asRead);
    }
    state.SetBytesProcessed(state.iterations() * state.range(1));
    state.counters["blocks"] = static_cast<double>(list.size());
    std::filesystem::remove(saved);
}

BENCHMARK(BM_SaveTape)->Apply(Sizes);

// A window that asks nothing and shows nothing.
class QuietUi : public TapeBrowserUi {
public:
    bool ChooseTapeToOpen(std::string&) override { return false; }
    bool ChooseTapeToSave(std::string&) override { return false; }
    bool ChooseTapeToRecordInto(std::string&) override { return false; }
    bool ChooseFileToAdd(std::string&) override { return false; }
    bool ChooseTextFile(std::string&) override { return false; }
    bool ChooseFileToSave(SaveDialog, std::string&) override { return false; }
    bool EditHeader(HeaderFields&) override { return false; }
    Answer AskSaveChanges() override { return Answer::kCancel; }
    Answer AskReplaceChangedTape(std::string_view) override { return Answer::kCancel; }
    Answer AskSaveAnyway(std::string_view, std::string_view, std::string_view, std::string_view) override
    {
        return Answer::kCancel;
    }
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

// The text the user chooses, and nothing else.
class TextChoosingUi : public QuietUi {
public:
    explicit TextChoosingUi(std::string text) : text_(std::move(text)) {}
    bool ChooseTextFile(std::string& path) override
    {
        path = text_;
        return true;
    }

private:
    std::string text_;
};

void BM_ImportBasicText(benchmark::State& state)
{
    const std::string text = bench::RepeatedFile(std::to_string(state.range(0)) + "-zero-lines.bas", "0\n", state.range(0) / 2);
    const double before = bench::StartCounting();
    TextChoosingUi ui(text);
    TapeBrowser browser(ui);
    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    for (auto _ : state)
        benchmark::DoNotOptimize(browser.ImportBasicText());
    std::filesystem::remove(text + ".log");
    state.SetItemsProcessed(state.iterations());
    state.counters["boxes"] = ui.errors;
    state.counters["peakMiB"] = (bench::ResidentBytes().peak - before) / (1 << 20);
}

BENCHMARK(BM_ImportBasicText)->ArgName("bytes")->Arg(16000000)->Unit(benchmark::kMillisecond);

enum Action : int { kTypedKey = 0, kCtrlEnd = 1, kCtrlA = 2, kMove = 3 };

int SelectedCount(const QAbstractItemView* list)
{
    int count = 0;
    for (const QItemSelectionRange& range : list->selectionModel()->selection())
        count += range.height();
    return count;
}

void BM_ListAction(benchmark::State& state)
{
    bench::App();
    const auto action = static_cast<Action>(state.range(0));
    const std::string path = TapeFile(kZeros, state.range(1));
    TFormTapeBrowser window;
    window.resize(400, 600);
    window.show();
    window.OpenTapeFile(path);
    QApplication::processEvents();
    auto* list = window.findChild<QAbstractItemView*>(QStringLiteral("ListViewTape"));
    QItemSelectionModel* selection = list->selectionModel();
    if (action == kMove) {
        window.SBtnEditTapeClick();
        list->selectAll();
        selection->select(list->model()->index(0, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        QApplication::processEvents();
    }
    bool up = true;
    for (auto _ : state) {
        state.PauseTiming();
        if (action == kCtrlEnd)
            QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
        else if (action == kCtrlA)
            selection->clearSelection();
        QApplication::processEvents();
        state.ResumeTiming();
        switch (action) {
        case kTypedKey:
            QTest::keyClick(list, Qt::Key_Minus);
            break;
        case kCtrlEnd:
            QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
            break;
        case kCtrlA:
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            break;
        case kMove:
            window.SBtnDownUpClick(!up);
            up = !up;
            break;
        }
        QApplication::processEvents();   // laid out and painted
    }
    state.counters["blocks"] = window.Logic().BlockCount();
    state.counters["rowsInView"] = list->model()->rowCount();
    state.counters["current"] = list->currentIndex().row();
    state.counters["selected"] = SelectedCount(list);
    if (action == kMove)
        window.LeaveEditModeUnsaved();
    window.hide();
}

void ListActions(benchmark::internal::Benchmark* b)
{
    for (int action : {kTypedKey, kCtrlEnd, kCtrlA, kMove}) {
        for (int64_t size : {int64_t{1} << 14, int64_t{1} << 20, kLargestTapeFile})
            b->Args({action, size});
    }
    b->ArgNames({"action", "bytes"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ListAction)->Apply(ListActions)->Iterations(4);

// Rows of three short texts, made as a view asks for them.
class PlainRows : public QAbstractTableModel {
public:
    void Reset(int rows)
    {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return index.column() == 0 ? QStringLiteral("...") : QStringLiteral("0 (0000h)");
    }

private:
    int rows_ = 0;
};

enum ViewKind : int { kTree = 0, kTable = 1 };

// A view given every row of the list anew, as a list made anew after an edit gives them, and
// laid out; the counters tell what the process holds more with the rows given.
void BM_ViewOfAllRows(benchmark::State& state)
{
    bench::App();
    const int rows = static_cast<int>(state.range(1));
    PlainRows model;
    std::unique_ptr<QAbstractItemView> view;
    if (state.range(0) == kTree) {
        auto* tree = new QTreeView;
        tree->setUniformRowHeights(true);
        tree->setRootIsDecorated(false);
        view.reset(tree);
    } else {
        auto* table = new QTableView;
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->setShowGrid(false);
        view.reset(table);
    }
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setModel(&model);
    view->resize(400, 600);
    view->show();
    QApplication::processEvents();
    const double before = bench::StartCounting();
    for (auto _ : state) {
        model.Reset(rows);
        QApplication::processEvents();
    }
    ::malloc_trim(0);
    const bench::Resident after = bench::ResidentBytes();
    state.counters["heldMiB"] = (after.now - before) / (1 << 20);
    state.counters["peakMiB"] = (after.peak - before) / (1 << 20);
    view.reset();
}

BENCHMARK(BM_ViewOfAllRows)
    ->ArgsProduct({{kTree, kTable}, {(1 << 23) - 1}})
    ->ArgNames({"view", "rows"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
