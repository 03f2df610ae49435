// Action recordings opened for playback and to be continued, in bytes of file per second: the
// file read into its block list (and, to continue, its last bookmark found). Files of empty
// blocks (at the block limit and far above it), of event blocks whose chunk count runs far past
// their one chunk, of many bookmarks, and one damaged after its start whose every byte past the
// damage is looked at for bookmarks. The counters tell the blocks and bookmarks listed, the whole
// bookmarks found past the damage, whether the file was refused, and what the process held more
// at most while it was open. Then a single event block of empty chunks to the file's end, up to
// the 4 GiB a recording reaches, in either version, its zeros a hole in the file or written.
#include <benchmark/benchmark.h>

#include <string>

#include "Recording.h"
#include "recorder_bench_support.h"

namespace {

using namespace prc_bench;

void Open(benchmark::State& state, const std::string& path, int mode)
{
    const int64_t bytes = int64_t(std::filesystem::file_size(path));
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

void BM_Open(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    Open(state, File(kind, state.range(1)), kind == kBookmarks ? Recording::kRecordAppend : Recording::kPlay);
}

void BM_OpenZeroChunks(benchmark::State& state)
{
    Open(state, ZeroChunksFile(int(state.range(0)), state.range(1), state.range(2) != 0), Recording::kPlay);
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

// The longest file a recording's blocks reach: 4 GiB less one byte.
constexpr int64_t kMostFile = 0xFFFFFFFF;
BENCHMARK(BM_OpenZeroChunks)
    ->Args({2, kMostFile, 1})
    ->Args({1, kMostFile, 1})
    ->Args({2, 256 << 20, 0})
    ->Args({1, 256 << 20, 0})
    ->ArgNames({"version", "size", "sparse"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
