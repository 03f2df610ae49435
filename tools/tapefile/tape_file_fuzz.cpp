// Any bytes as a tape file: listed into blocks, each block's header part and own body read, and
// the tape written back as PTP and as PMD. A save writes each block with its own body, a body
// shorter or longer than its header says as it was found, and its read-back differs from the list
// exactly where a load of the file written does: another block count, or a block with another
// header flag, header or body. A PTP written from a tape lists again into the same blocks, damaged
// ones as damaged, unless it is shorter than the 65 bytes a tape file has at least, and but for
// empty headless blocks at its end: their records are the one or two trailing bytes a tape file
// may end with, which are no block.

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/fuzz/fuzz_support.h"
#include "tape_file.h"

namespace {

struct BlockBytes {
    bool hasHeader;
    std::vector<uint8_t> header;
    std::vector<uint8_t> body;
    bool operator==(const BlockBytes&) const = default;
};

// Every block as tape carries it, with the body it holds as its own (a body that disagrees with
// its header as it was found); false when a block's bytes cannot be read. Without keepEmptyLast,
// the empty headless blocks at the end are left out.
bool TapeBytes(const TapeBlockList& blocks, std::vector<BlockBytes>& out, bool keepEmptyLast = false)
{
    for (const TapeBlock& block : blocks) {
        BlockBytes bytes{block.hasHeader, {}, {}};
        if (block.hasHeader)
            bytes.header = HeaderPartBytes(block);
        if (!ReadBodyBytes(block, true, bytes.body, block.FoundLength()).ok())
            return false;
        out.push_back(std::move(bytes));
    }
    while (!keepEmptyLast && !out.empty() && !out.back().hasHeader && out.back().body.empty())
        out.pop_back();
    return true;
}

// Writes the blocks to path in the format; then whether the save's read-back differs from the
// list exactly where a load of the file does. True when nothing could be written.
bool ReadBackIsTheLoads(const TapeBlockList& blocks, const std::string& path, TapeFormat format)
{
    const TapeImage image = MakeTapeImage(path, blocks, format);
    if (!WriteTapeImage(image).ok())
        return true;
    TapeBlockList loaded = LoadTape(path);
    std::vector<BlockBytes> listed;
    std::vector<BlockBytes> read;
    const bool differs = !TapeBytes(blocks, listed, true) || !TapeBytes(loaded, read, true) || read != listed;
    const bool same = image.readBack.Differs() == differs && image.readBack.blocks == loaded.size();
    FreeBlocks(loaded);
    return same;
}

// A recorded block appended to the tape reads back exactly where a load of the whole gives the
// tape's blocks, followed by the block as it reads alone (where a block of the tape ran past its
// end, the block appended is not read where it begins).
bool AppendCheckIsTheLoads(const std::string& tape, const TapeBlockList& blocks)
{
    std::vector<uint8_t> block;
    AppendHeaderRecord(block, MakePtpHeader(1, '?', 0x8000, 2, "REC"));
    const uint8_t body[] = {1, 2, 3, 6};
    AppendPtpRecord(block, body, sizeof body);
    std::vector<uint8_t> whole(tape.begin(), tape.end());
    whole.insert(whole.end(), block.begin(), block.end());
    const TapeAppendCheck check = CheckTapeAppend(whole, tape.size());

    TapeBlockList loaded = LoadTape(zv::fuzz::WriteScratchFile("whole", {reinterpret_cast<const char*>(whole.data()),
                                                                         whole.size()}));
    const auto held = static_cast<int64_t>(tape.size());
    bool same = loaded.size() == blocks.size() + 1;
    for (size_t i = 0; same && i < blocks.size(); ++i) {
        const TapeBlockList::Place a = blocks.PlaceOf(i), b = loaded.PlaceOf(i);
        same = a.hasHeader == b.hasHeader && a.length == b.length && a.headerOffset == b.headerOffset &&
               a.bodyOffset == b.bodyOffset && a.actualLength == b.actualLength;
    }
    if (same) {
        const TapeBlockList::Place last = loaded.PlaceOf(blocks.size());
        same = last.hasHeader && last.headerOffset == held + 2 && last.bodyOffset == held + 2 + 63 + 2 &&
               last.length == 2 && last.actualLength == -1;
    }
    FreeBlocks(loaded);
    const bool pmd = check.outcome == TapeAppendCheck::Outcome::kPmdTape;
    return check.readsTo <= check.size && (pmd || same == (check.outcome == TapeAppendCheck::Outcome::kReadsBack));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    const std::string source = WriteScratchFile("tape", {reinterpret_cast<const char*>(data), size});
    TapeBlockList blocks = LoadTape(source);

    std::vector<BlockBytes> before;
    const bool readable = TapeBytes(blocks, before);

    const std::string ptp = ScratchFolder() + "copy.ptp";
    TapeBlockList asRead;
    const TapeResult written = WriteTape(ptp, blocks, TapeFormat::kPtp, nullptr, nullptr, &asRead);
    if (written.ok()) {
        // The save's read-back is the tape as a load of the file written reads it.
        TapeBlockList loaded = LoadTape(ptp);
        ZV_FUZZ_CHECK(asRead.size() == loaded.size());
        for (size_t i = 0; i < loaded.size(); ++i) {
            const TapeBlock a = asRead[i], b = loaded[i];
            ZV_FUZZ_CHECK(a.hasHeader == b.hasHeader && a.length == b.length && a.headerOffset == b.headerOffset &&
                          a.bodyOffset == b.bodyOffset && a.actualLength == b.actualLength &&
                          a.bodyDisagrees == b.bodyDisagrees &&
                          a.bodySum == b.bodySum && a.bodySumBad == b.bodySumBad);
        }
        FreeBlocks(loaded);
    }
    FreeBlocks(asRead);
    if (readable && written.ok() && FileSizeOf(ptp) >= 65) {
        TapeBlockList again = LoadTape(ptp);
        std::vector<BlockBytes> after;
        ZV_FUZZ_CHECK(TapeBytes(again, after));
        ZV_FUZZ_CHECK(after == before);
        FreeBlocks(again);
    }
    ZV_FUZZ_CHECK(ReadBackIsTheLoads(blocks, ScratchFolder() + "check.ptp", TapeFormat::kPtp));
    ZV_FUZZ_CHECK(ReadBackIsTheLoads(blocks, ScratchFolder() + "copy.pmd", TapeFormat::kPmd));
    ZV_FUZZ_CHECK(AppendCheckIsTheLoads({reinterpret_cast<const char*>(data), size}, blocks));
    TapeBlockList pmd = LoadTape(ScratchFolder() + "copy.pmd");
    TapeBytes(pmd, before);

    FreeBlocks(pmd);
    FreeBlocks(blocks);
    ClearScratch();
    return 0;
}
