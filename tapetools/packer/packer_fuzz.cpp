// Any bytes packed in each of the four modes; every stream the packer gives unpacks to the bytes
// it was made from. The input as a number, in every form the tools accept.

#include <climits>
#include <string_view>
#include <vector>

#include "common/fuzz/fuzz_support.h"
#include "packed_stream.h"
#include "packer.h"
#include "parse_number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::tapetools;
    const std::vector<uint8_t> source(data, data + size);
    for (int mode = 1; mode <= 4; ++mode) {
        std::vector<uint8_t> buffer = source;
        int dataCount = 0, overheadCount = 0;
        const int n = pack(buffer.data(), int(buffer.size()), 1 << (mode - 1), &dataCount, &overheadCount);
        ZV_FUZZ_CHECK(n == kPackIneffective || (n > 0 && n <= int(size)));
        if (n <= 0)
            continue;
        ZV_FUZZ_CHECK(dataCount + overheadCount == n);
        buffer.resize(size_t(n));
        ZV_FUZZ_CHECK(readPackedStream(buffer, mode, size) == source);
    }

    const std::optional<long> number = parseNumber(std::string_view(reinterpret_cast<const char*>(data), size));
    if (number)
        ZV_FUZZ_CHECK(*number >= INT_MIN && *number <= INT_MAX);
    return 0;
}
