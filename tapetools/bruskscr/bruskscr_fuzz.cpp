// BruskScr run over a picture with options from the input: the first line holds the options,
// separated by spaces; the rest is the picture from its first byte, zeros after it (a rest
// longer than a picture makes a file of the wrong length). Every stream of the screen packer,
// in each mode over the lines the options name, unpacks to the shown bytes of those lines and
// writes nothing else; BruskScr's bare output is the smallest of the streams its modes give,
// and it refuses to pack when none is smaller than the lines.

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "bruskscr.h"
#include "common/fuzz/fuzz_support.h"
#include "packed_stream.h"
#include "packer.h"
#include "screen_routines.h"
#include "tool_files.h"

namespace {

using namespace zv::tapetools;
using Bytes = std::vector<uint8_t>;

bool Shown(size_t at, int firstLine, int lastLine)
{
    const int line = int(at / kScreenLineBytes);
    return line >= firstLine && line <= lastLine && at % kScreenLineBytes < kScreenShownBytes;
}

// Packs the lines in the mode and checks the stream; returns the length field and the stream.
Bytes PackAndCheck(const Bytes& picture, int mode, int firstLine, int lastLine)
{
    Bytes target(kScreenBytes);
    const Bytes before = picture;
    const int n = packScreen(target.data(), picture.data(), firstLine, lastLine, 1 << (mode - 1));
    ZV_FUZZ_CHECK(picture == before);
    ZV_FUZZ_CHECK(n > 2 && n <= kScreenBytes);
    ZV_FUZZ_CHECK((target[0] | target[1] << 8) == n - 2);
    target.resize(size_t(n));

    // A picture of other bytes: the stream must put back the shown bytes of the lines only.
    Bytes unpacked(picture.size());
    for (size_t i = 0; i < picture.size(); ++i)
        unpacked[i] = uint8_t(~picture[i]);
    std::string fault;
    const bool read = readScreenStream(Bytes(target.begin() + 2, target.end()), mode, firstLine, lastLine, unpacked, &fault);
    if (!read)
        zv::fuzz::Fail(fault.c_str(), __FILE__, __LINE__);
    for (size_t i = 0; i < picture.size(); ++i)
        ZV_FUZZ_CHECK(unpacked[i] == (Shown(i, firstLine, lastLine) ? picture[i] : uint8_t(~picture[i])));
    return target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    FuzzInput input(data, size);
    const std::string_view line = input.Until('\n');
    std::string file(input.Rest());
    if (file.size() <= size_t(kScreenBytes))
        file.resize(kScreenBytes, '\0');
    const std::string inputName = "in.scr";
    WriteScratchFile(inputName, file);
    if (::chdir(ScratchFolder().c_str()) != 0)
        return 0;

    std::vector<std::string> args = ToolArguments(line, 16);
    args.push_back(inputName);
    const std::vector<const char*> argv = ArgumentPointers(args);
    std::ostringstream out, err;
    const int status = runBruskScr(int(argv.size()), argv.data(), out, err);

    ScreenOptions options;
    std::string detail;
    std::ostringstream usage;
    if (parseScreenOptions(int(argv.size()), argv.data(), options, detail, usage) == 0 &&
        options.inputName == inputName) {
        const std::string outputName =
            options.outputName.empty() ? defaultOutputName(inputName, options.ptp ? ".ptp" : ".pck") : options.outputName;
        if (file.size() != size_t(kScreenBytes)) {
            ZV_FUZZ_CHECK(status == -kScrInputLength);
        } else {
            const Bytes picture(file.begin(), file.end());
            const int sourceLength = (options.lastLine - options.firstLine + 1) * kScreenShownBytes;
            Bytes best;
            int smallest = sourceLength;
            for (int mode = 1; mode <= 4; ++mode) {
                const Bytes packed = PackAndCheck(picture, mode, options.firstLine, options.lastLine);
                if (!(options.modeMask & 1 << (mode - 1)))
                    continue;
                const int routine = options.routineAddress >= 0 ? screenRoutineLength(1 << (mode - 1)) : 0;
                if (int(packed.size()) + routine < smallest) {
                    smallest = int(packed.size()) + routine;
                    best = packed;
                }
            }
            if (best.empty()) {
                ZV_FUZZ_CHECK(status == -kScrIneffective);
            } else {
                ZV_FUZZ_CHECK(status == 0);
                // A bare stream in a file of its own: nothing but the smallest stream.
                if (!options.ptp && options.routineAddress < 0 && outputName != inputName) {
                    const std::string written = ReadWholeFile(ScratchFolder() + outputName);
                    ZV_FUZZ_CHECK(written == std::string(best.begin(), best.end()));
                }
            }
        }
    }
    ClearScratch();
    return 0;
}
