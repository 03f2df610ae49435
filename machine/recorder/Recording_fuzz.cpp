// Any bytes as an action recording: played back to its end with the playback clock running, its
// start snapshots listed and their video RAM read; then continued with a few events (a damaged
// tail cut away first where it may be) and played again.

#include <cstdint>
#include <string>
#include <vector>

#include "Recording.h"
#include "common/fuzz/fuzz_support.h"

namespace {

constexpr int kMaxEvents = 1 << 21;   // more than any input of the fuzzer's sizes unpacks to

void PlayToTheEnd(const std::string& path, int cyclesPerEvent)
{
    Recording play(path, Recording::kPlay);
    for (int n = 0; n < kMaxEvents && play.IsPlaying(); ++n) {
        play.ReadPlaybackEvent();
        play.AdvancePlaybackClock(cyclesPerEvent);
        std::string time;
        play.FormatPlaybackTime(&time);
    }
    if (!play.IsPlaying())
        ZV_FUZZ_CHECK(play.ReadPlaybackEvent() == 0xFF);
}

void ListStartSnapshots(const std::string& path)
{
    Recording recording(path, Recording::kPlay);
    if (recording.Mode() != Recording::kPlay)
        return;
    std::vector<uint8_t> vram(16384);
    for (int n = 0; n <= recording.BookmarkCount() + 1; ++n) {
        uint32_t offset = 0;
        recording.GetSnapshotName(n, &offset);
        recording.ReadBookmarkVram(n, vram.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    FuzzInput input(data, size);
    const int cyclesPerEvent = input.Range(0, 1 << 16);
    const std::string_view appended = input.Bytes(input.Byte());
    const std::string path = WriteScratchFile("game.prc", input.Rest());

    PlayToTheEnd(path, cyclesPerEvent);
    ListStartSnapshots(path);
    {
        Recording append(path, Recording::kRecordAppend);
        if (append.Mode() == Recording::kError && append.ErrorCode() == Recording::kDamagedTail)
            ZV_FUZZ_CHECK(append.CutDamagedTail() && !append.HasDamagedTail());
        if (append.Mode() == Recording::kRecordAppend) {
            for (char event : appended) {
                append.CountInstruction();
                append.CountCycles(cyclesPerEvent);
                append.RecordEvent(uint8_t(event));
            }
            append.Close();
        }
    }
    PlayToTheEnd(path, cyclesPerEvent);
    ClearScratch();
    return 0;
}
