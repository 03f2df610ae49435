// Any bytes as a poke file, read in either radix. The entries read stand within their limits
// with their texts in the radix, and the file the list writes reads back to the same entries
// and the same file.

#include <cstdint>
#include <string>

#include "common/fuzz/fuzz_support.h"
#include "common/text_stream.h"
#include "poke_list.h"

namespace {

bool SameEntries(const PokeList& a, const PokeList& b)
{
    if (a.Size() != b.Size())
        return false;
    for (int i = 0; i < a.Size(); ++i) {
        const PokeItem& x = a.Entries()[size_t(i)].item;
        const PokeItem& y = b.Entries()[size_t(i)].item;
        if (x.address != y.address || x.value != y.value || x.remap != y.remap || x.text != y.text)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zv::fuzz::FuzzInput input(data, size);
    const bool hex = input.Bool();
    MemoryStream file(input.Rest());
    PokeList list;
    const PokeFileRead read = list.Load(file, hex);
    ZV_FUZZ_CHECK(read.line >= 0 && list.Size() <= PokeList::kMostEntries);
    ZV_FUZZ_CHECK(!read.full || list.Full());
    for (const PokeEntry& entry : list.Entries()) {
        const PokeItem& item = entry.item;
        ZV_FUZZ_CHECK(!entry.checked);
        if (item.IsNote())
            continue;
        ZV_FUZZ_CHECK(item.address <= 0xFFFF && item.value >= 0 && item.value <= 0xFF);
        ZV_FUZZ_CHECK(!item.remap || (item.address >= 0xC000 && item.address <= 0xCFFF));
        ZV_FUZZ_CHECK(item.text == PokeEntryText(item, hex));
    }

    const std::string written = list.FileText();
    MemoryStream again(written);
    PokeList reread;
    ZV_FUZZ_CHECK(reread.Load(again, hex) == PokeFileRead{});
    ZV_FUZZ_CHECK(SameEntries(reread, list));
    ZV_FUZZ_CHECK(reread.FileText() == written);
    return 0;
}
