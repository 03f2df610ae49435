/*
 * Decodes a packed item stream into a buffer the way the unpack routines do, stopping at the first
 * item that would read past the stream, copy from outside the output or the dictionary's reach, or
 * write outside the output. readItems does the walk for both public functions: modes 1 and 2 read
 * the stream from its first byte and write upwards, while modes 3 and 4 read it from its last byte
 * and write downwards. With screen lines, it also keeps each item inside the shown part of one
 * line and steps over the hidden bytes. Each caller then requires the output to end exactly where
 * its range ends.
 */
#include "packed_stream.h"

#include "packer.h"

namespace zv::tapetools {

namespace {

using Bytes = std::vector<uint8_t>;

// Applies the stream's items to out from pos in the mode's direction. Where the output ended,
// or none with *fault set.
std::optional<long> readItems(const Bytes& stream, int mode, Bytes& out, long pos, bool screenLines,
                              std::string& fault) {
    if (mode < 1 || mode > 4) {
        fault = "unknown mode " + std::to_string(mode);
        return std::nullopt;
    }
    // Mode m reads with the parameters of mode bit 1 << (m - 1), so mode 3 uses bit 4.
    const PackModeParams& p = *packModeParams(1 << (mode - 1));
    const bool forward = mode <= 2;
    const long size = static_cast<long>(stream.size());
    const long end = static_cast<long>(out.size());
    const int step = forward ? 1 : -1;
    long in = forward ? 0 : size - 1;
    auto failAt = [&](long itemStart, const std::string& what) {
        fault = what + " (item at output byte " + std::to_string(itemStart) + ")";
        return std::nullopt;
    };
    while (forward ? in < size : in >= 0) {
        const long itemStart = pos;
        // The item's bytes: its first byte is there; the rest must lie inside the stream.
        auto have = [&](long count) { return forward ? in + count <= size : in - count >= -1; };
        // next reads one byte and moves in; after a backward stream's first byte, in reaches -1,
        // which have allows for.
        auto next = [&]() { const uint8_t b = stream[static_cast<size_t>(in)]; in += step; return b; };
        const uint8_t c = next();
        long length = 0;
        if (c < 0x80) {
            if (!have(1)) return failAt(itemStart, "phrase cut off by the stream's end");
            length = ((c & p.phraseMask) >> p.phraseShift) + p.phraseMin;
            const int off = (((c & p.offsetMask) >> p.offsetShift) << 8) | next();
            // Offset 0 would copy a byte onto itself; dictSize and beyond is out of reach.
            if (off <= 0 || off >= p.dictSize) return failAt(itemStart, "phrase offset " + std::to_string(off));
            const long from = pos - step * off;
            const long last = pos + step * (length - 1);
            if (from < 0 || from >= end || last < 0 || last >= end)
                return failAt(itemStart, "phrase outside the output");
            // Copied byte by byte, so a phrase whose offset is smaller than its length repeats
            // bytes it has just written.
            for (long i = 0; i < length; ++i, pos += step)
                out[static_cast<size_t>(pos)] = out[static_cast<size_t>(pos - step * off)];
        } else {
            uint8_t value = 0;
            bool literal = false;
            // 80h, n, v: a long run of n + 67 copies of v, 67..322.
            if (c == 0x80) {
                if (screenLines) return failAt(itemStart, "long run in a screen stream");
                if (!have(2)) return failAt(itemStart, "long run cut off by the stream's end");
                length = next() + 67;
                value = next();
            } else if (c < 0xC0) {
                length = c - 0x80;
                literal = true;
                if (!have(length)) return failAt(itemStart, "literal run cut off by the stream's end");
            } else {
                if (!have(1)) return failAt(itemStart, "short run cut off by the stream's end");
                length = (c - 0xC0) + 3;
                value = next();
            }
            const long last = pos + step * (length - 1);
            if (pos < 0 || pos >= end || last < 0 || last >= end) return failAt(itemStart, "run outside the output");
            // The literal bytes keep their data order in the stream.
            const long literalAt = forward ? in : in - length + 1;
            // Backward, the bytes come from in downwards while the output also goes down, so
            // stream and output run in the same order.
            for (long i = 0; i < length; ++i, pos += step)
                out[static_cast<size_t>(pos)] =
                    literal ? stream[static_cast<size_t>(forward ? literalAt + i : in - i)] : value;
            // The copy read ahead without moving in.
            if (literal) in += step * length;
        }
        if (screenLines) {
            // The item's bytes all lie in the shown part of the line it started in.
            const long itemLast = pos - step;
            if (itemLast / kScreenLineBytes != itemStart / kScreenLineBytes)
                return failAt(itemStart, "item crosses a line");
            if (itemLast % kScreenLineBytes >= kScreenShownBytes || itemStart % kScreenLineBytes >= kScreenShownBytes)
                return failAt(itemStart, "item reaches hidden bytes");
            const long offset = ((pos % kScreenLineBytes) + kScreenLineBytes) % kScreenLineBytes;
            // Forward, pos at byte 48 jumps the 16 hidden bytes to the next line's byte 0;
            // backward, pos at byte 63 of the line below drops to its byte 47.
            if (forward && offset == kScreenShownBytes) pos += kScreenLineBytes - kScreenShownBytes;
            if (!forward && offset == kScreenLineBytes - 1) pos -= kScreenLineBytes - kScreenShownBytes;
        }
    }
    return pos;
}

}  // namespace

std::optional<Bytes> readPackedStream(const Bytes& stream, int mode, size_t length, std::string* fault) {
    std::string why;
    Bytes out(length);
    // Forward output ends one past the last index, backward one below index 0.
    const long want = mode <= 2 ? static_cast<long>(length) : -1;
    const std::optional<long> end = readItems(stream, mode, out, mode <= 2 ? 0 : static_cast<long>(length) - 1, false, why);
    // A walk that stops early or late fails here; a fault from readItems keeps its own message.
    if (end && *end != want) why = "the output ends at " + std::to_string(*end) + ", not at " + std::to_string(want);
    if (!why.empty()) {
        if (fault) *fault = why;
        return std::nullopt;
    }
    return out;
}

bool readScreenStream(const Bytes& stream, int mode, int firstLine, int lastLine, Bytes& picture, std::string* fault) {
    std::string why;
    if (picture.size() != static_cast<size_t>(kScreenBytes) || firstLine < 0 || lastLine >= kScreenLines ||
        firstLine > lastLine) {
        why = "no picture or no range of lines";
    } else {
        const bool forward = mode <= 2;
        const long start = forward ? long{kScreenLineBytes} * firstLine
                                   : long{kScreenLineBytes} * lastLine + kScreenShownBytes - 1;
        const long want = forward ? long{kScreenLineBytes} * (lastLine + 1)
                                  : long{kScreenLineBytes} * firstLine - 1 - (kScreenLineBytes - kScreenShownBytes);
        const std::optional<long> end = readItems(stream, mode, picture, start, true, why);
        if (end && *end != want)
            why = "the picture ends at " + std::to_string(*end) + ", not at " + std::to_string(want);
    }
    // The picture may already be partly written when false is returned.
    if (!why.empty() && fault) *fault = why;
    return why.empty();
}

}  // namespace zv::tapetools
