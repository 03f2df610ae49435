#pragma once
// Reads a packed stream the way the unpack routines do, checking every item against the
// stream's rules; for the fuzz target, which has no test framework to report through.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "packer.h"

namespace zv::tapetools {

// The length bytes the stream unpacks to in the mode (1..4); none when an item reaches outside
// the stream, the output or the dictionary, or the output does not come out exactly full.
inline std::optional<std::vector<uint8_t>> readPackedStream(const std::vector<uint8_t>& stream, int mode,
                                                            size_t length) {
    const PackModeParams* p = packModeParams(1 << (mode - 1));
    if (!p) return std::nullopt;
    const bool forward = mode <= 2;
    const long size = static_cast<long>(stream.size());
    const long end = static_cast<long>(length);
    std::vector<uint8_t> out(length);
    long in = forward ? 0 : size - 1;
    long pos = forward ? 0 : end - 1;
    const int step = forward ? 1 : -1;
    bool fault = false;
    auto next = [&]() -> uint8_t {
        if (in < 0 || in >= size) { fault = true; return 0; }
        const uint8_t b = stream[static_cast<size_t>(in)];
        in += step;
        return b;
    };
    auto put = [&](uint8_t b) {
        if (pos < 0 || pos >= end) { fault = true; return; }
        out[static_cast<size_t>(pos)] = b;
        pos += step;
    };
    while (!fault && (forward ? in < size : in >= 0)) {
        const uint8_t c = next();
        if (c < 0x80) {
            const int len = ((c & p->phraseMask) >> p->phraseShift) + p->phraseMin;
            const int off = (((c & p->offsetMask) >> p->offsetShift) << 8) | next();
            if (off <= 0 || off >= p->dictSize) return std::nullopt;
            for (int i = 0; i < len && !fault; ++i) {
                const long from = pos - step * off;
                if (from < 0 || from >= end) return std::nullopt;
                put(out[static_cast<size_t>(from)]);
            }
        } else if (c == 0x80) {
            const int len = next() + 67;
            const uint8_t b = next();
            for (int i = 0; i < len; ++i) put(b);
        } else if (c < 0xC0) {
            // The literal bytes keep their data order in the stream.
            for (int i = 0; i < c - 0x80; ++i) {
                if (forward) {
                    put(next());
                } else {
                    const long at = in - i;
                    if (at < 0) return std::nullopt;
                    put(stream[static_cast<size_t>(at)]);
                }
            }
            if (!forward) in -= c - 0x80;
        } else {
            const uint8_t b = next();
            for (int i = 0; i < (c - 0xC0) + 3; ++i) put(b);
        }
    }
    if (fault || pos != (forward ? end : -1)) return std::nullopt;
    return out;
}

}  // namespace zv::tapetools
