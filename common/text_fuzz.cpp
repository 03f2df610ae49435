// Any bytes as text: the encoding checks and conversions, case folding, and the stream readers
// walking it by lines and by numbers, also through a bound. Every conversion gives valid UTF-8.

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
    {
        // Lines read through a bound of half the bytes stop within it, at what the bytes hold.
        MemoryStream inner(bytes);
        const int64_t limit = int64_t(size / 2);
        BoundedStream stream(inner, limit);
        const bool beyond = stream.BeyondLimit();
        ZV_FUZZ_CHECK(beyond == (size > size_t(limit)));
        std::string line;
        for (size_t lines = 0;; ++lines) {
            ZV_FUZZ_CHECK(lines <= size);
            const TextEnd end = stream.ReadLine(line);
            ZV_FUZZ_CHECK(stream.Position() <= limit);
            if (end == TextEnd::kNone)
                continue;
            const int64_t at = stream.Position();
            ZV_FUZZ_CHECK(end != TextEnd::kZeroByte || bytes[size_t(at)] == 0);
            ZV_FUZZ_CHECK(end != TextEnd::kLimit || (at == limit && beyond));
            ZV_FUZZ_CHECK(end != TextEnd::kEnd || at == int64_t(size));
            break;
        }
    }
    return 0;
}
