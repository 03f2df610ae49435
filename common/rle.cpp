/*
 * Packs a memory page into the shortest of its stored forms and unpacks any form again. PackRle
 * tries a page of one byte, then writes run and literal blocks while they fit in n - 1 bytes, and
 * otherwise copies the page; UnpackRle tells the form apart by the stored length alone.
 */
#include "common/rle.h"

#include <cstring>

int PackRle(uint8_t* dest, const uint8_t* src, int n) {
    if (dest == nullptr || src == nullptr || n < 1) return 0;
    const uint8_t first = src[0];
    int i = 1;
    while (i < n && src[i] == first) ++i;
    // Any page of one repeated byte, n = 1 included, is stored as that byte.
    if (i == n) {
        dest[0] = first;
        return 1;
    }

    // A packed result is only kept when it is shorter than n, so the output may use at
    // most n - 1 bytes; the moment it would need more, the page is stored unchanged.
    const int limit = n - 1;
    int out = 0;
    int litStart = -1;  // where the pending literal block's control byte goes
    int litCount = 0;
    bool fits = true;
    auto closeLiteral = [&] {
        // A block of k literals gets control 80h + k - 1: three give 82h.
        if (litCount > 0) dest[litStart] = static_cast<uint8_t>(0x80 + litCount - 1);
        litCount = 0;
        litStart = -1;
    };

    for (int pos = 0; pos < n && fits;) {
        const uint8_t b = src[pos];
        // Three or more equal bytes make a run; fewer stay in a literal block.
        if (pos + 2 < n && src[pos + 1] == b && src[pos + 2] == b) {
            closeLiteral();
            int count = 0;
            while (count < 127 && pos + 3 + count < n && src[pos + 3 + count] == b) ++count;
            if (out + 2 > limit) {
                fits = false;
                break;
            }
            dest[out++] = static_cast<uint8_t>(count);
            dest[out++] = b;
            pos += count + 3;
        } else {
            if (litCount == 0) {
                if (out + 2 > limit) {
                    fits = false;
                    break;
                }
                // Reserves the control byte, which closeLiteral fills once the length is known,
                // hence room for two bytes.
                litStart = out++;
            } else if (out + 1 > limit) {
                fits = false;
                break;
            }
            dest[out++] = b;
            ++litCount;
            ++pos;
            if (litCount == 128) closeLiteral();
        }
    }
    if (fits) {
        closeLiteral();
        // Every block takes at least two bytes and the total stays below n, so this length never
        // reads as the other two forms.
        return out;
    }
    std::memcpy(dest, src, static_cast<size_t>(n));
    return n;
}

int UnpackRle(uint8_t* dest, int destSize, const uint8_t* src, int srcLen) {
    if (dest == nullptr || src == nullptr || srcLen <= 0 || destSize <= 0 || srcLen > destSize)
        return -1;
    if (srcLen == 1) {
        std::memset(dest, src[0], static_cast<size_t>(destSize));
        return destSize;
    }
    if (srcLen == destSize) {
        std::memcpy(dest, src, static_cast<size_t>(destSize));
        return destSize;
    }
    int in = 0;
    int out = 0;
    while (in < srcLen && out < destSize) {
        const uint8_t c = src[in++];
        if (c >= 0x80) {
            const int count = (c & 0x7F) + 1;
            if (count > srcLen - in) return -2;  // the block runs past the packed data
            // A block is cut to the room left in dest; literal bytes left unread then give -2 at
            // the end.
            const int copy = count < destSize - out ? count : destSize - out;
            std::memcpy(dest + out, src + in, static_cast<size_t>(copy));
            out += copy;
            in += copy;
        } else {
            if (in >= srcLen) return -2;  // a run without its byte
            const uint8_t b = src[in++];
            const int count = c + 3;
            const int fill = count < destSize - out ? count : destSize - out;
            std::memset(dest + out, b, static_cast<size_t>(fill));
            out += fill;
        }
    }
    if (in < srcLen) return -2;
    return out;
}
