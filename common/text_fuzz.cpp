// Any bytes as text: the encoding checks and conversions, case folding, and the stream readers
// walking it by lines and by numbers. Every conversion gives valid UTF-8.

#include <string>

#include "common/fuzz/fuzz_support.h"
#include "common/text_encoding.h"
#include "common/text_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool valid = IsValidUtf8(bytes);
    const std::string decoded = DecodeText(bytes);
    ZV_FUZZ_CHECK(IsValidUtf8(decoded));
    ZV_FUZZ_CHECK(!valid || decoded == bytes);
    ZV_FUZZ_CHECK(IsValidUtf8(Cp1250ToUtf8(bytes)));
    ZV_FUZZ_CHECK(IsValidUtf8(FoldCase(decoded)));

    {
        MemoryStream stream(bytes);
        std::string line;
        size_t lines = 0;
        while (!StreamReadLine(stream, line)) {
            ZV_FUZZ_CHECK(IsValidUtf8(line));
            ZV_FUZZ_CHECK(++lines <= size);
        }
    }
    {
        MemoryStream stream(bytes);
        int lineCounter = 0;
        for (size_t steps = 0; steps <= size; ++steps) {
            if (StreamSkipBlanks(stream, true, true, &lineCounter))
                break;
            if (StreamReadNumber(stream, &lineCounter) < 0 && StreamReadChar(stream) == 0)
                break;
        }
    }
    {
        MemoryStream stream(bytes);
        for (size_t steps = 0; steps <= size && !StreamSkipEmptyLines(stream); ++steps)
            StreamReadChar(stream);
    }
    return 0;
}
