// Brusk run over any input file with options from the input: the first line holds the options,
// separated by spaces, the rest is the file to pack. The program runs in a folder of its own and
// names no path, so whatever it writes stays there.

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "brusk.h"
#include "common/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    FuzzInput input(data, size);
    const std::string_view line = input.Until('\n');
    WriteScratchFile("in.bin", input.Rest());
    if (::chdir(ScratchFolder().c_str()) != 0)
        return 0;

    std::vector<std::string> args = ToolArguments(line, 32);
    args.push_back("in.bin");
    const std::vector<const char*> argv = ArgumentPointers(args);

    std::ostringstream out, err;
    std::istringstream in;
    zv::tapetools::runBrusk(int(argv.size()), argv.data(), out, err, in);
    ClearScratch();
    return 0;
}
