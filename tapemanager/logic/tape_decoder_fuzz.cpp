// Any 8-bit samples as a recording at 36000 Hz, handed to the decoder in pieces as an input
// device hands them over, its records appended to a tape file. Whatever comes in, the file holds
// whole records, each of a length the decoder can give, and the tape library lists it; what the
// window shows stays within its bounds, and a stopped decoder shows nothing.
//
// Input: a word, the size of the pieces less one (modulo 8192); a byte whose bit 0 says whether
// the queue is decoded after every piece or only at the end (it then holds every half-period of
// the recording); then the samples.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fuzz/fuzz_support.h"
#include "tape_decoder.h"
#include "tape_file.h"

namespace {

class FileSink : public TapeDecoder::Sink {
public:
    explicit FileSink(std::string path) : path_(std::move(path)) {}

    bool AppendRecord(const uint8_t* bytes, size_t count) override
    {
        ZV_FUZZ_CHECK(count >= 3 && count <= 2 + TapeDecoder::kMaxRecord);
        ZV_FUZZ_CHECK(static_cast<size_t>(bytes[0] | bytes[1] << 8) == count - 2);
        return AppendToTapeFile(path_, bytes, count) == TapeAppend::kAppended;
    }
    void RecordsChanged() override {}

private:
    std::string path_;
};

// The bytes are PTP records end to end, none empty.
bool WholeRecords(const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        if (at + 2 > bytes.size())
            return false;
        const size_t count = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
        if (count == 0 || at + 2 + count > bytes.size())
            return false;
        at += 2 + count;
    }
    return true;
}

void CheckShown(const TapeDecoder& decoder)
{
    ZV_FUZZ_CHECK(decoder.Level() >= 0 && decoder.Level() <= 128);
    ZV_FUZZ_CHECK(decoder.BytesLoaded().empty() || decoder.BytesLoaded().size() == 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    FuzzInput input(data, size);
    const size_t piece = static_cast<size_t>(input.Range(1, 8192));
    const bool decodeEachPiece = input.Bool();
    const std::string_view rest = input.Rest();
    const auto* samples = reinterpret_cast<const uint8_t*>(rest.data());

    const std::string tape = ScratchFolder() + "recorded.ptp";
    FileSink sink(tape);
    TapeDecoder decoder(sink);
    decoder.Start();
    for (size_t at = 0; at < rest.size(); at += piece) {
        decoder.TakeSamples(samples + at, std::min(piece, rest.size() - at));
        if (decodeEachPiece)
            decoder.ProcessQueue();
        CheckShown(decoder);
    }
    decoder.ProcessQueue();
    CheckShown(decoder);
    decoder.Stop();
    ZV_FUZZ_CHECK(decoder.GetLoadState() == TapeDecoder::LoadState::kIdle);
    ZV_FUZZ_CHECK(decoder.Info().empty() && decoder.Info2().empty() && decoder.BytesLoaded().empty());

    const std::string recorded = ReadWholeFile(tape);
    ZV_FUZZ_CHECK(WholeRecords(recorded));
    if (!recorded.empty()) {
        TapeBlockList blocks = LoadTape(tape);
        FreeBlocks(blocks);
    }
    ClearScratch();
    return 0;
}
