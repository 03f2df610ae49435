#include "stream_reader.h"

#include <gtest/gtest.h>

#include "packer.h"

namespace zv::tapetools {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr long kLine = 64;
constexpr long kShown = 48;

// Applies the stream's items to out from pos in the mode's direction and returns where the
// output ended.
long readItems(const Bytes& stream, int mode, Bytes& out, long pos, bool screenLines) {
    const PackModeParams& p = *packModeParams(1 << (mode - 1));
    const bool forward = mode <= 2;
    long in = forward ? 0 : static_cast<long>(stream.size()) - 1;
    const int step = forward ? 1 : -1;
    auto next = [&]() { uint8_t b = stream.at(static_cast<size_t>(in)); in += step; return b; };
    auto put = [&](uint8_t b) { out.at(static_cast<size_t>(pos)) = b; pos += step; };
    while (forward ? in < static_cast<long>(stream.size()) : in >= 0) {
        const long itemStart = pos;
        const uint8_t c = next();
        int length = 0;
        if (c < 0x80) {
            length = ((c & p.phraseMask) >> p.phraseShift) + p.phraseMin;
            const int off = (((c & p.offsetMask) >> p.offsetShift) << 8) | next();
            EXPECT_GT(off, 0);
            EXPECT_LT(off, p.dictSize);
            for (int i = 0; i < length; ++i) put(out.at(static_cast<size_t>(pos - step * off)));
        } else if (c == 0x80) {
            EXPECT_FALSE(screenLines) << "long run in a screen stream";
            length = next() + 67;
            const uint8_t b = next();
            for (int i = 0; i < length; ++i) put(b);
        } else if (c < 0xC0) {
            // The literal bytes keep their data order in the stream.
            length = c - 0x80;
            if (forward) {
                for (int i = 0; i < length; ++i) put(next());
            } else {
                for (int i = 0; i < length; ++i) put(stream.at(static_cast<size_t>(in - i)));
                in -= length;
            }
        } else {
            length = (c - 0xC0) + 3;
            const uint8_t b = next();
            for (int i = 0; i < length; ++i) put(b);
        }
        if (screenLines) {
            // The item's bytes all lie in the shown part of the line it started in.
            const long itemLast = pos - step;
            EXPECT_EQ(itemLast / kLine, itemStart / kLine) << "item crosses a line at " << itemStart;
            EXPECT_LT(itemLast % kLine, kShown) << "item reaches hidden bytes at " << itemStart;
            const long offset = ((pos % kLine) + kLine) % kLine;
            if (forward && offset == kShown) pos += kLine - kShown;
            if (!forward && offset == kLine - 1) pos -= kLine - kShown;
        }
    }
    return pos;
}

}  // namespace

Bytes unpackStream(const Bytes& stream, int mode, size_t length) {
    Bytes out(length);
    const bool forward = mode <= 2;
    const long end = readItems(stream, mode, out, forward ? 0 : static_cast<long>(length) - 1, false);
    EXPECT_EQ(end, forward ? static_cast<long>(length) : -1);
    return out;
}

void unpackScreenStream(const Bytes& stream, int mode, int firstLine, int lastLine, Bytes& picture) {
    const bool forward = mode <= 2;
    const long start = forward ? kLine * firstLine : kLine * lastLine + kShown - 1;
    const long end = readItems(stream, mode, picture, start, true);
    EXPECT_EQ(end, forward ? kLine * (lastLine + 1) : kLine * firstLine - 1 - (kLine - kShown));
}

}  // namespace zv::tapetools
