// Any text as the card's "images.cfg", asked for the geometry of an image whose extension comes
// from the input. A geometry found is one the unit can use.

#include <string>

#include "Pmd32.h"
#include "common/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    FuzzInput input(data, size);
    const std::string extension(input.Until('\n'));
    WriteScratchFile("card/images.cfg", input.Rest());

    Pmd32 unit(nullptr);
    unit.SetSdRoot(true, ScratchFolder() + "card");
    uint8_t tracks = 0, sectors = 0, typeCode = 0;
    const uint8_t status = unit.LookupGeometry("disk." + extension, tracks, sectors, typeCode);
    ZV_FUZZ_CHECK(status == Pmd32::kOk || status == Pmd32::kBadImagesCfg || status == Pmd32::kUnknownExtension);
    if (status == Pmd32::kOk)
        ZV_FUZZ_CHECK(sectors >= 1 && sectors <= 64 && typeCode <= 3);
    ClearScratch();
    return 0;
}
