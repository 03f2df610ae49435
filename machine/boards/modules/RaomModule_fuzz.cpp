// Any bytes as the RAOM module's backing file, read and written through its ports by a program
// from the input: windows are loaded as the program moves the address and written back when it
// leaves them and when the module goes. A program that writes no data leaves the file as it was.
//
// Input: a byte of options (bit 0: hardware version 1), the program as a counted piece of
// (operation, value) pairs, then the file. An operation's low three bits choose the port, bit 3
// reads instead of writing.

#include <string>

#include "RaomModule.h"
#include "common/fuzz/fuzz_support.h"

namespace {

constexpr uint8_t kPorts[8] = {0x88, 0x98, 0x99, 0x9A, 0x9B, 0xE8, 0xF8, 0xFB};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    FuzzInput input(data, size);
    const int version = input.Byte() & 1;
    const std::string_view program = input.Counted();
    const std::string file(input.Rest());
    const std::string path = WriteScratchFile("raom.bin", file);

    bool wroteData = false;
    {
        RaomModule module(version);
        module.Reset();
        module.OpenFile(path);
        for (size_t i = 0; i + 1 < program.size(); i += 2) {
            const uint8_t operation = uint8_t(program[i]);
            const uint8_t port = kPorts[operation & 7];
            if (operation & 8) {
                module.ReadPort(port, 0);
            } else {
                module.WritePort(port, uint8_t(program[i + 1]), 0);
                wroteData = wroteData || port == 0x88 || port == 0xE8;
            }
        }
        ZV_FUZZ_CHECK(module.TakeError() == RaomError::kNone);
    }
    if (!wroteData)
        ZV_FUZZ_CHECK(ReadWholeFile(path) == file);
    ClearScratch();
    return 0;
}
