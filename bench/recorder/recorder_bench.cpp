// Action recordings opened for playback and to be continued, in bytes of file per second: the
// file read into its block list (and, to continue, its last bookmark found). Files of empty
// blocks (at the block limit and far above it), of event blocks whose chunk count runs far past
// their one chunk, of many bookmarks, and one damaged after its start whose every byte past the
// damage is looked at for bookmarks. The counters tell the blocks and bookmarks listed, the whole
// bookmarks found past the damage, whether the file was refused, and what the process held more
// at most while it was open.
#include <benchmark/benchmark.h>

#include <string>

#include "Recording.h"
#include "recorder_bench_support.h"

namespace {

using namespace prc_bench;

void BM_Open(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    const int64_t size = state.range(1);
    const std::string path = File(kind, size);
    const int64_t bytes = int64_t(std::filesystem::file_size(path));
    const int mode = kind == kBookmarks ? Recording::kRecordAppend : Recording::kPlay;
    const double before = bench::StartCounting();
    double blocks = 0, bookmarks = 0, past = 0, refused = 0;
    for (auto _ : state) {
        Recording recording(path, mode);
        uint32_t offset = 0;
        benchmark::DoNotOptimize(recording.GetSnapshotName(recording.BookmarkCount() - 1, &offset));
        blocks = double(recording.Blocks().size());
        bookmarks = recording.BookmarkCount();
        past = double(recording.Damage().bookmarksPast);
        refused = recording.Mode() == Recording::kError;
        recording.Close();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["blocks"] = blocks;
    state.counters["bookmarks"] = bookmarks;
    state.counters["past"] = past;
    state.counters["refused"] = refused;
    state.counters["peakMiB"] = (bench::ResidentBytes().peak - before) / (1 << 20);
}

BENCHMARK(BM_Open)
    ->Args({kEmptyBlocks, 5000000})
    ->Args({kEmptyBlocks, 64 << 20})
    ->Args({kChainedChunks, 64 << 10})
    ->Args({kChainedChunks, 128 << 10})
    ->Args({kBookmarks, 2000})
    ->Args({kBookmarks, 20000})
    ->Args({kDamaged, 64 << 20})
    ->ArgNames({"kind", "size"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
