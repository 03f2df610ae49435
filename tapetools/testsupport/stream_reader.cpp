/*
 * Wraps the packed-stream readers for tests. A reader failure becomes a non-fatal test failure
 * that carries the mode and the reader's fault text.
 */
#include "stream_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "packed_stream.h"

namespace zv::tapetools {

std::vector<uint8_t> unpackStream(const std::vector<uint8_t>& stream, int mode, size_t length) {
    std::string fault;
    std::optional<std::vector<uint8_t>> out = readPackedStream(stream, mode, length, &fault);
    EXPECT_TRUE(out) << "mode " << mode << ": " << fault;
    // A failed read returns an empty vector, so the test keeps running and its later comparisons
    // fail.
    return out ? *out : std::vector<uint8_t>();
}

void unpackScreenStream(const std::vector<uint8_t>& stream, int mode, int firstLine, int lastLine,
                        std::vector<uint8_t>& picture) {
    std::string fault;
    EXPECT_TRUE(readScreenStream(stream, mode, firstLine, lastLine, picture, &fault)) << "mode " << mode << ": " << fault;
}

}  // namespace zv::tapetools
