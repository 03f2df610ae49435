// Any bytes as the directory and data of a P32 image: the image opened and its directory loaded,
// then Dromlet's catalogue, extraction and erasing over it with a mask from the input. Extracted
// files land in the extraction folder and nowhere else.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/fuzz/fuzz_support.h"
#include "dromlet.h"

namespace fs = std::filesystem;

namespace {

using namespace zv::dromlet;

int RunDromlet(std::vector<std::string> args)
{
    std::ostringstream out;
    args.insert(args.begin(), "dromlet");
    Dromlet dromlet(out, [] {});
    return dromlet.Run(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    FuzzInput input(data, size);
    // The folder of the extraction is the harness's; the mask is the input's.
    std::string mask(input.Until('\n').substr(0, 16));
    std::erase(mask, '/');
    std::string image(kImageSize, char(kFreeEntry));
    const std::string_view area = input.Bytes(kImageSize - kDirectoryOffset);
    image.replace(kDirectoryOffset, area.size(), area);
    const std::string path = WriteScratchFile("disk.p32", image);
    const std::string out = ScratchFolder() + "out/";
    fs::create_directory(out);

    {
        std::ostringstream text;
        P32FileSystem volume(text);
        bool created = false;
        ZV_FUZZ_CHECK(volume.OpenImage(path, false, &created) && !created);
        if (volume.LoadDirectory()) {
            for (int i = 0; i < kDirEntryCount; ++i)
                volume.LoadEntryInfo(i);
        }
    }
    const std::string cpmName = mask.empty() ? "*.*" : mask;
    RunDromlet({path, "/c", cpmName});
    RunDromlet({path, "/x", out + cpmName});
    RunDromlet({path, "/e", cpmName});
    RunDromlet({path, "/c"});

    for (const fs::directory_entry& entry : fs::directory_iterator(ScratchFolder()))
        ZV_FUZZ_CHECK(entry.path().filename() == "disk.p32" || entry.path().filename() == "out");
    for (const fs::directory_entry& entry : fs::directory_iterator(out))
        ZV_FUZZ_CHECK(entry.is_regular_file());
    ClearScratch();
    return 0;
}
