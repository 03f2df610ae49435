// A recording of many bookmarks continued: the action-recording window shown with its row of
// bookmark thumbnails, in bookmarks per second. The counters tell the thumbnails made, and what
// the process held more at most while the window was shown.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>

#include <string>

#include "Recording.h"
#include "ScreenPMD85.h"
#include "TFormActionRecording.h"
#include "bench/bench_support.h"
#include "recorder_bench_support.h"

namespace {

using namespace prc_bench;

void BM_ShowBookmarks(benchmark::State& state)
{
    bench::App();
    Recording recording(File(kBookmarks, state.range(0)), Recording::kRecordAppend);
    ScreenPMD85 screen(ScreenPMD85::kSize100);
    TFormActionRecording window;
    const double before = bench::StartCounting();
    for (auto _ : state) {
        window.SetSources(&screen, &recording);
        window.ClearBookmarkThumbs();
        window.UpdateBookmarkThumbs();
        window.ShowRecording();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * recording.BookmarkCount());
    state.counters["bookmarks"] = recording.BookmarkCount();
    state.counters["made"] = double(window.ScrlBoxRecording->widget()->findChildren<QLabel*>().size());
    state.counters["peakMiB"] = (bench::ResidentBytes().peak - before) / (1 << 20);
    window.hide();
    recording.Close();
}

BENCHMARK(BM_ShowBookmarks)->Arg(2000)->Arg(20000)->ArgName("bookmarks")->Unit(benchmark::kMillisecond);

}  // namespace
