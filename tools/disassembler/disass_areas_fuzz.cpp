// Any bytes as the disassembler's area list file. The areas read stand within their limits,
// the file the list writes reads back to the same areas, and inserting them one by one keeps
// them in the order of their starts.

#include <cstdint>
#include <string>

#include "common/fuzz/fuzz_support.h"
#include "common/text_stream.h"
#include "disass_areas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryStream file(std::string_view(reinterpret_cast<const char*>(data), size));
    DisassAreaList list;
    const AreaFileRead read = list.Load(file);
    ZV_FUZZ_CHECK(read.line >= 0 && (!read.full || list.Full()));
    DisassAreaList sorted;
    for (const DisassArea& area : list.Areas()) {
        ZV_FUZZ_CHECK(area.from >= 0 && area.from <= area.to && area.to <= 0xFFFF);
        ZV_FUZZ_CHECK(area.offset >= 0 && area.offset <= 0xFFFF);
        ZV_FUZZ_CHECK(area.type >= kAreaCode && area.type < kAreaTypes);
        const int next = NextFreeAddress(area);
        ZV_FUZZ_CHECK(next >= 0 && next <= 0xFFFF);
        const int at = sorted.Insert(area);
        ZV_FUZZ_CHECK(sorted.Areas()[size_t(at)] == area);
    }
    for (size_t i = 1; i < sorted.Areas().size(); ++i)
        ZV_FUZZ_CHECK(sorted.Areas()[i - 1].from <= sorted.Areas()[i].from);

    const std::string written = list.FileText();
    MemoryStream again(written);
    DisassAreaList reread;
    ZV_FUZZ_CHECK(reread.Load(again) == AreaFileRead{});
    ZV_FUZZ_CHECK(reread.Areas() == list.Areas());
    ZV_FUZZ_CHECK(reread.FileText() == written);
    return 0;
}
