// Any bytes as an Extended DSK image converted to a raw image. A conversion that fails leaves no
// target file behind.

#include <filesystem>
#include <sstream>
#include <string>

#include "common/fuzz/fuzz_support.h"
#include "skellin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    const std::string source = WriteScratchFile("disk.dsk", {reinterpret_cast<const char*>(data), size});
    const std::string target = ScratchFolder() + "disk.raw";
    std::ostringstream out, err;
    const int status = zv::skellin::ConvertDsk({source, target}, out, err);
    std::error_code ec;
    ZV_FUZZ_CHECK(std::filesystem::exists(target, ec) == (status == int(zv::skellin::ConvertResult::Done)));
    ClearScratch();
    return 0;
}
